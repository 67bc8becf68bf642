// Merchandise, raw-material and standard-stock codes, and supplier pictures, from the caller's
// side.
#include "e2e.h"
#include "simulated_share.h"

namespace vx::testing {
namespace {

using Routines = std::vector<std::string>;

// The text must be no longer than `width`: the subtraction is unsigned, so a longer text would
// wrap round to a huge blank count.
std::string pad(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// It begins with a line break so that a test can append it straight to the not-found line. The
// slashes lean forward here, while the stock and raw-material warnings expect backslashes; the
// difference is part of the expected text, so the three can't share one constant.
const std::string kWarningMerch =
    "\r\nThere is no pre-existing group image folder -"
    "\r\n this will prevent saving of a preluding image."
    "\r\n(The folder, <database path>/images/12,"
    "\r\n may be created manually, if required.)";

// The tables start empty, so a code that reaches a lookup gets that lookup's not-found text. A
// test then writes its own records with `table` or `merch` and compares the program's message with
// the whole expected text.
class ItemTest : public EndToEnd {
 protected:
  // Every table of the database is there; a test fills the ones it needs.
  void SetUp() override {
    EndToEnd::SetUp();
    // The flag of `party_table` chooses the supplier table (true) or the customer table (false).
    for (const tools::TableSpec& t :
         {party_table(true, {}), party_table(false, {}), merch_table({}), raw_table({}),
          stock_table({}), ilookup_table({})}) {
      table(t);
    }
  }

  // A merchandise item 1200345 with the given price fields and stock state.
  void merch(const std::string& price, const std::string& dollars, const std::string& in_stock,
             const std::string& sold, const std::string& ref = "",
             const std::string& supplier = "0") {
    // The table is written anew with this one record, so a loop can call `merch` for each case and
    // no earlier item remains. The defaults give no reference and supplier 0, for tests that
    // aren't about pictures.
    table(
        merch_table({{"1200345", "Garden Chair", price, dollars, in_stock, sold, ref, supplier}}));
  }
  std::string merch_message(const std::string& last_line) const {
    // The description keeps its full width of 25: "Garden Chair" has 12 characters, so 13 blanks
    // come before the line break.
    return "Found merchandise code: 1200345\r\n" + pad("Garden Chair", 25) + "\r\n" + last_line;
  }
};

// T or y means in stock, even with a sale date present. Otherwise the sale date decides the
// wording: 20080312 is shown as 12/03/08, and an empty date gives the "not yet received?" text.
TEST_F(ItemTest, MerchandiseStockStates) {
  const struct {
    const char* in_stock;
    const char* sold;
    const char* last_line;
  } cases[] = {
      {"T", "", "Price: 1234.50  (IN STOCK)"},
      {"y", "20080312", "Price: 1234.50  (IN STOCK)"},
      {"F", "20080312", "Price: 1234.50  (NOT IN STOCK - SOLD 12/03/08)"},
      {"N", "", "Price: 1234.50  (NOT IN STOCK - not yet received?)"},
      {" ", "19991231", "Price: 1234.50  (NOT IN STOCK - SOLD 31/12/99)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in_stock + std::string("/") + c.sold);
    merch("1234.50", "0.00", c.in_stock, c.sold);
    // The six-digit form is used on purpose: the part after the first two digits is filled with
    // zeros to five, so 120345 becomes 12 and 00345, the stored 1200345.
    EXPECT_EQ(visible(message_for("120345")), visible(merch_message(c.last_line)));
  }
  // The group folder is made once, by the first run.
  if (!windows_program()) {  // the mkdir log is a POSIX stub
    // The log holds the arguments given to mkdir. Five runs leave one entry, and the folder's name
    // is the first two digits of the full code.
    EXPECT_EQ(folders_made(), std::vector<std::string>{"-p -- images/12"});
  } else {
    // There is no log to count here, so this checks just that the folder exists, not how often it
    // was asked for.
    EXPECT_TRUE(std::filesystem::is_directory(db() / "images" / "12"));
  }
}

// A price other than zero wins over the dollar price; a zero or blank one gives way to dollars
// above zero, and failing both the text is 0.00. The plain price has 11 places, so 123456789.00,
// with 12 characters, turns into asterisks, while the dollar form shows all its digits. 1.005 must
// round to 1.01, which plain rounding of the nearest binary double would miss.
TEST_F(ItemTest, MerchandisePrices) {
  const struct {
    const char* price;
    const char* dollars;
    const char* text;
  } cases[] = {
      {"0.00", "15.50", "US$15.50"},
      {"", "15.5", "US$15.50"},
      {"0.00", "0.00", "0.00"},
      {"0.00", "-3.00", "0.00"},
      {"12.35", "99.00", "12.35"},
      {"123456789.00", "0", "***********"},
      {"0", "999999999.99", "US$999999999.99"},
      {"1.005", "0", "1.01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price + std::string("/") + c.dollars);
    merch(c.price, c.dollars, "T", "");
    EXPECT_EQ(visible(message_for("1200345")),
              visible(merch_message(std::string("Price: ") + c.text + "  (IN STOCK)")));
  }
}

// Unlike merchandise, a stock price keeps the blanks of its 11-place field: 1234.50 has four
// before it and 0.00 has seven. The dollar form isn't padded. The short code AB12 is filled with
// dashes after its letters to give AB---12.
TEST_F(ItemTest, StandardStockKeepsLeadingBlanks) {
  // The three records cover a plain price, no price at all and a dollar price. They share the
  // group AB, so the three runs below must make just one folder.
  table(stock_table({{"AB---12", "Hex Bolt", "1234.50", "0", "", "0"},
                     {"AB---13", "Hex Nut", "0", "0", "", "0"},
                     {"AB---14", "Washer", "0", "7.25", "", "0"}}));
  const std::string desc_bolt = pad("Hex Bolt", 25);
  EXPECT_EQ(visible(message_for("AB12")), visible("Found standard stock code: AB---12\r\n" +
                                                  desc_bolt + "\r\nPrice:     1234.50"));
  EXPECT_THAT(message_for("AB13"), ::testing::EndsWith("\r\nPrice:        0.00"));
  EXPECT_THAT(message_for("AB14"), ::testing::EndsWith("\r\nPrice: US$7.25"));
  if (!windows_program()) {  // the mkdir log is a POSIX stub
    EXPECT_EQ(folders_made(), std::vector<std::string>{"-p -- images/AB"});
  } else {
    EXPECT_TRUE(std::filesystem::is_directory(db() / "images" / "AB"));
  }
}

// The price is padded as for standard stock, and the unit keeps its trailing blanks too, so the
// expected line ends in blanks that must stay.
TEST_F(ItemTest, RawMaterialWithUnit) {
  table(raw_table({{"A1234", "Oak Plank", "12.50", "0", "kg"}}));
  EXPECT_EQ(visible(message_for("A1234")),
            visible("Found raw material code: A1234\r\n" + pad("Oak Plank", 25) +
                    "\r\nPrice:       12.50  per kg        "));
  if (!windows_program()) {  // the mkdir log is a POSIX stub
    // A raw material's group is its first letter alone, not two characters as for merchandise and
    // standard stock.
    EXPECT_EQ(folders_made(), std::vector<std::string>{"-p -- images/A"});
  } else {
    EXPECT_TRUE(std::filesystem::is_directory(db() / "images" / "A"));
  }
}

TEST_F(ItemTest, RawMaterialCodeIsSoughtAndShownAsGiven) {
  table(raw_table({{"A1234", "Oak Plank", "12.50", "0", "kg"}}));
  // The key has five characters: the blank lies beyond it.
  EXPECT_THAT(message_for("A1234 "), ::testing::StartsWith("Found raw material code: A1234 \r\n"));
  // The asterisk is neither stripped nor skipped, so the record A1234 doesn't match. The whole
  // message is compared, so a folder warning after it would fail the test.
  EXPECT_EQ(message_for("*A1234"), "*A1234 is not an existing raw material code.");
}

// The same three codes run twice, first with no group folders and then with them. The records are
// missing both times, so the folders alone account for the warning coming and going.
TEST_F(ItemTest, NotFoundWarnsOfAMissingGroupFolder) {
  EXPECT_EQ(visible(message_for("1200345")),
            visible("1200345 is not an existing merchandise code." + kWarningMerch));
  EXPECT_EQ(visible(message_for("AB12")),
            visible("AB---12 is not an existing stock code."
                    "\r\nThere is no pre-existing group image folder -"
                    "\r\n this will prevent saving of a preluding image."
                    "\r\n(The folder, <database path>\\images\\AB,"
                    "\r\n may be created manually, if required.)"));
  EXPECT_EQ(visible(message_for("B2345")),
            visible("B2345 is not an existing raw material code."
                    "\r\nThere is no pre-existing group image folder -"
                    "\r\n this will prevent saving of a preluding image."
                    "\r\n(The folder, <database path>\\images\\B,"
                    "\r\n may be created manually, if required.)"));
  // Nothing is made after an item that was not found.
  EXPECT_TRUE(folders_made().empty());

  // The test makes these itself, and only after the check that the program made none.
  std::filesystem::create_directories(db() / "images" / "12");
  std::filesystem::create_directories(db() / "images" / "AB");
  std::filesystem::create_directories(db() / "images" / "B");
  EXPECT_EQ(message_for("1200345"), "1200345 is not an existing merchandise code.");
  EXPECT_EQ(message_for("AB12"), "AB---12 is not an existing stock code.");
  EXPECT_EQ(message_for("B2345"), "B2345 is not an existing raw material code.");
}

// Neither code has a row in the cross-reference. The text shows *invalid* in place of the code
// given, and whether it speaks of merchandise or stock depends on the code's form: digits for the
// first, letters for the second.
TEST_F(ItemTest, UnknownLongCodeIsInvalidWithoutWarning) {
  table(ilookup_table({{"12345678", "1200345"}, {"12345678", "1200346"}}));
  EXPECT_EQ(message_for("99999999"), "*invalid* is not an existing merchandise code.");
  EXPECT_EQ(message_for("ABCDEFGHI"), "*invalid* is not an existing stock code.");
}

TEST_F(ItemTest, LongCodeFindsItsItemThroughTheCrossReference) {
  merch("10.00", "0", "T", "");
  // Two rows share the long code, and the first names 1200344, which has no merchandise record.
  // The lookup must not stop there with a not-found answer.
  table(ilookup_table({{"98765432", "1200344"}, {"98765432", "1200345"}}));
  // A code that comes from the cross-reference is shown with trailing blanks, unlike one given
  // directly.
  EXPECT_THAT(message_for("98765432"),
              ::testing::StartsWith("Found merchandise code: 1200345   \r\n"));
}

TEST_F(ItemTest, CrossReferenceHeldByAnotherProgram) {
  merch("10.00", "0", "T", "");
  table(ilookup_table({{"98765432", "1200344"}, {"98765432", "1200345"}}));
  {
    // Open alongside us, as the caller keeps it: the run goes on.
    HeldFile shared(db() / "ilookup.dbf", /*exclusive=*/false);
    EXPECT_THAT(message_for("98765432"), ::testing::StartsWith("Found merchandise code: "));
  }
  // The shared handle has to be closed before this one is opened, which is why it lives in a block
  // of its own.
  HeldFile exclusive(db() / "ilookup.dbf", /*exclusive=*/true);
  // Earlier content is put in the result file to show that a run which quits leaves it as it was.
  write_file(result_path(), "earlier");
  const ProgramRun r = run({work().string(), "98765432", "T1"});
  EXPECT_EQ(r.exit_code, 1);
  // The routines are listed from the innermost, where the error arose, out to MAIN.
  EXPECT_THAT(r.err, IsQuitReport("Error DBCMD/2001  Workarea not in use: ORDLISTCLEAR",
                                  (Routines{"ORDLISTCLEAR", "NORMALEYES", "MAIN"})))
      << visible(r.err);
  EXPECT_EQ(result(), "earlier");
}

// A held item table ends differently from a held cross-reference: the run still writes a result,
// with INVALID DATA as its text. The item has a picture on disk, so a picture line slipping into
// that result would show.
TEST_F(ItemTest, ItemTableHeldExclusivelyLeavesInvalidData) {
  merch("10.00", "0", "T", "", "AB12", "1234");
  write_file(db() / "images" / "ssr" / "1234" / "AB12.jpg", "jpg");
  HeldFile held(db() / "imerch.dbf", /*exclusive=*/true);
  EXPECT_EQ(visible(run_code("1200345")), visible(result_of("T1", "INVALID DATA")));
}

// The cases sit on the borders between the lookups: 1000 and 10000 are still merchandise, while
// 1001 is a supplier and 10001 a customer. Length counts as well: "1234 " has five characters with
// its blank, so it is split into 12 and 34 and filled to 1200034. In the same way -12 becomes -1
// and 00002.
TEST_F(ItemTest, ClassificationChainSendsEachCodeToItsTable) {
  // Every table is there and empty: the not-found text tells which lookup the code reached.
  const struct {
    const char* code;
    const char* first_line;
  } cases[] = {
      {"1000", "1000000 is not an existing merchandise code."},  // not above 1000
      {"1001", "1001 is not an existing supplier."},
      {"10000", "1000000 is not an existing merchandise code."},
      {"10001", "10001 is not an existing customer."},
      {"1234 ", "1200034 is not an existing merchandise code."},  // five characters
      {"-12", "-100002 is not an existing stock code."},
      {"A1234", "A1234 is not an existing raw material code."},
      {"A1234*", "A1234* is not an existing raw material code."},
      {"ABC", "ABC is not an existing stock code."},
  };
  for (const auto& c : cases) {
    const std::string message = message_for(c.code);
    // The cut drops any folder warning. With no line break, `find` gives `npos` and `substr` keeps
    // the whole message.
    EXPECT_EQ(message.substr(0, message.find('\r')), c.first_line) << "code: [" << c.code << "]";
  }
}

// Pictures: the merchandise item 1200345 of supplier `supplier` with reference `ref`.
class PictureTest : public ItemTest {
 protected:
  // Writes the item, runs the program on it and returns the path from the picture line, or "" when
  // there is no such line. `database` lets the program reach the same files by another path, such
  // as a share.
  std::string picture_for(const std::string& ref, const std::string& supplier,
                          const std::filesystem::path& database = {}) {
    merch("10.00", "0", "T", "", ref, supplier);
    const std::string bytes = run_code("1200345", "T1", database);
    const size_t at = bytes.find("SSR_pic=");
    if (at == std::string::npos) return "";
    EXPECT_TRUE(bytes.ends_with("\x1A"));
    // The 9 is the eight characters of "SSR_pic=" and the closing 0x1A byte, so what remains is
    // the path alone.
    return bytes.substr(at + 8, bytes.size() - at - 9);
  }
  void picture_file(const std::string& relative) { write_file(db() / relative, "picture"); }
};

// The jpg is first found on its own, which proves that it is a valid candidate before the png
// beside it takes over.
TEST_F(PictureTest, PngIsPreferredToJpg) {
  picture_file("images/ssr/1234/AB12.jpg");
  EXPECT_EQ(picture_for("AB12", "1234"), "images\\ssr\\1234\\AB12.jpg");
  picture_file("images/ssr/1234/AB12.png");
  EXPECT_EQ(picture_for("AB12", "1234"), "images\\ssr\\1234\\AB12.png");
}

TEST_F(PictureTest, LetterCaseFormsOnACaseSensitiveFileSystem) {
  if (windows_program()) GTEST_SKIP() << "the Windows file test ignores letter case";
  picture_file("images/ssr/1234/ab12.jpg");
  picture_file("images/ssr/1234/AB12.png");
  // Neither file matches the reference as written. The png in capitals must win over the jpg in
  // small letters, and the path returned bears the file's own letter case.
  EXPECT_EQ(picture_for("Ab12", "1234"), "images\\ssr\\1234\\AB12.png");
  EXPECT_EQ(picture_for("aB12", "1234"), "images\\ssr\\1234\\AB12.png");
}

TEST_F(PictureTest, CapitalExtensionIsNotFound) {
  if (windows_program()) GTEST_SKIP() << "the Windows file test ignores letter case";
  picture_file("images/ssr/1234/AB12.JPG");
  // The name itself would match in capitals, as the test above shows, so the capital extension is
  // the sole reason for finding nothing.
  EXPECT_EQ(picture_for("ab12", "1234"), "");
}

// On a file server the file test matches a name as the server does. A share that ignores letter
// case finds a candidate whatever the case of the file, and the path is the candidate as built;
// one that heeds case gives what a local disk gives. Hidden files and folders stay passed over.
TEST_F(PictureTest, LetterCaseOnAShareIsTheServersRule) {
  if (windows_program()) GTEST_SKIP() << "the Windows program runs under Wine, not on the share";
  picture_file("images/ssr/1234/ab12.jpg");
  picture_file("images/ssr/1234/AB12.png");
  picture_file("images/ssr/1234/CD34.JPG");
  picture_file("images/ssr/1234/.EF56.jpg");
  std::filesystem::create_directories(db() / "images" / "ssr" / "1234" / "GH78.png");
  struct Case {
    const char* ref;
    const char* ignoring_case;
    const char* heeding_case;
  };
  // For Ab12 the share that ignores case accepts the first png name built, so the path keeps the
  // mixed case. cD34 is found there in spite of its .JPG, but not where case counts. The last two
  // are a hidden file and a folder, refused either way.
  const Case cases[] = {
      {"Ab12", "images\\ssr\\1234\\Ab12.png", "images\\ssr\\1234\\AB12.png"},
      {"AB12", "images\\ssr\\1234\\AB12.png", "images\\ssr\\1234\\AB12.png"},
      {"cD34", "images\\ssr\\1234\\cD34.jpg", ""},
      {".ef56", "", ""},
      {"gh78", "", ""},
  };
  for (const bool ignore_case : {true, false}) {
    SimulatedShare share(db(), {.ignore_case = ignore_case, .cache_s = 0});
    // A machine that can't mount the share skips the test instead of failing it.
    if (!share.mounted()) GTEST_SKIP() << share.why_not();
    for (const Case& c : cases) {
      // The item is written to the local folder, and the program reads it through the share's
      // path.
      EXPECT_EQ(picture_for(c.ref, "1234", share.path()),
                ignore_case ? c.ignoring_case : c.heeding_case)
          << c.ref << (ignore_case ? " ignoring case" : " heeding case");
    }
  }
}

TEST_F(PictureTest, SupplierNumberText) {
  picture_file("images/ssr/999/AB12.jpg");
  EXPECT_EQ(picture_for("AB12", "999"), "images\\ssr\\999\\AB12.jpg");
  // These two folders are decoys: a five-digit supplier number must lead neither to a folder of
  // asterisks nor to one named by its first four digits.
  picture_file("images/ssr/****/AB12.jpg");
  picture_file("images/ssr/1000/AB12.jpg");
  EXPECT_EQ(picture_for("AB12", "10000"), "");
}

TEST_F(PictureTest, HiddenFilesAndFoldersAreNoPictures) {
  picture_file("images/ssr/1234/.AB12.jpg");
  // A folder with a picture's name tests that existence alone isn't enough.
  std::filesystem::create_directories(db() / "images" / "ssr" / "1234" / "CD34.png");
  EXPECT_EQ(picture_for(".AB12", "1234"), "");
  EXPECT_EQ(picture_for("CD34", "1234"), "");
}

TEST_F(PictureTest, CleanedReferenceNamesThePicture) {
  picture_file("images/ssr/1234/AB12+C.jpg");
  // The blank goes, & becomes +, and the (L) and everything from the slash on are dropped, which
  // leaves AB12+C.
  EXPECT_EQ(picture_for("AB 12&C(L)/X\\Y", "1234"), "images\\ssr\\1234\\AB12+C.jpg");
}

TEST_F(PictureTest, ReferenceHoldingNulFindsNoPicture) {
  // Cut at the NUL, the path would name the file AB12 in the supplier's folder.
  picture_file("images/ssr/1234/AB12");
  picture_file("images/ssr/1234/AB12.jpg");
  // The length is passed because a string built from the bare literal would end at the NUL and
  // test plain AB12 instead.
  EXPECT_EQ(picture_for(std::string("AB12\0X", 6), "1234"), "");
  EXPECT_EQ(picture_for(std::string("AB12\0", 5), "1234"), "");
}

// Windows answers a device's name in every folder as though a file were there, even in a folder
// that does not exist: no picture is ever a device. Nor is a file that bears a device's name
// (made through the native calls, or on a POSIX file system Wine shows), which the name would
// not open; elsewhere it is a file like any other.
TEST_F(PictureTest, DeviceNamesAreNoPictures) {
  // This pass must come before the supplier's folder is made, since it covers names in a folder
  // that doesn't exist. The mixed letter case is deliberate, as Windows ignores case in device
  // names.
  for (const char* ref : {"CON", "nul", "Aux", "PRN", "COM1", "lpt9", "CONIN$", "CONOUT$"}) {
    EXPECT_EQ(picture_for(ref, "1234"), "") << ref << " without a folder";
  }
  std::filesystem::create_directories(db() / "images" / "ssr" / "1234");
  for (const char* ref : {"CON", "nul", "COM1"}) {
    EXPECT_EQ(picture_for(ref, "1234"), "") << ref << " in an empty folder";
  }
  picture_file("images/ssr/1234/NUL.jpg");
  picture_file("images/ssr/1234/com2.png");
  EXPECT_EQ(picture_for("NUL", "1234"), windows_program() ? "" : "images\\ssr\\1234\\NUL.jpg");
  EXPECT_EQ(picture_for("com2", "1234"), windows_program() ? "" : "images\\ssr\\1234\\com2.png");
  // A name that only looks like one is a picture everywhere.
  picture_file("images/ssr/1234/NULL.jpg");
  // COM takes a single digit as a device, so COM10 is an ordinary name.
  picture_file("images/ssr/1234/COM10.jpg");
  EXPECT_EQ(picture_for("NULL", "1234"), "images\\ssr\\1234\\NULL.jpg");
  EXPECT_EQ(picture_for("COM10", "1234"), "images\\ssr\\1234\\COM10.jpg");
}

TEST_F(PictureTest, NoReferenceNoPictureLine) {
  // This is the file an empty reference would name: "/AB12" is cut at its slash and nothing is
  // left.
  picture_file("images/ssr/1234/.jpg");
  merch("10.00", "0", "T", "", "/AB12", "1234");
  // The marker itself is sought because `picture_for` would return "" for an empty path as well as
  // for a missing line.
  EXPECT_EQ(run_code("1200345").find("SSR_pic="), std::string::npos);
}

// This uses `EndToEnd` directly, so the empty tables of `ItemTest` aren't laid out. One run covers
// the short code 123456 becoming 1203456, the reference cleaned to TB-7, the request's tag on the
// first line and the closing 0x1A with no line break before it.
TEST_F(EndToEnd, TypicalRunFromTheCallersSide) {
  table(merch_table({{"1203456", "Teak Bench", "349.00", "0", "T", "", "TB-7 (L)/2", "1234"},
                     {"1203457", "Teak Table", "599.00", "0", "T", "", "TT-1", "1234"}}));
  write_file(db() / "images" / "ssr" / "1234" / "TB-7.jpg", "jpeg bytes");
  const ProgramRun r = run({work().string(), "123456", "REQ-42"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(visible(result()), visible("REQ-42\r\nFound merchandise code: 1203456\r\nTeak Bench" +
                                       std::string(15, ' ') +
                                       "\r\nPrice: 349.00  (IN STOCK)\r\n"
                                       "SSR_pic=images\\ssr\\1234\\TB-7.jpg\x1A"));
  EXPECT_TRUE(std::filesystem::is_directory(db() / "images" / "12"));
}

}  // namespace
}  // namespace vx::testing
