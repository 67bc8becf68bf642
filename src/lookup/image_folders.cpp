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

std::string take_image_folder_step(const DatabasePath& db, const ImageFolderStep& step) {
  if (step.kind == ImageFolderStep::Kind::kNone || folder_exists(test_form(db, step.rest))) {
    return std::string();
  }
  if (step.kind == ImageFolderStep::Kind::kWarn) return step.warning;
  make_folder(creation_form(step.rest));
  return std::string();
}

}  // namespace vx
