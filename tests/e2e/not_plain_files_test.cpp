// A pipe, a device or a socket where a table or an index belongs: every program names the file
// at once and never waits on it. A blocking open of a pipe for reading would wait for a writer
// forever, so every run here has a time limit, and a wait fails its test instead of hanging it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "pictures_fixture.h"

namespace vx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kTimeLimitS = 20;

enum class Kind { kPipe, kDevice, kSocket };

const char* kind_name(Kind kind) {
  return kind == Kind::kPipe ? "a pipe" : kind == Kind::kDevice ? "/dev/zero" : "a socket";
}

// Puts a pipe, a link to a device or a socket in the file's place while it lives, and the file
// back after, so that the teardown finds every table as it was.
class InPlaceOf {
 public:
  InPlaceOf(fs::path file, Kind kind) : file_(std::move(file)), aside_(file_.string() + ".aside") {
    fs::rename(file_, aside_);
    if (kind == Kind::kPipe) {
      made_ = ::mkfifo(file_.c_str(), 0644) == 0;
    } else if (kind == Kind::kDevice) {
      fs::create_symlink("/dev/zero", file_);
      made_ = true;
    } else {
      // A socket's path must fit its address; a deep temporary folder may not.
      socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = file_.string();
      if (socket_ >= 0 && path.size() < sizeof address.sun_path) {
        path.copy(address.sun_path, path.size());
        made_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      }
    }
  }
  ~InPlaceOf() {
    if (socket_ >= 0) ::close(socket_);
    fs::remove(file_);
    fs::rename(aside_, file_);
  }
  InPlaceOf(const InPlaceOf&) = delete;
  InPlaceOf& operator=(const InPlaceOf&) = delete;

  bool made() const { return made_; }

 private:
  fs::path file_;
  fs::path aside_;
  int socket_ = -1;
  bool made_ = false;
};

constexpr Kind kKinds[] = {Kind::kPipe, Kind::kDevice, Kind::kSocket};

// vorlix: an open error for the file, with a DOS code as for a table it may not read, and the
// run ends through Quit (standard input holds no answer).
TEST_F(EndToEnd, APipeOrADeviceInATablesPlaceIsAnOpenError) {
  if (windows_program()) GTEST_SKIP() << "pipes and devices of the POSIX kind";
  table(party_table(true, {{"1234", "Widget Company, The", "", "", "Northtown", "WID01"}}));
  table(merch_table({{"1200345", "Garden Chair", "10.00", "0", "T", "", "AB12", "1234"}}));
  const struct {
    const char* file;
    const char* code;
    const char* error;
  } cases[] = {
      {"supplrs.dbf", "1234", "Error DBFNTX/1001  Open error: supplrs.dbf"},
      {"supnum.ntx", "1234", "Error DBFNTX/1003  Open error: supnum.ntx"},
      {"imerch.dbf", "120345", "Error DBFNTX/1001  Open error: imerch.dbf"},
      {"imercode.ntx", "120345", "Error DBFNTX/1003  Open error: imercode.ntx"},
  };
  ProgramOptions options = run_options();
  options.input = "";
  options.time_limit_s = kTimeLimitS;
  for (const auto& c : cases) {
    for (const Kind kind : kKinds) {
      const InPlaceOf in_place(db() / c.file, kind);
      if (!in_place.made()) continue;  // a socket whose path is too long for its address
      const ProgramRun r = run_program(program_path(), {work().string(), c.code, "T1"}, options);
      const std::string what = std::string(c.file) + " as " + kind_name(kind);
      EXPECT_FALSE(r.timed_out) << what;
      EXPECT_EQ(r.exit_code, 1) << what;
      EXPECT_THAT(r.err, HasSubstr("\r\n" + std::string(c.error) + " (DOS Error 5)"))
          << what << "\n"
          << visible(r.err);
    }
  }
}

class NotPlainPicturesTest : public PicturesTest {};

// vorlix-pictures: an item table in no form it can read ends the run with the table's name; the
// suppliers table, read for the gallery's names alone, leaves them out with a word on why.
TEST_F(NotPlainPicturesTest, APipeOrADeviceInATablesPlaceIsNamedAtOnce) {
  const std::string not_plain = "not a plain file (a folder, a pipe or a device)";
  const struct {
    const char* file;
    std::vector<std::string> args;  // before the database folder; "SITE" a fresh gallery folder
    int exit_code;
    std::string err;
  } cases[] = {
      {"imerch.dbf", {"--csv"}, 2, "vorlix-pictures: imerch.dbf: " + not_plain + "\n"},
      {"istock.dbf", {}, 2, "vorlix-pictures: istock.dbf: " + not_plain + "\n"},
      {"imerch.dbf", {"--fix"}, 2, "vorlix-pictures: imerch.dbf: " + not_plain + "\n"},
      {"istock.dbf", {"--html", "SITE"}, 2, "vorlix-pictures: istock.dbf: " + not_plain + "\n"},
      {"supplrs.dbf", {"--csv"}, 0, ""},  // the names are not shown there, nor read
      {"supplrs.dbf",
       {"--html", "SITE"},
       0,
       "vorlix-pictures: supplrs.dbf: " + not_plain + ": the suppliers' names are left out\n"},
  };
  ProgramOptions options;
  options.time_limit_s = kTimeLimitS;
  int sites = 0;
  for (const auto& c : cases) {
    for (const Kind kind : kKinds) {
      const InPlaceOf in_place(db() / c.file, kind);
      if (!in_place.made()) continue;
      std::vector<std::string> args = c.args;
      for (std::string& a : args) {
        if (a == "SITE") a = (root_.path() / ("site" + std::to_string(++sites))).string();
      }
      args.push_back(db().string());
      const ProgramRun r = run_program(pictures_program(), args, options);
      const std::string what = std::string(c.file) + " as " + kind_name(kind) + " with " +
                               (c.args.empty() ? "no option" : c.args[0]);
      EXPECT_FALSE(r.timed_out) << what;
      EXPECT_EQ(r.exit_code, c.exit_code) << what << "\n" << r.err;
      EXPECT_EQ(r.err, c.err) << what;
    }
  }
}

}  // namespace
}  // namespace vx::testing
