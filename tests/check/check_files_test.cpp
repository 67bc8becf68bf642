// The check through its file opener: a database held in memory, a writer of another program
// changing it while the check reads, and files whose reads, locks and opens fail on purpose.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "check/check.h"
#include "check/parts_table.h"
#include "image_bytes.h"
#include "tools/dbf_writer.h"

namespace vx::testing {
namespace {

using ::testing::HasSubstr;

// A database in memory. `writer` stands for another program's writer: it runs each time the check
// asks for the index's read lock, before the lock is granted, as a writer holding the lock would
// have done its work by the time a waiting reader gets it.
struct Disk {
  std::map<std::string, std::string> files;  // by name
  std::function<void(Disk&)> writer;
  int index_locks = 0;
  bool lock_held = false;
  // Faults: reads of `failing_file` after the first `good_reads` fail, and so do its locks when
  // `refuse_locks`; opens of `unopenable` fail with `open_code`.
  std::string failing_file;
  int good_reads = 1 << 30;
  bool refuse_locks = false;
  std::string unopenable;
  int open_code = 5;
  // Reads of the index made without its read lock, the signature's apart.
  int unlocked_index_reads = 0;

  check::FileOpener opener() {
    return [this](std::string_view path, int* os_error) -> std::unique_ptr<dbfntx::ReadableFile> {
      const std::string name(path.substr(path.find_last_of('\\') + 1));
      if (name == unopenable) {
        *os_error = open_code;
        return nullptr;
      }
      if (files.count(name) == 0) {
        *os_error = 2;
        return nullptr;
      }
      return std::make_unique<File>(*this, name);
    };
  }

 private:
  class File : public dbfntx::ReadableFile {
   public:
    File(Disk& disk, std::string name) : disk_(disk), name_(std::move(name)) {}

    dbfntx::Status read(uint64_t offset, size_t n, void* buffer, size_t* got) override {
      *got = 0;
      if (name_ == disk_.failing_file && disk_.good_reads-- <= 0) {
        return dbfntx::Status::io_error(30, "injected read failure");
      }
      // The signature alone is read before the first lock: it names the lock scheme.
      if (is_index() && !disk_.lock_held && !(offset == 0 && n == 2)) {
        ++disk_.unlocked_index_reads;
      }
      const std::string& bytes = disk_.files[name_];
      if (offset < bytes.size()) {
        *got = std::min<size_t>(n, bytes.size() - offset);
        std::memcpy(buffer, bytes.data() + offset, *got);
      }
      return dbfntx::Status::ok();
    }
    dbfntx::Status size(uint64_t* bytes) override {
      *bytes = disk_.files[name_].size();
      return dbfntx::Status::ok();
    }
    dbfntx::Status lock(uint64_t, uint64_t, LockKind) override {
      if (name_ == disk_.failing_file && disk_.refuse_locks) {
        return dbfntx::Status::io_error(33, "injected lock refusal");
      }
      if (is_index()) {
        ++disk_.index_locks;
        if (disk_.writer) disk_.writer(disk_);
        disk_.lock_held = true;
      }
      return dbfntx::Status::ok();
    }
    void unlock(uint64_t, uint64_t) override {
      if (is_index()) disk_.lock_held = false;
    }

   private:
    bool is_index() const { return name_.size() > 4 && name_.substr(name_.size() - 4) == ".ntx"; }
    Disk& disk_;
    std::string name_;
  };
};

// What the writer leaves: the table and its index as the test kit's writer makes them, the
// index's update counter moved on, as a writer's header update moves it.
void write(Disk& disk, const tools::TableSpec& spec) {
  const uint32_t counter =
      disk.files.count("partcode.ntx") ? u16(disk.files["partcode.ntx"], 2) : 0;
  disk.files["parts.dbf"] = tools::dbf_image(spec);
  disk.files["partcode.ntx"] = tools::ntx_image(spec);
  put16(disk.files["partcode.ntx"], 2, (counter + 1) & 0xFFFF);
}

check::Report run(Disk& disk) {
  return check::check_database("db", {{"parts", "partcode"}}, nullptr, disk.opener());
}

std::string text_of(const check::Report& report) { return check::report_text(report); }

// ---------------------------------------------------------------------------------------------
// A writer at work while the check runs.

struct WriterCase {
  const char* name;
  int at_lock;  // the index read lock before which the writer works: 2 is the walk's first page
  std::function<void(tools::TableSpec&)> change;
  const char* index_line;
};

class LiveWriter : public ::testing::TestWithParam<WriterCase> {};

// The table is scanned before the index is walked, so a record appended (with its key) or a key
// changed (with its record) after the scan would look like damage if it were not looked at again.
TEST_P(LiveWriter, WhatTheWriterDidIsNoProblem) {
  const WriterCase& c = GetParam();
  Disk disk;
  tools::TableSpec spec = parts(300);
  write(disk, spec);
  c.change(spec);
  disk.writer = [&](Disk& d) {
    if (d.index_locks == c.at_lock) write(d, spec);
  };
  const check::Report report = run(disk);
  EXPECT_EQ(report.exit_code(), 0) << text_of(report);
  EXPECT_THAT(text_of(report), HasSubstr(c.index_line));
  EXPECT_EQ(disk.unlocked_index_reads, 0);
}

const WriterCase kWriters[] = {
    // Between the scan and the walk: the walk meets record 301, past the table as scanned.
    {"AppendsBeforeTheWalk", 2,
     [](tools::TableSpec& s) {
       s.records.push_back({"9999", "1"});
     },
     "partcode.ntx: ok, 301 keys, 2 levels\n"},
    // In the middle of the walk: the walk starts over and then meets record 301.
    {"AppendsDuringTheWalk", 4,
     [](tools::TableSpec& s) {
       s.records.push_back({"9998", "1"});
       s.records.push_back({"0000", "2"});
     },
     "partcode.ntx: ok, 302 keys, 2 levels\n"},
    // A record's key changed with its record: the scan took the old key.
    {"ChangesAKeyBeforeTheWalk", 2, [](tools::TableSpec& s) { s.records[4][0] = "ZZZZ"; },
     "partcode.ntx: ok, 300 keys, 2 levels\n"},
    {"ChangesKeysDuringTheWalk", 5,
     [](tools::TableSpec& s) {
       s.records[0][0] = "AAAA";
       s.records[299][0] = "0150";
     },
     "partcode.ntx: ok, 300 keys, 2 levels\n"},
};

INSTANTIATE_TEST_SUITE_P(Check, LiveWriter, ::testing::ValuesIn(kWriters),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LiveWriter, WhatStillHoldsAfterTheWriterIsReported) {
  // The writer appends a record; the index also points at record 900, which no append explains.
  Disk disk;
  tools::TableSpec spec = parts(3);
  write(disk, spec);
  spec.records.push_back({"0009", "9"});
  disk.writer = [&](Disk& d) {
    if (d.index_locks != 2) return;
    write(d, spec);
    std::string& ntx = d.files["partcode.ntx"];
    const size_t root = u32(ntx, 4);
    put32(ntx, root + u16(ntx, root + 2 + 2 * 0) + 4, 900);
  };
  const check::Report report = run(disk);
  EXPECT_EQ(report.exit_code(), 1);
  EXPECT_THAT(text_of(report),
              HasSubstr("record number 900 lies outside the table (4 records); record 1 is not in "
                        "the index"));
}

TEST(LiveWriter, AKeyThatStillDiffersIsReported) {
  // Record 1's key differs from the index's before the check begins; a writer then changes the
  // record again, and not the index: the record read again still differs, and the report shows
  // its key as it is now.
  Disk disk;
  write(disk, parts(3));
  const auto set_code = [](Disk& d, const char* code) {
    d.files["parts.dbf"].replace(u16(d.files["parts.dbf"], 8) + 1, 4, code);
  };
  set_code(disk, "0005");
  disk.writer = [&](Disk& d) {
    if (d.index_locks == 2) set_code(d, "0007");
  };
  const check::Report report = run(disk);
  EXPECT_EQ(report.exit_code(), 1);
  EXPECT_THAT(text_of(report),
              HasSubstr("key \"0000\" of record 1 differs from the record's key \"0007\""));
}

TEST(LiveWriter, AnIndexThatKeepsChangingIsNotChecked) {
  Disk disk;
  tools::TableSpec spec = parts(300);
  write(disk, spec);
  disk.writer = [&](Disk& d) {
    if (d.index_locks > 1) write(d, spec);
  };
  const check::Report report = run(disk);
  EXPECT_EQ(report.exit_code(), 2);
  EXPECT_THAT(text_of(report),
              HasSubstr("partcode.ntx: not checked: the index kept changing while it was read\n"));
  EXPECT_THAT(text_of(report), HasSubstr("parts.dbf: ok, 300 records"));
}

TEST(LiveWriter, AnIndexThatChangedOnceIsWalkedAgain) {
  Disk disk;
  tools::TableSpec spec = parts(300);
  write(disk, spec);
  int writes = 0;
  disk.writer = [&](Disk& d) {
    if (d.index_locks == 3 || d.index_locks == 9) {
      write(d, spec);
      ++writes;
    }
  };
  const check::Report report = run(disk);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(report.exit_code(), 0) << text_of(report);
  EXPECT_THAT(text_of(report), HasSubstr("partcode.ntx: ok, 300 keys, 2 levels\n"));
}

// ---------------------------------------------------------------------------------------------
// Files that fail.

struct FaultCase {
  const char* name;
  std::function<void(Disk&)> fault;
  const char* expected;
  int exit_code;
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, AreSaidInPlainWords) {
  const FaultCase& c = GetParam();
  Disk disk;
  write(disk, parts(300));
  c.fault(disk);
  const check::Report report = run(disk);
  EXPECT_THAT(text_of(report), HasSubstr(c.expected));
  EXPECT_EQ(report.exit_code(), c.exit_code);
}

const FaultCase kFaults[] = {
    {"TableHeaderReadFails", [](Disk& d) { d.failing_file = "parts.dbf", d.good_reads = 0; },
     "parts.dbf: not checked: read error (system code 30)\n"
     "partcode.ntx: ok, 300 keys, 2 levels (not compared with its table, which could not be "
     "read)\n",
     2},
    {"RecordReadFails", [](Disk& d) { d.failing_file = "parts.dbf", d.good_reads = 3; },
     "parts.dbf: not checked: read error (system code 30)\n", 2},
    {"IndexHeaderReadFails", [](Disk& d) { d.failing_file = "partcode.ntx", d.good_reads = 1; },
     "partcode.ntx: not checked: read error (system code 30)\n", 2},
    {"IndexPageReadFails", [](Disk& d) { d.failing_file = "partcode.ntx", d.good_reads = 4; },
     "partcode.ntx: not checked: read error (system code 30)\n", 2},
    {"ReadLockRefused", [](Disk& d) { d.failing_file = "partcode.ntx", d.refuse_locks = true; },
     "partcode.ntx: not checked: the index's read lock was refused (system code 33)\n", 2},
    {"ReadLockRefusedDuringTheWalk",
     [](Disk& d) {
       d.failing_file = "partcode.ntx";
       d.writer = [](Disk& disk) { disk.refuse_locks = disk.index_locks >= 3; };
     },
     "partcode.ntx: not checked: the index's read lock was refused (system code 33)\n", 2},
    {"AccessDenied", [](Disk& d) { d.unopenable = "parts.dbf"; },
     "parts.dbf: not checked: access denied\n", 2},
    {"HeldExclusively",
     [](Disk& d) {
       d.unopenable = "partcode.ntx";
       d.open_code = 32;
     },
     "partcode.ntx: not checked: held exclusively by another program\n", 2},
    {"Missing", [](Disk& d) { d.files.erase("partcode.ntx"); },
     "partcode.ntx: not checked: file not found\n", 2},
};

INSTANTIATE_TEST_SUITE_P(Check, Faults, ::testing::ValuesIn(kFaults),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Check, ALargeFileIndexSaysHowItsReadLockIsTaken) {
  // A one-page index made large-file: the signature's bit, the root as a page number.
  Disk disk;
  write(disk, parts(3));
  std::string& ntx = disk.files["partcode.ntx"];
  put16(ntx, 0, u16(ntx, 0) | 0x0200);
  put32(ntx, 4, u32(ntx, 4) / 1024);
  const check::Report report = run(disk);
  EXPECT_EQ(report.exit_code(), 0) << text_of(report);
  EXPECT_THAT(text_of(report),
              HasSubstr("partcode.ntx: ok, 3 keys, 1 level; note: the index's large-file lock "
                        "scheme has readers lock a byte exclusively now and then"));
}

}  // namespace
}  // namespace vx::testing
