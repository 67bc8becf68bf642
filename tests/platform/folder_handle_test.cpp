// Folder handles: changes by name inside an open folder, never through a link, never replacing a
// file, only plain files opened and never in a way that waits; with the seams a test stops a run
// at (before each change, at each write). On a small tree in a temporary folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/test_support.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;
using vx::testing::backslashed;
using vx::testing::read_file;
using vx::testing::TempDir;
using vx::testing::visible;
using vx::testing::write_file;

// Runs folder handle calls against a real tree that the fixture builds anew for each test, and
// checks much of the outcome from outside the handle, by path. Refusals are written as tables of
// calls and handed to one checker, which compares a snapshot of the tree before and after, so a
// call that reports failure but leaves a trace fails too. The change and write seams are set
// through free functions and not per handle; setting one gives back the previous one, which must
// be put back before the test ends.
std::map<std::string, std::string> tree(const fs::path& root) {
  return vx::testing::tree_snapshot(root);
}

// Runs `body` in a child process: its exit code, or -1 when it has not ended within `seconds`
// (it is killed then), so that a call that waits fails its test instead of hanging the suite.
int in_child_within(int seconds, const std::function<int()>& body) {
  // The child gets a copy of this process, the open handle included. What `body` changes in memory
  // stays in the child, and only its exit code comes back.
  const pid_t child = ::fork();
  // `_exit` ends the child at once: the objects copied from the parent are not destroyed there,
  // and no exit handlers run a second time.
  if (child == 0) ::_exit(body());
  // Time is counted in sleeps of 10 ms: 5 seconds give up to 500 looks at the child, and the real
  // limit is slightly longer.
  for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 10) {
    int status = 0;
    // With WNOHANG the call returns 0 while the child still runs, so the loop goes on.
    if (::waitpid(child, &status, WNOHANG) == child) {
      // A child ended by a signal gives -2, so that a crash is not taken for a wait that ran out
      // (-1).
      return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    ::usleep(10000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // By now the child has been killed and waited for, so no process is left behind.
  return -1;
}

// Records the changes announced to the change seam while it lives.
class AnnouncedChanges {
 public:
  AnnouncedChanges() {
    // The seam holds a pointer to this object, so the object must stay where it is until the
    // destructor takes the seam away. The words are copied into strings, as a view need not
    // outlive the call.
    previous_ = set_change_fault([this](std::string_view change) { words.emplace_back(change); });
  }
  // Puts back whatever seam was set before, so objects of this class may be nested if they end in
  // reverse order.
  ~AnnouncedChanges() { set_change_fault(previous_); }
  // Deleting the copies also leaves the class without moves: the address held by the seam stays
  // right, and the old seam is put back once.
  AnnouncedChanges(const AnnouncedChanges&) = delete;
  AnnouncedChanges& operator=(const AnnouncedChanges&) = delete;

  // In the order announced, which the tests compare as a whole.
  std::vector<std::string> words;

 private:
  ChangeFault previous_;
};

// A folder "work" with a file, a folder and links that lead out of it, into "outside".
class FolderHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Files go first, since the links below need "work" to exist already.
    write_file(dir_ / "outside" / "secret.txt", "secret");
    fs::create_directories(dir_ / "outside" / "folder");
    write_file(work_path() / "plain.txt", "plain");
    write_file(work_path() / "taken.txt", "taken");
    fs::create_directories(work_path() / "folder");
    fs::create_symlink(dir_ / "outside" / "secret.txt", work_path() / "link_file");
    fs::create_directory_symlink(dir_ / "outside" / "folder", work_path() / "link_folder");
    // Leads to a name that does not exist: a create that followed this link would make
    // "outside/not_yet", and a check that followed it would take the name for free.
    fs::create_symlink(dir_ / "outside" / "not_yet", work_path() / "dangling");
    int os_error = 0;
    // Opened last, on the finished tree. If this fails, the assertion below keeps the test body
    // from running.
    work_ = FolderHandle::open(work_path().string(), &os_error);
    ASSERT_TRUE(work_.is_open()) << os_error;
  }

  fs::path work_path() const { return dir_ / "work"; }

  // Declared before the handle and so destroyed after it: the handle goes first, then the folder.
  TempDir dir_;
  FolderHandle work_;
};

// A refused call: false with the code, and the tree as it was.
struct Refusal {
  // Names the case in the failure trace.
  std::string what;
  std::function<bool(const FolderHandle&, int*)> call;  // true when it was done
  int code;
};

void expect_refused(const std::vector<Refusal>& cases, const FolderHandle& folder,
                    const fs::path& root) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so a change made by one case is not blamed on the next.
    const auto before = tree(root);
    // Starts at 0 for each case, so a code left by the case before cannot pass for this one.
    int os_error = 0;
    EXPECT_FALSE(c.call(folder, &os_error));
    EXPECT_EQ(os_error, c.code);
    // The callers give the whole temporary folder as root, so a change made through a link in
    // "outside" shows here as well.
    EXPECT_EQ(tree(root), before);
  }
}

// This and the three helpers below turn a returned handle or content into the plain bool that a
// Refusal wants; what was opened is dropped at once.
bool opened_folder(const FolderHandle& h, std::string_view name, int* os_error) {
  return h.folder(name, os_error).is_open();
}
bool made_folder(const FolderHandle& h, std::string_view name, int* os_error) {
  return h.make_folder(name, os_error).is_open();
}
bool read(const FolderHandle& h, std::string_view name, int* os_error) {
  return h.read_file(name, os_error).has_value();
}
bool created(const FolderHandle& h, std::string_view name, int* os_error) {
  return h.create(name, os_error).is_open();
}

TEST_F(FolderHandleTest, ALinkIsRefusedAndNeverFollowed) {
  std::vector<Refusal> cases;
  for (const char* link : {"link_folder", "link_file", "dangling"}) {
    // A string of its own, because the lambdas below capture by value and run after this loop has
    // ended.
    const std::string name = link;
    cases.push_back({"folder " + name,
                     [=](const FolderHandle& h, int* e) { return opened_folder(h, name, e); },
                     kIsLink});
    cases.push_back({"read_file " + name,
                     [=](const FolderHandle& h, int* e) { return read(h, name, e); }, kIsLink});
    // "renamed" is a free name, so the refusal can come only from the source being a link.
    cases.push_back(
        {"rename_no_replace " + name,
         [=](const FolderHandle& h, int* e) { return h.rename_no_replace(name, "renamed", e); },
         kIsLink});
    // The target is a plain file, which replace_own may replace, so here too it is the source that
    // is refused.
    cases.push_back(
        {"replace_own " + name + " over a file",
         [=](const FolderHandle& h, int* e) { return h.replace_own(name, "taken.txt", e); },
         kIsLink});
    // Made new where a link stands: the name is taken, and nothing is made where it leads.
    cases.push_back({"create " + name,
                     [=](const FolderHandle& h, int* e) { return created(h, name, e); },
                     kFileExists});
    cases.push_back({"make_folder " + name,
                     [=](const FolderHandle& h, int* e) { return made_folder(h, name, e); },
                     kFileExists});
  }
  expect_refused(cases, work_, dir_.path());
  // Looks at the name itself without following, so even a new link standing there would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "outside" / "not_yet")));
}

TEST_F(FolderHandleTest, NothingIsReplaced) {
  const std::vector<Refusal> cases = {
      {"create over a file",
       [](const FolderHandle& h, int* e) { return created(h, "plain.txt", e); }, kFileExists},
      {"create over a folder",
       [](const FolderHandle& h, int* e) { return created(h, "folder", e); }, kFileExists},
      {"make_folder over a folder",
       [](const FolderHandle& h, int* e) { return made_folder(h, "folder", e); }, kFileExists},
      {"make_folder over a file",
       [](const FolderHandle& h, int* e) { return made_folder(h, "plain.txt", e); }, kFileExists},
      {"rename onto a file",
       [](const FolderHandle& h, int* e) {
         // The two files hold different text, so a replacement could not pass for an untouched
         // file.
         return h.rename_no_replace("plain.txt", "taken.txt", e);
       },
       kFileExists},
      {"rename onto a folder",
       [](const FolderHandle& h, int* e) { return h.rename_no_replace("plain.txt", "folder", e); },
       kFileExists},
      {"rename onto a link",
       [](const FolderHandle& h, int* e) {
         // The link's target is missing, so a check for a free name that followed links would let
         // this rename through.
         return h.rename_no_replace("plain.txt", "dangling", e);
       },
       kFileExists},
      {"rename a folder",
       [](const FolderHandle& h, int* e) { return h.rename_no_replace("folder", "moved", e); },
       kNotPlainFile},
      {"rename a missing name",
       [](const FolderHandle& h, int* e) { return h.rename_no_replace("missing", "moved", e); },
       kFileNotFound},
  };
  expect_refused(cases, work_, dir_.path());
}

TEST_F(FolderHandleTest, RenameToAFreeNameAndReplaceOwnFile) {
  int os_error = 0;
  ASSERT_TRUE(work_.rename_no_replace("plain.txt", "new.txt", &os_error)) << os_error;
  EXPECT_FALSE(fs::exists(work_path() / "plain.txt"));
  EXPECT_EQ(read_file(work_path() / "new.txt"), "plain");
  // The same file moves on: its text "plain" must end up under "taken.txt" in place of "taken",
  // and its former name must be gone.
  ASSERT_TRUE(work_.replace_own("new.txt", "taken.txt", &os_error)) << os_error;
  EXPECT_FALSE(fs::exists(work_path() / "new.txt"));
  EXPECT_EQ(read_file(work_path() / "taken.txt"), "plain");
}

TEST_F(FolderHandleTest, RemoveTakesALinkItselfAndNeverAFolder) {
  // Taken before the removals, to show that removing the links leaves their targets alone.
  const auto outside = tree(dir_ / "outside");
  int os_error = 0;
  for (const char* name : {"link_file", "link_folder", "dangling", "plain.txt"}) {
    EXPECT_TRUE(work_.remove(name, &os_error)) << name << ": " << os_error;
    // symlink_status looks at the link itself. A plain exists() would follow it and say false for
    // "dangling" even with the link still in place.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work_path() / name))) << name;
  }
  EXPECT_EQ(tree(dir_ / "outside"), outside);
  // "plain.txt" was removed by the loop above, which makes it the missing name here.
  const std::vector<Refusal> cases = {
      {"a folder", [](const FolderHandle& h, int* e) { return h.remove("folder", e); },
       kNotPlainFile},
      {"a missing name", [](const FolderHandle& h, int* e) { return h.remove("plain.txt", e); },
       kFileNotFound},
  };
  expect_refused(cases, work_, dir_.path());
}

TEST_F(FolderHandleTest, APipeIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((work_path() / "pipe").c_str(), 0644), 0);
  EXPECT_EQ(work_.look("pipe").kind, EntryKind::kOther);
  // Opened for reading, a pipe would wait for a writer that never comes.
  EXPECT_EQ(in_child_within(5,
                            [&] {
                              int os_error = 0;
                              // A failed expectation in the child would not reach the parent's
                              // test result, so the verdict travels as an exit code: 0 for the
                              // right refusal, 1 for anything else.
                              const bool refused = !work_.read_file("pipe", &os_error).has_value();
                              return refused && os_error == kNotPlainFile ? 0 : 1;
                            }),
            0)
      << "-1: read_file waited on a pipe";
  // These calls run in the test process itself, without the time limit used above.
  const std::vector<Refusal> cases = {
      {"rename_no_replace",
       [](const FolderHandle& h, int* e) { return h.rename_no_replace("pipe", "moved", e); },
       kNotPlainFile},
      {"create", [](const FolderHandle& h, int* e) { return created(h, "pipe", e); }, kFileExists},
  };
  expect_refused(cases, work_, dir_.path());
}

TEST_F(FolderHandleTest, OnlySingleNamesAreTaken) {
  // Set before the first call, so that an announcement made by any of the refused calls is caught.
  AnnouncedChanges announced;
  for (const std::string& bad :
       {std::string(), std::string("."), std::string(".."), std::string("/"),
        std::string("folder/x"), std::string("../outside"), std::string("a\0b", 3)}) {
    // Where a call takes two names, the other one is good ("plain.txt" exists, "x" is free), so
    // the refusal is due to the bad one.
    std::vector<Refusal> cases = {
        {"folder", [=](const FolderHandle& h, int* e) { return opened_folder(h, bad, e); },
         kPathNotFound},
        {"make_folder", [=](const FolderHandle& h, int* e) { return made_folder(h, bad, e); },
         kPathNotFound},
        {"read_file", [=](const FolderHandle& h, int* e) { return read(h, bad, e); },
         kPathNotFound},
        {"create", [=](const FolderHandle& h, int* e) { return created(h, bad, e); },
         kPathNotFound},
        {"rename from",
         [=](const FolderHandle& h, int* e) { return h.rename_no_replace(bad, "x", e); },
         kPathNotFound},
        {"rename to",
         [=](const FolderHandle& h, int* e) { return h.rename_no_replace("plain.txt", bad, e); },
         kPathNotFound},
        {"replace_own to",
         [=](const FolderHandle& h, int* e) { return h.replace_own("plain.txt", bad, e); },
         kPathNotFound},
        {"remove", [=](const FolderHandle& h, int* e) { return h.remove(bad, e); }, kPathNotFound},
    };
    // The bad names include an empty one and one with a NUL byte, so they are made visible for the
    // trace.
    for (Refusal& c : cases) c.what += " \"" + visible(bad) + "\"";
    expect_refused(cases, work_, dir_.path());
    // look has no error code to give: a name it does not take counts as missing.
    EXPECT_EQ(work_.look(bad).kind, EntryKind::kMissing) << visible(bad);
  }
  EXPECT_EQ(announced.words, std::vector<std::string>{});  // refused before any change began
}

// POSIX file names may hold "\": it is no separator there.
TEST_F(FolderHandleTest, ABackslashIsAByteOfAName) {
  int os_error = 0;
  // The name is three bytes long: "a", a backslash and "b".
  NewFile file = work_.create("a\\b", &os_error);
  ASSERT_TRUE(file.is_open()) << os_error;
  ASSERT_TRUE(file.write("x", &os_error));
  file.close();
  EXPECT_EQ(read_file(work_path() / "a\\b"), "x");
  // Taken as a separator, the backslash would have needed a folder "a".
  EXPECT_FALSE(fs::exists(work_path() / "a"));
  EXPECT_EQ(work_.read_file("a\\b", &os_error), "x");
}

TEST_F(FolderHandleTest, OpeningWhereAWalkStarts) {
  fs::create_directory_symlink(work_path(), dir_ / "via_link");
  int os_error = 0;
  // The starting path is the user's: "\" separators, and links on the way, are taken.
  EXPECT_TRUE(FolderHandle::open(backslashed(work_path()), &os_error).is_open());
  EXPECT_TRUE(FolderHandle::open((dir_ / "via_link").string(), &os_error).is_open());
  // The last path holds a NUL byte after the path of "work". Cut short there, it would name an
  // existing folder and open.
  for (const std::string& path : {(dir_ / "missing").string(), (work_path() / "plain.txt").string(),
                                  work_path().string() + std::string(1, '\0') + "x"}) {
    EXPECT_FALSE(FolderHandle::open(path, &os_error).is_open()) << visible(path);
    EXPECT_EQ(os_error, kPathNotFound) << visible(path);
  }
  const FolderHandle folder = work_.folder("folder", &os_error);
  ASSERT_TRUE(folder.is_open()) << os_error;
  // The child's name is joined with "\" even though the path given to open had "/" separators, so
  // the path mixes both.
  EXPECT_EQ(folder.path(), work_path().string() + "\\folder");
  EXPECT_FALSE(work_.folder("missing", &os_error).is_open());
  // A missing folder gives kPathNotFound, where open_file and remove_folder give kFileNotFound for
  // a missing name. A plain file in a folder's place gets the same code below.
  EXPECT_EQ(os_error, kPathNotFound);
  EXPECT_FALSE(work_.folder("plain.txt", &os_error).is_open());
  EXPECT_EQ(os_error, kPathNotFound);
}

// The handle is the folder, wherever it is renamed to; the old path names nothing of ours.
TEST_F(FolderHandleTest, AHandleFollowsItsFolderWhenRenamed) {
  fs::rename(work_path(), dir_ / "moved");
  // A new, empty folder takes the old path. A handle that went by path would work there without an
  // error, and the checks below would find its file in the wrong place.
  fs::create_directories(work_path());
  int os_error = 0;
  NewFile file = work_.create("after.txt", &os_error);
  ASSERT_TRUE(file.is_open()) << os_error;
  ASSERT_TRUE(file.write("after", &os_error));
  EXPECT_EQ(read_file(dir_ / "moved" / "after.txt"), "after");
  EXPECT_TRUE(fs::is_empty(work_path()));
  // The new folder has no "plain.txt", so finding it shows that looking goes by the handle as
  // well.
  EXPECT_EQ(work_.look("plain.txt").kind, EntryKind::kPlainFile);
  EXPECT_TRUE(work_.make_folder("sub", &os_error).is_open());
  EXPECT_TRUE(fs::is_directory(dir_ / "moved" / "sub"));
}

TEST_F(FolderHandleTest, LookAndNamesSeeLinksWithoutFollowing) {
  ASSERT_EQ(::mkfifo((work_path() / "pipe").c_str(), 0644), 0);
  // Only the plain file has a size, the 5 bytes of "plain"; for the other kinds it is 0, links
  // included.
  const struct {
    const char* name;
    EntryKind kind;
    uint64_t size;
  } cases[] = {
      {"plain.txt", EntryKind::kPlainFile, 5}, {"folder", EntryKind::kFolder, 0},
      {"link_file", EntryKind::kLink, 0},      {"link_folder", EntryKind::kLink, 0},
      {"dangling", EntryKind::kLink, 0},       {"pipe", EntryKind::kOther, 0},
      {"missing", EntryKind::kMissing, 0},
  };
  for (const auto& c : cases) {
    const EntryInfo info = work_.look(c.name);
    EXPECT_EQ(info.kind, c.kind) << c.name;
    EXPECT_EQ(info.size, c.size) << c.name;
  }
  int os_error = 0;
  EntryInfo read_info;
  EXPECT_EQ(work_.read_file("plain.txt", &os_error, &read_info), "plain");
  EXPECT_EQ(read_info.kind, EntryKind::kPlainFile);
  EXPECT_EQ(read_info.size, 5u);
  // The id is the same whether the file was read or looked at, and differs between two files, so
  // it can tell whether a name still stands for the same file.
  EXPECT_EQ(read_info.id, work_.look("plain.txt").id);
  EXPECT_NE(read_info.id, work_.look("taken.txt").id);

  std::vector<std::string> names = work_.names().value();
  // The file system gives names in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "folder", "link_file", "link_folder",
                                             "pipe", "plain.txt", "taken.txt"}));
}

// The modification time is the file's own, to the nanosecond, whether looked at or read, and
// a link's is its own, not its target's: a thumbnail is remade when it changes.
TEST_F(FolderHandleTest, TheModificationTimeIsTheFilesOwn) {
  const auto set_time = [&](const char* name, int64_t seconds, long nanoseconds) {
    // The first entry is the access time, the second the modification time; only the second is
    // checked.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // Without AT_SYMLINK_NOFOLLOW, setting the time of "link_file" would change "secret.txt"
    // instead.
    ASSERT_EQ(::utimensat(AT_FDCWD, (work_path() / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  set_time("plain.txt", 1700000000, 123456789);
  // The link's target was written just now, so a look that followed the link would give a time far
  // from this one.
  set_time("link_file", 1600000000, 0);
  set_time("taken.txt", -86400, 5);  // a day before 1970
  EXPECT_EQ(work_.look("plain.txt").modified, int64_t{1700000000123456789});
  EXPECT_EQ(work_.look("link_file").modified, int64_t{1600000000} * 1000000000);
  // Nanoseconds count forward from the second even before 1970: -86400 s and 5 ns make
  // -86399999999995.
  EXPECT_EQ(work_.look("taken.txt").modified, int64_t{-86400} * 1000000000 + 5);
  int os_error = 0;
  EntryInfo read_info;
  ASSERT_TRUE(work_.read_file("plain.txt", &os_error, &read_info));
  EXPECT_EQ(read_info.modified, int64_t{1700000000123456789});

  // Written again: a later time, whatever the size.
  write_file(work_path() / "plain.txt", "PLAIN");
  // "PLAIN" is as long as "plain", so the size cannot show the change. The clock must be past the
  // time set above.
  EXPECT_GT(work_.look("plain.txt").modified, int64_t{1700000000123456789});
}

// Only an empty folder is removed: never a link to one, a file, or a folder holding anything.
TEST_F(FolderHandleTest, RemoveFolderTakesOnlyAnEmptyFolder) {
  fs::create_directories(work_path() / "empty");
  write_file(work_path() / "full" / "kept.txt", "kept");
  // The linked folder is itself empty, so its refusal is due to the link and not to what it holds.
  expect_refused(
      {
          {"a folder holding a file",
           [](const FolderHandle& h, int* e) { return h.remove_folder("full", e); }, kFileExists},
          {"a link to a folder",
           [](const FolderHandle& h, int* e) { return h.remove_folder("link_folder", e); },
           kIsLink},
          {"a file", [](const FolderHandle& h, int* e) { return h.remove_folder("plain.txt", e); },
           kNotPlainFile},
          {"nothing", [](const FolderHandle& h, int* e) { return h.remove_folder("missing", e); },
           kFileNotFound},
      },
      work_, dir_.path());
  int os_error = 0;
  EXPECT_TRUE(work_.remove_folder("empty", &os_error)) << os_error;
  EXPECT_FALSE(fs::exists(work_path() / "empty"));
  EXPECT_TRUE(fs::exists(dir_ / "outside" / "folder"));
}

TEST_F(FolderHandleTest, AListingMarksLinks) {
  const std::optional<std::vector<FolderEntry>> entries = list_folder(work_path().string());
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> links;
  for (const FolderEntry& e : *entries) {
    // The mark is about the entry itself: a link to a file, one to a folder and one to nothing all
    // carry it.
    if (e.link) links.push_back(e.name);
  }
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"dangling", "link_file", "link_folder"}));
}

// A write cut short by the write seam reports failure, and the file holds what got written.
TEST_F(FolderHandleTest, AWriteCutShortSaysSo) {
  const struct {
    std::string name;
    std::vector<std::ptrdiff_t> writes;  // what each system write may take (-1: it fails); then all
    bool written;
    std::string left;
  } cases[] = {
      {"short, then the rest", {3}, true, "abcdef"},
      {"short, then failed", {3, -1}, false, "abc"},
      {"failed at once", {-1}, false, ""},
      {"nothing taken", {0}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int os_error = 0;
    // The case's name serves as the file name too, so each case writes a file of its own.
    NewFile file = work_.create(c.name, &os_error);
    ASSERT_TRUE(file.is_open()) << os_error;
    size_t asked = 0;
    // Gets the bytes still to be written and answers how many the write takes. For {3}, the first
    // answer leaves "def"; the second call is past the list and takes all 3, so "abcdef" is
    // complete.
    const WriteFault previous = set_write_fault([&](std::string_view rest) -> std::ptrdiff_t {
      const size_t write = asked++;
      // Past the list everything is taken, so the {0} case, which must fail, also shows that a
      // write taking nothing is not tried again.
      return write < c.writes.size() ? c.writes[write] : std::ssize(rest);
    });
    const bool written = file.write("abcdef", &os_error);
    // Put back right after the write, as the seam refers to variables of this round of the loop.
    set_write_fault(previous);
    EXPECT_EQ(written, c.written);
    if (!written) {
      EXPECT_EQ(os_error, kGeneralFailure);
    }
    // Read while the new file is still open: the bytes taken must be there without a close.
    EXPECT_EQ(read_file(work_path() / c.name), c.left);
  }
}

TEST_F(FolderHandleTest, EveryChangeIsAnnouncedFirst) {
  AnnouncedChanges announced;
  int os_error = 0;
  ASSERT_TRUE(work_.make_folder("new", &os_error).is_open());
  NewFile file = work_.create("f", &os_error);
  ASSERT_TRUE(file.write("abc", &os_error));
  ASSERT_TRUE(file.flush(&os_error));
  // Closing has no announcement in the list below.
  file.close();
  ASSERT_TRUE(work_.rename_no_replace("f", "g", &os_error));
  ASSERT_TRUE(work_.replace_own("g", "taken.txt", &os_error));
  ASSERT_TRUE(work_.remove("plain.txt", &os_error));
  ASSERT_TRUE(work_.flush(&os_error));
  // Looking changes nothing, and is not announced.
  work_.look("taken.txt");
  work_.names();
  work_.read_file("taken.txt", &os_error);
  work_.folder("folder", &os_error);
  // The whole list is compared, so an extra announcement or a different order fails as well.
  EXPECT_EQ(announced.words,
            (std::vector<std::string>{"make folder new", "create f", "write 3 bytes", "flush file",
                                      "rename f to g", "replace g to taken.txt", "remove plain.txt",
                                      "flush folder"}));
}

TEST_F(FolderHandleTest, AThrowBeforeAChangeStopsIt) {
  int os_error = 0;
  // Made before the throwing seam is set, since its own creation would be stopped otherwise.
  NewFile open_file = work_.create("open.txt", &os_error);
  ASSERT_TRUE(open_file.is_open());
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"make_folder", [&] { work_.make_folder("new", &os_error); }},
      {"create", [&] { work_.create("new.txt", &os_error); }},
      {"write", [&] { open_file.write("abc", &os_error); }},
      {"rename_no_replace", [&] { work_.rename_no_replace("plain.txt", "new.txt", &os_error); }},
      {"replace_own", [&] { work_.replace_own("plain.txt", "taken.txt", &os_error); }},
      {"remove", [&] { work_.remove("plain.txt", &os_error); }},
  };
  // A type of this test's own, so no other exception can pass for the stop.
  struct Stop {};
  // Throws at the announcement, which comes before the change; the tree must therefore be the same
  // after each call.
  const ChangeFault previous = set_change_fault([](std::string_view) { throw Stop(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = tree(dir_.path());
    EXPECT_THROW(c.change(), Stop);
    EXPECT_EQ(tree(dir_.path()), before);
  }
  // The seam is put back by hand here, before `open_file` goes out of scope.
  set_change_fault(previous);
}

// An opened file gives its bytes in pieces of the size asked for, then 0 at its end; a link, a
// folder or a missing name is not opened.
TEST_F(FolderHandleTest, AnOpenedFileIsReadInPieces) {
  write_file(work_path() / "seven.txt", "1234567");
  int os_error = 0;
  OpenedFile file = work_.open_file("seven.txt", &os_error);
  ASSERT_TRUE(file.is_open()) << os_error;
  EXPECT_EQ(file.info().kind, EntryKind::kPlainFile);
  EXPECT_EQ(file.info().size, 7u);
  EXPECT_EQ(file.info().id, work_.look("seven.txt").id);
  std::vector<std::string> pieces;
  char buffer[3];
  // The loop ends at 0, the end of the file, or at an empty result, a failed read. A failure
  // midway shows as missing pieces below.
  for (std::optional<size_t> got;
       (got = file.read(buffer, sizeof buffer, &os_error)) && *got > 0;) {
    // The length must be given: the buffer has no closing NUL, and after the last read it still
    // holds old bytes behind the "7".
    pieces.emplace_back(buffer, *got);
  }
  // Seven bytes through a buffer of three give 3, 3 and 1.
  EXPECT_EQ(pieces, (std::vector<std::string>{"123", "456", "7"}));
  const std::vector<Refusal> cases = {
      {"a link",
       [](const FolderHandle& h, int* e) { return h.open_file("link_file", e).is_open(); },
       kIsLink},
      {"a folder", [](const FolderHandle& h, int* e) { return h.open_file("folder", e).is_open(); },
       kNotPlainFile},
      {"a missing name",
       [](const FolderHandle& h, int* e) { return h.open_file("missing", e).is_open(); },
       kFileNotFound},
  };
  expect_refused(cases, work_, dir_.path());
}

// Who may change an opened file: its owner alone only while it is the running user's and neither
// its group nor others may write it. A file made for its owner alone is so whatever the umask.
TEST_F(FolderHandleTest, WhoMayWriteAnOpenedFile) {
  const struct {
    mode_t mode;
    uid_t owner;  // 0: the running user
    Writers writers;
  } cases[] = {
      {0600, 0, Writers::kOwnerAlone},      {0644, 0, Writers::kOwnerAlone},
      {0400, 0, Writers::kOwnerAlone},      {0620, 0, Writers::kOthersToo},
      {0602, 0, Writers::kOthersToo},       {0666, 0, Writers::kOthersToo},
      {0600, 4242, Writers::kAnotherOwner},
  };
  for (const auto& c : cases) {
    // The mode is printed in decimal: 0600 shows as 384.
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.owner));
    const fs::path path = work_path() / "list.txt";
    write_file(path, "list");
    // Set by chmod, so the umask has no part in the mode under test.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.owner != 0) {
      if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
      // A group of -1 leaves the group as it is, so only the owner changes.
      ASSERT_EQ(::chown(path.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    int os_error = 0;
    const OpenedFile file = work_.open_file("list.txt", &os_error);
    ASSERT_TRUE(file.is_open()) << os_error;
    EXPECT_EQ(file.writers(), c.writers);
    // Removed so that the next case starts from a new file of the running user, not from one with
    // the last mode, such as 0400, which its owner could not open for writing.
    fs::remove(path);
  }
  // With a umask of 0 the mode asked for by create reaches the file uncut. The umask belongs to
  // the whole process, so it is put back before any assertion can leave the test.
  const mode_t umask_was = ::umask(0);
  int os_error = 0;
  NewFile own = work_.create("own.txt", &os_error, NewFileAccess::kOwnerAlone);
  NewFile shared = work_.create("shared.txt", &os_error);
  ::umask(umask_was);
  ASSERT_TRUE(own.is_open() && shared.is_open());
  struct stat st;
  ASSERT_EQ(::stat((work_path() / "own.txt").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((work_path() / "shared.txt").c_str(), &st), 0);
  // Without kOwnerAlone the file is asked for with 0666, and narrowing that is left to the umask.
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

}  // namespace
}  // namespace vx::platform
