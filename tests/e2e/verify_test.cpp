// vorlix-pictures --verify: every found picture decoded, and those the caller cannot show named
// with why in every form; found stays found, as vorlix says.
#include "pictures_fixture.h"

namespace vx::testing {
namespace {

namespace fs = std::filesystem;

class VerifyTest : public PicturesTest {
 protected:
  std::string fixture(const char* name) const {
    return read_file(fs::path(VX_FIXTURES_DIR) / "pictures" / name);
  }
};

TEST_F(VerifyTest, EachKindOfPictureThatCannotBeShownInEveryForm) {
  const std::string jpeg = fixture("small.jpg");
  const std::string png = fixture("small.png");
  const struct {
    const char* reference;
    const char* file;
    std::string bytes;
    const char* why;  // empty: viewable
  } cases[] = {
      {"V1", "V1.jpg", jpeg, ""},
      {"V2", "V2.png", png, ""},
      {"V3", "V3.jpg", "", "empty file"},
      {"V4", "V4.jpg", "Notes about this item, no picture.", "not a picture"},
      {"V5", "V5.jpg", png, "PNG content under a .jpg name"},
      {"V6", "V6.jpg", jpeg.substr(0, jpeg.size() / 2), "cut off"},
  };
  Records records;
  for (size_t k = 0; k < std::size(cases); ++k) {
    records.push_back({std::to_string(1700001 + k), "Item " + std::to_string(k), "1.00", "0", "T",
                       "", cases[k].reference, "7001"});
    write_file(db() / "images" / "ssr" / "7001" / cases[k].file, cases[k].bytes);
  }
  table(merch_table(records));

  const ProgramRun csv = pictures({"--csv", "--verify", db().string()});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  const ProgramRun json = pictures({"--verify", "--json", db().string()});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  const ProgramRun text = pictures({"--verify", db().string()});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_THAT(csv.out, ::testing::StartsWith("table,record,code,deleted,supplier,reference,"
                                             "picture,status,hint,viewable,viewable_why\r\n"));
  EXPECT_THAT(text.out,
              ::testing::HasSubstr("6 with a picture, 0 without (0 with a near miss, 4 found that "
                                   "cannot be shown)"));
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].file);
    const std::string picture = std::string("images\\ssr\\7001\\") + cases[k].file;
    const bool viewable = *cases[k].why == '\0';
    EXPECT_THAT(csv.out, ::testing::HasSubstr(picture + ",found,," + (viewable ? "yes," : "no,") +
                                              cases[k].why + "\r\n"));
    EXPECT_THAT(json.out,
                ::testing::HasSubstr(std::string("\"status\": \"found\", \"viewable\": ") +
                                     (viewable ? "true" : "false") + ", \"viewable_why\": \"" +
                                     cases[k].why + "\"}"));
    const std::string line = "  record " + std::to_string(k + 1) + "  " +
                             std::to_string(1700001 + k) + "  Item " + std::to_string(k) + "  " +
                             picture + "  found, cannot be shown: " + cases[k].why + "\n";
    if (viewable) {
      EXPECT_THAT(text.out, ::testing::Not(::testing::HasSubstr(picture)));
    } else {
      EXPECT_THAT(text.out, ::testing::HasSubstr(line));
    }
  }
  // Found stays found, as vorlix says; without --verify no column and no word of it.
  expect_pictures_agree(db());
  const ProgramRun plain = pictures({"--json", db().string()});
  EXPECT_THAT(plain.out, ::testing::Not(::testing::HasSubstr("viewable")));
}

// A picture that is a link, or that cannot be read, is not shown either; nothing behind a link
// is read.
TEST_F(VerifyTest, APictureThatIsALinkIsNotRead) {
  table(merch_table({{"1710001", "Linked", "1.00", "0", "T", "", "L1", "7101"}}));
  TempDir outside;
  write_file(outside / "secret.jpg", fixture("small.jpg"));
  fs::create_directories(db() / "images" / "ssr" / "7101");
  fs::create_symlink(outside / "secret.jpg", db() / "images" / "ssr" / "7101" / "L1.jpg");
  const ProgramRun csv = pictures({"--csv", "--verify", db().string()});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_THAT(
      csv.out,
      ::testing::HasSubstr(
          "images\\ssr\\7101\\L1.jpg,found,,no,\"cannot be read: a link, not followed\"\r\n"));
}

// A wildcard in the reference: the item is found, as vorlix says, the JSON form names the file
// the wildcard matched, and the picture cannot be shown: the caller cannot open such a name.
TEST_F(VerifyTest, AWildcardReferenceNamesTheFileItMatched) {
  table(merch_table({{"1720001", "Wild", "1.00", "0", "T", "", "WIL*", "7201"}}));
  write_file(db() / "images" / "ssr" / "7201" / "WILD12.jpg", fixture("small.jpg"));
  write_file(db() / "images" / "ssr" / "7201" / "WILD13.jpg", fixture("small.jpg"));
  expect_pictures_agree(db());
  const ProgramRun json = pictures({"--json", "--verify", db().string()});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_THAT(json.out, ::testing::HasSubstr(
                            R"("picture": "images\\ssr\\7201\\WIL*.jpg", "status": "found", )"
                            R"("matched": "images\\ssr\\7201\\WILD12.jpg", "viewable": false, )"
                            R"("viewable_why": "the caller is given a name with a wildcard in it, )"
                            R"(which it cannot open: the reference is to be corrected"})"));
}

}  // namespace
}  // namespace vx::testing
