// The folder index against the plain matcher: for every last part, the entries the index finds
// are those name_matches takes, one by one, in a folder that ignores letter case and one that
// heeds it.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/test_support.h"

namespace vx::platform {
namespace {

using vx::testing::visible;

// What the plain matcher takes: each plain file's name put to name_matches in turn.
std::vector<uint32_t> scanned(const std::vector<FolderEntry>& entries, std::string_view last_part,
                              bool ignores_case) {
  std::vector<uint32_t> taken;
  for (uint32_t k = 0; k < entries.size(); ++k) {
    if (entries[k].plain_file && name_matches(last_part, entries[k].name, ignores_case)) {
      taken.push_back(k);
    }
  }
  return taken;
}

FolderEntry plain(std::string name) { return {std::move(name), true, false, false}; }

// More names under one start than the index checks one by one, so that its runs of three bytes
// are used too; a name longer than those runs cover; names in both letter cases; entries that are
// no plain file; and the listing in no particular order.
std::vector<FolderEntry> listing() {
  std::vector<FolderEntry> entries;
  for (int k = 149; k >= 0; --k) {
    const std::string digits = std::to_string(1000 + k).substr(1);
    entries.push_back(plain("AB" + digits + ".jpg"));
    if (k < 50) entries.push_back(plain("ab" + digits + ".JPG"));
  }
  for (const char* name : {"XAB123.jpg", "trail.jpg.", "trail .jpg ", "trail.jpg", "br[1].jpg",
                           "AB?.jpg", "AB*.jpg", "Ab124.png", "AB124.png", "a", "A"}) {
    entries.push_back(plain(name));
  }
  entries.push_back(plain(std::string(70, 'L') + "AB123.jpg"));
  // Runs of three bytes are kept for names of up to 64 bytes: one of 64, one of 65.
  entries.push_back(plain(std::string(59, 'M') + "x.jpg"));
  entries.push_back(plain(std::string(60, 'N') + "x.jpg"));
  entries.push_back({".AB123.jpg", false, true, false});
  entries.push_back({"AB123.jpgx", false, false, true});
  entries.push_back({"AB777.jpg", false, false, false});  // neither a file nor a folder: a pipe
  return entries;
}

TEST(NameIndex, FindsWhatThePlainMatcherTakes) {
  const struct {
    std::string last_part;
    bool some;  // whether it takes any entry where letter case is heeded
  } cases[] = {
      {"AB1?2.jpg", true},   // a fixed start
      {"AB12?.jpg", true},   // the wildcard at the end of the start
      {"A?1*", true},        // a short start, wide
      {"AB*", true},         // a start that most names share
      {"?B123.jpg", true},   // no fixed start: a run of three bytes narrows it
      {"??123.jpg", true},   // no start, the run after two wildcards
      {"*123*", true},       // a run in the middle
      {"*AB123.jpg", true},  // the name longer than the runs cover among those found
      {"*x.jpg", true},      // names at the length the runs cover and one past it
      {"L*3.jpg", true},     // a start only that long name has
      {"*", true},           // nothing fixed
      {"?", true},           // one byte, nothing fixed
      {"*.jpg", true},       // a fixed end that most names share
      {"?????????", true},   // only wildcards, a length
      {"ab0?1.JPG", true},   // the lower-case names
      {"AB0?1.JPG", false},  // upper case against those names: only where case is ignored
      {"aB12?.JPG", false},
      {"ab001.jpg", false},  // no wildcard: the file system's look-up, in any case where ignored
      {"AB001.jpg", true},
      {"trail.jpg.", true},  // a trailing dot is a byte like any other
      {"trail.jpg?", true},
      {"trail*", true},
      {"trail .jpg ", true},  // blanks too
      {"trail?.jpg?", true},
      {"br[1].jpg", true},  // "[" stands for itself
      {"br[?].jpg", true},
      {"*[1]*", true},
      {"AB?.jpg", true},  // takes the name spelt with "?" and the others of that length
      {"AB\\*.jpg", false},
      {".AB*", false},        // a hidden file only
      {"AB123.jpg?", false},  // a folder only
      {"AB777.*", false},     // neither file nor folder
      {"", false},
      {std::string("AB\0*", 4), false},  // a name holding NUL reaches no file
      {"ZZ*", false},
      {"*ZZ", false},
      {"*ZZZ*", false},
  };
  const std::vector<FolderEntry> entries = listing();
  NameIndex index(entries);
  for (const auto& c : cases) {
    for (const bool ignores_case : {false, true}) {
      SCOPED_TRACE('"' + visible(c.last_part) + (ignores_case ? "\", case ignored" : "\""));
      const std::vector<uint32_t> expected = scanned(entries, c.last_part, ignores_case);
      EXPECT_EQ(index.matches(c.last_part, ignores_case), expected);
      if (!ignores_case) {
        EXPECT_EQ(!expected.empty(), c.some);
      }
    }
  }
}

// Names and last parts drawn from a few bytes (letters in both cases, a digit, a dot, a blank,
// and the wildcards themselves, which POSIX allows in names), so that they often meet.
TEST(NameIndex, AgreesWithThePlainMatcherOnRandomNames) {
  std::mt19937 random(20261215);
  const auto draw = [&](std::string_view bytes, size_t longest) {
    std::string s(std::uniform_int_distribution<size_t>(0, longest)(random), ' ');
    for (char& c : s) c = bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)];
    return s;
  };
  std::vector<FolderEntry> entries;
  std::vector<std::string> seen;
  while (entries.size() < 400) {
    std::string name = draw("aAbB1. ?*", 8);
    // A few names longer than the runs of three bytes are kept for.
    if (entries.size() % 50 == 0) name = std::string(66, 'a') + name;
    if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    entries.push_back({name, kind < 8, kind == 8, kind == 9});
  }
  NameIndex index(entries);
  for (int k = 0; k < 3000; ++k) {
    std::string last_part = draw("aAbB1.?*", 7);
    if (k % 20 == 0) last_part = "*" + std::string(3, "aAb"[k % 3]) + last_part;
    const bool ignores_case = k % 2 == 1;
    ASSERT_EQ(index.matches(last_part, ignores_case), scanned(entries, last_part, ignores_case))
        << '"' << visible(last_part) << '"' << (ignores_case ? ", case ignored" : "");
  }
}

}  // namespace
}  // namespace vx::platform
