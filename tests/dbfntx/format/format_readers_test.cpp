// The format readers on their own, over files in memory: no runtime, no operating system.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
    bytes_asked += n;
    if (failing_reads > 0) {
      --failing_reads;
      return Status::io_error(30, "injected");
    }
    return MemoryFile::read(offset, n, buffer, got);
  }
  Status size(uint64_t* bytes) override {
    ++sizes;
    return MemoryFile::size(bytes);
  }
  Status lock(uint64_t offset, uint64_t length, LockKind kind) override {
    if (refuse_locks) return Status::io_error(33, "injected");
    ++locks;
    return MemoryFile::lock(offset, length, kind);
  }
  void unlock(uint64_t, uint64_t) override { ++unlocks; }

  int reads = 0;
  size_t bytes_asked = 0;  // by all reads
  int sizes = 0;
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

// A whole table in runs of kRecordRunBytes: a run holds as many whole records as fit, the last
// what is left, and each record is where its number says; a table of exactly a run and one of a
// record past it, read in one and two reads.
TEST(RecordRuns, EveryRecordOnceInRuns) {
  // Records of 1 + 5 + 4 + 9990 = 10,000 bytes: 104 a run.
  const uint64_t per_run = kRecordRunBytes / 10'000;
  for (const uint64_t n : {uint64_t{0}, uint64_t{1}, per_run, per_run + 1}) {
    tools::TableSpec spec = codes(static_cast<int>(n));
    spec.fields.push_back({"PAD", 'C', 9990, 0});
    const std::string image = tools::dbf_image(spec);
    TestFile* file = nullptr;
    std::unique_ptr<DbfTable> table;
    {
      auto owned = std::make_unique<TestFile>(image);
      file = owned.get();
      ASSERT_TRUE(DbfTable::open(std::move(owned), &table).is_ok());
    }
    const int reads_before = file->reads;
    RecordRuns runs = table->records();
    uint64_t seen = 0;
    while (runs.next()) {
      EXPECT_FALSE(runs.cut_short());
      EXPECT_EQ(runs.first(), seen + 1);
      for (uint64_t k = 0; k < runs.count(); ++k) {
        const std::string code = std::to_string(runs.first() + k);
        EXPECT_EQ(runs.record(k).substr(1, 5), "K" + std::string(4 - code.size(), '0') + code);
      }
      seen += runs.count();
    }
    EXPECT_TRUE(runs.status().is_ok());
    EXPECT_EQ(seen, n);
    EXPECT_EQ(file->reads - reads_before, n == 0 ? 0 : n <= per_run ? 1 : 2) << n;
  }
}

// A file that ends inside a record gives the whole records before it as a last run cut short; a
// failed read is the run's status, and no run follows either.
TEST(RecordRuns, AFileCutShortOrFailing) {
  std::string image = tools::dbf_image(codes(3));
  image.resize(image.size() - 1 - 5);  // the end mark, and half of record 3
  const DbfLayout layout = [&] {
    DbfLayout l;
    EXPECT_TRUE(l.decode_header(image).is_ok());
    EXPECT_TRUE(l.decode_fields(image.substr(32, l.descriptor_bytes())).is_ok());
    return l;
  }();
  TestFile cut(image);
  RecordRuns runs(cut, layout, 3);
  ASSERT_TRUE(runs.next());
  EXPECT_TRUE(runs.cut_short());
  EXPECT_EQ(runs.count(), 2u);
  EXPECT_EQ(runs.record(1).substr(1, 5), "K0002");
  EXPECT_FALSE(runs.next());
  EXPECT_TRUE(runs.status().is_ok());

  TestFile failing(image);
  failing.failing_reads = 1;
  RecordRuns refused(failing, layout, 2);
  EXPECT_FALSE(refused.next());
  EXPECT_TRUE(refused.status().is_io_error());
  EXPECT_FALSE(refused.next());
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

TEST(DbfLayout, TellsTheLanguageDriverByte) {
  // Byte 29 as written, whatever it is: which code page it names is for the reader of the text.
  for (const int byte : {0x00, 0x01, 0x57, 0xC9, 0xFF}) {
    const auto driver = static_cast<uint8_t>(byte);
    tools::TableSpec spec = codes(1);
    spec.language_driver = driver;
    const std::string image = tools::dbf_image(spec);
    ASSERT_EQ(static_cast<uint8_t>(image[29]), driver);
    DbfLayout layout;
    ASSERT_TRUE(layout.decode_header(std::string_view(image).substr(0, 32)).is_ok());
    EXPECT_EQ(layout.language_driver, driver);
  }
}

TEST(DbfTable, ReadsRecordsAndTellsFailureFromDamage) {
  const std::string image = tools::dbf_image(codes(3));
  auto file = std::make_unique<TestFile>(image);
  TestFile* seen = file.get();
  std::unique_ptr<DbfTable> table;
  ASSERT_TRUE(DbfTable::open(std::move(file), &table).is_ok());
  EXPECT_EQ(table->record_count(), 3u);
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

// The integer types 2 and 4 take the two and four bytes their letters name whatever the
// descriptor declares, as other xBase programs read them: the field after one lies where they
// look for it, not where the declared length would put it.
TEST(DbfLayout, IntegerTypesTakeTheWidthTheirLetterNames) {
  const struct {
    char type;
    int declared;
    uint32_t length;
  } cases[] = {
      {'4', 4, 4}, {'4', 3, 4}, {'4', 5, 4}, {'4', 10, 4}, {'4', 0, 4},
      {'2', 2, 2}, {'2', 1, 2}, {'2', 3, 2}, {'2', 10, 2}, {'2', 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " declared " + std::to_string(c.declared));
    tools::TableSpec table;
    table.name = "ints";
    table.fields = {{"A", 'C', 2, 0}, {"N", c.type, std::max(c.declared, 1), 0}, {"B", 'C', 3, 0}};
    std::string image = tools::dbf_image(table);
    image[32 + 32 + 16] = static_cast<char>(c.declared);  // the writer declares at least 1
    DbfLayout layout;
    ASSERT_TRUE(layout.decode_header(std::string_view(image).substr(0, 32)).is_ok());
    ASSERT_TRUE(layout.decode_fields(std::string_view(image).substr(32, layout.header_length - 32))
                    .is_ok());
    ASSERT_EQ(layout.fields.size(), 3u);
    EXPECT_EQ(layout.fields[1].length, c.length);
    EXPECT_EQ(layout.fields[1].declared_length, static_cast<uint32_t>(c.declared));
    EXPECT_EQ(layout.fields[2].offset, 3 + c.length);
    EXPECT_EQ(layout.record_length, 6 + c.length);
  }
}

// On a network every read is a round trip: the header and the field descriptors come in one
// read, also from a file shorter than the first guess, and in two when there are many fields.
// Damage stays damage however the header is read.
TEST(DbfTable, ReadsTheHeaderInOneReadAsARule) {
  tools::TableSpec wide = codes(2);
  for (int f = 0; f < 40; ++f) wide.fields.push_back({"F" + std::to_string(f), 'C', 1, 0});
  for (auto& record : wide.records) record.resize(wide.fields.size(), "x");
  struct Case {
    const char* name;
    std::string image;
    int reads;
  };
  const Case cases[] = {
      {"a few fields", tools::dbf_image(codes(3)), 1},
      {"a table of one record", tools::dbf_image(codes(1)), 1},
      {"42 fields", tools::dbf_image(wide), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = std::make_unique<TestFile>(c.image);
    TestFile* seen = file.get();
    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(DbfTable::open(std::move(file), &table).is_ok());
    EXPECT_EQ(seen->reads, c.reads);
    EXPECT_EQ(seen->sizes, 1);
    std::string record;
    ASSERT_TRUE(table->read_record(table->record_count(), &record).is_ok());
    EXPECT_EQ(field_bytes(table->fields()[0], record).substr(0, 1), "K");
    // Cut inside the descriptors: the header length points past the end of the file. Cut just
    // after the last whole descriptor (the end mark and the byte after it gone): readers read no
    // more than that, and the table opens, empty.
    const uint32_t last_whole = 32 + table->layout().descriptor_bytes();
    ASSERT_EQ(table->layout().header_length, last_whole + 2);
    for (const size_t cut : {size_t{40}, size_t{last_whole - 1}}) {
      EXPECT_TRUE(
          DbfTable::open(std::make_unique<TestFile>(c.image.substr(0, cut)), &table).is_corrupt())
          << cut;
    }
    ASSERT_TRUE(
        DbfTable::open(std::make_unique<TestFile>(c.image.substr(0, last_whole)), &table).is_ok());
    EXPECT_EQ(table->record_count(), 0u);
  }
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
}

// A page's count and item offsets at their bounds, each edit alone on a sound page: keys of 5
// bytes, 66 keys to a page, the items from byte 136, a key item 13 bytes, the last item 4.
TEST(NtxPage, TellsDamageAtTheBoundsOfThePage) {
  const std::string image = tools::ntx_image(codes(3));
  NtxHeader header;
  ASSERT_TRUE(header.decode(std::string_view(image).substr(0, kNtxPageSize)).is_ok());
  ASSERT_EQ(header.max_keys, 66u);
  const uint32_t items_start = 2 + 2 * (header.max_keys + 1);
  const uint32_t key_item = header.key_length + 8;
  const auto offset_of = [](uint32_t item) { return 2 + 2 * item; };
  const struct {
    const char* name;
    std::function<void(char* page)> edit;
    bool sound;
  } cases[] = {
      {"a full page", [&](char* p) { encode_fixed16(p, header.max_keys); }, true},
      // The offset the count then reads lies where the first item's child is: in a large-file
      // index a page number, and page 500 falls inside the page.
      {"one key more than a page holds",
       [&](char* p) {
         encode_fixed16(p, header.max_keys + 1);
         encode_fixed32(p + items_start, 500);
       },
       false},
      {"a key item ending at the end of the page",
       [&](char* p) { encode_fixed16(p + offset_of(0), kNtxPageSize - key_item); }, true},
      {"a key item ending one byte past the page",
       [&](char* p) { encode_fixed16(p + offset_of(0), kNtxPageSize - key_item + 1); }, false},
      {"a key item far past the page", [&](char* p) { encode_fixed16(p + offset_of(0), 1020); },
       false},
      {"the last item ending at the end of the page",
       [&](char* p) { encode_fixed16(p + offset_of(3), kNtxPageSize - 4); }, true},
      {"the last item ending one byte past the page",
       [&](char* p) { encode_fixed16(p + offset_of(3), kNtxPageSize - 3); }, false},
      {"an item starting among the offsets",
       [&](char* p) { encode_fixed16(p + offset_of(0), items_start - 1); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string page = image.substr(header.root, kNtxPageSize);
    c.edit(page.data());
    NtxPage decoded;
    const Status status = decoded.decode(header.root, page, header);
    EXPECT_EQ(status.is_ok(), c.sound);
    EXPECT_EQ(status.is_corrupt(), !c.sound);
  }
}

// The number of page levels of an index image, counted down its first children.
int levels_of(const std::string& image) {
  int levels = 0;
  for (uint32_t page = decode_fixed32(image.data() + 4); page != 0;
       page = decode_fixed32(image.data() + page + decode_fixed16(image.data() + page + 2))) {
    ++levels;
  }
  return levels;
}

// A seek reads the header and at most one page per level (the root was read as the index opened,
// and is kept); on a shared index under the read lock, which it lets go.
TEST(NtxIndex, SeekReadsOnePathUnderTheReadLock) {
  const std::string image = tools::ntx_image(codes(2000));
  auto file = std::make_unique<TestFile>(image);
  TestFile* seen = file.get();
  std::unique_ptr<NtxIndex> index;
  ASSERT_TRUE(NtxIndex::open(std::move(file), true, &index).is_ok());
  EXPECT_EQ(index->recno(), 1u);
  const int levels = levels_of(image);
  ASSERT_GE(levels, 2);
  seen->reads = 0;
  bool found = false;
  ASSERT_TRUE(index->seek("K1234", &found).is_ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(index->recno(), 1234u);
  EXPECT_EQ(seen->reads, levels);  // the header, and the path below the root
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

// Kept between operations, the read lock spares the next operation its lock and its header
// read. A failed operation lets it go, and the next one reads the header again; so does letting
// it go by hand. At the close nothing is sent where the close lets go of it anyway.
TEST(NtxIndex, KeepsItsReadLockBetweenOperationsWhenAsked) {
  class ClosingFile : public TestFile {
   public:
    ClosingFile(const std::string& image, bool close_lets_go, int* unlocks_at_close)
        : TestFile(image), close_lets_go_(close_lets_go), unlocks_at_close_(unlocks_at_close) {}
    ~ClosingFile() override { *unlocks_at_close_ = unlocks; }
    bool close_lets_go_of_locks() const override { return close_lets_go_; }

   private:
    bool close_lets_go_;
    int* unlocks_at_close_;
  };
  const std::string image = tools::ntx_image(codes(2000));
  const int levels = levels_of(image);
  for (const bool close_lets_go : {false, true}) {
    SCOPED_TRACE(close_lets_go ? "the close lets go" : "the close does not let go");
    int unlocks_at_close = -1;
    auto file = std::make_unique<ClosingFile>(image, close_lets_go, &unlocks_at_close);
    ClosingFile* seen = file.get();
    std::unique_ptr<NtxIndex> index;
    ASSERT_TRUE(NtxIndex::open(std::move(file), true, &index, /*keep_read_lock=*/true).is_ok());
    EXPECT_TRUE(index->holds_read_lock());
    seen->reads = 0;
    bool found = false;
    ASSERT_TRUE(index->seek("K1234", &found).is_ok());
    EXPECT_TRUE(found);
    EXPECT_EQ(seen->reads, levels - 1);  // the path below the root, and no header
    EXPECT_EQ(seen->locks, 1);
    EXPECT_EQ(seen->unlocks, 0);

    seen->failing_reads = 1;
    EXPECT_TRUE(index->seek("K0700", &found).is_io_error());
    EXPECT_FALSE(index->holds_read_lock());
    EXPECT_EQ(seen->unlocks, 1);
    seen->reads = 0;
    ASSERT_TRUE(index->seek("K0700", &found).is_ok());
    EXPECT_EQ(seen->locks, 2);
    EXPECT_GE(seen->reads, 1);  // the header again
    index->release_read_lock();
    EXPECT_EQ(seen->unlocks, 2);
    ASSERT_TRUE(index->skip_forward().is_ok());
    EXPECT_EQ(index->recno(), 701u);
    EXPECT_EQ(seen->locks, 3);
    index.reset();
    EXPECT_EQ(unlocks_at_close, close_lets_go ? 2 : 3);
  }
}

// A file whose bytes change when told, standing in for another program's update: the same tree
// under a new version number, in a longer file.
class ChangingFile : public TestFile {
 public:
  explicit ChangingFile(const std::string& before) : TestFile(before), after_(updated(before)) {}
  Status read(uint64_t offset, size_t n, void* buffer, size_t* got) override {
    if (!changed) return TestFile::read(offset, n, buffer, got);
    ++reads;
    bytes_asked += n;
    return after_.read(offset, n, buffer, got);
  }
  Status size(uint64_t* bytes) override {
    ++sizes;
    return changed ? after_.size(bytes) : MemoryFile::size(bytes);
  }
  bool changed = false;

 private:
  static std::string updated(const std::string& image) {
    std::string after = image + std::string(kNtxPageSize, '\0');
    encode_fixed16(reinterpret_cast<unsigned char*>(after.data()) + 2,
                   static_cast<uint16_t>(decode_fixed16(image.data() + 2) + 1));
    return after;
  }
  MemoryFile after_;
};

// The file's size bounds every page address. It is measured as the index opens and again only
// when the header's stamp says another program changed the index: a writer grows the file only
// under its lock, and changes the stamp with it.
TEST(NtxIndex, MeasuresTheFileAgainOnlyWhenTheStampChanges) {
  const std::string image = tools::ntx_image(codes(2000));
  auto file = std::make_unique<ChangingFile>(image);
  ChangingFile* live = file.get();
  std::unique_ptr<NtxIndex> index;
  ASSERT_TRUE(NtxIndex::open(std::move(file), true, &index).is_ok());
  EXPECT_EQ(live->sizes, 1);
  bool found = false;
  for (const char* key : {"K0500", "K1500", "K0001"}) {
    ASSERT_TRUE(index->seek(key, &found).is_ok());
    EXPECT_TRUE(found);
  }
  ASSERT_TRUE(index->skip_forward().is_ok());
  EXPECT_EQ(live->sizes, 1);

  live->changed = true;
  ASSERT_TRUE(index->seek("K1500", &found).is_ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(live->sizes, 2);
  ASSERT_TRUE(index->seek("K0002", &found).is_ok());
  EXPECT_EQ(live->sizes, 2);
}

// Pages read in one section are used again in the next while the header's stamp stays; once
// another program changed the index, every page kept from before is read again.
TEST(NtxIndex, KeepsPagesOnlyWhileTheStampStays) {
  const std::string image = tools::ntx_image(codes(2000));
  const int levels = levels_of(image);
  auto file = std::make_unique<ChangingFile>(image);
  ChangingFile* live = file.get();
  std::unique_ptr<NtxIndex> index;
  ASSERT_TRUE(NtxIndex::open(std::move(file), true, &index).is_ok());
  bool found = false;
  ASSERT_TRUE(index->seek("K1500", &found).is_ok());
  live->reads = 0;
  ASSERT_TRUE(index->seek("K1500", &found).is_ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(live->reads, 1);                          // the header alone
  ASSERT_TRUE(index->seek("K0001", &found).is_ok());  // the open's path
  EXPECT_EQ(live->reads, 2);

  live->changed = true;
  live->reads = 0;
  ASSERT_TRUE(index->seek("K1500", &found).is_ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(index->recno(), 1500u);
  EXPECT_EQ(live->reads, 1 + levels);  // the header and the whole path again
  live->reads = 0;
  live->bytes_asked = 0;
  ASSERT_TRUE(index->seek("K0001", &found).is_ok());
  EXPECT_TRUE(found);
  // The header, with the first leaf (the page after it) in the same read; the root was read since.
  EXPECT_EQ(live->reads, 1);
  EXPECT_EQ(live->bytes_asked, 2 * kNtxPageSize);
}

// Large-file indexes: a random byte of the pool, shared, and only on the 16th, 32nd, ... read lock
// the base byte, exclusively; a run that locks an index a few times never excludes anyone.
TEST(NtxReadLock, LargeFileSchemeTakesTheBaseOnEverySixteenthLock) {
  struct Taken {
    uint64_t offset;
    ReadableFile::LockKind kind;
  };
  class LockLog : public MemoryFile {
   public:
    LockLog() : MemoryFile("") {}
    Status lock(uint64_t offset, uint64_t length, LockKind kind) override {
      EXPECT_EQ(length, 1u);
      taken.push_back({offset, kind});
      return Status::ok();
    }
    std::vector<Taken> taken;
  } file;
  constexpr uint64_t kBase = 0x7FFFFFFF00000001ULL;
  NtxReadLock lock;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(lock.acquire(file, true).is_ok());
    lock.release(file);
  }
  ASSERT_EQ(file.taken.size(), 40u);
  for (size_t i = 0; i < file.taken.size(); ++i) {
    const Taken& t = file.taken[i];
    if ((i + 1) % 16 == 0) {
      EXPECT_EQ(t.offset, kBase) << i;
      EXPECT_EQ(t.kind, ReadableFile::LockKind::kExclusive) << i;
    } else {
      EXPECT_GT(t.offset, kBase) << i;
      EXPECT_LE(t.offset, kBase + 0x10000) << i;
      EXPECT_EQ(t.kind, ReadableFile::LockKind::kShared) << i;
    }
  }

  NtxReadLock small;  // the default scheme: always the one byte, shared
  file.taken.clear();
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(small.acquire(file, false).is_ok());
  for (const Taken& t : file.taken) {
    EXPECT_EQ(t.offset, 1000000000u);
    EXPECT_EQ(t.kind, ReadableFile::LockKind::kShared);
  }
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
