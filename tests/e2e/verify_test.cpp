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
  // Decoded, the pictures that cannot be shown are not counted as with a picture.
  EXPECT_THAT(text.out, ::testing::HasSubstr("6 items, 2 with a picture, 4 whose pictures cannot "
                                             "be shown, 0 without (0 with a near miss)"));
  EXPECT_THAT(json.out, ::testing::HasSubstr("\"summary\": {\"items\": 6, \"with_picture\": 2, "
                                             "\"cannot_be_shown\": 4, \"without_picture\": 0, "));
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

// Pictures of a few bytes whose headers claim more than decoding may take, and a file larger than
// the whole budget: each is said too large without its pixels decoded (or the file read), and
// the run takes none of that memory: it passes under a limit of its address space well below
// what any of them claims.
TEST_F(VerifyTest, PicturesTooLargeToShowAreRefusedFromTheirHeaders) {
  using namespace std::string_literals;
  const auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const auto png = [&](uint32_t side, int depth, int colour, bool interlaced) {
    return "\x89PNG\r\n\x1A\n"s + be32(13) + "IHDR" + be32(side) + be32(side) +
           static_cast<char>(depth) + static_cast<char>(colour) + "\0\0"s +
           static_cast<char>(interlaced) + "CRC!" + be32(2) + "IDATxxCRC!" + be32(0) + "IENDCRC!";
  };
  // A JPEG's frame header: 8 bits, 65535 lines of 65535 pixels, three components.
  const std::string jpeg = "\xFF\xD8\xFF\xC0\0\x11\x08\xFF\xFF\xFF\xFF\x03"s +
                           "\x01\x11\0\x02\x11\x01\x03\x11\x01\xFF\xD9"s;
  const struct {
    const char* file;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"T1.png", png(10000, 16, 2, true), "too large to show: 10000 x 10000, 600 MB decoded"},
      {"T2.jpg", jpeg, "too large to show: 65535 x 65535, 12885 MB decoded"},
      {"T3.png", png(100000, 8, 6, false), "too large to show: 100000 x 100000, 40000 MB decoded"},
      {"T4.png", png(10, 8, 2, false),
       "too large to read: 513 MiB, more than the 512 MiB decoding may take"},
  };
  Records records;
  const fs::path folder = db() / "images" / "ssr" / "7301";
  for (size_t k = 0; k < std::size(cases); ++k) {
    records.push_back({std::to_string(1730001 + k), "Large", "1.00", "0", "T", "",
                       std::string(cases[k].file).substr(0, 2), "7301"});
    write_file(folder / cases[k].file, cases[k].bytes);
  }
  // Sparse: it takes no disk.
  fs::resize_file(folder / "T4.png", (uint64_t{512} << 20) + 1);
  table(merch_table(records));
  std::vector<std::string> args = {"--csv", "--verify", db().string()};
  ProgramRun csv;
  if (windows_program() || !kAddressSpaceCanBeLimited) {
    csv = pictures(args);
  } else {
    // About 880 MiB of address space: the program starts in under 200, and none of the
    // pictures would fit what is left.
    args.insert(args.begin(), {"-c", "ulimit -v 900000 && exec \"$0\" \"$@\"", pictures_program()});
    csv = run_program("/bin/sh", args);
  }
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  for (const auto& c : cases) {
    EXPECT_THAT(csv.out, ::testing::HasSubstr(std::string("images\\ssr\\7301\\") + c.file +
                                              ",found,,no,\"" + c.why + "\"\r\n"));
  }
}

}  // namespace
}  // namespace vx::testing
