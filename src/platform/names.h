// How file names are compared, shared by the systems' file tests and folder listings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vx::platform {

// A-Z and a-z turned over; every other byte unchanged.
inline char flip_ascii_case(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

inline char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Equal but for the letter case of A-Z.
inline bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (fold_ascii(a[k]) != fold_ascii(b[k])) return false;
  }
  return true;
}

// Matches a name against a pattern in which "*" is any run of bytes (also none) and "?" exactly
// one byte; every other byte, "[" and "\" included, stands for itself, with letter case unless
// ignore_case (then A-Z and a-z are alike).
inline bool wildcard_match(std::string_view pattern, std::string_view name,
                           bool ignore_case = false) {
  const auto same = [ignore_case](char p, char n) {
    return p == n || (ignore_case && fold_ascii(p) == fold_ascii(n));
  };
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;  // pattern position after the last "*" seen
  size_t star_n = 0;                     // name position that "*" was last tried to end at
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_n = n;
    } else if (star != std::string_view::npos) {
      // Let the last "*" swallow one more byte and try again from there.
      p = star;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

inline bool has_wildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// Whether Windows takes a file name, in whatever folder, for one of its devices instead of a
// file: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 (with the digits written small and high, as
// U+00B9, U+00B2, U+00B3, too), CONIN$ and CONOUT$, in any letter case, whatever follows a dot and
// with blanks before it. The system's own list has shifted between versions; a name on its edge
// counts as a device, since a device answered for a file is the worse mistake. The name is in
// wide characters, so that a byte of the ANSI code page is read as the letter it stands for.
inline bool reserved_device_name(std::wstring_view name) {
  std::wstring_view base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  std::wstring word;
  for (const wchar_t c : base) {
    word += c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  }
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (word == device) return true;
  }
  if (word.size() != 4 || (word.compare(0, 3, L"COM") != 0 && word.compare(0, 3, L"LPT") != 0)) {
    return false;
  }
  const wchar_t digit = word[3];
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

// The name to look up to learn whether a folder's file system ignores letter case: the first
// listed name that has a letter, with the case of its letters turned over. nullopt when no name
// has a letter, or when the turned name is listed too (the file system then heeds case). A name
// the code page cannot spell is passed over: looked up, it would name no file at all.
inline std::optional<std::string> case_probe_name(const std::vector<FolderEntry>& entries) {
  for (const FolderEntry& entry : entries) {
    if (!entry.exact) continue;
    std::string flipped = entry.name;
    for (char& c : flipped) c = flip_ascii_case(c);
    if (flipped == entry.name) continue;
    for (const FolderEntry& other : entries) {
      if (other.name == flipped) return std::nullopt;
    }
    return flipped;
  }
  return std::nullopt;
}

}  // namespace vx::platform
