// Carrying out a plan and taking it back, on files in a temporary database folder: no step ever
// replaces a file or goes through a link, each step is in the undo list before it is taken, and
// a run stopped anywhere is taken back by --undo to the tree it started from, names and bytes.
#include "pictures/fixes/fixes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "imaging/imaging.h"
#include "pictures/catalogue/near_miss.h"
#include "pictures/fixes/undo_format.h"
#include "platform/platform.h"
#include "report/part_file.h"
#include "report/sha256.h"
#include "test_support.h"

namespace vx::pictures {
namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitizedAllocations = true;
#else
constexpr bool kSanitizedAllocations = false;
#endif

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// What a test's change fault throws: the run stops there, as a kill would stop it.
struct Stopped {};

// Stops the run at its change number `at` (0 the first) while in place.
class StopAt {
 public:
  explicit StopAt(size_t at) {
    platform::set_change_fault([this, at](std::string_view) {
      if (count_++ == at) throw Stopped();
    });
  }
  ~StopAt() { platform::set_change_fault(nullptr); }
  StopAt(const StopAt&) = delete;
  StopAt& operator=(const StopAt&) = delete;
  size_t count() const { return count_; }

 private:
  size_t count_ = 0;
};

// Runs apply_plan in a child process that ends at its change number `at` (0 the first) as a kill
// ends it: nothing after that point runs, not even a destructor's clean-up. True when it ended
// there.
bool apply_killed_at(size_t at, const std::string& db, const std::vector<Step>& steps,
                     const std::string& undo_name, imaging::Codec* codec) {
  const pid_t child = ::fork();
  if (child == 0) {
    size_t count = 0;
    platform::set_change_fault([&](std::string_view) {
      if (count++ == at) ::_exit(0);
    });
    (void)apply_plan(db, steps, undo_name, codec);
    ::_exit(1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class FixFiles : public ::testing::Test {
 protected:
  void put(const std::string& relative, const std::string& bytes) {
    write_file(dir_.path() / "images" / "ssr" / relative, bytes);
  }
  fs::path ssr() const { return dir_.path() / "images" / "ssr"; }

  // Every entry below images with its bytes.
  std::map<std::string, std::string> tree() const {
    return testing::tree_snapshot(dir_.path() / "images");
  }

  // Every entry below images with its size, for a tree with a file too large to read whole.
  std::map<std::string, uintmax_t> tree_names() const {
    std::map<std::string, uintmax_t> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "images")) {
      names[fs::relative(e.path(), dir_.path()).generic_string()] =
          e.is_regular_file() ? e.file_size() : 0;
    }
    return names;
  }

  std::string db() const { return dir_.path().string(); }
  std::string list(const std::string& name) const { return (dir_.path() / name).string(); }

  void fresh_tree() {
    fs::remove_all(dir_.path() / "images");
    put("2/X.jpg", "x");
    put("1/b.jpeg", "b");
    put("1/c.jpeg", "c");
    put("1/d.gif", "GIF89a d");
  }

  TempDir dir_;
};

const std::vector<Step> kSteps = {
    {FixKind::kCopy, "images\\ssr\\2\\X.jpg", "images\\ssr\\1\\X.jpg", {}},
    {FixKind::kRename, "images\\ssr\\1\\b.jpeg", "images\\ssr\\1\\b.jpg", {}},
    {FixKind::kRename, "images\\ssr\\1\\c.jpeg", "images\\ssr\\1\\c.jpg", {}},
    {FixKind::kConvert, "images\\ssr\\1\\d.gif", "images\\ssr\\1\\d.png", {}},
};

// Converts by marking the bytes: what a conversion wrote is told from its source.
class MarkingCodec : public imaging::Codec {
 public:
  bool decode(std::string_view, imaging::Size*, std::string*) override { return true; }
  bool thumbnail(std::string_view, uint32_t, imaging::Encoded*, std::string*) override {
    return false;
  }
  bool to_png(std::string_view bytes, imaging::Encoded* out, std::string* why) override {
    if (bytes.starts_with("bad")) {
      *why = "cut off";
      return false;
    }
    out->bytes = "PNG of " + std::string(bytes);
    out->format = imaging::Format::kPng;
    return true;
  }
};
MarkingCodec codec;

TEST_F(FixFiles, ApplyThenUndoGivesTheTreeBack) {
  fresh_tree();
  const auto before = tree();
  const Carried carried = apply_plan(db(), kSteps, "undo.txt", &codec);
  EXPECT_EQ(carried.status.why(), "");
  EXPECT_EQ(carried.done, 4u);
  EXPECT_TRUE(carried.list_made);
  EXPECT_EQ(tree(), (std::map<std::string, std::string>{{"ssr", "/"},
                                                        {"ssr/1", "/"},
                                                        {"ssr/2", "/"},
                                                        {"ssr/1/X.jpg", "x"},
                                                        {"ssr/1/b.jpg", "b"},
                                                        {"ssr/1/c.jpg", "c"},
                                                        {"ssr/1/d.gif", "GIF89a d"},
                                                        {"ssr/1/d.png", "PNG of GIF89a d"},
                                                        {"ssr/2/X.jpg", "x"}}));
  // Each line: the step as taken, then its check; a copy with its temporary name, size and hash.
  const std::string written = read_file(dir_.path() / "undo.txt");
  EXPECT_TRUE(written.starts_with(
      "vorlix-pictures undo list "
      "2\r\ncopy\timages\\ssr\\2\\X.jpg\timages\\ssr\\1\\X.jpg\timages\\ssr\\1\\~X.jpg."))
      << written;
  EXPECT_NE(written.find(".vorlix-part\t1\t2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717"
                         "921a4881\t#"),
            std::string::npos)
      << written;
  // A rename with the identity of the file renamed, as it is after.
  int os_error = 0;
  const platform::EntryInfo b =
      platform::FolderHandle::open((ssr() / "1").string(), &os_error).look("b.jpg");
  EXPECT_NE(written.find("\r\nrename\timages\\ssr\\1\\b.jpeg\timages\\ssr\\1\\b.jpg\t" +
                         std::to_string(b.id.volume) + "\t" + std::to_string(b.id.file) + "\t1\t" +
                         std::to_string(b.modified) + "\t#"),
            std::string::npos)
      << written;
  EXPECT_TRUE(written.ends_with("\r\n"));

  const Carried undone = undo(db(), list("undo.txt"));
  EXPECT_EQ(undone.status.why(), "");
  EXPECT_EQ(undone.refused, std::vector<std::string>{});
  EXPECT_EQ(undone.done, 4u);
  EXPECT_EQ(tree(), before);
  // Taken back twice: every line is passed over, and nothing changes.
  const Carried again = undo(db(), list("undo.txt"));
  EXPECT_EQ(again.done, 0u);
  EXPECT_EQ(again.passed_over, 4u);
  EXPECT_EQ(again.refused, std::vector<std::string>{});
  EXPECT_EQ(tree(), before);
}

// A target that appears after the plan was made: the step is not made, the file that appeared
// keeps its bytes, the other steps are made, and the undo gives back the tree as it was.
TEST_F(FixFiles, ATargetThatAppearedMeanwhileIsNeverReplaced) {
  for (const size_t appearing : {0u, 1u}) {
    SCOPED_TRACE(kSteps[appearing].to);
    fresh_tree();
    const std::string target = kSteps[appearing].to.substr(13);
    put("1/" + target, "someone else's");
    const auto before = tree();
    const std::string undo_name = "undo-" + std::to_string(appearing) + ".txt";
    const Carried carried = apply_plan(db(), kSteps, undo_name, &codec);
    EXPECT_EQ(carried.status.why(), "");
    EXPECT_EQ(carried.done, kSteps.size() - 1);
    ASSERT_EQ(carried.not_made.size(), 1u);
    EXPECT_NE(carried.not_made[0].find(kSteps[appearing].to), std::string::npos);
    EXPECT_NE(carried.not_made[0].find("a file of that name is there"), std::string::npos);
    EXPECT_EQ(tree().at("ssr/1/" + target), "someone else's");
    EXPECT_TRUE(fs::exists(ssr() / "1" / "c.jpg"));
    for (const auto& [path, bytes] : tree())
      EXPECT_FALSE(report::is_part_name(fs::path(path).filename().string())) << path;
    const Carried undone = undo(db(), list(undo_name));
    EXPECT_EQ(undone.refused, std::vector<std::string>{});
    EXPECT_EQ(undone.done, kSteps.size() - 1);
    EXPECT_EQ(tree(), before);
  }
}

// A step that cannot be made leaves the others to be made; a later step on one of its files is
// not made either, as it may count on it.
TEST_F(FixFiles, AStepNotMadeLeavesTheIndependentOnesAndStopsThoseOnItsFiles) {
  fresh_tree();
  put("1/d.gif", "bad bytes");
  put("1/e.gif", "GIF89a e");
  const std::vector<Step> steps = {
      {FixKind::kConvert, "images\\ssr\\1\\d.gif", "images\\ssr\\1\\d.png", {}},
      {FixKind::kConvert, "images\\ssr\\1\\e.gif", "images\\ssr\\1\\e.png", {}},
      kSteps[1],
      {FixKind::kRename, "images\\ssr\\1\\D.GIF", "images\\ssr\\1\\d.jpg", {}},
  };
  const auto before = tree();
  const Carried carried = apply_plan(db(), steps, "undo.txt", &codec);
  EXPECT_EQ(carried.status.why(), "");
  EXPECT_EQ(carried.done, 2u);
  EXPECT_EQ(carried.not_made,
            (std::vector<std::string>{
                "convert images\\ssr\\1\\d.gif: it cannot be decoded (cut off)",
                "rename images\\ssr\\1\\D.GIF to images\\ssr\\1\\d.jpg: not made, as an "
                "earlier step on one of its files was not"}));
  EXPECT_EQ(read_file(ssr() / "1" / "e.png"), "PNG of GIF89a e");
  EXPECT_EQ(read_file(ssr() / "1" / "b.jpg"), "b");
  EXPECT_EQ(read_file(ssr() / "1" / "d.gif"), "bad bytes");
  const Carried undone = undo(db(), list("undo.txt"));
  EXPECT_EQ(undone.refused, std::vector<std::string>{});
  EXPECT_EQ(undone.done, 2u);
  EXPECT_EQ(tree(), before);
}

// The run stopped at each of its changes in turn (the list made, each line written and flushed,
// the copy's temporary file made, written, flushed and renamed, each rename), then --undo: the tree
// as it was. And an undo itself stopped at each of its changes, then run again: the same. Both
// also with a file in the way of one step, which is not made while the steps after it are.
TEST_F(FixFiles, ARunStoppedAtAnyChangeIsTakenBackWhole) {
  for (const std::string in_the_way : {"", "1/b.jpg"}) {
    SCOPED_TRACE("in the way: " + in_the_way);
    const auto arrange = [&] {
      fresh_tree();
      if (!in_the_way.empty()) put(in_the_way, "someone else's");
    };
    const std::string prefix = in_the_way.empty() ? "clear-" : "blocked-";
    size_t stops = 0;
    for (size_t at = 0;; ++at) {
      SCOPED_TRACE("stopped at change " + std::to_string(at));
      arrange();
      const auto before = tree();
      const std::string name = prefix + std::to_string(at) + ".txt";
      bool stopped = false;
      {
        StopAt stop(at);
        try {
          apply_plan(db(), kSteps, name, &codec);
        } catch (const Stopped&) {
          stopped = true;
        }
      }
      if (!stopped) break;
      ++stops;
      if (fs::exists(list(name))) {
        const Carried undone = undo(db(), list(name));
        EXPECT_EQ(undone.status.why(), "");
        EXPECT_EQ(undone.refused, std::vector<std::string>{});
      }
      EXPECT_EQ(tree(), before);
    }
    EXPECT_GT(stops, 10u);  // the copy's five changes, two lines each for three steps, ...

    // The whole run, then its undo stopped at each change and run again to its end.
    for (size_t at = 0;; ++at) {
      SCOPED_TRACE("undo stopped at change " + std::to_string(at));
      arrange();
      const auto before = tree();
      const std::string name = prefix + "whole-" + std::to_string(at) + ".txt";
      const Carried carried = apply_plan(db(), kSteps, name, &codec);
      ASSERT_EQ(carried.status.why(), "");
      ASSERT_EQ(carried.not_made.size(), in_the_way.empty() ? 0u : 1u);
      bool stopped = false;
      {
        StopAt stop(at);
        try {
          undo(db(), list(name));
        } catch (const Stopped&) {
          stopped = true;
        }
      }
      const Carried finished = undo(db(), list(name));
      EXPECT_EQ(finished.refused, std::vector<std::string>{});
      EXPECT_EQ(tree(), before);
      if (!stopped) break;
    }
  }
}

// The list's write cut short at every byte of every line (a full disk): the run stops before the
// step, says why, and the list, whose last line is cut, is still taken back whole.
TEST_F(FixFiles, AListCutShortStopsTheRunAndIsStillTakenBack) {
  fresh_tree();
  ASSERT_EQ(apply_plan(db(), kSteps, "whole.txt", &codec).status.why(), "");
  const std::string whole = read_file(dir_.path() / "whole.txt");
  ASSERT_EQ(undo(db(), list("whole.txt")).done, 4u);
  size_t written = 0;
  for (size_t keep = 0; keep < whole.size(); keep += 7) {
    SCOPED_TRACE("list cut after " + std::to_string(keep) + " bytes");
    fresh_tree();
    const auto before = tree();
    const std::string name = "cut-" + std::to_string(keep) + ".txt";
    written = 0;
    platform::set_write_fault([&](std::string_view rest) -> std::ptrdiff_t {
      if (rest.starts_with("x") || rest.starts_with("PNG of") || rest.size() == 1)
        return static_cast<std::ptrdiff_t>(rest.size());
      const size_t left = keep > written ? keep - written : 0;
      if (left == 0) return -1;
      const size_t allowed = std::min(left, rest.size());
      written += allowed;
      return static_cast<std::ptrdiff_t>(allowed);
    });
    const Carried carried = apply_plan(db(), kSteps, name, &codec);
    platform::set_write_fault(nullptr);
    // A rename's line holds its file's identity, whose digits vary from run to run: a cut at or
    // near the end of this run's list (its last byte is let through) cuts nothing.
    if (carried.status.is_ok()) {
      EXPECT_EQ(carried.done, kSteps.size());
      EXPECT_TRUE(read_file(dir_.path() / name).ends_with("\r\n"));
    } else {
      EXPECT_NE(carried.status.why().find(": cannot be written ("), std::string::npos)
          << carried.status.why();
      EXPECT_NE(carried.status.why().find("the step was not taken"), std::string::npos);
    }
    const Carried undone = undo(db(), list(name));
    EXPECT_EQ(undone.refused, std::vector<std::string>{});
    EXPECT_EQ(tree(), before);
  }
}

// An undo finds a step put back by hand: it passes over that line with a word and takes the rest
// back; a copy changed since is left as it is, and said so.
TEST_F(FixFiles, UndoPassesOverWhatIsNotOnTheDiskAndLeavesAChangedCopy) {
  fresh_tree();
  const auto before = tree();
  ASSERT_EQ(apply_plan(db(), kSteps, "undo.txt", &codec).status.why(), "");
  fs::rename(ssr() / "1" / "b.jpg", ssr() / "1" / "b.jpeg");  // put back by hand
  write_file(ssr() / "1" / "X.jpg", "touched up");
  const Carried undone = undo(db(), list("undo.txt"));
  EXPECT_EQ(undone.done, 2u);
  EXPECT_EQ(undone.passed_over, 1u);
  ASSERT_EQ(undone.notes.size(), 1u);
  EXPECT_EQ(undone.notes[0],
            "line 3: images\\ssr\\1\\b.jpg is not there: the rename was not made, or was taken "
            "back already");
  ASSERT_EQ(undone.refused.size(), 1u);
  EXPECT_EQ(undone.refused[0],
            "line 2: images\\ssr\\1\\X.jpg no longer holds the bytes written: left as it is");
  auto expected = before;
  expected["ssr/1/X.jpg"] = "touched up";
  EXPECT_EQ(tree(), expected);
}

// A conversion writes a new PNG beside its picture and keeps the picture; the undo removes the
// PNG only while it holds the bytes written, and a picture that cannot be decoded stops the run
// before anything of its step is written.
TEST_F(FixFiles, AConversionKeepsThePictureAndIsTakenBackOnlyWhileItsBytesAreOurs) {
  const Step convert = kSteps[3];
  const struct {
    const char* name;
    const char* source;   // d.gif's bytes
    const char* touched;  // d.png's bytes after the run; null: as written
    const char* error;    // of the run: empty when done
    size_t taken_back;
  } cases[] = {
      {"converted and taken back", "GIF89a d", nullptr, "", 1},
      {"the PNG changed since", "GIF89a d", "edited", "", 0},
      {"cannot be decoded", "bad bytes", nullptr,
       "convert images\\ssr\\1\\d.gif: it cannot be decoded (cut off)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_tree();
    put("1/d.gif", c.source);
    const auto before = tree();
    const std::string name = std::string(c.name) + ".txt";
    const Carried carried = apply_plan(db(), {convert}, name, &codec);
    EXPECT_EQ(carried.status.why(), "");
    EXPECT_EQ(carried.not_made,
              *c.error == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    if (*c.error != '\0') {
      EXPECT_EQ(read_file(dir_.path() / name), "");  // nothing written down, nothing made
      EXPECT_EQ(tree(), before);
      continue;
    }
    EXPECT_EQ(read_file(ssr() / "1" / "d.gif"), c.source);
    EXPECT_EQ(read_file(ssr() / "1" / "d.png"), "PNG of " + std::string(c.source));
    EXPECT_TRUE(read_file(dir_.path() / name)
                    .starts_with(undo_format::head_line() + "convert\timages\\ssr\\1\\d.gif\t"));
    if (c.touched != nullptr) write_file(ssr() / "1" / "d.png", c.touched);
    const Carried undone = undo(db(), list(name));
    EXPECT_EQ(undone.done, c.taken_back);
    EXPECT_EQ(undone.refused.size(), 1 - c.taken_back);
    auto expected = before;
    if (c.touched != nullptr) expected["ssr/1/d.png"] = c.touched;
    EXPECT_EQ(tree(), expected);
  }
}

// A temporary copy of the program's own from a run that stopped never stands in a later run's way.
// A picture larger than decoding may take is never read for its conversion: its step is not
// made, in the words a picture too large to show is given. Sparse: it takes no disk.
TEST_F(FixFiles, APictureTooLargeToReadIsNotConverted) {
  fresh_tree();
  fs::resize_file(ssr() / "1" / "d.gif", imaging::kDecodeBudget + 1);
  const auto before = tree_names();
  const Carried carried = apply_plan(db(), {kSteps[3]}, "huge.txt", &codec);
  EXPECT_EQ(carried.status.why(), "");
  EXPECT_EQ(carried.done, 0u);
  EXPECT_EQ(carried.not_made,
            std::vector<std::string>{"convert images\\ssr\\1\\d.gif: it is not converted (too "
                                     "large to read: 513 MiB, more than the 512 MiB decoding may "
                                     "take): left for a person"});
  EXPECT_EQ(read_file(dir_.path() / "huge.txt"), "");
  EXPECT_EQ(tree_names(), before);
}

TEST_F(FixFiles, ALeftoverTemporaryCopyDoesNotBlockARun) {
  fresh_tree();
  // The list, the folder's flush, the line, its flush, the temporary file, then its write.
  ASSERT_TRUE(apply_killed_at(5, db(), {kSteps[0]}, "stopped.txt", &codec));
  size_t leftovers = 0;
  for (const auto& e : fs::directory_iterator(ssr() / "1")) {
    leftovers += report::is_part_name(e.path().filename().string());
  }
  ASSERT_EQ(leftovers, 1u);
  const Carried carried = apply_plan(db(), {kSteps[0]}, "later.txt", &codec);
  EXPECT_EQ(carried.status.why(), "");
  EXPECT_EQ(read_file(ssr() / "1" / "X.jpg"), "x");
}

// The temporary name of a copy cannot be foreseen: a stranger's file under the name a run could
// have been given by its list's name does not stop the copy, and the undo leaves it as it is.
TEST_F(FixFiles, AStrangerCannotTakeTheTemporaryName) {
  fresh_tree();
  const std::string foreseen =
      report::part_name("X.jpg", report::sha256_hex("taken.txt").substr(0, 8));
  put("1/" + foreseen, "someone's notes");
  const auto before = tree();
  const Carried carried = apply_plan(db(), {kSteps[0]}, "taken.txt", &codec);
  EXPECT_EQ(carried.status.why(), "");
  EXPECT_EQ(carried.not_made, std::vector<std::string>{});
  EXPECT_EQ(read_file(ssr() / "1" / "X.jpg"), "x");
  const Carried undone = undo(db(), list("taken.txt"));
  EXPECT_EQ(undone.done, 1u);
  EXPECT_EQ(tree(), before);
}

// A run stopped while it wrote a copy leaves its temporary file, at most the bytes written down
// for it, and when all of them those bytes: the undo removes that and no other file of its name,
// and counts no step taken back, as none was made.
TEST_F(FixFiles, UndoRemovesOnlyATemporaryFileThatIsTheRunsOwn) {
  const struct {
    const char* name;
    const char* bytes;  // in the temporary file when the undo runs; the copy's are "x"
    bool removed;
  } kCases[] = {
      {"as the run left it", "", true},
      {"the bytes written", "x", true},
      {"other bytes of the size written", "y", false},
      {"one byte larger than written", "xx", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_tree();
    const auto before = tree();
    const std::string name = std::string(c.name) + ".txt";
    // The list, the folder's flush, the line, its flush, the temporary file, then its write.
    ASSERT_TRUE(apply_killed_at(5, db(), {kSteps[0]}, name, &codec));
    std::string temporary;
    for (const auto& e : fs::directory_iterator(ssr() / "1")) {
      if (report::is_part_name(e.path().filename().string()))
        temporary = e.path().filename().string();
    }
    ASSERT_NE(temporary, "");
    write_file(ssr() / "1" / temporary, c.bytes);
    const Carried undone = undo(db(), list(name));
    EXPECT_EQ(undone.status.why(), "");
    EXPECT_EQ(undone.done, 0u);
    auto expected = before;
    if (c.removed) {
      EXPECT_EQ(undone.passed_over, 1u);
      EXPECT_EQ(undone.refused, std::vector<std::string>{});
    } else {
      expected["ssr/1/" + temporary] = c.bytes;
      ASSERT_EQ(undone.refused.size(), 1u);
      EXPECT_NE(undone.refused[0].find("not the run's own, left as it is"), std::string::npos)
          << undone.refused[0];
    }
    EXPECT_EQ(tree(), expected);
  }
}

// A link where a supplier folder, a picture or a copy's source is expected is never followed:
// the step is not made, with why, and nothing outside the tree is read, copied or changed.
TEST_F(FixFiles, ApplyFollowsNoLink) {
  TempDir outside;
  write_file(outside / "private.jpg", "private");
  ::chmod((outside / "private.jpg").c_str(), 0600);
  write_file(outside / "b.jpeg", "outside");
  const struct {
    const char* name;
    std::function<void()> arrange;
    Step step;
  } kCases[] = {
      {"linked supplier folder",
       [&] { fs::create_directory_symlink(outside.path(), ssr() / "3"); },
       {FixKind::kRename, "images\\ssr\\3\\b.jpeg", "images\\ssr\\3\\b.jpg", {}}},
      {"linked picture",
       [&] { fs::create_symlink(outside / "b.jpeg", ssr() / "1" / "d.jpeg"); },
       {FixKind::kRename, "images\\ssr\\1\\d.jpeg", "images\\ssr\\1\\d.jpg", {}}},
      {"linked copy source",
       [&] { fs::create_symlink(outside / "private.jpg", ssr() / "2" / "P.jpg"); },
       {FixKind::kCopy, "images\\ssr\\2\\P.jpg", "images\\ssr\\1\\P.jpg", {}}},
      {"linked images folder",
       [&] {
         fs::rename(dir_.path() / "images", outside / "images");
         fs::create_directory_symlink(outside / "images", dir_.path() / "images");
       },
       kSteps[1]},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (fs::is_symlink(dir_.path() / "images")) fs::remove(dir_.path() / "images");
    fs::remove_all(outside / "images");
    fresh_tree();
    c.arrange();
    const auto outside_before = [&] {
      std::map<std::string, std::string> files;
      for (const auto& e : fs::recursive_directory_iterator(outside.path())) {
        files[e.path().string()] = e.is_regular_file() ? read_file(e.path()) : "/";
      }
      return files;
    };
    const auto before = outside_before();
    const Carried carried =
        apply_plan(db(), {c.step}, std::string("undo-") + c.name + ".txt", &codec);
    EXPECT_EQ(carried.done, 0u);
    ASSERT_EQ(carried.not_made.size(), 1u);
    EXPECT_NE(carried.not_made[0].find("a link, which no change follows"), std::string::npos)
        << carried.not_made[0];
    EXPECT_EQ(outside_before(), before);
    EXPECT_FALSE(fs::exists(ssr() / "1" / "P.jpg"));
  }
}

const std::string kSha256OfX = "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881";

// Lines an undo list holds only if someone wrote them by hand, framed as --apply frames them so
// that the shape alone is wrong: each is refused with why, on its own, and the good line before
// it is still taken back.
TEST_F(FixFiles, UndoRefusesEachLineNotOfItsOwnShape) {
  const struct {
    std::string fields;
    const char* why;
  } kCases[] = {
      {"copy\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\~c.jpeg.1.vorlix-"
       "part\t1\t" +
           kSha256OfX,
       "not a copy from one supplier folder to another"},
      {"rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\2\\c.jpeg",
       "not a rename within one supplier folder"},
      {"rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\c.jpeg",
       "not a rename within one supplier folder"},
      {"rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\..\\c.jpeg",
       "a name outside images\\ssr\\<folder>\\ or not a plain name"},
      {"rename\timages\\ssr\\1\\c.jpeg\tC:\\c.jpeg",
       "a name outside images\\ssr\\<folder>\\ or not a plain name"},
      {"rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\sub\\c.jpeg",
       "a name outside images\\ssr\\<folder>\\ or not a plain name"},
      {"copy\timages\\ssr\\2\\X.jpg\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\mine.jpg\t1\t" +
           kSha256OfX,
       "its temporary file is not one of the program's own beside the copy"},
      {"copy\timages\\ssr\\2\\X.jpg\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\~c.jpeg.1.vorlix-"
       "part\t1\tnot-a-hash",
       "no size and SHA-256 of the copy"},
      {"remove\timages\\ssr\\1\\c.jpeg\timages\\ssr\\2\\X.jpg", "not a step that --apply writes"},
      {"rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\z.jpg\textra",
       "not a step that --apply writes"},
      {"rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\z.jpg\t1\t2\tthree\t4",
       "no identity of the file renamed"},
      {"rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\z.jpg\t1\t-2\t3\t4",
       "no identity of the file renamed"},
      {"rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\z.jpg\t1\t2\t3\t99999999999999999999",
       "no identity of the file renamed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fields);
    fresh_tree();
    ASSERT_EQ(apply_plan(db(), {kSteps[1]}, "first.txt", &codec).status.why(), "");
    const std::string first = read_file(dir_.path() / "first.txt");
    write_file(dir_.path() / "undo.txt", first + undo_format::framed(c.fields));
    const Carried undone = undo(db(), list("undo.txt"));
    EXPECT_EQ(undone.done, 1u);  // the good line
    ASSERT_EQ(undone.refused.size(), 1u);
    // After the head and the good line.
    EXPECT_EQ(undone.refused[0], std::string("line 3: ") + c.why);
    EXPECT_TRUE(fs::exists(ssr() / "1" / "c.jpeg"));
    EXPECT_TRUE(fs::exists(ssr() / "1" / "b.jpeg"));
    fs::remove(dir_.path() / "first.txt");
  }
  // A line whose check does not match, before a good one.
  fresh_tree();
  ASSERT_EQ(apply_plan(db(), {kSteps[1]}, "good.txt", &codec).status.why(), "");
  const std::string good = read_file(dir_.path() / "good.txt");
  const size_t head = undo_format::head_line().size();
  write_file(dir_.path() / "undo.txt",
             good.substr(0, head) +
                 "rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\z.jpg\t#0000000000000000\r\n" +
                 good.substr(head));
  const Carried undone = undo(db(), list("undo.txt"));
  EXPECT_EQ(undone.done, 1u);
  ASSERT_EQ(undone.refused.size(), 1u);
  EXPECT_EQ(undone.refused[0], "line 2: damaged: its check does not match");
}

// The process's resident memory now (VmRSS) or its peak since reset_peak (VmHWM), in bytes; nullopt
// where the system does not say.
std::optional<uint64_t> memory_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return std::nullopt;
}
bool reset_peak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// A list of many damaged or passed-over lines costs about its bytes, and says so in few words:
// the first kNamedLines of each are named, in order (a list's steps are taken back last first),
// and every one is counted. At the cap, one past, and far past.
TEST_F(FixFiles, ManyLinesLeftOrPassedOverAreEachCountedAndTheFirstNamed) {
  const struct {
    size_t damaged;  // two-byte lines, after the head
    size_t missing;  // then renames of files not there
  } kCases[] = {
      {kNamedLines, kNamedLines},
      {kNamedLines + 1, kNamedLines + 1},
      {300'000, 0},
      {0, 20'000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.damaged) + " damaged, " + std::to_string(c.missing) + " missing");
    fresh_tree();
    ASSERT_EQ(apply_plan(db(), {kSteps[1]}, "good.txt", &codec).status.why(), "");
    const std::string good = read_file(dir_.path() / "good.txt");
    fs::remove(dir_.path() / "good.txt");  // the next case's run makes its own
    const size_t head = undo_format::head_line().size();
    std::string bytes = good.substr(0, head);
    for (size_t k = 0; k < c.damaged; ++k) bytes += "x\n";
    for (size_t k = 0; k < c.missing; ++k) {
      const std::string name = "images\\ssr\\1\\m" + std::to_string(k);
      bytes += undo_format::framed("rename\t" + name + ".jpeg\t" + name + ".jpg");
    }
    bytes += good.substr(head);
    write_file(dir_.path() / "undo.txt", bytes);
    const bool measured = reset_peak();
    const std::optional<uint64_t> start = memory_bytes("VmRSS");
    const Carried undone = undo(db(), list("undo.txt"));
    const std::optional<uint64_t> peak = memory_bytes("VmHWM");
    EXPECT_EQ(undone.done, 1u);
    EXPECT_TRUE(fs::exists(ssr() / "1" / "b.jpeg"));
    EXPECT_EQ(undone.left, c.damaged);
    ASSERT_EQ(undone.refused.size(), std::min(c.damaged, kNamedLines));
    for (size_t k = 0; k < undone.refused.size(); ++k) {
      EXPECT_EQ(undone.refused[k],
                "line " + std::to_string(k + 2) + ": damaged: its check does not match");
    }
    EXPECT_EQ(undone.passed_over, c.missing);
    ASSERT_EQ(undone.notes.size(), std::min(c.missing, kNamedLines));
    for (size_t k = 0; k < undone.notes.size(); ++k) {
      const size_t missing = c.missing - 1 - k;
      EXPECT_EQ(undone.notes[k], "line " + std::to_string(2 + c.damaged + missing) +
                                     ": images\\ssr\\1\\m" + std::to_string(missing) +
                                     ".jpg is not there: the rename was not made, or was taken "
                                     "back already");
    }
    // What --undo says: the lines named, then the rest in one line; the list again, all passed
    // over or left now.
    const std::string said = undo_list(db(), list("undo.txt")).why();
    const size_t more = c.damaged - std::min(c.damaged, kNamedLines);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'),
              std::min(c.damaged, kNamedLines) + (more > 0));
    if (more > 0) {
      EXPECT_TRUE(said.ends_with(
          "undo.txt: and " + (more == 1 ? std::string("1 more line left as it is")
                                        : std::to_string(more) + " more lines left as they are")))
          << said.substr(said.size() - 100);
    }
    // The list's bytes are held whole, and a little for each step; a refused line costs nothing.
    // (Under the address sanitizer every allocation costs a red zone and its freed memory is held
    // back a while, so the peak says nothing of the program's own there.)
    if (measured && start && peak && !kSanitizedAllocations) {
      EXPECT_LT(*peak - *start, 4 * bytes.size() + (uint64_t{8} << 20)) << bytes.size();
    }
  }
}

// What an undo list names may have been swapped since: one file under two names, a folder linked
// elsewhere, a pipe. Each such line is refused with why, without waiting, and nothing is removed
// or renamed, inside the tree or out of it.
TEST_F(FixFiles, UndoChangesNothingThroughLinksPipesOrOneFileTwice) {
  TempDir outside;
  const struct {
    const char* name;
    std::function<void()> swap;
    const char* why;
  } kCases[] = {
      {"the copy a hard link of its source",
       [&] {
         fs::remove(ssr() / "1" / "X.jpg");
         fs::create_hard_link(ssr() / "2" / "X.jpg", ssr() / "1" / "X.jpg");
       },
       "line 2: images\\ssr\\2\\X.jpg and images\\ssr\\1\\X.jpg are one file"},
      {"the copy's folder a link elsewhere",
       [&] {
         fs::rename(ssr() / "1", outside / "1");
         fs::create_directory_symlink(outside / "1", ssr() / "1");
       },
       "line 2: images\\ssr\\1: a link, which no change follows: left for a person"},
      {"a pipe in the copy's place",
       [&] {
         fs::remove(ssr() / "1" / "X.jpg");
         ASSERT_EQ(::mkfifo((ssr() / "1" / "X.jpg").c_str(), 0644), 0);
       },
       "line 2: images\\ssr\\1\\X.jpg: not a plain file (a folder, a pipe or a device)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(outside / "1");
    fresh_tree();
    ASSERT_EQ(apply_plan(db(), {kSteps[0]}, std::string(c.name) + ".txt", &codec).status.why(), "");
    c.swap();
    const auto swapped = tree();
    const Carried undone = undo(db(), list(std::string(c.name) + ".txt"));
    EXPECT_EQ(undone.done, 0u);
    EXPECT_EQ(undone.refused, std::vector<std::string>{c.why});
    EXPECT_EQ(tree(), swapped);
    EXPECT_EQ(read_file(ssr() / "2" / "X.jpg"), "x");
    if (fs::exists(outside / "1" / "X.jpg")) {
      EXPECT_EQ(read_file(outside / "1" / "X.jpg"), "x");
    }
  }
  // A pipe where the rename's file is, and a pipe given as the list: refused, never waited on.
  fresh_tree();
  ASSERT_EQ(apply_plan(db(), {kSteps[1]}, "rename.txt", &codec).status.why(), "");
  fs::remove(ssr() / "1" / "b.jpg");
  ASSERT_EQ(::mkfifo((ssr() / "1" / "b.jpg").c_str(), 0644), 0);
  const Carried undone = undo(db(), list("rename.txt"));
  EXPECT_EQ(undone.refused,
            std::vector<std::string>{
                "line 2: images\\ssr\\1\\b.jpg: not a plain file (a folder, a pipe or a device)"});
  ASSERT_EQ(::mkfifo(list("pipe.txt").c_str(), 0644), 0);
  EXPECT_EQ(
      undo(db(), list("pipe.txt")).status.why(),
      list("pipe.txt") + ": cannot be read (not a plain file (a folder, a pipe or a device))");
}

// A rename is taken back only for the file renamed: another file saved under its new name since
// (the renamed one deleted), or the file changed since, stays with its line left for a person; so
// does a rename of a list written before the file's identity was recorded, which cannot show it.
TEST_F(FixFiles, UndoRenamesBackOnlyTheFileRenamed) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> since;  // given the list
    const char* refused;                         // empty: taken back
  } kCases[] = {
      {"the file renamed", [](const fs::path&) {}, ""},
      {"another file under its name",
       [this](const fs::path&) {
         fs::remove(ssr() / "1" / "b.jpg");
         write_file(ssr() / "1" / "b.jpg", "another photo");
       },
       "line 2: images\\ssr\\1\\b.jpg is not the file renamed (another file, or changed since): "
       "left as it is"},
      {"the file renamed, changed since",
       [this](const fs::path&) { write_file(ssr() / "1" / "b.jpg", "b, touched up"); },
       "line 2: images\\ssr\\1\\b.jpg is not the file renamed (another file, or changed since): "
       "left as it is"},
      {"a line without the identity",
       [](const fs::path& list) {
         write_file(list,
                    undo_format::framed("rename\timages\\ssr\\1\\b.jpeg\timages\\ssr\\1\\b.jpg"));
       },
       "line 1: written without the identity of the file renamed: images\\ssr\\1\\b.jpg may be "
       "another file, left as it is"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_tree();
    const auto before = tree();
    const std::string name = std::string(c.name) + ".txt";
    ASSERT_EQ(apply_plan(db(), {kSteps[1]}, name, &codec).status.why(), "");
    c.since(list(name));
    const auto since = tree();
    const Carried undone = undo(db(), list(name));
    if (*c.refused == '\0') {
      EXPECT_EQ(undone.done, 1u);
      EXPECT_EQ(undone.refused, std::vector<std::string>{});
      EXPECT_EQ(tree(), before);
    } else {
      EXPECT_EQ(undone.done, 0u);
      EXPECT_EQ(undone.refused, std::vector<std::string>{c.refused});
      EXPECT_EQ(tree(), since);
    }
  }
}

// A copy is taken back only while it is spare: its source still there, another file, holding the
// bytes copied. Otherwise the copy may be the picture's last (its source deleted as an unused
// picture, or edited since), and it stays, the line left for a person with why.
TEST_F(FixFiles, UndoKeepsACopyWhoseSourceIsNotAsItWasCopied) {
  const struct {
    const char* name;
    std::function<void(const fs::path& source, const fs::path& copy)> after;
    const char* why;
  } kCases[] = {
      {"source deleted", [](const fs::path& source, const fs::path&) { fs::remove(source); },
       "line 2: images\\ssr\\2\\X.jpg is gone: images\\ssr\\1\\X.jpg may be the picture's last "
       "copy, left as it is"},
      {"source changed", [](const fs::path& source, const fs::path&) { write_file(source, "y"); },
       "line 2: images\\ssr\\2\\X.jpg has changed since the copy: images\\ssr\\1\\X.jpg may be "
       "the picture's last copy, left as it is"},
      {"source longer", [](const fs::path& source, const fs::path&) { write_file(source, "xx"); },
       "line 2: images\\ssr\\2\\X.jpg has changed since the copy: images\\ssr\\1\\X.jpg may be "
       "the picture's last copy, left as it is"},
      {"source a hard link of the copy",
       [](const fs::path& source, const fs::path& copy) {
         fs::remove(source);
         fs::create_hard_link(copy, source);
       },
       "line 2: images\\ssr\\2\\X.jpg and images\\ssr\\1\\X.jpg are one file"},
      {"source a link to the copy",
       [](const fs::path& source, const fs::path&) {
         fs::remove(source);
         fs::create_symlink("../1/X.jpg", source);
       },
       "line 2: images\\ssr\\2\\X.jpg: a link, which no change follows: left for a person: "
       "images\\ssr\\1\\X.jpg may be the picture's last copy, left as it is"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_tree();
    const std::string name = std::string(c.name) + ".txt";
    ASSERT_EQ(apply_plan(db(), {kSteps[0]}, name, &codec).status.why(), "");
    c.after(ssr() / "2" / "X.jpg", ssr() / "1" / "X.jpg");
    const auto kept = tree();
    const Carried undone = undo(db(), list(name));
    EXPECT_EQ(undone.done, 0u);
    EXPECT_EQ(undone.refused, std::vector<std::string>{c.why});
    EXPECT_EQ(tree(), kept);
    EXPECT_EQ(read_file(ssr() / "1" / "X.jpg"), "x");
  }
}

// The same for a conversion's PNG: taken back only while the picture it was made from is still
// there with the bytes it held.
TEST_F(FixFiles, UndoKeepsAConversionWhosePictureIsNotAsItWasConverted) {
  const struct {
    const char* name;
    const char* source;  // d.gif's bytes after the run; null: deleted
    const char* why;
  } kCases[] = {
      {"picture deleted", nullptr,
       "line 2: images\\ssr\\1\\d.gif is gone: images\\ssr\\1\\d.png may be the picture's last "
       "copy, left as it is"},
      {"picture changed", "GIF89a e",
       "line 2: images\\ssr\\1\\d.gif has changed since the conversion: images\\ssr\\1\\d.png "
       "may be the picture's last copy, left as it is"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_tree();
    const std::string name = std::string(c.name) + ".txt";
    ASSERT_EQ(apply_plan(db(), {kSteps[3]}, name, &codec).status.why(), "");
    if (c.source == nullptr) {
      fs::remove(ssr() / "1" / "d.gif");
    } else {
      write_file(ssr() / "1" / "d.gif", c.source);
    }
    const auto kept = tree();
    const Carried undone = undo(db(), list(name));
    EXPECT_EQ(undone.done, 0u);
    EXPECT_EQ(undone.refused, std::vector<std::string>{c.why});
    EXPECT_EQ(tree(), kept);
  }
}

// A line written by hand, framed as --apply frames it, saying a supplier's own picture was copied
// from a file that never existed: the picture stays.
TEST_F(FixFiles, AForgedCopyOfAFileThatNeverExistedRemovesNothing) {
  fresh_tree();
  put("1/ORIGINAL.jpg", "x");
  const auto before = tree();
  write_file(dir_.path() / "forged.txt",
             undo_format::framed(
                 "copy\timages\\ssr\\2\\NEVER.jpg\timages\\ssr\\1\\ORIGINAL.jpg\timages\\ssr\\1\\~"
                 "ORIGINAL.jpg.1.vorlix-copy\t1\t" +
                 kSha256OfX));
  ::chmod(list("forged.txt").c_str(), 0600);
  const Carried undone = undo(db(), list("forged.txt"));
  EXPECT_EQ(undone.done, 0u);
  EXPECT_EQ(undone.refused,
            std::vector<std::string>{
                "line 1: images\\ssr\\2\\NEVER.jpg is gone: images\\ssr\\1\\ORIGINAL.jpg may be "
                "the picture's last copy, left as it is"});
  EXPECT_EQ(tree(), before);
}

// An undo list that someone other than its owner may write, or that another user owns, is refused
// whole before any step; the same list, its owner's alone, is taken back.
TEST_F(FixFiles, AListOthersMayWriteIsRefusedWhole) {
  const struct {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: the test's own user
    const char* why;
  } kCases[] = {
      {"writable by all", 0666, 0,
       ": refused: others than its owner may write it; an undo list is acted on only while its "
       "owner alone may change it"},
      {"writable by its group", 0620, 0,
       ": refused: others than its owner may write it; an undo list is acted on only while its "
       "owner alone may change it"},
      {"another user's", 0600, 4242,
       ": refused: another user owns it; an undo list is taken back only by the user whose "
       "--apply wrote it"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_tree();
    const auto before = tree();
    const std::string name = std::string(c.name) + ".txt";
    ASSERT_EQ(apply_plan(db(), kSteps, name, &codec).status.why(), "");
    const auto applied = tree();
    ASSERT_EQ(::chmod(list(name).c_str(), c.mode), 0);
    if (c.owner != 0) {
      if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
      ASSERT_EQ(::chown(list(name).c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    const Carried refused = undo(db(), list(name));
    EXPECT_EQ(refused.status.why(), list(name) + c.why);
    EXPECT_EQ(refused.done, 0u);
    EXPECT_EQ(tree(), applied);
    ASSERT_EQ(::chown(list(name).c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(list(name).c_str(), 0600), 0);
    EXPECT_EQ(undo(db(), list(name)).done, kSteps.size());
    EXPECT_EQ(tree(), before);
  }
}

// A list larger than any --apply writes is refused whole, unread, in one line; one of the largest
// size is read and taken back. Lengthened sparse, past its steps: it takes no disk.
TEST_F(FixFiles, AListLargerThanAnyApplyWritesIsRefusedWhole) {
  const struct {
    const char* name;
    uint64_t size;
    const char* error;  // after the list's path; empty: taken back
  } kCases[] = {
      {"at the bound", kUndoListMaxBytes, ""},
      {"one past", kUndoListMaxBytes + 1,
       ": refused: 204800001 bytes, larger than an undo list can be (204800000 bytes)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_tree();
    const auto before = tree();
    const std::string name = std::string(c.name) + ".txt";
    ASSERT_EQ(apply_plan(db(), kSteps, name, &codec).status.why(), "");
    const auto applied = tree();
    fs::resize_file(list(name), c.size);
    const Carried undone = undo(db(), list(name));
    if (*c.error != '\0') {
      EXPECT_EQ(undone.status.why(), list(name) + c.error);
      EXPECT_EQ(undone.done, 0u);
      EXPECT_EQ(tree(), applied);
      continue;
    }
    EXPECT_EQ(undone.status.why(), "");
    EXPECT_EQ(undone.done, kSteps.size());
    EXPECT_EQ(undone.passed_over, 1u);  // the bytes past the last line: cut short
    EXPECT_EQ(tree(), before);
  }
}

// A list is made readable and writable by its owner alone, whatever the process's umask; a second
// run of the same second takes the next name and never meets the first run's list.
TEST_F(FixFiles, TwoRunsOfOneSecondMakeTwoListsEachTheirOwnersAlone) {
  fresh_tree();
  const auto before = tree();
  const mode_t umask_was = ::umask(0);
  const Carried first = apply_plan(db(), {kSteps[0], kSteps[1]}, "undo.txt", &codec);
  const Carried second = apply_plan(db(), {kSteps[2], kSteps[3]}, "undo.txt", &codec);
  ::umask(umask_was);
  EXPECT_EQ(first.status.why(), "");
  EXPECT_EQ(second.status.why(), "");
  EXPECT_EQ(first.list_name, "undo.txt");
  EXPECT_EQ(second.list_name, "undo-2.txt");
  EXPECT_EQ(second.done, 2u);
  for (const char* name : {"undo.txt", "undo-2.txt"}) {
    struct stat st;
    ASSERT_EQ(::stat(list(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  EXPECT_EQ(undo(db(), list("undo-2.txt")).done, 2u);
  EXPECT_EQ(undo(db(), list("undo.txt")).done, 2u);
  EXPECT_EQ(tree(), before);
}

// A copy is read and written in pieces of at most 1 MiB, so that a picture of any size costs a
// piece of memory: every write of a 3 MiB copy is at most 1 MiB, and the copy is whole.
TEST_F(FixFiles, ACopyIsWrittenInPiecesOfAtMostOneMebibyte) {
  fresh_tree();
  const auto before = tree();
  std::string big(3 * (size_t{1} << 20) + 5, '\0');
  for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<char>(k * 7 + k / 4096);
  put("2/BIG.jpg", big);
  size_t largest = 0;
  platform::set_write_fault([&](std::string_view rest) -> std::ptrdiff_t {
    largest = std::max(largest, rest.size());
    return static_cast<std::ptrdiff_t>(rest.size());
  });
  const Carried carried =
      apply_plan(db(), {{FixKind::kCopy, "images\\ssr\\2\\BIG.jpg", "images\\ssr\\1\\BIG.jpg", {}}},
                 "big.txt", &codec);
  platform::set_write_fault(nullptr);
  EXPECT_EQ(carried.status.why(), "");
  EXPECT_EQ(carried.done, 1u);
  EXPECT_EQ(largest, size_t{1} << 20);
  EXPECT_TRUE(read_file(ssr() / "1" / "BIG.jpg") == big);
  EXPECT_EQ(undo(db(), list("big.txt")).done, 1u);
  fs::remove(ssr() / "2" / "BIG.jpg");
  EXPECT_EQ(tree(), before);
}

// A source that changes while it is copied (after its hash went into the line): nothing is made,
// and the step says why.
TEST_F(FixFiles, ASourceThatChangesWhileCopiedGivesNoCopy) {
  fresh_tree();
  put("2/BIG.jpg", std::string(2 * (size_t{1} << 20), 'a'));
  bool changed = false;
  platform::set_change_fault([&](std::string_view change) {
    if (!changed && change.starts_with("write 1048576")) {
      write_file(ssr() / "2" / "BIG.jpg", std::string(2 * (size_t{1} << 20), 'b'));
      changed = true;
    }
  });
  const Carried carried =
      apply_plan(db(), {{FixKind::kCopy, "images\\ssr\\2\\BIG.jpg", "images\\ssr\\1\\BIG.jpg", {}}},
                 "big.txt", &codec);
  platform::set_change_fault(nullptr);
  EXPECT_TRUE(changed);
  EXPECT_EQ(carried.not_made, std::vector<std::string>{"copy images\\ssr\\2\\BIG.jpg: it changed "
                                                       "while it was copied: nothing was made"});
  EXPECT_FALSE(fs::exists(ssr() / "1" / "BIG.jpg"));
  for (const auto& [path, bytes] : tree())
    EXPECT_FALSE(report::is_part_name(fs::path(path).filename().string())) << path;
}

TEST(FixNames, NumberedListName) {
  EXPECT_EQ(numbered_list_name("vorlix-pictures-undo-20251214-185959.txt", 1),
            "vorlix-pictures-undo-20251214-185959.txt");
  EXPECT_EQ(numbered_list_name("vorlix-pictures-undo-20251214-185959.txt", 2),
            "vorlix-pictures-undo-20251214-185959-2.txt");
  EXPECT_EQ(numbered_list_name("undo", 12), "undo-12");
}

TEST(FixNames, UndoListName) {
  EXPECT_EQ(undo_list_name(0), "vorlix-pictures-undo-19700101-000000.txt");
  EXPECT_EQ(undo_list_name(1765738799), "vorlix-pictures-undo-20251214-185959.txt");
}

}  // namespace
}  // namespace vx::pictures
