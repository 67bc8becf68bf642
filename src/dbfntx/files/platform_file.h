// The platform's files behind the format readers' file interface: the one adapter between the
// readers and the operating system, below the table driver, so that a program built on the
// readers alone (the database check) reaches its files without the driver's work areas.
#pragma once

#include <memory>
#include <string_view>

#include "dbfntx/format/file.h"
#include "platform/platform.h"

namespace vx::dbfntx {

// Opens the table or index file in the sharing mode given, for reading and writing or (read_only)
// for reading only; on failure null, with the system's code (2, 3, 5, 32, ...) in *os_error.
// Locks on a file opened for reading only are shared where the system allows no more (POSIX).
std::unique_ptr<ReadableFile> open_platform_file(std::string_view path, platform::Share share,
                                                 int* os_error, bool read_only = false);

}  // namespace vx::dbfntx
