// The supplier picture folders as the catalogue sees them: each listed once, an item's picture
// found in its folder's listing by the file test's own rule, every near miss beside it (in its
// own folder and in the others') with the one fix each may have, and at the end the files no
// item's picture is.
#pragma once

#include <memory>
#include <string_view>

#include "pictures/catalogue/item.h"
#include "runtime/value.h"

namespace vx::imaging {
class Codec;
}

namespace vx::pictures {

class Matcher {
 public:
  // With `verify`, an item's found picture is named in looked_at, to be decoded; a near miss of
  // another picture format is given a conversion only when `converter` decodes it.
  Matcher(std::string_view db, bool verify, imaging::Codec* converter);
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Lists images\ssr and every folder in it, so that a name in a folder no item names is known.
  void list_supplier_folders();
  // Gives the item (its reference cleaned) its picture, or says why it has none.
  void resolve(Item& item, const Value& supplier);
  // The plain files that no item's picture is, folder by folder.
  Unused unused() const;
  // The first near miss whose conversion this machine could not judge (no memory, no imaging
  // module), named, and why; empty when none.
  const std::string& machine_failure() const;

 private:
  class Folders;
  std::unique_ptr<Folders> folders_;
};

}  // namespace vx::pictures
