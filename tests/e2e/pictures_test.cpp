// vorlix-pictures, the catalogue's picture report, run as a shop runs it, and held to vorlix.
#include <unistd.h>

#include <regex>
#include <set>

#include "pictures_fixture.h"
#include "simulated_share.h"
#include "strict_json.h"

namespace vx::testing {
namespace {

namespace fs = std::filesystem;

// Each kind of answer, near miss and all, in one database; vorlix agrees on every item.
TEST_F(PicturesTest, EachKindOfAnswer) {
  const struct {
    const char* reference;  // SUPSTKREF as stored
    const char* supplier;   // SUPPLR as stored
    std::vector<std::string> files;
    const char* picture;
    const char* status;
    const char* hint;
  } cases[] = {
      {"AB12", "2001", {"2001/AB12.jpg"}, "images\\ssr\\2001\\AB12.jpg", "found", ""},
      {"AB12",
       "2002",
       {"2002/AB12.jpg", "2002/AB12.png"},
       "images\\ssr\\2002\\AB12.png",
       "found",
       ""},
      {"Ab12",
       "2003",
       {"2003/ab12.jpg", "2003/AB12.png"},
       "images\\ssr\\2003\\AB12.png",
       "found",
       ""},
      {"ab12",
       "2004",
       {"2004/AB12.JPG"},
       "",
       "no file",
       "another extension: images\\ssr\\2004\\AB12.JPG"},
      {"AB12",
       "2005",
       {"2005/aB12.jpg"},
       "",
       "no file",
       "letter case differs: images\\ssr\\2005\\aB12.jpg"},
      {"AB12",
       "2016",
       {"2016/aB12.png"},
       "",
       "no file",
       "letter case differs: images\\ssr\\2016\\aB12.png"},
      {"AB12",
       "2006",
       {"2006/AB12.jpeg"},
       "",
       "no file",
       "another extension: images\\ssr\\2006\\AB12.jpeg"},
      {"AB12",
       "2007",
       {"2007/AB12.jpg.jpg"},
       "",
       "no file",
       "doubled extension: images\\ssr\\2007\\AB12.jpg.jpg"},
      {"AB12",
       "2008",
       {"2008/AB12.jpg "},
       "",
       "no file",
       "blanks in the name: images\\ssr\\2008\\AB12.jpg "},
      {"AB12",
       "2009",
       {"2009/ AB12.png"},
       "",
       "no file",
       "blanks in the name: images\\ssr\\2009\\ AB12.png"},
      {"AB12",
       "2010",
       {"2010/.AB12.jpg"},
       "",
       "no file",
       "hidden file: images\\ssr\\2010\\.AB12.jpg"},
      {"AB12",
       "2011",
       {"2011/AB12.jpg/"},
       "",
       "no file",
       "a folder of that name: images\\ssr\\2011\\AB12.jpg"},
      {"AB12",
       "2012",
       {"2012/AB12.png->"},
       "",
       "no file",
       "not a plain file: images\\ssr\\2012\\AB12.png"},
      {"CD34",
       "2013",
       {"2013/other.jpg", "2099/CD34.jpg"},
       "",
       "no file",
       "in another supplier's folder: images\\ssr\\2099\\CD34.jpg"},
      {"EF56", "2014", {}, "", "no supplier folder", ""},
      {"CD34",
       "2015",
       {},
       "",
       "no supplier folder",
       "in another supplier's folder: images\\ssr\\2099\\CD34.jpg"},
      {"", "2001", {}, "", "blank reference", ""},
      {"/AB12", "2001", {}, "", "blank reference", ""},
      {"AB12",
       "10000",
       {},
       "",
       "supplier number too wide for four columns",
       "in another supplier's folder: images\\ssr\\2001\\AB12.jpg"},
      {"TB-7 (L)", "999", {"999/TB-7.jpg"}, "images\\ssr\\999\\TB-7.jpg", "found", ""},
      {"A*", "2018", {"2018/AB12.jpg"}, "images\\ssr\\2018\\A*.jpg", "found", ""},
      {"ZZ/1", "-5", {"-5/ZZ.png"}, "images\\ssr\\-5\\ZZ.png", "found", ""},
      {"GH78", "2020", {"2020/GH78.jpg"}, "images\\ssr\\2020\\GH78.jpg", "found", ""},
  };
  Records records;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const std::string code = std::to_string(1200001 + k);
    records.push_back({code, "Item " + std::to_string(k + 1), "1.00", "0", "T", "",
                       cases[k].reference, cases[k].supplier});
    picture_files(cases[k].files);
  }
  tools::TableSpec merch = merch_table(records);
  merch.deleted.assign(records.size(), false);
  merch.deleted.back() = true;  // a deleted item is reported like any other
  table(merch);
  table(stock_table({{"AB---12", "Hex Bolt", "0.35", "0", "HB-M8", "2001"}}));
  picture_files({"2001/HB-M8.jpg"});

  const std::vector<PictureRow> rows = expect_pictures_agree(db());
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const PictureRow& row = rows[k];
    SCOPED_TRACE(std::string(cases[k].reference) + " in " + cases[k].supplier);
    EXPECT_EQ(row.table, "imerch");
    EXPECT_EQ(row.record, std::to_string(k + 1));
    EXPECT_EQ(row.deleted, k + 1 == std::size(cases) ? "yes" : "no");
    EXPECT_EQ(row.picture, cases[k].picture);
    EXPECT_EQ(row.status, cases[k].status);
    EXPECT_EQ(visible(row.hint), visible(cases[k].hint));
  }
  EXPECT_EQ(rows.back().table, "istock");
  EXPECT_EQ(rows.back().picture, "images\\ssr\\2001\\HB-M8.jpg");

  // The text form: the summary, then the items without a picture, then the unused pictures;
  // no picture found is ever listed as unused.
  const ProgramRun run = pictures({db().string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const std::string summary = db().string() +
                              ": 24 items, 8 with a picture, 16 without (13 with a near miss); "
                              "11 unused pictures\n";
  EXPECT_TRUE(run.out.starts_with(summary)) << run.out;
  EXPECT_THAT(run.out, ::testing::HasSubstr(
                           "\nimerch.dbf, items without a picture:\n"
                           "  record 4  1200004  Item 4  images\\ssr\\2004\\ab12.jpg  no file; "
                           "another extension: images\\ssr\\2004\\AB12.JPG\n"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("  record 17  1200017  Item 17  blank reference\n"));
  EXPECT_TRUE(
      run.out.ends_with("\nUnused pictures:\n"
                        "  images\\ssr\\2002\\AB12.jpg\n"
                        "  images\\ssr\\2003\\ab12.jpg\n"
                        "  images\\ssr\\2004\\AB12.JPG\n"
                        "  images\\ssr\\2005\\aB12.jpg\n"
                        "  images\\ssr\\2006\\AB12.jpeg\n"
                        "  images\\ssr\\2007\\AB12.jpg.jpg\n"
                        "  images\\ssr\\2008\\AB12.jpg \n"
                        "  images\\ssr\\2009\\ AB12.png\n"
                        "  images\\ssr\\2013\\other.jpg\n"
                        "  images\\ssr\\2016\\aB12.png\n"
                        "  images\\ssr\\2099\\CD34.jpg\n"))
      << run.out;
  // The deleted item is marked so; the stock item has its picture and no line.
  EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("istock.dbf")));

  const ProgramRun json = pictures({"--json", db().string()});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_THAT(
      json.out,
      ::testing::HasSubstr(
          "\"status\": \"no file\", \"near_miss\": {\"kind\": \"letter case "
          "differs\", \"file\": \"images\\\\ssr\\\\2005\\\\aB12.jpg\"}, \"near_misses\": [{"));
  EXPECT_TRUE(
      json.out.ends_with("\"summary\": {\"items\": 24, \"with_picture\": 8, "
                         "\"without_picture\": 16, \"near_misses\": 13, \"unused\": "
                         "11, \"other_files\": 0, \"leftovers\": 0}}\n"))
      << json.out;
}

// The deletion mark read as the driver reads it: "*" and its encrypted form "D" are deleted;
// blank, "E" and any other byte are not.
TEST_F(PicturesTest, TheDeletionMarkIsReadAsTheDriverReadsIt) {
  Records records;
  for (int k = 0; k < 5; ++k) {
    records.push_back({std::to_string(1200001 + k), "Item", "1.00", "0", "T", "", "", "1234"});
  }
  std::string dbf = tools::dbf_image(merch_table(records));
  const uint32_t header = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9])
                                                                   << 8;
  const uint32_t length = static_cast<unsigned char>(dbf[10]) | static_cast<unsigned char>(dbf[11])
                                                                    << 8;
  const char marks[] = {'*', 'D', 'E', ' ', '#'};
  for (size_t k = 0; k < std::size(marks); ++k) dbf[header + k * length] = marks[k];
  table(stock_table({}));
  write_file(db() / "imerch.dbf", dbf);
  tables_ = table_states();
  const std::vector<PictureRow> rows = picture_rows(db());
  ASSERT_EQ(rows.size(), std::size(marks));
  const char* deleted[] = {"yes", "yes", "no", "no", "no"};
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].deleted, deleted[k]) << marks[k];
}

// Every near miss of an item, each with its kind and its fix, in the JSON form; the CSV names the
// first of them as it always has.
TEST_F(PicturesTest, EveryNearMissWithItsFixInJson) {
  const struct {
    const char* reference;
    const char* supplier;
    std::vector<std::string> files;
    const char* hint;             // the CSV's
    const char* near_misses;      // the JSON's list
    const char* bytes = nullptr;  // the first file's, where not those of its extension
  } cases[] = {
      {"caps",
       "3001",
       {"3001/CAPS.JPG", "3001/caps.jpeg"},
       "another extension: images\\ssr\\3001\\CAPS.JPG",
       R"([{"kind": "another extension", "file": "images\\ssr\\3001\\CAPS.JPG", "fix": {"action": "left for a person", "why": "2 files could be the picture"}}, )"
       R"({"kind": "another extension", "file": "images\\ssr\\3001\\caps.jpeg", "fix": {"action": "left for a person", "why": "2 files could be the picture"}}])"},
      {"AB12",
       "3002",
       {"3002/AB12.jpg.jpg"},
       "doubled extension: images\\ssr\\3002\\AB12.jpg.jpg",
       R"([{"kind": "doubled extension", "file": "images\\ssr\\3002\\AB12.jpg.jpg", "fix": {"action": "rename", "from": "images\\ssr\\3002\\AB12.jpg.jpg", "to": "images\\ssr\\3002\\AB12.jpg"}}])"},
      {"AB13",
       "3003",
       {"3003/AB13.gif", "3003/.AB13.png"},
       "another extension: images\\ssr\\3003\\AB13.gif",
       R"([{"kind": "another extension", "file": "images\\ssr\\3003\\AB13.gif", "fix": {"action": "convert", "from": "images\\ssr\\3003\\AB13.gif", "to": "images\\ssr\\3003\\AB13.png"}}, )"
       R"({"kind": "hidden file", "file": "images\\ssr\\3003\\.AB13.png", "fix": {"action": "left for a person", "why": "a hidden file: whether it is hidden on purpose is for a person to say"}}])"},
      {"AB14",
       "3004",
       {"3004/AB14.jpeg", "3004/AB14.jpg/"},
       "another extension: images\\ssr\\3004\\AB14.jpeg",
       R"([{"kind": "another extension", "file": "images\\ssr\\3004\\AB14.jpeg", "fix": {"action": "left for a person", "why": "images\\ssr\\3004\\AB14.jpg is in the way"}}, )"
       R"({"kind": "a folder of that name", "file": "images\\ssr\\3004\\AB14.jpg", "fix": {"action": "left for a person", "why": "a folder has the picture's name"}}])"},
      {"CD34",
       "3005",
       {"3005/x.jpg", "3099/CD34.jpg"},
       "in another supplier's folder: images\\ssr\\3099\\CD34.jpg",
       R"([{"kind": "in another supplier's folder", "file": "images\\ssr\\3099\\CD34.jpg", "fix": {"action": "copy", "from": "images\\ssr\\3099\\CD34.jpg", "to": "images\\ssr\\3005\\CD34.jpg"}}])"},
      {"CD35",
       "3006",
       {"3006/cd35.JPEG", "3099/CD35.png"},
       "another extension: images\\ssr\\3006\\cd35.JPEG",
       R"([{"kind": "another extension", "file": "images\\ssr\\3006\\cd35.JPEG", "fix": {"action": "rename", "from": "images\\ssr\\3006\\cd35.JPEG", "to": "images\\ssr\\3006\\CD35.jpg"}}, )"
       R"({"kind": "in another supplier's folder", "file": "images\\ssr\\3099\\CD35.png", "fix": {"action": "left for a person", "why": "a file in the item's own folder comes first"}}])"},
      {"CD36",
       "3007",
       {"3098/CD36.jpg", "3099/cd36.jpg"},
       "in another supplier's folder: images\\ssr\\3098\\CD36.jpg",
       R"([{"kind": "in another supplier's folder", "file": "images\\ssr\\3098\\CD36.jpg", "fix": {"action": "left for a person", "why": "2 files could be the picture"}}, )"
       R"({"kind": "in another supplier's folder", "file": "images\\ssr\\3099\\cd36.jpg", "fix": {"action": "left for a person", "why": "2 files could be the picture"}}])"},
      // The new name follows what the file holds, not its inner name.
      {"AB15",
       "3008",
       {"3008/AB15.jpg.png"},
       "doubled extension: images\\ssr\\3008\\AB15.jpg.png",
       R"([{"kind": "doubled extension", "file": "images\\ssr\\3008\\AB15.jpg.png", "fix": {"action": "rename", "from": "images\\ssr\\3008\\AB15.jpg.png", "to": "images\\ssr\\3008\\AB15.png"}}])"},
      {"AB16",
       "3009",
       {"3009/AB16.gif"},
       "another extension: images\\ssr\\3009\\AB16.gif",
       R"([{"kind": "another extension", "file": "images\\ssr\\3009\\AB16.gif", "fix": {"action": "rename", "from": "images\\ssr\\3009\\AB16.gif", "to": "images\\ssr\\3009\\AB16.jpg"}}])",
       "\xFF\xD8\xFF a JPEG under a .gif name"},
      {"AB17",
       "3010",
       {"3010/AB17.jpeg"},
       "another extension: images\\ssr\\3010\\AB17.jpeg",
       R"([{"kind": "another extension", "file": "images\\ssr\\3010\\AB17.jpeg", "fix": {"action": "left for a person", "why": "an empty file, no picture"}}])",
       ""},
      {"AB18",
       "3011",
       {"3011/AB18.PNG"},
       "another extension: images\\ssr\\3011\\AB18.PNG",
       R"([{"kind": "another extension", "file": "images\\ssr\\3011\\AB18.PNG", "fix": {"action": "left for a person", "why": "not a picture: it holds no picture format known"}}])",
       "notes, not a picture"},
  };
  Records records;
  for (size_t k = 0; k < std::size(cases); ++k) {
    records.push_back({std::to_string(1300001 + k), "Item", "1.00", "0", "T", "",
                       cases[k].reference, cases[k].supplier});
    picture_files(cases[k].files);
    if (cases[k].bytes != nullptr) {
      write_file(db() / "images" / "ssr" / cases[k].files[0], cases[k].bytes);
    }
  }
  // A conversion is offered only for a picture that decodes: a real GIF.
  write_file(db() / "images" / "ssr" / "3003" / "AB13.gif",
             read_file(std::filesystem::path(VX_FIXTURES_DIR) / "imaging" / "photo.gif"));
  table(merch_table(records));
  const std::vector<PictureRow> rows = expect_pictures_agree(db());
  const ProgramRun json = pictures({"--json", db().string()});
  EXPECT_EQ(json.exit_code, 0);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].reference);
    // The CSV's hint keeps single separators; the JSON doubles them.
    std::string hint = cases[k].hint;
    for (size_t at = 0; (at = hint.find("\\\\", at)) != std::string::npos; ++at) hint.erase(at, 1);
    EXPECT_EQ(rows[k].hint, hint);
    const std::string code = "\"code\": \"" + std::to_string(1300001 + k) + "\"";
    const size_t at = json.out.find(code);
    ASSERT_NE(at, std::string::npos);
    const std::string line = json.out.substr(at, json.out.find('\n', at) - at);
    EXPECT_THAT(
        line, ::testing::HasSubstr(std::string("\"near_misses\": ") + cases[k].near_misses + "}"));
  }
}

// Enough items in one supplier folder that its page is numbered: every item on one of its pages
// once, in table order, found pictures in the grid and the others to photograph after them.
TEST_F(PicturesTest, AGalleryPageLargerThanItsBuffer) {
  Records records;
  for (int k = 0; k < 900; ++k) {
    records.push_back({std::to_string(1700000 + k), "Item " + std::to_string(k), "1.00", "0", "T",
                       "", "R-" + std::to_string(k), "7001"});
    if (k % 3 == 0) picture_files({"7001/R-" + std::to_string(k) + ".jpg"});
  }
  table(merch_table(records));
  const fs::path site = root_.path() / "site";
  const ProgramRun run = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string page;
  for (const char* name : {"supplier-7001.html", "supplier-7001.p2.html", "supplier-7001.p3.html",
                           "supplier-7001.p4.html"}) {
    page += read_file(site / name);
  }
  EXPECT_FALSE(fs::exists(site / "supplier-7001.p5.html"));
  const size_t table_at = page.find("<h2>To photograph");
  ASSERT_NE(table_at, std::string::npos);
  size_t last_found = 0;
  size_t last_missing = table_at;
  for (int k = 0; k < 900; ++k) {
    const std::string code = "<b class=\"code\">" + std::to_string(1700000 + k) + "</b>";
    const size_t at = page.find(code);
    ASSERT_NE(at, std::string::npos) << code;
    EXPECT_EQ(page.find(code, at + 1), std::string::npos) << code << " twice";
    size_t& last = k % 3 == 0 ? last_found : last_missing;
    EXPECT_GT(at, last) << code << " out of order";
    EXPECT_EQ(at < table_at, k % 3 == 0) << code;
    last = at;
  }
}

// A supplier folder of the longest name the system allows, or of bytes that are spelled out in a
// page's name, stops no gallery: each gets a page of its own, linked from the index.
TEST_F(PicturesTest, AGalleryOfFoldersWithLongNames) {
  table(merch_table({{"1200001", "Bench", "1.00", "0", "T", "", "AB12", "2001"}}));
  const std::vector<std::string> folders = {"2001",
                                            std::string(254, 'F'),
                                            std::string(255, 'F'),
                                            std::string(255, 'G'),
                                            std::string(85, '\xE9') + "!",
                                            std::string(85, '\xE9') + "?"};
  for (const std::string& folder : folders) real_picture(folder + "/AB12.jpg");
  const fs::path site = root_.path() / "site";
  const ProgramRun run = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, (site / "index.html").string() + "\n");
  const std::string index = read_file(site / "index.html");
  std::set<std::string> pages;
  const std::regex link(R"re(<a class="code" href="(supplier-[^"]+)")re");
  for (std::sregex_iterator m(index.begin(), index.end(), link), end; m != end; ++m) {
    const std::string name = (*m)[1];
    EXPECT_LE(name.size(), 200u) << name;
    const std::string page = read_file(site / name);
    EXPECT_NE(page.find("<img src=\"thumbs/"), std::string::npos) << name;
    pages.insert(name);
  }
  EXPECT_EQ(pages.size(), folders.size()) << index;
}

// Without supplier picture folders (no images folder at all, or an empty images\ssr) every
// form still reports, the item without a picture.
TEST_F(PicturesTest, NoSupplierFoldersAtAllInEveryForm) {
  table(merch_table({{"1200001", "Bench", "1.00", "0", "T", "", "AB12", "2001"}}));
  const fs::path site = root_.path() / "site";
  const struct {
    std::vector<std::string> options;
    const char* says;  // in standard output, or in index.html for --html
  } forms[] = {
      {{}, "1 item, 0 with a picture, 1 without (0 with a near miss)"},
      {{"--csv"}, "imerch,1,1200001,no,2001,AB12,,no supplier folder,\r\n"},
      {{"--json"}, "\"picture\": \"\", \"status\": \"no supplier folder\"}"},
      {{"--html", site.string()}, "data-count=\"without\">1<"},
      {{"--fix"}, ": 0 steps to make the pictures of 0 items found; 0 near misses left"},
  };
  for (const bool ssr_folder : {false, true}) {
    if (ssr_folder) fs::create_directories(db() / "images" / "ssr");
    for (const auto& form : forms) {
      std::vector<std::string> args = form.options;
      args.push_back(db().string());
      SCOPED_TRACE((ssr_folder ? "empty images/ssr, " : "no images folder, ") +
                   (args.size() > 1 ? args[0] : "text"));
      const ProgramRun run = pictures(args);
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.err, "");
      const std::string shown = args[0] == "--html" ? read_file(site / "index.html") : run.out;
      EXPECT_THAT(shown, ::testing::HasSubstr(form.says)) << shown;
    }
  }
}

// Runs vorlix-pictures through the shell: `setup` first (a limit, a signal ignored), then the
// program with `redirect` applied to it.
ProgramRun pictures_in_shell(const std::string& setup, const std::string& redirect,
                             const std::vector<std::string>& args) {
  std::vector<std::string> shell_args = {"-c", setup + "exec \"$0\" \"$@\" " + redirect,
                                         pictures_program()};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  return run_program("/bin/sh", shell_args);
}

// Every form whose standard output cannot be written (a full disk) says so in one line and ends
// with 2, never as a report made.
TEST_F(PicturesTest, StandardOutputThatCannotBeWrittenInEveryForm) {
  table(merch_table({{"1200001", "Bench", "1.00", "0", "T", "", "AB12", "2001"}}));
  picture_files({"2001/AB12.JPG"});
  const std::string full =
      "vorlix-pictures: standard output cannot be written (a write failed: the disk may be full)";
  const fs::path site = root_.path() / "site";
  const struct {
    std::vector<std::string> options;
    std::string err;
  } forms[] = {
      {{}, full + "\n"},
      {{"--csv"}, full + "\n"},
      {{"--json"}, full + "\n"},
      {{"--csv", "--verify"}, full + "\n"},
      {{"--html", site.string()}, full + "\n"},
      {{"--fix"}, full + "\n"},
      // A plan that cannot be shown is not carried out.
      {{"--fix", "--apply"}, full + "\n"},
      {{"--help"}, "vorlix-pictures: standard output cannot be written\n"},
      {{"--version"}, "vorlix-pictures: standard output cannot be written\n"},
  };
  for (const auto& form : forms) {
    std::vector<std::string> args = form.options;
    args.push_back(db().string());
    SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : "text");
    const ProgramRun run = pictures_in_shell("", ">/dev/full", args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, form.err);
  }
  EXPECT_TRUE(fs::exists(db() / "images" / "ssr" / "2001" / "AB12.JPG"));
  EXPECT_TRUE(fs::exists(site / "index.html"));

  // Undone, then said so on standard error, as the words that could not be written would have.
  const ProgramRun apply = pictures({"--fix", "--apply", db().string()});
  ASSERT_EQ(apply.exit_code, 0) << apply.err;
  const std::string undo_file = apply.out.substr(apply.out.rfind(": ") + 2, std::string::npos);
  const ProgramRun undo = pictures_in_shell(
      "", ">/dev/full", {"--undo", undo_file.substr(0, undo_file.size() - 1), db().string()});
  EXPECT_EQ(undo.exit_code, 2);
  EXPECT_EQ(undo.err, full + "; taken back: 1 step\n");
  EXPECT_TRUE(fs::exists(db() / "images" / "ssr" / "2001" / "AB12.JPG"));
}

// The text form keeps the lines of the items without a picture in a temporary file until its
// summary is written. When that file cannot take them (no more may be written: the limit is the
// first megabyte, where the first run of kept lines ends), the report is not written, not a
// line of it, and one line says why.
TEST_F(PicturesTest, TheTextFormsTemporaryFileFailing) {
  Records records;
  for (int k = 0; k < 12000; ++k) {
    records.push_back({std::to_string(1000000 + k), "Description " + std::to_string(k), "1.00", "0",
                       "T", "", "REFERENCE-" + std::to_string(k), "2001"});
  }
  table(merch_table(records));
  // The same report whole, without the limit: every item's line after its summary.
  const ProgramRun whole = pictures({db().string()});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  EXPECT_TRUE(whole.out.starts_with(db().string() + ": 12000 items, 0 with a picture, 12000 "
                                                    "without (0 with a near miss)"))
      << whole.out.substr(0, 200);
  ASSERT_GT(whole.out.size(), size_t{1} << 20);
  size_t at = 0;
  for (int k = 0; k < 12000; ++k) {
    const std::string line = "  record " + std::to_string(k + 1) + "  " +
                             std::to_string(1000000 + k) + "  Description " + std::to_string(k) +
                             "  images\\ssr\\2001\\REFERENCE-" + std::to_string(k) +
                             ".jpg  no supplier folder\n";
    at = whole.out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }

  // 2048 blocks of 512 bytes: a mebibyte; the limit's signal left as a shell leaves it.
  const ProgramRun cut = pictures_in_shell("ulimit -f 2048 && ", "", {db().string()});
  EXPECT_EQ(cut.exit_code, 2);
  EXPECT_EQ(cut.out, "");
  EXPECT_EQ(cut.err,
            "vorlix-pictures: the temporary file cannot be written: the disk may be full\n");
}

// The file a link in a page leads to: HTML references and %XX undone, taken from the page's
// folder.
fs::path link_target(const fs::path& page_folder, const std::string& href) {
  std::string text = std::regex_replace(href, std::regex("&amp;"), "&");
  std::string path;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '%' && k + 2 < text.size()) {
      path += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
      k += 2;
    } else {
      path += text[k];
    }
  }
  return (page_folder / path).lexically_normal();
}

// Only picture files are unused pictures: the other files of a folder are counted, and the
// temporary copies of a fix cut short named apart, never as pictures nor as near misses.
TEST_F(PicturesTest, OtherFilesAndLeftoverCopiesAreNoUnusedPictures) {
  table(merch_table({{"1200001", "Bench", "1.00", "0", "T", "", "AB12", "2001"},
                     {"1200002", "Chair", "1.00", "0", "T", "", "CD34", "2002"}}));
  picture_files({"2001/AB12.jpg", "2001/spare.PNG", "2001/Thumbs.db", "2001/desktop.ini",
                 "2001/notes.txt", "2002/notes.txt", "2002/~CD34.jpg.vorlix-copy",
                 "2002/~x.vorlix-copy"});

  ProgramRun run = pictures({db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, db().string() +
                         ": 2 items, 1 with a picture, 1 without (0 with a near miss); 1 unused "
                         "picture, 4 other files, 2 leftover temporary files\n"
                         "\nimerch.dbf, items without a picture:\n"
                         "  record 2  1200002  Chair  images\\ssr\\2002\\CD34.jpg  no file\n"
                         "\nUnused pictures:\n"
                         "  images\\ssr\\2001\\spare.PNG\n"
                         "\nOther files, not pictures:\n"
                         "  images\\ssr\\2001: 3 files\n"
                         "  images\\ssr\\2002: 1 file\n"
                         "\nLeftover temporary files of a fix cut short:\n"
                         "  images\\ssr\\2002\\~CD34.jpg.vorlix-copy\n"
                         "  images\\ssr\\2002\\~x.vorlix-copy\n");

  run = pictures({"--json", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out,
              ::testing::EndsWith("], \"unused\": [\n  \"images\\\\ssr\\\\2001\\\\spare.PNG\"\n], "
                                  "\"other_files\": [\n  {\"folder\": \"2001\", \"files\": 3},\n  "
                                  "{\"folder\": \"2002\", \"files\": 1}\n], \"leftovers\": [\n  "
                                  "\"images\\\\ssr\\\\2002\\\\~CD34.jpg.vorlix-copy\",\n  "
                                  "\"images\\\\ssr\\\\2002\\\\~x.vorlix-copy\"\n], \"summary\": "
                                  "{\"items\": 2, \"with_picture\": 1, \"without_picture\": 1, "
                                  "\"near_misses\": 0, \"unused\": 1, \"other_files\": 4, "
                                  "\"leftovers\": 2}}\n"));

  // The CSV keeps one row per item, as it was.
  const std::vector<PictureRow> rows = picture_rows(db());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].status, "no file");
  EXPECT_EQ(rows[1].hint, "");

  run = pictures({"--fix", db().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, db().string() +
                         ": 0 steps to make the pictures of 0 items found; 0 near misses left "
                         "for a person\n\nTemporary copies of a run that stopped (left as they "
                         "are; --undo with that run's list removes them):\n"
                         "  images\\ssr\\2002\\~CD34.jpg.vorlix-copy\n"
                         "  images\\ssr\\2002\\~x.vorlix-copy\n");

  const fs::path site = root_.path() / "site";
  run = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string index = read_file(site / "index.html");
  for (
      const char* row :
      {R"(<tr id="all">.*data-count="unused">1<.*data-count="other">4<.*data-count="leftovers">2<)",
       R"(>2001</a>.*data-count="unused">1<.*data-count="other">3<.*data-count="leftovers">0<)",
       R"(>2002</a>.*data-count="unused">0<.*data-count="other">1<.*data-count="leftovers">2<)"}) {
    EXPECT_TRUE(std::regex_search(index, std::regex(row))) << row << "\n" << index;
  }
  const std::string page_2001 = read_file(site / "supplier-2001.html");
  EXPECT_THAT(page_2001, ::testing::HasSubstr("<span class=\"name\">spare.PNG</span>"));
  for (const char* other : {"Thumbs.db", "desktop.ini", "notes.txt"}) {
    EXPECT_THAT(page_2001, ::testing::Not(::testing::HasSubstr(other)));
  }
  EXPECT_THAT(
      read_file(site / "supplier-2002.html"),
      ::testing::HasSubstr("<h2>Left-over copies of a stopped fix</h2>\n<ul class=\"leftovers\">\n"
                           "<li>~CD34.jpg.vorlix-copy</li>\n<li>~x.vorlix-copy</li>\n"));
}

// A POSIX file name may hold "\": the unused picture "a\b.jpg" of folder 5001 is shown on that
// folder's page by a link that leads to the file, and no folder "5001\a" gets a page, not even
// when a folder of that name is there (its path would name 5001/a, another folder).
TEST_F(PicturesTest, AFileNameHoldingABackslashStaysOneName) {
  table(merch_table({{"1200001", "Bench", "1.00", "0", "T", "", "AB12", "5001"}}));
  picture_files({"5001/AB12.jpg", "5001/a\\b.jpg", "5001\\a/", "5001/a/b.jpg"});
  const ProgramRun text = pictures({db().string()});
  EXPECT_THAT(text.out, ::testing::EndsWith("\nUnused pictures:\n  images\\ssr\\5001\\a\\b.jpg\n"));

  const fs::path site = root_.path() / "site";
  const ProgramRun run = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> pages;
  for (const auto& e : fs::directory_iterator(site)) pages.push_back(e.path().filename());
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(pages,
            (std::vector<std::string>{".vorlix-gallery", "index.html", "search",
                                      "supplier-5001.html", "thumbs", "to-photograph.html"}));

  const std::string page = read_file(site / "supplier-5001.html");
  const size_t unused_at = page.find("<h2>Pictures no item uses</h2>");
  ASSERT_NE(unused_at, std::string::npos);
  std::smatch link;
  const std::string unused = page.substr(unused_at);
  ASSERT_TRUE(
      std::regex_search(unused, link, std::regex(R"re(<a class="pic[^"]*" href="#([^"]+)")re")))
      << page;
  // The card opens its view, which shows the file or links to it.
  const size_t view_at = page.find("<div class=\"view\" id=\"" + link[1].str() + "\"");
  ASSERT_NE(view_at, std::string::npos) << page;
  const std::string view = page.substr(view_at);
  std::smatch file;
  ASSERT_TRUE(std::regex_search(
      view, file,
      std::regex(R"re(^[^\n]*?(?:--picture:url\(&#39;|<a class="file" href=")([^&"]+))re")))
      << page;
  EXPECT_EQ(link_target(site, file[1]), db() / "images" / "ssr" / "5001" / "a\\b.jpg") << file[1];
  EXPECT_THAT(unused, ::testing::HasSubstr("<span class=\"name\">a\\b.jpg</span>"));
}

// A user who may only read the database folder gets the report in every form: the tables are
// opened for reading only. Root may write any file whatever its mode, so the run gets a mount
// namespace of its own in which the database folder is mounted read-only.
TEST_F(PicturesTest, ADatabaseOnlyReadableIsReportedInEveryForm) {
  if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "unshare (util-linux) is not installed";
  table(merch_table({{"1200001", "Bench", "1.00", "0", "T", "", "AB12", "2001"}}));
  picture_files({"2001/AB12.jpg"});
  // Exit code 77: the read-only mount could not be made here.
  const std::string script =
      "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 77\n"
      "[ -w \"$1/imerch.dbf\" ] && exit 77\n"
      "shift; exec \"$@\"\n";
  const auto read_only_run = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {
        geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, "sh", db().string(), pictures_program()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(db().string());
    return run_program("/usr/bin/unshare", args);
  };
  const fs::path site = root_.path() / "site";
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {}, {"--csv"}, {"--json"}, {"--html", site.string()}, {"--fix"}}) {
    SCOPED_TRACE(options.empty() ? "text" : options[0]);
    const ProgramRun run = read_only_run(options);
    if (run.exit_code == 77) GTEST_SKIP() << "no read-only mount can be made here: " << run.err;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out, "");
  }
}

TEST_F(PicturesTest, ExitCodesAndUsage) {
  ProgramRun run = pictures({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out, ::testing::StartsWith("usage: vorlix-pictures"));
  // A misuse is named first, on a line of its own, and the usage follows.
  const struct {
    std::vector<std::string> args;
    std::string why;
  } misuses[] = {
      {{}, "no database folder given"},
      {{db().string(), "more"}, "one database folder, not two: more"},
      {{"--jsn", db().string()}, "unknown option --jsn"},
      {{db().string(), "--undo"}, "--undo needs a value"},
  };
  for (const auto& m : misuses) {
    run = pictures(m.args);
    EXPECT_EQ(run.exit_code, 2) << m.why;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, ::testing::StartsWith("vorlix-pictures: " + m.why +
                                               "\nusage: vorlix-pictures [--csv | --json | "
                                               "--html OUTPUT-FOLDER] [--verify] [--code-page N] "
                                               "[--] DATABASE-FOLDER\n"));
  }

  // A database folder that is not there is named, alone, whatever was asked of it.
  const std::string nowhere = (root_.path() / "nowhere").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {nowhere},
           {"--json", nowhere},
           {"--html", (root_.path() / "site").string(), nowhere},
           {"--fix", nowhere},
           {"--fix", "--apply", nowhere},
           {"--undo", (root_.path() / "list.txt").string(), nowhere}}) {
    run = pictures(args);
    EXPECT_EQ(run.exit_code, 2) << args[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vorlix-pictures: " + nowhere + ": folder not found\n");
  }
  EXPECT_FALSE(fs::exists(root_.path() / "site"));
  // The name's control bytes are shown, never sent to the terminal.
  run = pictures({nowhere + "\x1B]0;x\x07"});
  EXPECT_EQ(run.err, "vorlix-pictures: " + nowhere + "\\x1B]0;x\\x07: folder not found\n");

  // A gallery that cannot be written: no report, why on standard error.
  write_file(root_.path() / "a-file", "");
  run = pictures({"--html", (root_.path() / "a-file").string(), db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vorlix-pictures: " + (root_.path() / "a-file").string() +
                         ": cannot be made (a file of that name exists)\n");
  // The output folder is made, but not its parents: the parent is named.
  run = pictures({"--html", (root_.path() / "no" / "site").string(), db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "vorlix-pictures: " + (root_.path() / "no" / "site").string() +
                         ": cannot be made: its folder " + (root_.path() / "no").string() +
                         " does not exist\n");
  run = pictures({"--html", (root_.path() / "a-file" / "site").string(), db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "vorlix-pictures: " + (root_.path() / "a-file" / "site").string() +
                         ": cannot be made: " + (root_.path() / "a-file").string() +
                         " is not a folder\n");
  // A file given as the database folder.
  run = pictures({(root_.path() / "a-file").string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "vorlix-pictures: " + (root_.path() / "a-file").string() + ": not a folder\n");

  // "--" ends the options: a database folder called "--json", or "-h", can be named.
  {
    fs::copy(db(), root_.path() / "--json", fs::copy_options::recursive);
    ProgramOptions options;
    options.cwd = root_.path();
    run = run_program(pictures_program(), {"--csv", "--", "--json"}, options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::StartsWith("table,record,code,"));
    run = run_program(pictures_program(), {"--", "-h"}, options);  // no such folder
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vorlix-pictures: -h: folder not found\n");
  }

  // A table held exclusively, a table missing, a table without the fields the lookup reads:
  // no report, a line on standard error.
  {
    HeldFile holder(db() / "istock.dbf", true);
    run = pictures({"--csv", db().string()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vorlix-pictures: istock.dbf: held exclusively by another program\n");
  }
  tools::TableSpec bare = stock_table({});
  bare.fields.pop_back();
  table(bare);
  run = pictures({db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "vorlix-pictures: istock.dbf: no field SUPPLR\n");
  fs::remove(db() / "imerch.dbf");
  tables_ = table_states();
  run = pictures({"--json", db().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vorlix-pictures: " + db().string() + ": no table imerch.dbf here\n");
}

// The sample database and the merchandise fixture written by another xBase driver, with
// pictures of every kind put beside its items: vorlix agrees item by item.
TEST_F(PicturesTest, AgreesWithVorlixOnTheSampleAndFixtureDatabases) {
  const fs::path sample = root_.path() / "sample";
  fs::copy(fs::path(VX_EXAMPLES_DIR) / "db", sample, fs::copy_options::recursive);
  expect_pictures_agree(sample);

  for (const char* file : {"imerch.dbf", "imercode.ntx"}) {
    fs::copy_file(fs::path(VX_FIXTURES_DIR) / "fixtures" / "imerch" / file, db() / file,
                  fs::copy_options::overwrite_existing);
  }
  tables_ = table_states();
  // Record i has SUPSTKREF REF<i> when i is a multiple of 10, and SUPPLR i mod 10000.
  const std::vector<std::string> forms = {"REF{}.jpg",  "ref{}.jpg",  "REF{}.JPG",     "REF{}.png",
                                          "Ref{}.jpg",  ".REF{}.jpg", "REF{}.jpg.jpg", "REF{}.jpeg",
                                          "REF{}.jpg/", "xREF{}.jpg"};
  for (int i = 10; i <= 4000; i += 10) {
    std::string name = forms[(i / 10) % forms.size()];
    name.replace(name.find("{}"), 2, std::to_string(i));
    picture_files({std::to_string(i) + "/" + name});
  }
  // Nine items in ten have a blank reference; one in ten of those is run, every other item is.
  const std::vector<PictureRow> rows = expect_pictures_agree(db(), 10);
  EXPECT_EQ(rows.size(), 4000u);
}

// On a file server: the report lists each supplier folder once, and must still give what vorlix's
// look-up of each name gives, on a share that ignores letter case as on one that heeds it.
TEST_F(PicturesTest, AgreesWithVorlixOnAShareInEitherLetterCaseMode) {
  table(merch_table({
      {"1200001", "Stored as named", "1.00", "0", "T", "", "AB12", "2001"},
      {"1200002", "Stored in capitals", "1.00", "0", "T", "", "ab13", "2001"},
      {"1200003", "Capital extension", "1.00", "0", "T", "", "Ab14", "2001"},
      {"1200004", "Lower jpg, upper png", "1.00", "0", "T", "", "Ab15", "2001"},
      {"1200005", "Hidden in capitals", "1.00", "0", "T", "", "cd16", "2002"},
  }));
  picture_files({"2001/AB12.jpg", "2001/AB13.JPG", "2001/AB14.JPG", "2001/ab15.jpg",
                 "2001/AB15.png", "2002/.CD16.jpg"});
  for (const bool ignore_case : {true, false}) {
    SCOPED_TRACE(ignore_case ? "a share that ignores letter case" : "one that heeds it");
    SimulatedShare share(db(), {.ignore_case = ignore_case});
    if (!share.mounted()) GTEST_SKIP() << share.why_not();
    const std::vector<PictureRow> rows = expect_pictures_agree(share.path());
    ASSERT_EQ(rows.size(), 5u);
    // Where case is ignored the first name passes whatever the stored case: vorlix's answer.
    EXPECT_EQ(rows[1].picture, ignore_case ? "images\\ssr\\2001\\ab13.jpg" : "");
    EXPECT_EQ(rows[3].picture,
              ignore_case ? "images\\ssr\\2001\\Ab15.png" : "images\\ssr\\2001\\AB15.png");
  }
}

// Whether every byte of the text is part of valid UTF-8 (overlong forms aside: we never write
// them, and a strict reader is asked about the JSON).
bool utf8_shaped(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto b = static_cast<unsigned char>(text[at]);
    const size_t length = b < 0x80                ? 1
                          : b >= 0xC2 && b < 0xE0 ? 2
                          : b >= 0xE0 && b < 0xF0 ? 3
                          : b >= 0xF0 && b < 0xF5 ? 4
                                                  : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

// Codes, descriptions and file names from strangers: accented text in the table's code page,
// control characters, quotes, backslashes, formula starts, names that are not UTF-8. Each form
// is what its strictest reader takes.
TEST_F(PicturesTest, EveryFormHoldsHostileTextsAsItsReaderTakesThem) {
  table(merch_table({
      {"=1+2", "Caf\xE9 \x1B[2J\x07\r", "1.00", "0", "T", "", "AB12", "2001"},
      {"+A1", "q\"uote\\back", "1.00", "0", "T", "", "CD34", "2001"},
      {"@SUM(1)", std::string("\x7F\x01\x1F\0", 4), "1.00", "0", "T", "", "EF56", "2001"},
      {"-12.5", "line\nbreak", "1.00", "0", "T", "", "GH78", "2001"},
      {"-", "\x80 \x81", "1.00", "0", "T", "", "IJ90", "2001"},
  }));
  table(party_table(true, {{"2001", "Z\xFCrich Tools"}}));
  picture_files({"2001/caf\xE9.jpg", "2001/a\nb.jpg", "2001/\x1B[31mred.jpg", "2001/q\"uote.jpg",
                 "2001/back\\slash.jpg", "2001/line\xE2\x80\xA8sep.jpg", "2001/\\xE9.jpg"});

  // JSON: the table's bytes decoded from Windows-1252 (the header names no code page), names as
  // UTF-8 with each stray byte the text \xE9; python's json module and jq take the document.
  const ProgramRun json = pictures({"--json", db().string()});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(strict_json_refusal(json.out), "") << json.out;
  for (const char* part : {
           "\"code\": \"=1+2\", \"deleted\": false, "
           "\"description\": \"Caf\xC3\xA9 \\u001b[2J\\u0007\\r\"",
           "\"description\": \"q\\\"uote\\\\back\"",
           "\"description\": \"\\u007f\\u0001\\u001f\\u0000\"",
           "\"description\": \"line\\nbreak\"",
           "\"description\": \"\xE2\x82\xAC \xEF\xBF\xBD\"",  // 0x81 is undefined in 1252
           "\"images\\\\ssr\\\\2001\\\\caf\\\\xE9.jpg\"",
           "\"images\\\\ssr\\\\2001\\\\a\\nb.jpg\"",
           "\"images\\\\ssr\\\\2001\\\\\\u001b[31mred.jpg\"",
           "\"images\\\\ssr\\\\2001\\\\q\\\"uote.jpg\"",
           "\"images\\\\ssr\\\\2001\\\\back\\\\slash.jpg\"",
           "\"images\\\\ssr\\\\2001\\\\line\\u2028sep.jpg\"",
           "\"images\\\\ssr\\\\2001\\\\\\\\x5CxE9.jpg\"",
       }) {
    EXPECT_THAT(json.out, ::testing::HasSubstr(part));
  }

  // Text: one item a line, nothing that moves the cursor.
  const ProgramRun text = pictures({db().string()});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_TRUE(utf8_shaped(text.out));
  for (char c : text.out) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE((b < 0x20 && c != '\n') || b == 0x7F) << static_cast<int>(b);
  }
  EXPECT_THAT(text.out, ::testing::HasSubstr(
                            "\nimerch.dbf, items without a picture:\n"
                            "  record 1  =1+2  Caf\xC3\xA9 \\x1B[2J\\x07\\x0D  "
                            "images\\ssr\\2001\\AB12.jpg  no file\n"
                            "  record 2  +A1  q\"uote\\back  images\\ssr\\2001\\CD34.jpg  "
                            "no file\n"
                            "  record 3  @SUM(1)  \\x7F\\x01\\x1F\\x00  "
                            "images\\ssr\\2001\\EF56.jpg  no file\n"
                            "  record 4  -12.5  line\\x0Abreak  images\\ssr\\2001\\GH78.jpg  "
                            "no file\n"
                            "  record 5  -  \xE2\x82\xAC \xEF\xBF\xBD  "
                            "images\\ssr\\2001\\IJ90.jpg  no file\n"));
  for (const char* line :
       {"  images\\ssr\\2001\\caf\\xE9.jpg\n", "  images\\ssr\\2001\\a\\x0Ab.jpg\n",
        "  images\\ssr\\2001\\\\x1B[31mred.jpg\n", "  images\\ssr\\2001\\line\xE2\x80\xA8sep.jpg\n",
        "  images\\ssr\\2001\\\\x5CxE9.jpg\n"}) {
    EXPECT_THAT(text.out, ::testing::HasSubstr(line));
  }

  // CSV: UTF-8, and a cell that would start a formula starts with an apostrophe; a plain number
  // does not.
  const ProgramRun csv = pictures({"--csv", db().string()});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_TRUE(utf8_shaped(csv.out));
  EXPECT_EQ(csv.out,
            "table,record,code,deleted,supplier,reference,picture,status,hint\r\n"
            "imerch,1,'=1+2,no,2001,AB12,,no file,\r\n"
            "imerch,2,'+A1,no,2001,CD34,,no file,\r\n"
            "imerch,3,'@SUM(1),no,2001,EF56,,no file,\r\n"
            "imerch,4,-12.5,no,2001,GH78,,no file,\r\n"
            "imerch,5,'-,no,2001,IJ90,,no file,\r\n");

  // HTML: the pages declare UTF-8 and hold the decoded texts, the suppliers' names too, with
  // control characters shown as the text form shows them.
  const fs::path site = root_.path() / "site";
  const ProgramRun html = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(html.exit_code, 0) << html.err;
  std::string pages;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (entry.path().extension() == ".html") pages += read_file(entry.path());
  }
  EXPECT_TRUE(utf8_shaped(pages));
  EXPECT_THAT(pages, ::testing::HasSubstr("<meta charset=\"utf-8\">"));
  EXPECT_THAT(pages, ::testing::HasSubstr("Caf\xC3\xA9 \\x1B[2J\\x07\\x0D"));
  EXPECT_THAT(pages, ::testing::HasSubstr("q&quot;uote\\back"));
  EXPECT_THAT(pages, ::testing::HasSubstr("Z\xC3\xBC"));
  EXPECT_EQ(pages.find_first_of(std::string("\x1B\x07\x7F\0", 4)), std::string::npos);
}

// The code page a table's header names decodes its text, and --code-page names another; a code
// page we have no table for is refused with the usage.
TEST_F(PicturesTest, TheCodePageOfTheTableOrTheOneNamed) {
  tools::TableSpec merch =
      merch_table({{"1200001", "\x86\xA0\x9F", "1.00", "0", "T", "", "AB12", "2001"}});
  merch.language_driver = 0x65;  // Russian MS-DOS, 866
  table(merch);
  const struct {
    std::vector<std::string> options;
    const char* description;
  } cases[] = {
      {{}, "\xD0\x96\xD0\xB0\xD0\xAF"},                           // 866: "ЖаЯ"
      {{"--code-page", "1251"}, "\xE2\x80\xA0\xC2\xA0\xD1\x9F"},  // "†", no-break space, "џ"
      {{"--code-page", "1252"}, "\xE2\x80\xA0\xC2\xA0\xC5\xB8"},  // "†", no-break space, "Ÿ"
      {{"--code-page", "437"}, "\xC3\xA5\xC3\xA1\xC6\x92"},       // "åáƒ"
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("--json");
    args.push_back(db().string());
    const ProgramRun run = pictures(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out,
                ::testing::HasSubstr(std::string("\"description\": \"") + c.description + "\""));
  }
  for (const char* refused : {"65001", "0", "1252x", "", "-1252", "99999999999"}) {
    const ProgramRun run = pictures({"--code-page", refused, db().string()});
    EXPECT_EQ(run.exit_code, 2) << refused;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, ::testing::StartsWith(
                             std::string("vorlix-pictures: --code-page ") + refused +
                             ": not a code page we read (437, 850, 852, 866, 1250, 1251, 1252, "
                             "1253, 1254, 1257)\nusage: vorlix-pictures "));
  }
  const ProgramRun undo = pictures({"--code-page", "850", "--undo", "list.txt", db().string()});
  EXPECT_EQ(undo.exit_code, 2);
  EXPECT_THAT(undo.err, ::testing::StartsWith(
                            "vorlix-pictures: --undo and --code-page do not go together\n"));
}

// References with wildcards of each shape, in a folder of more names under one start than are
// read one by one, and of a name longer than the runs of bytes looked up: each item has the
// picture vorlix gives and names the first file in name order as the one it matched, and every
// file a wildcard takes is used, on a share that ignores letter case as on one that heeds it.
TEST_F(PicturesTest, WildcardReferencesTakeWhatTheFileTestTakes) {
  const std::string long_name = std::string(70, 'L') + "X1.jpg";
  const struct {
    const char* reference;
    const char* supplier;
    std::string picture;  // the name the item is given, in its supplier's folder
    std::string matched;  // the file in that folder it matched
  } cases[] = {
      {"AB1?0", "3001", "AB1?0.jpg", "AB100.jpg"},  // a fixed start
      {"?B150", "3001", "?B150.jpg", "AB150.jpg"},  // none: a run of three bytes
      {"*9", "3001", "*9.jpg", "AB109.jpg"},        // nothing fixed but the end
      {"ab15?", "3001", "AB15?.jpg", "AB150.jpg"},  // found in capitals, as spelt
      {"*X1", "3001", "*X1.jpg", long_name},
      {"ZZ?", "3001", "", ""},
      {"*", "3002", "*.jpg", "B.jpg"},  // capitals first; no hidden file, no folder
  };
  std::vector<std::string> files = {"3001/" + long_name, "3001/.AB100.jpg", "3001/AB1.jpg/",
                                    "3002/.A.jpg",       "3002/A.jpg/",     "3002/B.jpg",
                                    "3002/a.jpg"};
  for (int k = 100; k < 200; ++k) files.push_back("3001/AB" + std::to_string(k) + ".jpg");
  picture_files(files);
  Records records;
  for (size_t k = 0; k < std::size(cases); ++k) {
    records.push_back({std::to_string(1200001 + k), "Wild", "1.00", "0", "T", "",
                       cases[k].reference, cases[k].supplier});
  }
  table(merch_table(records));
  for (const int share_mode : {0, 1, 2}) {
    std::optional<SimulatedShare> share;
    fs::path folder = db();
    if (share_mode > 0) {
      share.emplace(db(), SimulatedShare::Options{.ignore_case = share_mode == 1});
      if (!share->mounted()) GTEST_SKIP() << share->why_not();
      folder = share->path();
    }
    SCOPED_TRACE(share_mode == 0   ? "the folder itself"
                 : share_mode == 1 ? "a share that ignores letter case"
                                   : "one that heeds it");
    const std::vector<PictureRow> rows = expect_pictures_agree(folder);
    ASSERT_EQ(rows.size(), std::size(cases));
    const ProgramRun json = pictures({"--json", folder.string()});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    for (size_t k = 0; k < std::size(cases); ++k) {
      const auto& c = cases[k];
      const std::string in_folder = std::string("images\\ssr\\") + c.supplier + "\\";
      EXPECT_EQ(rows[k].picture, c.picture.empty() ? "" : in_folder + c.picture);
      if (c.matched.empty()) continue;
      EXPECT_THAT(json.out,
                  ::testing::HasSubstr(R"("status": "found", "matched": "images\\ssr\\)" +
                                       std::string(c.supplier) + R"(\\)" + c.matched + "\""))
          << c.reference;
    }
    // Of 3001's 101 files the wildcards take 29 (the tens, the nines, AB150 to AB159 and the
    // long name); "*.jpg" takes both of 3002's.
    EXPECT_THAT(json.out, ::testing::HasSubstr("\"unused\": 72,")) << json.out;
  }
}

}  // namespace
}  // namespace vx::testing
