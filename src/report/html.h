// HTML text, and the links of a static site that is opened from a folder as files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vx::report {

// Text for HTML content or a quoted attribute value: made valid UTF-8 with its control
// characters visible (visible_text: \xHH), then & < > " ' as character references. The pages
// declare UTF-8; a table's text is decoded (decode_text) before it comes here.
std::string html_text(std::string_view text);
// The same, appended to `out`.
void append_html(std::string& out, std::string_view text);

// One name (a part of a path) for a URL: its bytes as a file URL spells them
// (platform::name_for_url), everything but letters, digits and - . _ ~ as %XX.
std::string url_part(std::string_view name);
// The same for a name already in UTF-8 (one the program's code page cannot spell).
std::string url_part_utf8(std::string_view name);

// A relative path of the program's ("images\ssr\2001\AB12.jpg") as a URL path, part by part.
std::string url_path(std::string_view path);

// An absolute folder: its root ("" for the POSIX root, "C:" for a drive, "\\server\share" for a
// network share) and its folders below the root, "." and ".." worked out.
struct AbsolutePath {
  std::string root;
  std::vector<std::string> parts;
};

// The path made absolute against the current directory. Drive letters and network paths count
// only where the current directory has a drive (Windows); on POSIX "\" and "/" both separate.
AbsolutePath absolute_path(std::string_view path, const platform::CurrentDir& current);

// The absolute folder as a person reads it: "/home/shop/db", "C:\shop\db",
// "\\server\share\db".
std::string shown_path(const AbsolutePath& path);

// The URL of the folder `to` from a page in the folder `from`, ending in "/": relative ("../db/")
// when both lie under one root, else a file URL ("file:///C:/db/", "file://server/share/db/").
std::string folder_url(const AbsolutePath& from, const AbsolutePath& to);

}  // namespace vx::report
