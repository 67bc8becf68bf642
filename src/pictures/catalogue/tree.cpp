/*
 * Opens supplier folders on demand, going by handles from the database folder through images to
 * ssr and then to the named folder. The ssr handle is kept once open, and so is each folder's
 * until the map is cleared. A failed open is not remembered, so the next call tries again.
 */
#include "pictures/catalogue/tree.h"

#include "picture_rule/picture_rule.h"
#include "report/files.h"

namespace vx::pictures {

const platform::FolderHandle* Tree::folder(const std::string& name, std::string* why) {
  const auto known = folders_.find(name);
  if (known != folders_.end()) return &known->second;
  int os_error = 0;
  if (!ssr_.is_open()) {
    const platform::FolderHandle root = platform::FolderHandle::open(db_, &os_error);
    if (!root.is_open()) {
      *why = db_ + ": " + report::open_failure(os_error);
      return nullptr;
    }
    const platform::FolderHandle images = root.folder("images", &os_error);
    if (images.is_open()) ssr_ = images.folder("ssr", &os_error);
    if (!ssr_.is_open()) {
      *why = std::string(images.is_open() ? kSupplierPictures : "images") + ": " +
             report::open_failure(os_error);
      return nullptr;
    }
  }
  platform::FolderHandle f = ssr_.folder(name, &os_error);
  if (!f.is_open()) {
    *why = std::string(kSupplierPictures) + "\\" + name + ": " + report::open_failure(os_error);
    return nullptr;
  }
  // Adding to a map moves no other entry, so pointers handed out earlier stay good until it is
  // cleared.
  return &folders_.emplace(name, std::move(f)).first->second;
}

}  // namespace vx::pictures
