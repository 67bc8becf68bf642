// Supplier and customer codes, from the caller's side.
#include "e2e.h"

namespace vx::testing {
namespace {

using Routines = std::vector<std::string>;

// The tables store the name inverted. The part after the comma comes first in the message, so this
// one is expected as "The Widget Company".
const std::string kWidget = "Widget Company, The";

class PartyTest : public EndToEnd {};

// A found party: the message the result file carries, and the image folder asked for.
struct FoundCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  std::string name;
  // Chooses the table that is written: true for suppliers, false for customers.
  bool supplier;
  // The first value is also the code the test asks the program for.
  std::vector<std::string> record;  // code, LAST_NAME, ADDRESS, SUBURB, CITY, CODE
  ::testing::Matcher<std::string> message;
  std::string folder;       // the folder creation asked for; empty: not looked at
  uint32_t code_width = 0;  // the CODE field's width, when not the usual one
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its reports,
// where it would otherwise dump the struct's bytes.
void PrintTo(const FoundCase& c, std::ostream* os) { *os << c.name; }

// EndToEnd already brings in the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class FoundPartyTest : public EndToEnd, public ::testing::WithParamInterface<FoundCase> {};

// Writes a table holding just the case's record, asks for that record's code and matches the whole
// message or a part of it. The folder checks run only for cases that name a folder.
TEST_P(FoundPartyTest, WritesTheAddressBlock) {
  const FoundCase& c = GetParam();
  tools::TableSpec t = party_table(c.supplier, {c.record});
  // CODE is the last field of the layout. Its width has to change before the table is written, or
  // a 25-character code would not fit the case that needs it.
  if (c.code_width != 0) t.fields.back().width = c.code_width;
  table(t);
  EXPECT_THAT(message_for(c.record[0]), c.message);
  if (!c.folder.empty()) {
    // One creation makes images, the kind's folder and the party's folder.
    if (!windows_program()) {  // the mkdir log is a POSIX stub
      // Comparing the whole list also proves that mkdir ran exactly once. The path is relative to
      // the database folder, and "--" ends mkdir's options.
      EXPECT_EQ(folders_made(), std::vector<std::string>{"-p -- " + c.folder});
    }
    // Looks at the disk itself, so it also holds for the Windows program, which has no mkdir log.
    EXPECT_TRUE(std::filesystem::is_directory(db() / c.folder));
  }
}

// The name line is not padded, the address is padded to 30 characters, and suburb, city and code
// to 20 each: "12 Mill Road" is 12 characters plus 18 blanks, "Northtown" 9 plus 11. The number
// label follows the code's column with no line break. A blank suburb drops its line altogether,
// while a blank name keeps an empty first line. The 25-letter code, A to Y, is cut after T, the
// twentieth letter.
INSTANTIATE_TEST_SUITE_P(
    Parties, FoundPartyTest,
    ::testing::Values(FoundCase{"SupplierWithoutSuburb",
                                true,
                                {"1234", kWidget, "12 Mill Road", "", "Northtown", "WID01"},
                                ::testing::Eq("The Widget Company\r\n"
                                              "12 Mill Road" +
                                              std::string(18, ' ') +
                                              "\r\n"
                                              "Northtown" +
                                              std::string(11, ' ') +
                                              "\r\n"
                                              "WID01" +
                                              std::string(15, ' ') + "Supplier#: 1234"),
                                "images/ssr/1234"},
                      FoundCase{"SupplierWithSuburb",
                                true,
                                {"1234", kWidget, "12 Mill Road", "Eastside", "Northtown", "WID01"},
                                ::testing::Eq("The Widget Company\r\n"
                                              "12 Mill Road" +
                                              std::string(18, ' ') +
                                              "\r\n"
                                              "Eastside" +
                                              std::string(12, ' ') +
                                              "\r\n"
                                              "Northtown" +
                                              std::string(11, ' ') +
                                              "\r\n"
                                              "WID01" +
                                              std::string(15, ' ') + "Supplier#: 1234"),
                                ""},
                      FoundCase{"WhiteSpaceSuburbCountsAsEmpty",
                                true,
                                {"1234", "A", "B", " \t ", "C", "D"},
                                ::testing::Eq("A\r\nB" + std::string(29, ' ') + "\r\nC" +
                                              std::string(19, ' ') + "\r\nD" +
                                              std::string(19, ' ') + "Supplier#: 1234"),
                                ""},
                      FoundCase{"LongCodeIsCutToTwentyCharacters",
                                true,
                                {"1234", "A", "B", "", "C", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
                                ::testing::EndsWith("\r\nABCDEFGHIJKLMNOPQRSTSupplier#: 1234"),
                                "",
                                25},
                      FoundCase{"BlankLastNameEmptiesTheFirstLine",
                                true,
                                {"1234", "", "12 Mill Road", "", "Northtown", "WID01"},
                                ::testing::StartsWith("\r\n12 Mill Road "),
                                ""},
                      FoundCase{"Customer",
                                false,
                                {"10001", "Ortiz, Maria", "17 Vine Street", "", "Salvo", "ORTIZ"},
                                ::testing::Eq("Maria Ortiz\r\n"
                                              "17 Vine Street" +
                                              std::string(16, ' ') +
                                              "\r\n"
                                              "Salvo" +
                                              std::string(15, ' ') +
                                              "\r\n"
                                              "ORTIZ" +
                                              std::string(15, ' ') + "Customer#: 10001"),
                                "images/cust/10001"}),
    [](const auto& c) { return c.param.name; });

// Each table holds one other party, so the look-up opens a real table and misses. The four-digit
// code is sought among suppliers, the five-digit one among customers.
TEST_F(PartyTest, PartiesNotFoundMakeNoFolder) {
  table(party_table(true, {{"1234", kWidget, "", "", "", ""}}));
  table(party_table(false, {{"10001", kWidget, "", "", "", ""}}));
  EXPECT_EQ(message_for("5555"), "5555 is not an existing supplier.");
  EXPECT_EQ(message_for("10002"), "10002 is not an existing customer.");
  EXPECT_TRUE(folders_made().empty());
  // Not even the parent folder may appear, whether or not mkdir calls are logged.
  EXPECT_FALSE(std::filesystem::exists(db() / "images"));
}

// The folder is made before the run, so the program must find it and ask for no creation.
TEST_F(PartyTest, ExistingPartyFolderIsLeftAlone) {
  table(party_table(true, {{"1234", kWidget, "", "", "", ""}}));
  std::filesystem::create_directories(db() / "images" / "ssr" / "1234");
  EXPECT_THAT(message_for("1234"), ::testing::EndsWith("Supplier#: 1234"));
  EXPECT_TRUE(folders_made().empty());
}

// With the supplier table out of reach, 1234 is taken as a short merchandise code: the first two
// digits stay and the rest is filled with zeros to five, giving 12 + 00034 = 1200034. The
// merchandise table is there but empty, so the answer is "not an existing code" and not an open
// error.
TEST_F(PartyTest, SupplierTableHeldExclusivelySendsTheCodeOnAsMerchandise) {
  table(party_table(true, {{"1234", kWidget, "", "", "", ""}}));
  table(merch_table({}));
  // Taken after the table is written and kept until the end of the test, so it covers the run
  // below.
  HeldFile held(db() / "supplrs.dbf", /*exclusive=*/true);
  EXPECT_EQ(visible(message_for("1234")),
            visible("1200034 is not an existing merchandise code.\r\n"
                    "There is no pre-existing group image folder -\r\n"
                    " this will prevent saving of a preluding image.\r\n"
                    "(The folder, <database path>/images/12,\r\n"
                    " may be created manually, if required.)"));
}

// The counterpart of the exclusive case: a shared hold does not stop the program from opening the
// table, and the supplier is found.
TEST_F(PartyTest, SupplierTableHeldSharedIsReadAlongside) {
  table(party_table(true, {{"1234", kWidget, "", "", "", ""}}));
  HeldFile held(db() / "supplrs.dbf", /*exclusive=*/false);
  EXPECT_THAT(message_for("1234"), ::testing::EndsWith("Supplier#: 1234"));
}

// The record exists and only a field name is wrong, so the run gets as far as reading CITY before
// it fails.
TEST_F(PartyTest, MissingFieldEndsThroughQuit) {
  tools::TableSpec t = party_table(true, {{"1234", kWidget, "", "", "Northtown", "WID01"}});
  // Index 4 is CITY, counting from the party's code at 0.
  t.fields[4].name = "TOWN";
  table(t);
  // Earlier content, so that the last check can tell a result file left alone from one emptied or
  // rewritten.
  write_file(result_path(), "earlier");
  const ProgramRun r = run({work().string(), "1234", "T1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err,
              IsQuitReport("Error BASE/1003  Variable does not exist: CITY", Routines{"MAIN"}))
      << visible(r.err);
  EXPECT_EQ(result(), "earlier");
}

// No table is written here. The single "D" answers the first prompt, and no input is left for the
// second, which offers only Quit; hence exit code 1.
TEST_F(PartyTest, MissingSupplierTableOffersRetryAndDefault) {
  // Default gives the open up, and the index step then finds no table: Quit is all that is left.
  const ProgramRun r = run({work().string(), "1234", "T1"}, std::string("D"));
  EXPECT_EQ(r.exit_code, 1);
  // DOS error 2 means file not found.
  EXPECT_EQ(visible(r.out),
            visible("\r\nError DBFNTX/1001  Open error: supplrs.dbf\r\n(DOS Error 2) "
                    "(Quit, Retry, Default) "
                    "\r\nError DBCMD/2001  Workarea not in use: ORDLISTCLEAR (Quit) "));
  // The routines are listed innermost first, ending with MAIN.
  EXPECT_THAT(r.err, IsQuitReport("Error DBCMD/2001  Workarea not in use: ORDLISTCLEAR",
                                  (Routines{"ORDLISTCLEAR", "NETUSEPUT", "MAIN"})))
      << visible(r.err);
}

}  // namespace
}  // namespace vx::testing

namespace vx::testing {
namespace {

// A database deeper than 255 characters still has its party folder found where it is.
TEST(DeepDatabase, ImageFolderIsTestedWhereItIs) {
  // Uses its own temporary folder instead of the fixture, because the database path itself has to
  // be long. Each turn of the loop adds 26 characters, a separator and a 25-letter name, until the
  // path has at least 300.
  TempDir root;
  auto db = root.path();
  while (db.string().size() < 300) db /= "a-rather-long-folder-name";
  // The program is given only this work folder; the database lies two levels above it.
  const auto work = db / "data" / "work";
  std::filesystem::create_directories(work);
  // Made beforehand at the full depth: a look-up that cut the path short would miss it.
  std::filesystem::create_directories(db / "images" / "ssr" / "1234");
  tools::write_table(db, party_table(true, {{"1234", "Deep Ltd", "", "", "", ""}}));
  write_file(root.path() / "bin" / "mkdir",
             "#!/bin/sh\ntouch '" + (root.path() / "made").string() + "'\n");
  std::filesystem::permissions(root.path() / "bin" / "mkdir", std::filesystem::perms::owner_all);
  ProgramOptions options;
  options.environment = {"PATH=" + (root.path() / "bin").string()};
  const ProgramRun r = run_program(program_path(), {work.string(), "1234", "T1"}, options);
  EXPECT_EQ(r.exit_code, 0) << visible(r.err);
  EXPECT_THAT(read_file(work / "vorlix.tmp"), ::testing::HasSubstr("Supplier#: 1234"));
  EXPECT_FALSE(std::filesystem::exists(root.path() / "made"));  // nothing was asked to be made
}

}  // namespace
}  // namespace vx::testing
