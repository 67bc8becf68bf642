/*
 * Runs the share simulator as a child process and talks to it through signals and files. The
 * constructor forks it, then polls until the mount point appears or the process ends; a failure is
 * left as text in why_not_ rather than thrown. After that SIGUSR1 asks for the operation counts,
 * which arrive in a file, and SIGTERM in the destructor ends the share.
 */
#include "simulated_share.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "test_support.h"

namespace vx::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A mounted file system has a different device number from the folder above it. A failed stat
// counts as not mounted.
bool is_mount_point(const fs::path& path) {
  struct stat here;
  struct stat parent;
  return ::stat(path.c_str(), &here) == 0 && ::stat(path.parent_path().c_str(), &parent) == 0 &&
         here.st_dev != parent.st_dev;
}

// Waits up to about five seconds for `done`.
template <typename Done>
bool wait_for(Done done) {
  for (int k = 0; k < 500; ++k) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace

SimulatedShare::SimulatedShare(const fs::path& folder, const Options& options) {
#ifndef VX_SHARE_SIM
  (void)folder;
  (void)options;
  why_not_ = "the share simulator was not built (it needs libfuse3-dev)";
#else
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_not_ = "FUSE cannot be mounted here: no usable /dev/fuse";
    return;
  }
  char name[] = "/tmp/vx-share-XXXXXX";
  if (::mkdtemp(name) == nullptr) {
    why_not_ = "no scratch folder for the share";
    return;
  }
  // Set as soon as the folder exists: the early returns below still complete the object, so its
  // destructor removes the folder.
  scratch_ = name;
  mount_point_ = scratch_ / "mnt";
  counts_file_ = scratch_ / "counts";
  fs::create_directories(mount_point_);
  const fs::path log = scratch_ / "share_sim.log";

  std::vector<std::string> args = {VX_SHARE_SIM, "--counts=" + counts_file_.string(),
                                   "--cache-s=" + std::to_string(options.cache_s)};
  if (options.ignore_case) args.emplace_back("--ignore-case");
  args.push_back(folder.string());
  args.push_back(mount_point_.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its share with it
    // Standard error goes to the log, whose text becomes part of why_not_ if mounting fails.
    if (FILE* f = std::freopen(log.c_str(), "w", stderr); f == nullptr) _exit(127);
    std::freopen("/dev/null", "w", stdout);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) {
    why_not_ = "cannot start the share simulator";
    return;
  }
  int status = 0;
  bool exited = false;
  const bool up = wait_for([&] {
    // Noticing an early exit here saves the full wait. The call also reaps the child, so `exited`
    // keeps the code below from signalling a process id that is no longer ours.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      return true;
    }
    return is_mount_point(mount_point_);
  });
  if (!up || exited) {
    if (!exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    why_not_ = "FUSE cannot be mounted here: " + read_file(log);
    return;
  }
  // Set only once the share is up, since mounted(), take_counts() and the destructor all take a
  // positive pid_ to mean a running simulator.
  pid_ = pid;
  take_counts();  // what mounting cost is no part of what a test measures
#endif
}

SimulatedShare::~SimulatedShare() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);  // the simulator unmounts and ends
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // Must follow the wait above: with the share still mounted, remove_all would descend into it and
  // could delete files of the served folder.
  if (!scratch_.empty()) {
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }
}

std::map<std::string, unsigned long> SimulatedShare::take_counts() {
  std::map<std::string, unsigned long> counts;
  if (pid_ <= 0) return counts;
  std::error_code ignored;
  // The old file goes first, so that a file found afterwards is the answer to this signal. Without
  // an answer in time the map comes back empty.
  fs::remove(counts_file_, ignored);
  ::kill(pid_, SIGUSR1);
  if (!wait_for([&] { return fs::exists(counts_file_); })) return counts;
  std::istringstream in(read_file(counts_file_));
  std::string kind;
  unsigned long n = 0;
  while (in >> kind >> n) counts[kind] = n;
  return counts;
}

}  // namespace vx::testing
