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

// What a lookup leaves to be done in the image folder tree: it is done once the lookup's table
// work has ended, because a folder test on a share, let alone a child program that makes the
// folder, may take long, and no index read lock may be held meanwhile.
struct ImageFolderStep {
  enum class Kind {
    kNone,
    kMake,  // make the folder `rest` (below images\) when the test form does not find it
    kWarn,  // only test it; when it is missing the result message gains `warning`
  };
  Kind kind = Kind::kNone;
  std::string rest;
  std::string warning;
};

// Carries the step out; gives what the result message gains (the warning, or nothing).
std::string take_image_folder_step(const DatabasePath& db, const ImageFolderStep& step);

}  // namespace vx
