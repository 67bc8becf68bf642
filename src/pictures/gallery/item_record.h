// An item as the gallery's external sort carries it: the few texts its card and rows show, packed
// into one run of bytes (a byte, or a 32-bit count in this machine's order, then the text's bytes),
// written to a temporary file of this run and read back by the same program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/catalogue/catalogue.h"
#include "pictures/gallery/thumbnails.h"

namespace vx::pictures {

// An item as its record holds it: views into the record's bytes.
struct ItemView {
  std::string_view table;
  std::string_view record;
  bool deleted = false;
  Outcome outcome = Outcome::kNoFile;
  std::string_view supplier;
  std::string_view code;
  std::string_view description;
  std::string_view reference;
  std::string_view file;  // the picture, or where it is expected
  std::string_view matched;
  struct Near {
    NearMiss kind;
    std::string_view file;
    std::string_view fix;  // fix_words of its fix
    FixKind fix_kind;
  };
  std::vector<Near> near;
  // A found picture's thumbnail, made before the record was sorted: whether it can be shown
  // decides the item's section.
  bool shown = false;
  std::string_view thumbnail;    // Thumbnail::file
  std::string_view why;          // Thumbnail::why
  std::optional<uint64_t> size;  // Thumbnail::size
  bool judged = true;            // Thumbnail::judged
  Thumbnail found_thumbnail() const {
    return {std::string(thumbnail), std::string(why), shown, size, judged};
  }
};

// The item's record; `found` is its found picture's thumbnail.
std::string item_record(const Item& item, const Thumbnail& found = {});
// Reads back a record item_record made (and only such a one: its counts are trusted).
ItemView read_item_record(std::string_view record);

// What a fix does, as a card says it: "fix: rename to ...", "left for a person: ...".
std::string fix_words(const Fix& fix);

// Whether a near miss is a file a thumbnail can be made of.
bool near_miss_file(NearMiss kind);

}  // namespace vx::pictures
