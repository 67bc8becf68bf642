// Where a path the program built meets the Windows file system. Every Windows call that takes a
// path passes it through here, so that conversion and the long form happen in exactly one place.
//
// The program's paths are bytes in the ANSI code page, as the caller passed them. They are
// converted through that code page (CP_ACP), so that each byte names what it named for the ANSI
// calls, and handed to the wide-character calls, which alone take paths of MAX_PATH and longer:
// such a path gets the "\\?\" form.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vx::platform {

// The bytes as wide characters, through the ANSI code page.
std::wstring ansi_to_wide(std::string_view text);
// The wide characters as ANSI bytes, through the same code page; a character it cannot spell
// exactly becomes "?" (no best fit), and *exact (when given) says whether any did.
std::string wide_to_ansi(std::wstring_view text, bool* exact = nullptr);
// The wide characters as UTF-8.
std::string wide_to_utf8(std::wstring_view text);

// The path for a wide-character call: unchanged while it is short; else its full form, resolved
// as the system resolves any path (against the current directory, "." and ".." taken out),
// behind "\\?\", which lifts the length limit.
std::wstring wide_path(std::string_view path);

// The path without a "\\?\" (or "\\?\UNC\") in front, as the ANSI calls would show it.
std::wstring without_long_prefix(std::wstring path);

}  // namespace vx::platform
