// The program beside another program's writer: it holds no index lock while it waits on anything
// (a child program here), and a writer that grows the files while the program waits for its lock
// takes nothing from what the program finds.
#include "e2e.h"
#include "locking_writer.h"

namespace vx::testing {
namespace {

class LiveWriterTest : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (windows_program()) {
      GTEST_SKIP() << "under Wine the lock wait is the Wine server's: neither the system's lock "
                      "table nor a POSIX writer's lock shows it";
    }
  }
};

// The kept index read locks at the two events after a lookup's table work that may wait: the
// image folder's look-up (the test build's own check ends the program, naming the index, if a
// byte lock is held there) and the child program that makes the folder (a stand-in mkdir tries
// every index's writers' lock while it runs).
TEST_F(LiveWriterTest, NoLookupHoldsAnIndexLockAtTheImageFolderOrWhileAChildProgramRuns) {
  if (!VX_LOCKS_CHECKED) {
    GTEST_SKIP() << "the program was built without VX_CHECK_LOCKS: its image folder look-ups "
                    "are not checked";
  }
  table(party_table(true, {{"1234", "Widget Company, The", "1 Main St", "", "Springfield", ""}}));
  table(party_table(false, {{"12345", "Smith, John", "2 High St", "", "Shelbyville", ""}}));
  table(merch_table({{"1203456", "Oak Table", "10.00", "0", "T", "", "OT-1", "1234"}}));
  table(raw_table({{"A1234", "Oak Board", "2.50", "0", "m"}}));
  table(stock_table({{"AB---12", "Hex Bolt", "0.10", "0", "HB-1", "1234"}}));
  table(ilookup_table({{"12345678", ""}, {"12345678", "1203456"}}));
  // The folder-making command first on PATH tries every index's writers' lock.
  const auto bin = root_.path() / "bin";
  std::filesystem::remove(bin / "mkdir");
  std::filesystem::copy_file(VX_LOCK_TRYING_MKDIR, bin / "mkdir");
  const auto log = root_.path() / "locks.log";

  const struct {
    const char* lookup;
    const char* code;
    const char* folder;  // the image folder looked up, and made when the record was found
    bool found;
  } cases[] = {
      {"supplier", "1234", "images/ssr/1234", true},
      {"customer", "12345", "images/cust/12345", true},
      {"merchandise", "1203456", "images/12", true},
      {"merchandise through the cross-reference", "12345678", "images/12", true},
      {"merchandise not found: its group folder only looked up", "1299999", "images/12", false},
      {"raw material", "A1234", "images/A", true},
      {"standard stock", "AB---12", "images/AB", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lookup);
    std::filesystem::remove_all(db() / "images");
    std::filesystem::remove(log);
    ProgramOptions options = run_options();
    options.environment.push_back("VX_LOCK_LOG=" + log.string());
    const ProgramRun r = run_program(program_path(), {work().string(), c.code, "T1"}, options);
    EXPECT_EQ(r.exit_code, 0) << visible(r.err);
    EXPECT_EQ(visible(r.err), "");
    EXPECT_EQ(std::filesystem::is_directory(db() / c.folder), c.found);
    // Six indexes, each free for a writer while the child ran.
    const std::string tried = std::filesystem::exists(log) ? read_file(log) : "";
    EXPECT_EQ(std::count(tried.begin(), tried.end(), '\n'), c.found ? 6 : 0) << tried;
    EXPECT_EQ(tried.find("held"), std::string::npos) << tried;
  }
}

// Merchandise 1200001.. described "item <n>".
tools::TableSpec merchandise(int count) {
  Records records;
  for (int n = 1; n <= count; ++n) {
    char code[8];
    std::snprintf(code, sizeof code, "12%05d", n);
    records.push_back({code, "item " + std::to_string(n), "1.00", "0", "T", "", "", "0"});
  }
  return merch_table(records);
}

// A writer holds imercode.ntx while the program starts, grows the files in place once the
// program waits for it (pages split, a new root at the end of the index, records appended), and
// lets go: an old code and a new one are each found, with their own fields.
TEST_F(LiveWriterTest, AWriterGrowingTheFilesWhileTheProgramWaitsHidesNothing) {
  const tools::TableSpec all = merchandise(600);
  tools::TableSpec first = all;
  first.records.resize(50);
  std::string grown_index = tools::ntx_image(all);
  grown_index[2] = 2;  // the update counter moved on
  const struct {
    const char* what;
    const tools::TableSpec& table_before;
    std::string index_before;
  } cases[] = {
      {"the index grows", all, tools::ntx_image(first)},
      {"records are appended", first, grown_index},
      {"both", first, tools::ntx_image(first)},
  };
  for (const auto& c : cases) {
    for (const char* code : {"1200017", "1200577"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + code);
      write_file(db() / "imerch.dbf", tools::dbf_image(c.table_before));
      write_file(db() / "imercode.ntx", c.index_before);
      LockingWriter writer(
          db() / "imercode.ntx", [](int) { return true; },
          [&](int) {
            rewrite_in_place(db() / "imerch.dbf", tools::dbf_image(all));
            rewrite_in_place(db() / "imercode.ntx", grown_index);
          });
      const std::string message = message_for(code);
      EXPECT_TRUE(writer.saw_a_reader_wait()) << "the program did not wait for the writer";
      const int n = std::atoi(code + 2);
      EXPECT_THAT(message, ::testing::StartsWith("Found merchandise code: " + std::string(code) +
                                                 "\r\nitem " + std::to_string(n) + " "));
    }
  }
  tables_ = table_states();
}

}  // namespace
}  // namespace vx::testing
