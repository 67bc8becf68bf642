// The gallery's parts put in page order: in memory, and through the temporary file in many runs
// merged back, parts larger than a read buffer among them; the same order either way.
#include "pictures/gallery/part_sorter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace vx::pictures {
namespace {

struct Added {
  uint32_t page;
  uint8_t list;
  std::string bytes;
};

// Pages ordered by a name of their own, not by their numbers: page k is named "p" + (7k mod 11).
bool page_less(uint32_t a, uint32_t b) {
  return std::to_string(a * 7 % 11) < std::to_string(b * 7 % 11);
}

// What the sorter gives back, as "page/list/bytes" lines.
std::vector<std::string> sorted_by(size_t run_bytes, const std::vector<Added>& parts) {
  PartSorter sorter(page_less, run_bytes);
  for (const Added& p : parts) EXPECT_TRUE(sorter.add(p.page, p.list, p.bytes));
  std::vector<std::string> out;
  PartSorter::Part part;
  while (sorter.next(&part)) {
    out.push_back(std::to_string(part.page) + "/" + std::to_string(part.list) + "/" +
                  std::string(part.bytes));
  }
  EXPECT_TRUE(sorter.status().is_ok()) << sorter.status().why();
  return out;
}

TEST(PartSorter, PutsPartsInPageOrderInMemoryAndThroughRuns) {
  std::vector<Added> parts;
  for (uint32_t k = 0; k < 3000; ++k) {
    // Sizes from none to more than a read buffer of the merge (16 KiB), now and then.
    const size_t size = k % 500 == 7 ? 100000 : k % 37;
    parts.push_back({k * 13 % 11, static_cast<uint8_t>(k % 3),
                     std::to_string(k) + ":" + std::string(size, static_cast<char>('a' + k % 26))});
  }
  // The order wanted: by page name, then list, then the order added.
  std::vector<Added> wanted = parts;
  std::stable_sort(wanted.begin(), wanted.end(), [](const Added& a, const Added& b) {
    if (a.page != b.page) return page_less(a.page, b.page);
    return a.list < b.list;
  });
  std::vector<std::string> expected;
  for (const Added& p : wanted) {
    expected.push_back(std::to_string(p.page) + "/" + std::to_string(p.list) + "/" + p.bytes);
  }
  // All in memory; runs of a few parts each (hundreds of runs); a run of one part each time.
  for (const size_t run_bytes : {PartSorter::kRunBytes, size_t{4096}, size_t{1}}) {
    SCOPED_TRACE(run_bytes);
    EXPECT_EQ(sorted_by(run_bytes, parts), expected);
  }
}

TEST(PartSorter, NothingAddedGivesNothing) {
  for (const size_t run_bytes : {PartSorter::kRunBytes, size_t{1}}) {
    EXPECT_TRUE(sorted_by(run_bytes, {}).empty());
  }
  // One part alone, written as a run of its own.
  EXPECT_EQ(sorted_by(1, {{3, 1, "x"}}), std::vector<std::string>{"3/1/x"});
}

// While this process may write no file past `bytes`, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_signal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, saved_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = SIG_DFL;
};

// A temporary file that cannot take the runs fails the sort, saying why, and gives no part: not
// a page with some of its parts missing. Parts that end at the limit are whole.
TEST(PartSorter, ATemporaryFileThatCannotBeWritten) {
  constexpr size_t kLimit = 64 << 10;
  // With its head of 24 bytes, a part takes 1 KiB of the file: 64 of them fill the limit.
  const std::string part(1000, 'x');
  for (const size_t parts : {size_t{64}, size_t{65}}) {
    SCOPED_TRACE(parts);
    const FileSizeLimit limit(kLimit);
    PartSorter sorter(page_less, 4096);
    bool added = true;
    for (size_t k = 0; k < parts && added; ++k)
      added = sorter.add(static_cast<uint32_t>(k % 5), 0, part);
    size_t given = 0;
    PartSorter::Part p;
    while (sorter.next(&p)) ++given;
    if (parts == 64) {
      EXPECT_TRUE(sorter.status().is_ok()) << sorter.status().why();
      EXPECT_EQ(given, parts);
    } else {
      EXPECT_EQ(sorter.status().why(),
                "the temporary file cannot be written: the disk may be full");
      EXPECT_EQ(given, 0u);
    }
  }
}

}  // namespace
}  // namespace vx::pictures
