// The database's files as the report programs name them and say why one could not be opened.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "dbfntx/format/status.h"

namespace vx::report {

// The file `name` in the folder, with a "\" between them unless the folder ends in a separator.
std::string join_path(std::string_view folder, std::string_view name);

// The same, for a person to read: with "\" only when the folder was given with one, else "/".
std::string join_as_given(std::string_view folder, std::string_view name);

// A path the user gave split into the folder that holds its last part and that part's name,
// separators after the last part let go: "db/list.txt" -> "db/", "list.txt"; "site/" -> ".",
// "site"; "/x" -> "/", "x".
std::pair<std::string, std::string> folder_and_name(std::string_view path);

// The longest spelled_name: what a page or a thumbnail puts around it (a size and a time, a page
// number, a temporary name's marks) keeps the whole well below the 255 bytes file systems allow.
inline constexpr size_t kSpelledNameMost = 160;

// A file name of ours made from a name a user gave (a supplier folder's, a picture's): every byte
// but a-z, 0-9, "-" and those of `kept` spelled _XX in upper-case hex, so that it can be read back
// and no two names meet; one longer than `most` is cut to a readable part and a "~" and the whole
// name's SHA-256 put after it, so that no name is too long for a file system. `kept` holds
// neither "_" nor "~", and `most` leaves room for the hash.
std::string spelled_name(std::string_view name, std::string_view kept,
                         size_t most = kSpelledNameMost);

// Why a file could not be opened, from the system's code: "file not found", "held exclusively
// by another program", ...
std::string open_failure(int os_code);

// Whether something other than a folder (a file, a pipe, a device) has the path's name.
bool names_a_file(std::string_view path);

// Why the path given as a folder is not one: "not a folder" where something else has its name, else
// "folder not found".
std::string not_a_folder_why(std::string_view path);

// Why bytes could not be written to a file that is open, from the system's code.
std::string write_failure(int os_code);

// Writes the bytes to standard output; false, with *failure saying so in one line, when not all
// of them could be written (a full disk, a closed pipe).
bool write_output(std::string_view bytes, std::string* failure);

// Why a file could not be read, from the failed read's status.
std::string read_failure(const dbfntx::Status& status);

}  // namespace vx::report
