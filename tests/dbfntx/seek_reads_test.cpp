// What a seek reads: the index header, the pages of its path that the sections before it did not
// read (one page per tree level at most) and one record, nothing else, at any table size; and
// every index read happens under the shared read lock.
//
// The reads are recorded at the driver's file seam, below which only the platform's file lies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbfntx/workarea.h"
#include "driver_test_support.h"
#include "lock_probe.h"
#include "seam_files.h"

namespace vx::testing {
namespace {

using Read = SeamFiles::Read;

// The pages from the root of an index file down to its first key (no `key`), or down to the first
// key that begins with `key`, as a seek goes.
std::vector<uint64_t> path_of(const std::string& ntx, std::string key = "") {
  key.resize(std::min<size_t>(key.size(), u16(ntx, 14)));
  std::vector<uint64_t> pages;
  for (uint32_t page = u32(ntx, 4); page != 0;) {
    pages.push_back(page);
    uint32_t item = 0;
    auto item_at = [&](uint32_t i) { return page + u16(ntx, page + 2 + 2 * i); };
    while (item < u16(ntx, page) && ntx.compare(item_at(item) + 8, key.size(), key) < 0) ++item;
    page = u32(ntx, item_at(item));
  }
  return pages;
}

// The number of page levels of an index file.
int levels_of(const std::string& ntx) { return static_cast<int>(path_of(ntx).size()); }

// The reads of the walk to the first key after the header: its pages, less the page right after
// the header, which comes in the header's own read.
int first_walk_reads(const std::string& ntx) {
  const std::vector<uint64_t> path = path_of(ntx);
  return static_cast<int>(path.size() - std::count(path.begin(), path.end(), 1024u));
}

// The pages a seek for `key` reads after the open: the pages of its path that the open's walk to
// the first key has not read already.
std::vector<uint64_t> pages_new_to_seek(const std::string& ntx, const std::string& key) {
  const std::vector<uint64_t> first = path_of(ntx);
  std::vector<uint64_t> pages;
  for (uint64_t page : path_of(ntx, key)) {
    if (std::find(first.begin(), first.end(), page) == first.end()) pages.push_back(page);
  }
  return pages;
}

class SeekReadsTest : public DriverTest {
 protected:
  // Checks before each read of `file` that the index read lock of its scheme is held. The first
  // read of a large-file index, its header as it opens, may run under the default scheme's lock,
  // which no large-file writer takes: that read says which scheme the index uses.
  void probe_read_lock(bool large_file) {
    seam_.probe = [this, large_file](const std::string& file) {
      if (file != "imercode.ntx") return false;
      if (!large_file) return holds_shared_read_lock(file);
      if (holds_large_file_read_lock(file)) return true;
      return holds_shared_read_lock(file) && ++reads_under_default_lock_ == 1 &&
             seam_.reads.empty();
    };
  }

  SeamFiles seam_;
  int reads_under_default_lock_ = 0;

  // Opens the table shared with its index, then records what a seek for `key` reads.
  std::vector<Read> reads_of_seek(const std::string& table, const std::string& index,
                                  const std::string& key) {
    EXPECT_TRUE(DBUSEAREA(false, table, true));
    ORDLISTADD(index);
    seam_.reads.clear();
    seam_.recording = true;
    EXPECT_TRUE(DBSEEK(key)) << key;
    seam_.recording = false;
    return seam_.reads;
  }

  // Checks the reads of one seek: the header, the `pages` in that order (at most one path), then
  // one record.
  void expect_one_path(const std::vector<Read>& reads, const std::string& ntx_file,
                       const std::string& dbf_file, const std::vector<uint64_t>& pages,
                       uint32_t record_length) {
    ASSERT_EQ(reads.size(), pages.size() + 2);
    EXPECT_EQ(reads[0].file, ntx_file);
    EXPECT_EQ(reads[0].offset, 0u);
    EXPECT_EQ(reads[0].size, 1024u);
    for (size_t k = 0; k < pages.size(); ++k) {
      EXPECT_EQ(reads[k + 1].file, ntx_file);
      EXPECT_EQ(reads[k + 1].size, 1024u);
      EXPECT_EQ(reads[k + 1].offset, pages[k]);
    }
    EXPECT_EQ(reads.back().file, dbf_file);
    EXPECT_EQ(reads.back().size, record_length);
  }
};

TEST_F(SeekReadsTest, SeekInTheFixtureReadsOnePathAndOneRecord) {
  copy_fixture("imerch", dir_.path());
  const std::string ntx = read_file(dir_ / "imercode.ntx");
  ASSERT_EQ(levels_of(ntx), 3);
  for (const std::string key : {"4963290", "1003790", "9999887", "53"}) {
    SCOPED_TRACE(key);
    const auto reads = reads_of_seek("imerch", "imercode", key);
    expect_one_path(reads, "imercode.ntx", "imerch.dbf", pages_new_to_seek(ntx, key), 88);
    DBCLOSEAREA();
  }
  // The pages kept from the open's walk: a key far from the first one still reads below the root.
  EXPECT_EQ(pages_new_to_seek(ntx, "9999887").size(), 2u);
}

// The same seek in tables of a hundred and of two hundred thousand records: the number and size
// of the reads follow the tree's depth alone, and so does the memory held.
TEST_F(SeekReadsTest, ReadsDoNotGrowWithTheTable) {
  for (int records : {100, 200000}) {
    SCOPED_TRACE(records);
    tools::TableSpec spec;
    spec.name = "big";
    spec.index = "bigcode";
    spec.key = "CODE";
    spec.fields = {{"CODE", 'C', 10, 0}, {"DESC", 'C', 40, 0}};
    for (int i = 0; i < records; ++i) {
      spec.records.push_back({std::to_string(1000000000 + (i * 7919) % 9000000), "item"});
    }
    tools::write_table(dir_.path(), spec);
    spec.records.resize(records / 2 + 1);  // keep the test's own memory out of the measure
    const std::string ntx = read_file(dir_ / "bigcode.ntx");
    const int levels = levels_of(ntx);
    const std::string key = spec.records[records / 2][0];
    const auto heap_before = static_cast<int64_t>(::mallinfo2().uordblks);
    const auto reads = reads_of_seek("big", "bigcode", key);
    // An open table with its index and a seek's path hold a few pages, whatever the size.
    EXPECT_LT(static_cast<int64_t>(::mallinfo2().uordblks) - heap_before, 64 * 1024);
    expect_one_path(reads, "bigcode.ntx", "big.dbf", pages_new_to_seek(ntx, key), 51);
    if (records == 200000) {
      EXPECT_EQ(levels, 4);
      // Seeks all over the tree: the pages kept for the next section stay a few.
      for (size_t i = 0; i < spec.records.size(); i += spec.records.size() / 64) {
        EXPECT_TRUE(DBSEEK(spec.records[i][0]));
      }
      EXPECT_LT(static_cast<int64_t>(::mallinfo2().uordblks) - heap_before, 64 * 1024);
    }
    DBCLOSEAREA();
  }
}

// A step to the next key in the same page reads the header (to see whether another program
// changed the index) and the record, and no page.
TEST_F(SeekReadsTest, StepWithinAPageReadsNoPage) {
  copy_fixture("imerch", dir_.path());
  reads_of_seek("imerch", "imercode", "1003790");
  seam_.reads.clear();
  seam_.recording = true;
  DBSKIP();
  seam_.recording = false;
  ASSERT_EQ(seam_.reads.size(), 2u);
  EXPECT_EQ(seam_.reads[0].file, "imercode.ntx");
  EXPECT_EQ(seam_.reads[0].offset, 0u);
  EXPECT_EQ(seam_.reads[1].file, "imerch.dbf");
}

// Opening a table, and its index, places it on a record without reading it: the caller nearly
// always seeks next, and on a network share every read is a round trip. The record is read once,
// when a field is first wanted; a seek or a skip reads its record at once.
TEST_F(SeekReadsTest, ARecordIsReadWhenAFieldIsFirstWanted) {
  copy_fixture("imerch", dir_.path());
  auto table_reads = [&] {
    return std::count_if(seam_.reads.begin(), seam_.reads.end(),
                         [](const Read& r) { return r.file == "imerch.dbf"; });
  };
  seam_.recording = true;
  ASSERT_TRUE(DBUSEAREA(false, "imerch", true));
  EXPECT_EQ(RECNO(), 1u);
  const std::string first_code = FIELD("CODE").text();
  EXPECT_EQ(table_reads(), 2);  // the header, then record 1 for its field
  EXPECT_FALSE(DELETED());
  EXPECT_EQ(table_reads(), 2);

  ORDLISTADD("imercode");
  const uint64_t top = RECNO();
  EXPECT_NE(top, 1u);
  EXPECT_EQ(table_reads(), 2);
  const std::string top_code = FIELD("CODE").text();
  FIELD("DESC");
  EXPECT_EQ(table_reads(), 3);
  DBSKIP(0);  // reads the record again, at once
  EXPECT_EQ(table_reads(), 4);
  EXPECT_EQ(FIELD("CODE").text(), top_code);
  EXPECT_TRUE(DBSEEK(first_code));
  EXPECT_EQ(table_reads(), 5);
  EXPECT_EQ(RECNO(), 1u);
  seam_.recording = false;
}

// An index held exclusively cannot change under us: no header read, no lock, and the pages read
// before are used again.
TEST_F(SeekReadsTest, ExclusiveIndexReadsOnlyThePath) {
  copy_fixture("imerch", dir_.path());
  const std::vector<uint64_t> pages =
      pages_new_to_seek(read_file(dir_ / "imercode.ntx"), "4963290");
  ASSERT_TRUE(DBUSEAREA(false, "imerch", false));
  ORDLISTADD("imercode");
  seam_.reads.clear();
  seam_.recording = true;
  EXPECT_TRUE(DBSEEK("4963290"));
  seam_.recording = false;
  ASSERT_EQ(seam_.reads.size(), pages.size() + 1);
  for (size_t k = 0; k < pages.size(); ++k) EXPECT_EQ(seam_.reads[k].offset, pages[k]);
  EXPECT_EQ(seam_.reads.back().file, "imerch.dbf");
}

// The recorded reads of the index, each checked to hold the read lock.
int locked_index_reads(const std::vector<Read>& reads) {
  int count = 0;
  for (const Read& r : reads) {
    if (r.file != "imercode.ntx") continue;
    ++count;
    EXPECT_TRUE(r.under_read_lock) << "read at " << r.offset;
  }
  return count;
}

TEST_F(SeekReadsTest, EveryIndexReadHappensUnderTheSharedReadLock) {
  copy_fixture("imerch", dir_.path());
  const std::string ntx = read_file(dir_ / "imercode.ntx");
  ASSERT_TRUE(DBUSEAREA(false, "imerch", true));
  probe_read_lock(false);
  seam_.reads.clear();
  seam_.recording = true;
  ORDLISTADD("imercode");
  EXPECT_TRUE(DBSEEK("4963290"));
  DBSKIP();
  seam_.recording = false;
  const int index_reads = locked_index_reads(seam_.reads);
  // The open's header and path, the seek's header and the pages of its path the open did not
  // read, the skip's header (the next key is in the same page).
  EXPECT_EQ(index_reads, 1 + first_walk_reads(ntx) + 1 +
                             static_cast<int>(pages_new_to_seek(ntx, "4963290").size()) + 1);
  // Between operations the lock is let go.
  EXPECT_FALSE(holds_shared_read_lock("imercode.ntx"));
}

// Large-file indexes lock as the other programs' 64-bit scheme does: a random byte of a pool,
// shared, and every 16th time the base byte, exclusively, so that waiting writers get a turn.
TEST_F(SeekReadsTest, LargeFileIndexReadsUnderItsOwnLocks) {
  copy_fixture("imerch", dir_.path());
  const std::string ntx = read_file(dir_ / "imercode.ntx");
  write_file(dir_ / "imercode.ntx", to_large_file(ntx));
  ASSERT_TRUE(DBUSEAREA(false, "imerch", true));
  probe_read_lock(true);
  seam_.reads.clear();
  seam_.recording = true;
  ORDLISTADD("imercode");
  for (int k = 0; k < 20; ++k) EXPECT_TRUE(DBSEEK("4963290"));
  seam_.recording = false;
  const int index_reads = locked_index_reads(seam_.reads);
  // The open: its header under the default lock, then again under the large-file lock, and the
  // path to the first key; the first seek: the header and its pages the open did not read; every
  // later seek of the same key: the header alone, its pages kept.
  EXPECT_EQ(reads_under_default_lock_, 1);
  EXPECT_EQ(index_reads, 2 + first_walk_reads(ntx) + 20 +
                             static_cast<int>(pages_new_to_seek(ntx, "4963290").size()));
  EXPECT_FALSE(holds_large_file_read_lock("imercode.ntx"));
  EXPECT_EQ(lock_held_by_me("imercode.ntx", 0, 0), F_UNLCK);
}

// The deletion mark: "*" and its encrypted form "D" are deleted; blank, its encrypted form "E" and
// any other byte are not.
TEST_F(DriverTest, TheDeletionMarkIsReadByOneRule) {
  tools::TableSpec spec = parts_table();
  spec.records.push_back({"D400", "Dowel", "40"});
  spec.records.push_back({"E500", "Eyelet", "50"});
  std::string dbf = tools::dbf_image(spec);
  const uint32_t header = u16(dbf, 8);
  const uint32_t length = u16(dbf, 10);
  const char marks[] = {'*', 'D', 'E', ' ', '#'};
  for (size_t k = 0; k < std::size(marks); ++k) dbf[header + k * length] = marks[k];
  write_file(dir_.path() / "parts.dbf", dbf);
  ASSERT_TRUE(DBUSEAREA(false, "parts", true));
  for (const bool deleted : {true, true, false, false, false}) {
    SCOPED_TRACE(RECNO());
    EXPECT_EQ(DELETED(), deleted);
    DBSKIP();
  }
  EXPECT_TRUE(EOF_());
}

}  // namespace
}  // namespace vx::testing
