#include "lookup/image_folders.h"

#include "runtime/files.h"

namespace vx {

std::string test_form(const DatabasePath& db, const std::string& rest) {
  if (db.drive.empty()) {
    // No drive letters: the root itself is "\", so an empty directory adds no second separator.
    return "\\" + db.directory + (db.directory.empty() ? "" : "\\") + "images\\" + rest;
  }
  return db.drive + ":\\" + db.directory + "\\images\\" + rest;
}

std::string creation_form(const std::string& rest) { return "images\\" + rest; }

void secure_image_folder(const DatabasePath& db, const std::string& rest) {
  if (!folder_exists(test_form(db, rest))) make_folder(creation_form(rest));
}

}  // namespace vx
