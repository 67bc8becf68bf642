// The image folder tree under the database path, and the two forms in which folders are named.
#pragma once

#include <string>

namespace vx {

// The database path as noted right after the move to it: its drive letter (empty on systems
// without drive letters) and its directory without drive, leading and trailing separator.
struct DatabasePath {
  std::string drive;
  std::string directory;
};

// The absolute form in which image folders are tested: "C:\dir\images\" + rest. Without a drive
// letter it is "\dir\images\" + rest, and at the root "\images\" + rest: the same folder the
// relative creation form names while the database path is the current directory.
std::string test_form(const DatabasePath& db, const std::string& rest);

// The relative form in which image folders are made: "images\" + rest.
std::string creation_form(const std::string& rest);

// Makes the image folder `rest` (below images\) when the test form does not find it.
void secure_image_folder(const DatabasePath& db, const std::string& rest);

}  // namespace vx
