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

// Why a file could not be opened, from the system's code: "file not found", "held exclusively
// by another program", ...
std::string open_failure(int os_code);

// Why bytes could not be written to a file that is open, from the system's code.
std::string write_failure(int os_code);

// Why a file could not be read, from the failed read's status.
std::string read_failure(const dbfntx::Status& status);

}  // namespace vx::report
