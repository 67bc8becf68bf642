// What each system implements behind the path-taking calls of platform.h. Only seam.cpp calls
// these: it refuses a path the system could not take intact before any of them runs, so they may
// pass every path straight to the system.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace vx::platform::os {

// The system handle of the opened file, or -1 with *os_error set.
intptr_t open_file(std::string_view path, Share share, int* os_error, bool read_only);
bool write_whole_file(std::string_view path, std::string_view text, char trailer);
// How many bytes of `rest` the next system write may take: all of them, unless a test's fault
// (set_write_fault) says fewer, or -1 to fail the write.
std::ptrdiff_t write_allowance(std::string_view rest);
// Writes as much of the bytes to the open file (a descriptor, or a HANDLE on Windows) as it
// takes, each system write as write_allowance allows; the count written.
size_t write_some(intptr_t handle, std::string_view bytes);
bool folder_exists(std::string_view path);
bool file_matches(std::string_view path);
std::optional<std::vector<FolderEntry>> list_folder(std::string_view path);
bool folder_ignores_case(std::string_view path, const std::vector<FolderEntry>& entries);
bool name_matches(std::string_view last_part, std::string_view name, bool ignores_case);
bool wildcards_ignore_case(bool ignores_case);
bool change_dir(std::string_view path);
void make_folders(std::string_view path);
// Behind FolderHandle and NewFile: handles are descriptors on POSIX, HANDLEs on Windows; names are
// single names, checked by the caller.
intptr_t open_folder(std::string_view path, int* os_error);
intptr_t folder_at(intptr_t folder, std::string_view name, int* os_error);
bool make_folder_at(intptr_t folder, std::string_view name, int* os_error);
EntryInfo look_at(intptr_t folder, std::string_view name);
std::optional<std::vector<std::string>> names_at(intptr_t folder);
// A plain file opened for reading (no link followed, never waiting), *info what was opened;
// `hold`: held against every other holder (FolderHandle::open_file).
intptr_t open_file_at(intptr_t folder, std::string_view name, int* os_error, EntryInfo* info,
                      bool hold = false);
// The next bytes of a file open_file_at opened: the count read, 0 at the end, nullopt on failure.
std::optional<size_t> read_some(intptr_t file, char* buffer, size_t n, int* os_error);
Writers writers_of(intptr_t file);
intptr_t create_at(intptr_t folder, std::string_view name, int* os_error, bool owner_alone);
bool rename_at(intptr_t folder, std::string_view from, std::string_view to, bool replace,
               int* os_error);
bool remove_at(intptr_t folder, std::string_view name, int* os_error);
bool remove_folder_at(intptr_t folder, std::string_view name, int* os_error);
// write_some for a NewFile: true when every byte was written, else the system's code.
bool write_all(intptr_t file, std::string_view bytes, int* os_error);
bool flush_handle(intptr_t handle, bool folder, int* os_error);
// Closes the handle; false, with *os_error when given, when the system reports a failure there.
bool close_handle(intptr_t handle, bool folder, int* os_error);

}  // namespace vx::platform::os
