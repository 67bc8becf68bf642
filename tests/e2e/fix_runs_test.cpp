// vorlix-pictures --fix, --fix --apply and --undo, run as a shop runs them: the plan changes
// nothing, the apply makes each mended item found as vorlix finds it, the undo gives the images
// tree back byte for byte.
#include "pictures_fixture.h"

namespace vx::testing {
namespace {

namespace fs = std::filesystem;

class FixTest : public PicturesTest {
 protected:
  // Every entry below images/ssr with its bytes.
  std::map<std::string, std::string> images_tree() const {
    return tree_snapshot(db() / "images" / "ssr");
  }

  // Files with bytes of their own, so that a swap would show.
  void pictures_of_their_own(const std::vector<std::string>& files) {
    for (const std::string& file : files)
      write_file(db() / "images" / "ssr" / file, picture_bytes(file, "bytes of " + file));
  }
};

TEST_F(FixTest, ApplyMendsEachKindAndUndoGivesTheTreeBack) {
  table(merch_table({
      {"1500001", "Letter case", "1.00", "0", "T", "", "AB12", "5001"},
      {"1500002", "Jpeg", "1.00", "0", "T", "", "AB13", "5001"},
      {"1500003", "Doubled", "1.00", "0", "T", "", "AB14", "5001"},
      {"1500004", "Blanks", "1.00", "0", "T", "", "AB15", "5001"},
      {"1500005", "Other supplier", "1.00", "0", "T", "", "CD16", "5001"},
      {"1500006", "Hidden", "1.00", "0", "T", "", "AB17", "5001"},
      {"1500007", "Found already", "1.00", "0", "T", "", "AB18", "5001"},
  }));
  pictures_of_their_own({"5001/aB12.jpg", "5001/AB13.jpeg", "5001/AB14.png.png", "5001/ AB15.jpg",
                         "5099/CD16.jpg", "5001/.AB17.jpg", "5001/AB18.jpg"});
  const auto before = images_tree();

  ProgramRun run = pictures({"--fix", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            db().string() +
                ": 5 steps to make the pictures of 5 items found; 1 near miss left for a person\n"
                "copy    images\\ssr\\5099\\CD16.jpg  to  images\\ssr\\5001\\CD16.jpg  for imerch "
                "record 5 (1500005)\n"
                "rename  images\\ssr\\5001\\aB12.jpg  to  images\\ssr\\5001\\AB12.jpg  for imerch "
                "record 1 (1500001)\n"
                "rename  images\\ssr\\5001\\AB13.jpeg  to  images\\ssr\\5001\\AB13.jpg  for imerch "
                "record 2 (1500002)\n"
                "rename  images\\ssr\\5001\\AB14.png.png  to  images\\ssr\\5001\\AB14.png  for "
                "imerch record 3 (1500003)\n"
                "rename  images\\ssr\\5001\\ AB15.jpg  to  images\\ssr\\5001\\AB15.jpg  for imerch "
                "record 4 (1500004)\n"
                "\nLeft for a person:\n"
                "  imerch record 6 (1500006): images\\ssr\\5001\\.AB17.jpg: a hidden file: whether "
                "it is hidden on purpose is for a person to say\n");
  EXPECT_EQ(images_tree(), before) << "the plan alone changed a file";

  run = pictures({"--fix", "--apply", db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::smatch undo_list;
  ASSERT_TRUE(std::regex_search(run.out, undo_list,
                                std::regex("done: 5 steps; their undo list: (.*"
                                           "vorlix-pictures-undo-\\d{8}-\\d{6}\\.txt)\n$")))
      << run.out;
  const fs::path undo_file = undo_list[1].str();
  EXPECT_EQ(undo_file.parent_path(), db());

  // Each mended item found, vorlix agreeing; the hidden one still without.
  const std::vector<PictureRow> rows = expect_pictures_agree(db());
  ASSERT_EQ(rows.size(), 7u);
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].status, k == 5 ? "no file" : "found") << rows[k].code;
  }
  EXPECT_EQ(read_file(db() / "images" / "ssr" / "5001" / "CD16.jpg"),
            picture_bytes(".jpg", "bytes of 5099/CD16.jpg"));
  EXPECT_EQ(read_file(db() / "images" / "ssr" / "5001" / "AB14.png"),
            picture_bytes(".png", "bytes of 5001/AB14.png.png"));
  // Nothing left to do now.
  run = pictures({"--fix", "--apply", db().string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out, ::testing::StartsWith(db().string() + ": 0 steps"));

  run = pictures({"--undo", undo_file.string(), db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "taken back: 5 steps\n");
  EXPECT_EQ(images_tree(), before);

  // Options that do not go together, named first; the usage follows.
  const struct {
    std::vector<std::string> args;
    std::string why;
  } misuses[] = {
      {{"--apply", db().string()}, "--apply goes only with --fix"},
      {{"--undo", undo_file.string(), "--apply", db().string()}, "--apply goes only with --fix"},
      {{"--fix", "--csv", db().string()}, "--fix and --csv do not go together"},
      {{"--fix", "--undo", undo_file.string(), db().string()},
       "--fix and --undo do not go together"},
      {{"--undo", undo_file.string(), "--html", "site", db().string()},
       "--undo and --html do not go together"},
  };
  for (const auto& m : misuses) {
    run = pictures(m.args);
    EXPECT_EQ(run.exit_code, 2) << m.why;
    EXPECT_THAT(run.err,
                ::testing::StartsWith("vorlix-pictures: " + m.why + "\nusage: vorlix-pictures"));
  }
  EXPECT_EQ(images_tree(), before);
}

// The width and height a PNG's header gives; 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> png_size(const std::string& png) {
  if (png.size() < 24 || !png.starts_with("\x89PNG\r\n\x1A\n") || png.substr(12, 4) != "IHDR") {
    return {0, 0};
  }
  const auto be32 = [&](size_t at) {
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) n = (n << 8) | static_cast<unsigned char>(png[at + k]);
    return n;
  };
  return {be32(16), be32(20)};
}

// A near miss of another picture format is converted: a PNG of the item's reference beside it,
// of the same pixel size, the picture kept; vorlix then finds it, the caller can show it, and
// the undo removes the PNG alone.
TEST_F(FixTest, OtherPictureFormatsAreConvertedToAPngBesideThem) {
  const struct {
    const char* fixture;  // in tests/data/imaging
    const char* file;
    std::pair<uint32_t, uint32_t> size;
  } cases[] = {
      {"photo.gif", "CV1.gif", {64, 48}},
      {"bmp24.bmp", "CV2.BMP", {41, 30}},
      {"photo.webp", "CV3.webp", {64, 48}},
      {"photo.tif", "cv4.tif", {64, 48}},
  };
  Records records;
  for (size_t k = 0; k < std::size(cases); ++k) {
    records.push_back({std::to_string(1510001 + k), "Converted", "1.00", "0", "T", "",
                       "CV" + std::to_string(k + 1), "5201"});
    write_file(db() / "images" / "ssr" / "5201" / cases[k].file,
               read_file(fs::path(VX_FIXTURES_DIR) / "imaging" / cases[k].fixture));
  }
  table(merch_table(records));
  const auto before = images_tree();

  ProgramRun run = pictures({"--fix", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_THAT(run.out,
                ::testing::HasSubstr("convert images\\ssr\\5201\\" + std::string(cases[k].file) +
                                     "  to  images\\ssr\\5201\\CV" + std::to_string(k + 1) +
                                     ".png  for imerch record " + std::to_string(k + 1)));
  }
  run = pictures({"--fix", "--apply", db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::smatch undo_list;
  ASSERT_TRUE(std::regex_search(run.out, undo_list, std::regex("undo list: (.*\\.txt)\n$")));
  const std::string undo_file = undo_list[1].str();  // run.out is used again below
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].file);
    const fs::path folder = db() / "images" / "ssr" / "5201";
    EXPECT_EQ(read_file(folder / cases[k].file),
              read_file(fs::path(VX_FIXTURES_DIR) / "imaging" / cases[k].fixture));
    EXPECT_EQ(png_size(read_file(folder / ("CV" + std::to_string(k + 1) + ".png"))), cases[k].size);
  }
  for (const PictureRow& row : expect_pictures_agree(db())) EXPECT_EQ(row.status, "found");
  run = pictures({"--csv", "--verify", db().string()});
  EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr(",found,,no,")));

  run = pictures({"--undo", undo_file, db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "taken back: 4 steps\n");
  EXPECT_EQ(images_tree(), before);
}

// A reference or supplier text that would lead a fix out of the images tree, or name a file the
// file system would read otherwise, is left for a person and never followed.
TEST_F(FixTest, ATableValueNeverLeadsOutOfTheImagesTree) {
  table(merch_table({
      {"1600001", "Drive", "1.00", "0", "T", "", "C:AB", "6001"},
      {"1600002", "Wildcard", "1.00", "0", "T", "", "A?B", "6001"},
      {"1600003", "Pipe", "1.00", "0", "T", "", "A|B", "6001"},
  }));
  pictures_of_their_own({"6001/C:AB.jpeg", "6001/A?B.jpeg", "6001/A|B.jpeg"});
  const auto before = images_tree();
  const ProgramRun run = pictures({"--fix", "--apply", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out,
              ::testing::HasSubstr(": 0 steps to make the pictures of 0 items found; 3 near "
                                   "misses left for a person\n"));
  EXPECT_THAT(run.out,
              ::testing::HasSubstr(
                  "  imerch record 1 (1600001): images\\ssr\\6001\\C:AB.jpeg: a name it would "
                  "touch is not a plain name (a separator, a drive, \"..\", a wildcard, a "
                  "trailing dot or blank, or a byte a file system refuses)\n"));
  EXPECT_EQ(images_tree(), before);
}

// A copy's source deleted after the run (the report then named it an unused picture): the undo
// keeps the copy, now the picture's last, and says so with exit code 2.
TEST_F(FixTest, UndoKeepsACopyWhoseSourceIsGone) {
  table(merch_table({{"1620001", "Copied", "1.00", "0", "T", "", "FC", "2710"}}));
  pictures_of_their_own({"2701/FC.jpg", "2710/other.jpg"});
  ProgramRun run = pictures({"--fix", "--apply", db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(run.out, found, std::regex("their undo list: (.*\\.txt)\n$")));
  const std::string list = found[1];
  fs::remove(db() / "images" / "ssr" / "2701" / "FC.jpg");
  const auto kept = images_tree();

  run = pictures({"--undo", list, db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "taken back: 0 steps\n");
  EXPECT_EQ(run.err, "vorlix-pictures: 1 line left as they are, for a person:\n" + list +
                         ": line 2: images\\ssr\\2701\\FC.jpg is gone: images\\ssr\\2710\\FC.jpg "
                         "may be the picture's last copy, left as it is\n");
  EXPECT_EQ(images_tree(), kept);
  EXPECT_EQ(read_file(db() / "images" / "ssr" / "2710" / "FC.jpg"),
            picture_bytes(".jpg", "bytes of 2701/FC.jpg"));
}

// A picture the codec cannot decode (a TIFF cut to its header) is not offered for conversion but
// left for a person with the codec's words, and the rename planned beside it is made.
TEST_F(FixTest, APictureThatDoesNotDecodeIsNotConvertedAndTheOtherStepsAreMade) {
  table(merch_table({
      {"1630001", "Broken TIFF", "1.00", "0", "T", "", "TF1", "6301"},
      {"1630002", "Renamed", "1.00", "0", "T", "", "TF2", "6301"},
  }));
  pictures_of_their_own({"6301/TF1.tif", "6301/TF2.jpeg"});
  ProgramRun run = pictures({"--fix", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr(": 1 step to make the pictures of 1 item found; 1 near "
                                            "miss left for a person\n"));
  EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("convert ")));
  EXPECT_THAT(run.out,
              ::testing::HasSubstr("  imerch record 1 (1630001): images\\ssr\\6301\\TF1.tif: "
                                   "it cannot be decoded ("));
  run = pictures({"--fix", "--apply", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr("done: 1 step; their undo list: "));
  EXPECT_TRUE(fs::exists(db() / "images" / "ssr" / "6301" / "TF2.jpg"));
  EXPECT_FALSE(fs::exists(db() / "images" / "ssr" / "6301" / "TF1.png"));
}

// A GIF larger than decoding may take, where a conversion would be planned, is left for a person
// unread, in the words the verify report gives it: neither the plan nor the apply reads it.
TEST_F(FixTest, APictureTooLargeToReadIsNotPlannedForConversion) {
  using namespace std::string_literals;
  table(merch_table({{"1630003", "Huge GIF", "1.00", "0", "T", "", "HG1", "6302"}}));
  const fs::path gif = db() / "images" / "ssr" / "6302" / "HG1.gif";
  write_file(gif, "GIF89a\x0A\0\x0A\0\0\0\0"s);
  // Sparse: it takes no disk.
  fs::resize_file(gif, (uint64_t{512} << 20) + 1);
  const char* const kLeft =
      "  imerch record 1 (1630003): images\\ssr\\6302\\HG1.gif: it is not converted (too large "
      "to read: 513 MiB, more than the 512 MiB decoding may take): left for a person\n";
  for (const char* apply : {"--fix", "--apply"}) {
    SCOPED_TRACE(apply);
    std::vector<std::string> args = {"--fix", db().string()};
    if (std::string(apply) == "--apply") args.insert(args.begin() + 1, apply);
    ProgramRun run;
    if (windows_program() || !kAddressSpaceCanBeLimited) {
      run = pictures(args);
    } else {
      // About 880 MiB of address space: the file read whole would not fit beside the program.
      args.insert(args.begin(),
                  {"-c", "ulimit -v 900000 && exec \"$0\" \"$@\"", pictures_program()});
      run = run_program("/bin/sh", args);
    }
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::HasSubstr(kLeft));
    EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("convert ")));
  }
  EXPECT_FALSE(fs::exists(gif.parent_path() / "HG1.png"));
}

}  // namespace
}  // namespace vx::testing
