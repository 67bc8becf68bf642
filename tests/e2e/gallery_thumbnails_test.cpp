// vorlix-pictures --html makes a thumbnail of every picture it shows with the system's codec: real
// JPEG, PNG and GIF files made at most 320 pixels on their long side, their proportions kept, a
// small one at its own size; kept as they are by a second run.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "pictures_fixture.h"

namespace vx::testing {
namespace {

namespace fs = std::filesystem;

struct Pixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string format;
  friend bool operator==(const Pixels&, const Pixels&) = default;
};

std::ostream& operator<<(std::ostream& out, const Pixels& p) {
  return out << p.format << " " << p.width << "x" << p.height;
}

uint32_t big_endian(const std::string& b, size_t at, int bytes) {
  uint32_t n = 0;
  for (int k = 0; k < bytes; ++k) n = n << 8 | static_cast<unsigned char>(b[at + k]);
  return n;
}

// A thumbnail's size, read from its header: the test's own look at the codec's output.
Pixels pixels_of(const std::string& b) {
  if (b.starts_with("\x89PNG\r\n\x1A\n") && b.size() >= 24) {
    return {big_endian(b, 16, 4), big_endian(b, 20, 4), "PNG"};
  }
  if (b.starts_with("\xFF\xD8")) {
    // The frame header (SOF0 to SOF15 but DHT, JPG and DAC) holds the height, then the width.
    for (size_t at = 2; at + 9 < b.size();) {
      const auto marker = static_cast<unsigned char>(b[at + 1]);
      const uint32_t length = big_endian(b, at + 2, 2);
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        return {big_endian(b, at + 7, 2), big_endian(b, at + 5, 2), "JPEG"};
      }
      at += 2 + length;
    }
  }
  return {0, 0, "unknown"};
}

TEST_F(PicturesTest, ThumbnailsOfRealPicturesAreAtMost320PixelsLong) {
  // Found: a JPEG of 960x640, a transparent PNG of 400x600 and a JPEG of 40x30; unused: a GIF of
  // 500x300.
  table(merch_table({
      {"1900001", "Wide", "1.00", "0", "T", "", "LJ", "9001"},
      {"1900002", "Tall", "1.00", "0", "T", "", "LP", "9001"},
      {"1900003", "Small", "1.00", "0", "T", "", "SJ", "9001"},
  }));
  const fs::path fixtures = fs::path(VX_FIXTURES_DIR) / "pictures";
  const fs::path folder = db() / "images" / "ssr" / "9001";
  fs::create_directories(folder);
  fs::copy_file(fixtures / "large.jpg", folder / "LJ.jpg");
  fs::copy_file(fixtures / "large.png", folder / "LP.png");
  fs::copy_file(fixtures / "small.jpg", folder / "SJ.jpg");
  fs::copy_file(fixtures / "large.gif", folder / "spare.gif");

  const fs::path site = root_.path() / "site";
  ASSERT_EQ(pictures({"--html", site.string(), db().string()}).exit_code, 0);
  const std::string page = read_file(site / "supplier-9001.html");
  std::vector<std::string> thumbnails;
  const std::regex img(R"re(<img src="([^"]+)")re");
  for (std::sregex_iterator m(page.begin(), page.end(), img), end; m != end; ++m) {
    thumbnails.push_back((*m)[1]);
  }
  ASSERT_EQ(thumbnails.size(), 4u) << page;
  std::vector<Pixels> sizes;
  for (const std::string& t : thumbnails) sizes.push_back(pixels_of(read_file(site / t)));
  // A GIF is made a JPEG or, should the codec find it transparent, a PNG.
  ASSERT_EQ(sizes.size(), 4u);
  if (sizes[3].format == "PNG") sizes[3].format = "JPEG";
  EXPECT_EQ(sizes, (std::vector<Pixels>{{320, 213, "JPEG"},
                                        {213, 320, "PNG"},  // its transparency kept
                                        {40, 30, "JPEG"},
                                        {320, 192, "JPEG"}}));

  // Run again with nothing changed: the very files are kept, not written again.
  std::vector<fs::file_time_type> times;
  for (const std::string& t : thumbnails) times.push_back(fs::last_write_time(site / t));
  ASSERT_EQ(pictures({"--html", site.string(), db().string()}).exit_code, 0);
  EXPECT_EQ(read_file(site / "supplier-9001.html"), page);
  for (size_t k = 0; k < thumbnails.size(); ++k) {
    EXPECT_EQ(fs::last_write_time(site / thumbnails[k]), times[k]) << thumbnails[k];
  }
}

// With the system's codec, each picture that cannot be shown gets a card saying why, in the words
// of --verify, and the one that can be shown a thumbnail.
TEST_F(PicturesTest, EachPictureThatCannotBeShownSaysWhyAsVerifyDoes) {
  const struct {
    const char* reference;
    const char* fixture;  // in tests/data/imaging
    const char* file;     // the item's picture
    const char* why;      // how the card's words begin; empty: shown
  } cases[] = {
      {"OK", "photo.jpg", "OK.jpg", ""},
      {"EJ", "empty.jpg", "EJ.jpg", "empty file"},
      {"RJ", "random.bin", "RJ.jpg", "not a picture"},
      {"PJ", "photo.png", "PJ.jpg", "PNG content under a .jpg name"},
      {"CJ", "cut.jpg", "CJ.jpg", "cut off"},
      {"CP", "cut.png", "CP.png", "cut off"},
      {"DJ", "damaged.jpg", "DJ.jpg", "damaged: "},
      {"DP", "damaged.png", "DP.png", "damaged: "},
      {"BP", "bomb.png", "BP.png", "too large to show: "},
  };
  Records records;
  const fs::path folder = db() / "images" / "ssr" / "9101";
  fs::create_directories(folder);
  for (size_t k = 0; k < std::size(cases); ++k) {
    records.push_back(
        {std::to_string(1910001 + k), "Picture", "1.00", "0", "T", "", cases[k].reference, "9101"});
    fs::copy_file(fs::path(VX_FIXTURES_DIR) / "imaging" / cases[k].fixture, folder / cases[k].file);
  }
  table(merch_table(records));
  const ProgramRun verify = pictures({"--csv", "--verify", db().string()});
  ASSERT_EQ(verify.exit_code, 0) << verify.err;
  const fs::path site = root_.path() / "site";
  ASSERT_EQ(pictures({"--html", site.string(), db().string()}).exit_code, 0);
  const std::string page = read_file(site / "supplier-9101.html");
  for (size_t k = 0; k < std::size(cases); ++k) {
    const std::string code = std::to_string(1910001 + k);
    SCOPED_TRACE(code + " " + cases[k].fixture);
    // The item's CSV line ends in viewable,viewable_why.
    std::smatch line;
    ASSERT_TRUE(std::regex_search(verify.out, line,
                                  std::regex("\n[^\n]*," + code + ",[^\n]*,(yes|no),([^\r]*)\r")))
        << verify.out;
    std::smatch card;
    ASSERT_TRUE(std::regex_search(page, card,
                                  std::regex("<figure class=\"card\" id=\"[^\"]*\" data-f "
                                             "data-k=\"[a-z]*\">(<a class=\"pic[^>]*>.*?</a>)"
                                             "<figcaption><b class=\"code\">" +
                                             code + "<")))
        << page;
    if (*cases[k].why == '\0') {
      EXPECT_EQ(line[1], "yes");
      EXPECT_THAT(card[1].str(), ::testing::HasSubstr("<img src=\"thumbs/9101/"));
      continue;
    }
    EXPECT_EQ(line[1], "no");
    // Words with a comma in them are quoted in the CSV form.
    std::string why = line[2].str();
    if (why.size() >= 2 && why.front() == '"' && why.back() == '"')
      why = why.substr(1, why.size() - 2);
    EXPECT_THAT(why, ::testing::StartsWith(cases[k].why));
    EXPECT_THAT(card[1].str(), ::testing::HasSubstr("<span>cannot be shown</span><small "
                                                    "class=\"why\">" +
                                                    why + "</small>"));
  }
}

// From the tables to the pages: the supplier's name from supplrs.dbf in its page's heading, the
// file a wildcard reference matched shown on its card with why the caller cannot open it, and the
// items of a blank reference on a page of their own, never on one of a folder "0".
TEST_F(PicturesTest, TheCatalogueAsTheTablesHaveIt) {
  table(party_table(true, {{"7201", "Wildwood & Sons", "", "", "", ""}}));
  table(merch_table({
      {"1720001", "Wild", "1.00", "0", "T", "", "WIL*", "7201"},
      {"1720002", "No reference", "1.00", "0", "T", "", "", "0"},
      {"1720003", "No reference either", "1.00", "0", "T", "", "", "7201"},
  }));
  const fs::path folder = db() / "images" / "ssr" / "7201";
  fs::create_directories(folder);
  fs::copy_file(fs::path(VX_FIXTURES_DIR) / "pictures" / "small.jpg", folder / "WILD12.jpg");
  const fs::path site = root_.path() / "site";
  const ProgramRun run = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const std::string page = read_file(site / "supplier-7201.html");
  EXPECT_THAT(page, ::testing::HasSubstr("<h1><span class=\"name\">Wildwood &amp; Sons</span> "
                                         "<small>supplier 7201</small> <small>folder "
                                         "images\\ssr\\7201</small></h1>"));
  std::smatch card;
  ASSERT_TRUE(std::regex_search(page, card, std::regex(R"(<figure class="card wild".*?</figure>)")))
      << page;
  EXPECT_THAT(card[0].str(), ::testing::HasSubstr("href=\"#v-i-imerch-1\"><img"));
  EXPECT_THAT(page, ::testing::HasSubstr(
                        "<div class=\"view\" id=\"v-i-imerch-1\"><figure><div "
                        "class=\"full\" role=\"img\" aria-label=\"Wild\" "
                        "style=\"--picture:url(&#39;../db/images/ssr/7201/WILD12.jpg&#39;)\">"));
  EXPECT_THAT(card[0].str(), ::testing::HasSubstr("Given as WIL*.jpg</span><span class=\"todo\">"
                                                  "The shop&#39;s program is given a name with a "
                                                  "wildcard"));
  EXPECT_THAT(page, ::testing::Not(::testing::HasSubstr("1720003")));

  EXPECT_FALSE(fs::exists(site / "supplier-0.html"));
  const std::string apart = read_file(site / "blank-references.html");
  EXPECT_THAT(apart, ::testing::HasSubstr("<b class=\"code\">1720002</b>"));
  EXPECT_THAT(apart, ::testing::HasSubstr("<b class=\"code\">1720003</b>"));
  EXPECT_THAT(read_file(site / "index.html"),
              ::testing::HasSubstr("<a href=\"blank-references.html\">Without a reference: 2</a>"));
}

// Everything a program writes to a terminal (standard output and error alike) until it ends, and
// its exit code.
std::pair<std::string, int> on_a_terminal(const std::string& program,
                                          const std::vector<std::string>& args) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  std::string screen;
  for (int idle = 0; idle < 300;) {  // 30 s without a byte: given up
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      ++idle;
      continue;
    }
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO: the program's side is closed
    screen.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return {screen, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A person at a terminal sees how many thumbnails are made and how fast; the line is cleared
// when they are (a pipe gets none of it: the other cases see an empty standard error).
TEST_F(PicturesTest, ThumbnailsAreCountedOnATerminal) {
  table(merch_table({{"1900001", "Wide", "1.00", "0", "T", "", "LJ", "9001"},
                     {"1900002", "Near", "1.00", "0", "T", "", "NM", "9001"}}));
  const fs::path folder = db() / "images" / "ssr" / "9001";
  fs::create_directories(folder);
  const fs::path fixtures = fs::path(VX_FIXTURES_DIR) / "pictures";
  fs::copy_file(fixtures / "large.jpg", folder / "LJ.jpg");
  fs::copy_file(fixtures / "small.jpg", folder / "NM.JPG");
  fs::copy_file(fixtures / "large.gif", folder / "spare.gif");
  const fs::path site = root_.path() / "site";
  const auto [screen, exit_code] =
      on_a_terminal(pictures_program(), {"--html", site.string(), db().string()});
  EXPECT_EQ(exit_code, 0) << screen;
  // The near miss (unused too, but shown beside its item alone) and the GIF; a found picture's
  // thumbnail is made while the tables are read, which says whether it can be shown.
  EXPECT_TRUE(
      std::regex_search(screen, std::regex(R"(\rthumbnails: 2 of 2, \d+ a second *\r *\r)")))
      << visible(screen);
  EXPECT_TRUE(screen.ends_with((site / "index.html").string() + "\r\n")) << visible(screen);
}

// No memory for a picture is this machine's failure, not the picture's: a run whose address space
// is too small to decode a good 1-bit BMP of 8000x8000 (192 MB decoded) fails naming it and keeps
// no verdict beside the thumbnails; the next run, with room, makes its thumbnail.
TEST_F(PicturesTest, NoMemoryForAPictureIsNotKeptAsItsVerdict) {
  if (windows_program()) GTEST_SKIP() << "the address space is limited by a POSIX shell";
  if (!kAddressSpaceCanBeLimited)
    GTEST_SKIP() << "the sanitizers' build cannot start under ulimit -v";
  const uint32_t side = 8000;
  const uint32_t stride = side / 8;
  const auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  std::string bmp = "BM" + le(14 + 40 + 8 + stride * side, 4) + le(0, 4) + le(14 + 40 + 8, 4) +
                    le(40, 4) + le(side, 4) + le(side, 4) + le(1, 2) + le(1, 2) + le(0, 4) +
                    le(stride * side, 4) + le(2835, 4) + le(2835, 4) + le(2, 4) + le(2, 4) +
                    std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
  bmp += std::string(size_t{stride} * side, '\x55');
  table(merch_table({{"1920001", "Stripes", "1.00", "0", "T", "", "NONE", "9201"}}));
  write_file(db() / "images" / "ssr" / "9201" / "STRIPES.bmp", bmp);
  const fs::path site = root_.path() / "site";
  // Room to start, not to decode it.
  const ProgramRun short_of_memory =
      run_program("/bin/sh", {"-c", "ulimit -v 250000 && exec \"$0\" \"$@\"", pictures_program(),
                              "--html", site.string(), db().string()});
  EXPECT_NE(short_of_memory.exit_code, 0);
  EXPECT_THAT(
      short_of_memory.err,
      ::testing::HasSubstr("images\\ssr\\9201\\STRIPES.bmp: not decoded here: out of memory"));
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    EXPECT_FALSE(e.path().string().ends_with(".txt")) << e.path();
  }
  const ProgramRun room = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(room.exit_code, 0) << room.err;
  EXPECT_THAT(read_file(site / "supplier-9201.html"),
              ::testing::HasSubstr("<img src=\"thumbs/9201/"));
}

// A black RGB PNG of side x side, its pixels deflated with the fixed codes (a zero, then runs of
// 258 zeros at distance 1), so that it is small as a file and large decoded.
std::string black_png(uint32_t side) {
  const uint64_t raw = uint64_t{side} * (1 + uint64_t{side} * 3);  // a filter byte a row
  std::string deflated = "\x78\x01";
  uint64_t bits = 0;
  int count = 0;
  // Huffman codes go most significant bit first into a stream filled from the low bit.
  const auto put = [&](uint32_t code, int length) {
    for (int k = length - 1; k >= 0; --k) {
      bits |= uint64_t{(code >> k) & 1u} << count;
      if (++count == 8) {
        deflated += static_cast<char>(bits);
        bits = 0;
        count = 0;
      }
    }
  };
  put(1, 1);  // the final block; its type, 01 (fixed codes), low bit first
  put(1, 1);
  put(0, 1);
  put(0x30, 8);  // a literal zero
  uint64_t left = raw - 1;
  for (; left >= 258; left -= 258) {
    put(0xC5, 8);  // length 258 (code 285)
    put(0, 5);     // distance 1
  }
  for (; left > 0; --left) put(0x30, 8);
  put(0, 7);  // end of block
  if (count > 0) deflated += static_cast<char>(bits);
  const uint64_t adler = (uint64_t{1} << 16 | 1) + ((raw % 65521) << 16);  // zeros alone
  std::string be;
  const auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  deflated += be32(static_cast<uint32_t>(adler));
  const auto crc = [](const std::string& bytes) {
    uint32_t c = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
    }
    return c ^ 0xFFFFFFFF;
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  return "\x89PNG\r\n\x1A\n" +
         chunk("IHDR", be32(side) + be32(side) + std::string("\x08\x02\0\0\0", 5)) +
         chunk("IDAT", deflated) + chunk("IEND", "");
}

// Little memory is this machine's failure, never a crash: under an address space limit libvips
// (and glib beneath it) must not meet, a 6000 x 6000 PNG (108 MB decoded, within the whole
// budget) is shown or is "not decoded here: out of memory", and the run ends 0 or 2.
TEST_F(PicturesTest, LittleMemoryEndsTheRunInWordsNeverBySignal) {
  if (windows_program()) GTEST_SKIP() << "the address space is limited by a POSIX shell";
  if (!kAddressSpaceCanBeLimited)
    GTEST_SKIP() << "the sanitizers' build cannot start under ulimit -v";
  table(merch_table({{"1930001", "Black", "1.00", "0", "T", "", "NONE", "9301"}}));
  write_file(db() / "images" / "ssr" / "9301" / "BLACK.png", black_png(6000));
  for (const char* megabytes :
       {"150000", "200000", "250000", "300000", "400000", "600000", "800000"}) {
    // A new folder each time: a thumbnail kept from an earlier run is not decoded again.
    const fs::path site = root_.path() / (std::string("site-") + megabytes);
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"--html", site.string()}, {"--csv", "--verify"}}) {
      std::vector<std::string> args = {
          "-c", std::string("ulimit -v ") + megabytes + " && exec \"$0\" \"$@\"",
          pictures_program()};
      args.insert(args.end(), how.begin(), how.end());
      args.push_back(db().string());
      const ProgramRun run = run_program("/bin/sh", args);
      const std::string what = std::string(megabytes) + " kB, " + how.front();
      ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 2) << what << ": " << run.err;
      if (run.exit_code == 2) {
        EXPECT_THAT(run.err, ::testing::HasSubstr("not decoded here: out of memory")) << what;
      }
      EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("too large"))) << what;
    }
  }
  // With room, it is shown.
  const fs::path site = root_.path() / "site";
  const ProgramRun room = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(room.exit_code, 0) << room.err;
  EXPECT_THAT(read_file(site / "supplier-9301.html"),
              ::testing::HasSubstr("<img src=\"thumbs/9301/"));
}

}  // namespace
}  // namespace vx::testing
