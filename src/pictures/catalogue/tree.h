// The supplier folders of the database's images tree, each reached from the database folder
// through folder handles that follow no link, so that every name checked is the file read or
// changed.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vx::pictures {

class Tree {
 public:
  explicit Tree(std::string_view db) : db_(db) {}

  // The supplier folder, or null with *why. The handles are let go now and then
  // (let_go_now_and_then), so that ten thousand folders never exhaust the descriptors.
  const platform::FolderHandle* folder(const std::string& name, std::string* why);

  // Between uses: no handle is in use.
  void let_go_now_and_then() {
    if (folders_.size() > 64) folders_.clear();
  }

 private:
  std::string db_;
  platform::FolderHandle ssr_;
  std::map<std::string, platform::FolderHandle> folders_;
};

}  // namespace vx::pictures
