// The runtime's file and folder operations.
#pragma once

#include <string>

namespace vx {

// Folder services. Paths are texts with "\" separators, absolute or relative to the current
// directory.

// True when the path names an existing folder, whatever it holds; every problem gives false.
bool folder_exists(const std::string& path);

// True when a file matching the path's last part ("*" and "?" as wildcards) lies in the folder the
// rest names; folders and hidden or system entries are passed over.
bool file_exists(const std::string& path);

// Makes the folder with every missing folder above it. Nothing is reported: when making fails,
// the folder is simply still missing.
void make_folder(const std::string& path);

// Writes `text` as the whole file `name`, followed by the end-of-file mark 0x1A. The file is
// created or emptied, and no other process may open it while it is written. False, with nothing
// written, when it cannot be created; true when the whole text was written.
bool MEMOWRIT(const std::string& name, const std::string& text);

// Changes the current directory; false when it could not.
bool DIRCHANGE(const std::string& path);

// The current drive letter, upper case; empty on systems without drive letters.
std::string CURDRIVE();

// The current directory of the current drive: without the drive and its colon, without one
// leading and one trailing separator; empty at the root. Read whole, however long: a cut or empty
// directory would make the image folders' test form name some other folder.
std::string CURDIR();

}  // namespace vx
