// Where the work areas get their files: the platform's shared files behind the format readers'
// file interface. Tests put their own opener in place to fail reads and locks on purpose and to
// count what is read.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "dbfntx/files/platform_file.h"
#include "dbfntx/format/file.h"
#include "platform/platform.h"

namespace vx::dbfntx {

// Opens the table or index file in the sharing mode given; on failure null, with the system's
// code (2, 3, 5, 32, ...) in *os_error.
using FileOpener = std::function<std::unique_ptr<ReadableFile>(
    std::string_view path, platform::Share share, int* os_error)>;

// Opens the file through the opener in place (the platform's, unless a test replaced it).
std::unique_ptr<ReadableFile> open_table_file(std::string_view path, platform::Share share,
                                              int* os_error);

// Puts `opener` in place (an empty one restores the platform's); returns the one it replaces.
FileOpener set_file_opener(FileOpener opener);

}  // namespace vx::dbfntx
