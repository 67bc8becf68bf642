// The format readers on their own, over files in memory: no runtime, no operating system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbfntx/format/coding.h"
#include "dbfntx/format/dbf_table.h"
#include "dbfntx/format/file.h"
#include "dbfntx/format/ntx_index.h"
#include "dbfntx/format/ntx_page.h"
#include "tools/dbf_writer.h"

namespace vx::dbfntx {
namespace {

// A table of `n` codes K0001.. with an index on them.
tools::TableSpec codes(int n) {
  tools::TableSpec spec;
  spec.name = "codes";
  spec.index = "codes";
  spec.key = "CODE";
  spec.fields = {{"CODE", 'C', 5, 0}, {"QTY", 'N', 4, 0}};
  for (int i = 1; i <= n; ++i) {
    std::string code = std::to_string(i);
    spec.records.push_back({"K" + std::string(4 - code.size(), '0') + code, code});
  }
  return spec;
}

// A file in memory that counts reads and fails them, or its locks, when told.
class TestFile : public MemoryFile {
 public:
  using MemoryFile::MemoryFile;
  Status read(uint64_t offset, size_t n, void* buffer, size_t* got) override {
    ++reads;
    if (failing_reads > 0) {
      --failing_reads;
      return Status::io_error(30, "injected");
    }
    return MemoryFile::read(offset, n, buffer, got);
  }
  Status lock(uint64_t offset, uint64_t length, LockKind kind) override {
    if (refuse_locks) return Status::io_error(33, "injected");
    ++locks;
    return MemoryFile::lock(offset, length, kind);
  }
  void unlock(uint64_t, uint64_t) override { ++unlocks; }

  int reads = 0;
  int failing_reads = 0;
  bool refuse_locks = false;
  int locks = 0;
  int unlocks = 0;
};

TEST(Coding, LittleEndianWordsRoundTrip) {
  unsigned char bytes[4] = {};
  encode_fixed16(bytes, 0x1234);
  EXPECT_EQ(bytes[0], 0x34);
  EXPECT_EQ(bytes[1], 0x12);
  EXPECT_EQ(decode_fixed16(bytes), 0x1234u);
  encode_fixed32(bytes, 0xFEDCBA98);
  EXPECT_EQ(bytes[0], 0x98);
  EXPECT_EQ(bytes[3], 0xFE);
  EXPECT_EQ(decode_fixed32(bytes), 0xFEDCBA98u);
}

TEST(DbfLayout, DecodesTheHeaderAndFieldsOnTheirOwn) {
  const std::string image = tools::dbf_image(codes(3));
  DbfLayout layout;
  ASSERT_TRUE(layout.decode_header(std::string_view(image).substr(0, 32)).is_ok());
  ASSERT_TRUE(
      layout.decode_fields(std::string_view(image).substr(32, layout.header_length - 32)).is_ok());
  ASSERT_EQ(layout.fields.size(), 2u);
  EXPECT_EQ(layout.fields[1].name, "QTY");
  EXPECT_EQ(layout.record_length, 10u);
  const std::string_view record = std::string_view(image).substr(layout.header_length, 10);
  EXPECT_EQ(field_bytes(layout.fields[0], record), "K0001");
  EXPECT_TRUE(layout.decode_header(std::string_view(image).substr(0, 31)).is_corrupt());
}

TEST(DbfTable, ReadsRecordsAndTellsFailureFromDamage) {
  const std::string image = tools::dbf_image(codes(3));
  auto file = std::make_unique<TestFile>(image);
  TestFile* seen = file.get();
  std::unique_ptr<DbfTable> table;
  ASSERT_TRUE(DbfTable::open(std::move(file), &table).is_ok());
  EXPECT_EQ(table->record_count(false), 3u);
  std::string record;
  ASSERT_TRUE(table->read_record(3, &record).is_ok());
  EXPECT_EQ(field_bytes(table->fields()[0], record), "K0003");

  seen->failing_reads = 1;
  const Status failed = table->read_record(1, &record);
  EXPECT_TRUE(failed.is_io_error());
  EXPECT_EQ(failed.os_code(), 30);
  EXPECT_TRUE(table->read_record(4, &record).is_corrupt());  // past the end of the file

  auto failing = std::make_unique<TestFile>(image);
  failing->failing_reads = 1;
  EXPECT_TRUE(DbfTable::open(std::move(failing), &table).is_io_error());
  EXPECT_EQ(table, nullptr);
  EXPECT_TRUE(
      DbfTable::open(std::make_unique<MemoryFile>(image.substr(0, 20)), &table).is_corrupt());
}

// A run of records in one read, for reading a whole table: the records one after another; a run
// that reaches past the end of the file is damage, like a record cut short.
TEST(DbfTable, ReadsARunOfRecords) {
  const std::string image = tools::dbf_image(codes(3));
  auto file = std::make_unique<TestFile>(image);
  TestFile* seen = file.get();
  std::unique_ptr<DbfTable> table;
  ASSERT_TRUE(DbfTable::open(std::move(file), &table).is_ok());
  const int reads = seen->reads;
  std::string run;
  ASSERT_TRUE(table->read_records(2, 2, &run).is_ok());
  EXPECT_EQ(seen->reads, reads + 1);
  ASSERT_EQ(run.size(), 20u);
  EXPECT_EQ(field_bytes(table->fields()[0], run), "K0002");
  EXPECT_EQ(field_bytes(table->fields()[0], std::string_view(run).substr(10)), "K0003");
  EXPECT_TRUE(table->read_records(2, 3, &run).is_corrupt());
}

TEST(NtxPage, GivesKeysRecordsAndChildrenWithinThePage) {
  const std::string image = tools::ntx_image(codes(3));
  NtxHeader header;
  ASSERT_TRUE(header.decode(std::string_view(image).substr(0, kNtxPageSize)).is_ok());
  EXPECT_EQ(header.key_length, 5u);
  EXPECT_EQ(header.key_expression, "CODE");
  NtxPage root;
  ASSERT_TRUE(
      root.decode(header.root, std::string_view(image).substr(header.root, kNtxPageSize), header)
          .is_ok());
  ASSERT_EQ(root.count(), 3u);
  EXPECT_EQ(root.key(0), "K0001");
  EXPECT_EQ(root.recno(2), 3u);
  EXPECT_EQ(root.child(3), 0u);

  std::string damaged = image.substr(header.root, kNtxPageSize);
  encode_fixed16(damaged.data() + 2, 1020);  // the first item runs off the page
  EXPECT_TRUE(root.decode(header.root, damaged, header).is_corrupt());
  encode_fixed16(damaged.data(), header.max_keys + 1);
  EXPECT_TRUE(root.decode(header.root, damaged, header).is_corrupt());
}

// A seek reads the header and one page per level; on a shared index under the read lock, which
// it lets go.
TEST(NtxIndex, SeekReadsOnePathUnderTheReadLock) {
  const std::string image = tools::ntx_image(codes(2000));
  auto file = std::make_unique<TestFile>(image);
  TestFile* seen = file.get();
  std::unique_ptr<NtxIndex> index;
  ASSERT_TRUE(NtxIndex::open(std::move(file), true, &index).is_ok());
  EXPECT_EQ(index->recno(), 1u);
  int levels = 0;
  for (uint32_t page = decode_fixed32(image.data() + 4); page != 0;
       page = decode_fixed32(image.data() + page + decode_fixed16(image.data() + page + 2))) {
    ++levels;
  }
  ASSERT_GE(levels, 2);
  seen->reads = 0;
  bool found = false;
  ASSERT_TRUE(index->seek("K1234", &found).is_ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(index->recno(), 1234u);
  EXPECT_EQ(seen->reads, 1 + levels);
  EXPECT_EQ(seen->locks, seen->unlocks);

  seen->refuse_locks = true;
  const Status refused = index->seek("K0002", &found);
  EXPECT_TRUE(refused.is_io_error());
  EXPECT_EQ(refused.os_code(), 33);
  seen->refuse_locks = false;
  seen->failing_reads = 1;
  EXPECT_TRUE(index->skip_forward().is_io_error());
  EXPECT_EQ(seen->locks, seen->unlocks);  // the lock goes on every way out
  ASSERT_TRUE(index->skip_forward().is_ok());
  EXPECT_EQ(index->recno(), 1235u);
}

TEST(NtxIndex, StepsBackUntilTheFirstKey) {
  std::unique_ptr<NtxIndex> index;
  ASSERT_TRUE(
      NtxIndex::open(std::make_unique<MemoryFile>(tools::ntx_image(codes(300))), false, &index)
          .is_ok());
  bool found = false;
  ASSERT_TRUE(index->seek("K0003", &found).is_ok());
  std::vector<uint32_t> seen;
  bool moved = true;
  while (moved) {
    ASSERT_TRUE(index->skip_backward(&moved).is_ok());
    seen.push_back(index->recno());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 1, 1}));
}

}  // namespace
}  // namespace vx::dbfntx
