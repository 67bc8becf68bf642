// vorlix-pictures --html, looked at in a real browser: Debian's chromium, headless, loads the
// pages from disk and the test reads what it rendered.
#include <regex>

#include "pictures_fixture.h"

namespace vx::testing {
namespace {

namespace fs = std::filesystem;

// Debian's chromium; empty when it is not installed.
std::string chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (fs::exists(path)) return path;
  }
  return std::string();
}

// Appended to a copy of a page: every picture loaded at once (the page loads them lazily), and,
// once they have, each one's natural width and the text of each reference and description as
// character codes, for the test to read from the rendered page.
constexpr char kProbe[] = R"(<pre id="probe"></pre>
<script>
for (const img of document.images) img.loading = 'eager';
addEventListener('load', () => {
  const codes = (el) => [...el.textContent].map((c) => c.codePointAt(0)).join(',');
  const lines = [...document.images].map((img) => 'img ' + img.naturalWidth);
  for (const el of document.querySelectorAll('.ref, .desc')) lines.push(el.className + ' ' + codes(el));
  document.getElementById('probe').textContent = lines.join('\n');
});
</script>
)";

class GalleryTest : public PicturesTest {
 protected:
  void SetUp() override {
    PicturesTest::SetUp();
    if (IsSkipped()) return;
    browser_ = chromium();
    if (browser_.empty()) GTEST_SKIP() << "chromium is not installed (scripts/test installs it)";
  }

  // The page as the browser rendered it once loaded.
  std::string rendered(const fs::path& page) {
    const fs::path profile = root_.path() / ("profile-" + std::to_string(++runs_));
    const ProgramRun run = run_program(
        browser_, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--no-first-run",
                   "--user-data-dir=" + profile.string(), "--dump-dom", "file://" + page.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  std::string browser_;
  int runs_ = 0;
};

// The counts of a row of count cells (data-count="items", ...) in a rendered page.
std::map<std::string, uint64_t> counts_in(const std::string& row) {
  std::map<std::string, uint64_t> counts;
  const std::regex cell(R"re(data-count="(\w+)">(\d+)<)re");
  for (std::sregex_iterator m(row.begin(), row.end(), cell), end; m != end; ++m) {
    counts[(*m)[1]] = std::stoull((*m)[2]);
  }
  return counts;
}

TEST_F(GalleryTest, ThePagesAsABrowserShowsThem) {
  // Supplier 4001: two pictures found (a PNG and a JPEG, one of them under a name that needs
  // escaping in a link and in text), one item without, one unused picture. Supplier 4002: a near
  // miss. Texts from the tables with markup characters and a byte above 127.
  const std::string odd_reference = "Q\"<1\xE9";
  const std::string odd_description = "Bolts & <b>Nuts</b> \xE9";
  table(merch_table({
      {"1400001", "Garden Bench", "1.00", "0", "T", "", "GB-1", "4001"},
      {"1400002", odd_description, "1.00", "0", "T", "", odd_reference, "4001"},
      {"1400003", "No picture", "1.00", "0", "T", "", "NP-1", "4001"},
      {"1400004", "Capital extension", "1.00", "0", "T", "", "CE-1", "4002"},
  }));
  table(stock_table({{"AB---12", "Hex Bolt", "0.35", "0", "HB-M8", "4001"}}));
  real_picture("4001/GB-1.png");
  real_picture("4001/" + odd_reference + ".jpg");
  real_picture("4001/HB-M8.jpg");
  real_picture("4001/spare.jpg");
  real_picture("4002/CE-1.JPG");

  // What the CSV and text forms say.
  const std::vector<PictureRow> rows = picture_rows(db());
  std::map<std::string, uint64_t> expected;
  for (const PictureRow& row : rows) {
    ++expected["items"];
    expected["found"] += row.status == "found";
    expected["without"] += row.status != "found";
    expected["near"] += !row.hint.empty();
  }
  const ProgramRun text = pictures({db().string()});
  std::smatch unused;
  ASSERT_TRUE(std::regex_search(text.out, unused, std::regex(R"((\d+) unused picture)")));
  expected["unused"] = std::stoull(unused[1]);
  const ProgramRun json = pictures({"--json", db().string()});
  std::smatch others;
  ASSERT_TRUE(std::regex_search(json.out, others,
                                std::regex(R"("other_files": (\d+), "leftovers": (\d+)\}\}\n$)")));
  expected["other"] = std::stoull(others[1]);
  expected["leftovers"] = std::stoull(others[2]);
  EXPECT_EQ(expected["found"], 3u);

  const fs::path site = root_.path() / "site";
  const ProgramRun run = pictures({"--html", site.string(), db().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // The index: the totals as the CSV counts them, and the supplier lines adding up to them.
  const std::string index = rendered(site / "index.html");
  std::smatch all;
  ASSERT_TRUE(std::regex_search(index, all, std::regex(R"(<tr id="all">.*?</tr>)")));
  EXPECT_EQ(counts_in(all[0]), expected);
  std::map<std::string, uint64_t> summed;
  const std::regex supplier_row(
      R"re(<tr data-f=""><th><a class="code" href="([^"]+)">[^<]*</a>.*?</tr>)re");
  std::vector<std::string> pages;
  for (std::sregex_iterator m(index.begin(), index.end(), supplier_row), end; m != end; ++m) {
    pages.push_back((*m)[1]);
    for (const auto& [what, n] : counts_in((*m)[0])) summed[what] += n;
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"supplier-4001.html", "supplier-4002.html"}));
  EXPECT_EQ(summed, expected);

  // A supplier's page, loaded with every picture: each thumbnail decoded, the table texts shown
  // as written (the byte 0xE9 is the code page's e acute).
  std::string page = read_file(site / "supplier-4001.html");
  page.insert(page.rfind("</body>"), kProbe);
  write_file(site / "probe.html", page);
  const std::string probed = rendered(site / "probe.html");
  std::smatch probe;
  ASSERT_TRUE(std::regex_search(probed, probe, std::regex(R"(<pre id="probe">([^<]*)</pre>)")))
      << probed;
  std::vector<std::string> widths;
  std::vector<std::string> texts;
  std::istringstream lines(probe[1].str());
  for (std::string line; std::getline(lines, line);) {
    (line.starts_with("img ") ? widths : texts).push_back(line);
  }
  EXPECT_EQ(widths.size(), 4u);  // three found, one unused
  for (const std::string& w : widths) EXPECT_NE(w, "img 0") << "a thumbnail did not decode";
  const auto as_codes = [](const std::string& bytes) {
    std::string codes;
    for (unsigned char c : bytes) codes += (codes.empty() ? "" : ",") + std::to_string(c);
    return codes;
  };
  EXPECT_THAT(texts, ::testing::Contains("ref " + as_codes(odd_reference)));
  EXPECT_THAT(texts, ::testing::Contains("desc " + as_codes(odd_description)));
  EXPECT_THAT(texts, ::testing::Contains("ref " + as_codes("NP-1")));
}

}  // namespace
}  // namespace vx::testing
