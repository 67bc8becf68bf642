/*
 * Escapes text for HTML and URLs, and works out the link from one folder to another. A path goes
 * through absolute_path, which splits it, settles "." and ".." with walk and keeps the root apart
 * from the parts. folder_url compares two such results part by part, while shown_path writes one
 * out for a person. Percent escapes come last, in url_part, so the comparison sees unescaped
 * names.
 */
#include "report/html.h"

#include <algorithm>

#include "platform/names.h"
#include "report/hex.h"
#include "report/utf8.h"

namespace vx::report {
namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

// Empty parts are dropped, so "/a//b/" gives "a", "b". A leading separator leaves no trace, so
// absolute_path looks for it in the path itself.
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (separator(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// Adds the parts to the folders, working out "." and "..": ".." at the root stays at the root,
// as the file system has it.
void walk(std::vector<std::string>& folders, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!folders.empty()) folders.pop_back();
      continue;
    }
    folders.push_back(part);
  }
}

}  // namespace

std::string html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_html(out, text);
  return out;
}

void append_html(std::string& out, std::string_view text) {
  for (char c : visible_text(text)) {
    // Each character is replaced once on its way out, so the ampersand that an escape brings in is
    // not escaped again.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string url_part(std::string_view name) { return url_part_utf8(platform::name_for_url(name)); }

std::string url_part_utf8(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      append_hex(out, b);
    }
  }
  return out;
}

std::string url_path(std::string_view path) {
  std::string out;
  for (const std::string& part : split(path)) {
    if (!out.empty()) out += '/';
    out += url_part(part);
  }
  return out;
}

AbsolutePath absolute_path(std::string_view path, const platform::CurrentDir& current) {
  AbsolutePath result;
  const bool drives = current.drive != '\0';
  const std::string current_drive = drives ? std::string(1, current.drive) + ":" : std::string();
  std::string_view rest = path;
  bool from_root = false;
  if (drives && path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    // \\server\share\...: the share is the root.
    const std::vector<std::string> parts = split(path);
    result.root =
        "\\\\" + (parts.size() > 0 ? parts[0] : "") + "\\" + (parts.size() > 1 ? parts[1] : "");
    // The first two parts went into the root. The minimum keeps the start within the list when
    // only a server, or nothing, was given.
    walk(result.parts,
         std::vector<std::string>(parts.begin() + std::min<size_t>(2, parts.size()), parts.end()));
    return result;
  }
  if (drives && path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    // Clearing bit 0x20 makes the letter a capital, "c" (0x63) to "C" (0x43), so a drive's root
    // has one spelling here.
    result.root = std::string(1, static_cast<char>(path[0] & ~0x20)) + ":";
    rest = path.substr(2);
    // "C:x" is relative to the current directory only on the current drive; elsewhere we know
    // no directory and take the drive's root.
    from_root = !rest.empty() && separator(rest[0]);
    if (!from_root && result.root != current_drive) from_root = true;
  } else {
    result.root = current_drive;
    from_root = !rest.empty() && separator(rest[0]);
  }
  // The current directory goes in first so that ".." can climb out of it: "../c" in "/a/b" gives
  // "a", "c".
  if (!from_root) walk(result.parts, split(current.path));
  walk(result.parts, split(rest));
  return result;
}

std::string shown_path(const AbsolutePath& path) {
  // The POSIX root is "", and "/" separates there; a drive or a share takes "\".
  const char separator = path.root.empty() ? '/' : '\\';
  std::string shown = path.root;
  for (const std::string& part : path.parts) shown += separator + part;
  // A root alone ends in its separator: "/", "D:\\".
  return path.parts.empty() ? shown + separator : shown;
}

std::string folder_url(const AbsolutePath& from, const AbsolutePath& to) {
  // No relative link leads from one drive or share to another, so differing roots need a full file
  // URL. Roots compare without ASCII case, parts exactly.
  if (!platform::ascii_iequal(from.root, to.root)) {
    std::string url = "file://";
    if (to.root.starts_with("\\\\")) {
      url += url_path(to.root);  // server/share
    } else {
      url += "/" + to.root;  // "/C:" or "" for the POSIX root
    }
    for (const std::string& part : to.parts) url += "/" + url_part(part);
    return url + "/";
  }
  size_t common = 0;
  while (common < from.parts.size() && common < to.parts.size() &&
         from.parts[common] == to.parts[common]) {
    ++common;
  }
  std::string url;
  // One step up for each folder of from past the shared part, then down into to: from a/b/c to a/d
  // gives "../../d/".
  for (size_t k = common; k < from.parts.size(); ++k) url += "../";
  for (size_t k = common; k < to.parts.size(); ++k) url += url_part(to.parts[k]) + "/";
  // An empty link would mean the page itself, so the same folder is spelled "./".
  return url.empty() ? "./" : url;
}

}  // namespace vx::report
