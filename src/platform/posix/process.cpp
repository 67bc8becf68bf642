// Folder creation on POSIX: the system's "mkdir -p" runs as a child process in our console.
//
// The path goes to the child as one argument vector entry and no shell ever sees it, so no byte
// of it (quote, "%", "$(", "`", ";", "&", newline, a leading "-") can split it, start another
// command or be replaced.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

extern char** environ;

namespace vx::platform {
namespace {

// The first executable regular file of that name in a folder of PATH. Only absolute PATH entries
// count: an empty or relative entry names a folder below the current directory, which is the
// shared database folder while the run makes folders, and nothing there is run.
std::optional<std::string> find_on_path(std::string_view program) {
  const char* path_var = std::getenv("PATH");
  if (path_var == nullptr) return std::nullopt;
  std::string_view rest = path_var;
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') {
      std::string candidate(entry);
      if (candidate.back() != '/') candidate += '/';
      candidate += program;
      struct stat st;
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// While the child runs, Ctrl+C and Ctrl+\ belong to it: we ignore them and the child starts with
// the dispositions we found (default, unless we were started with them ignored). The terminal
// modes are not touched, so the child sees those in force, which are the ones found at start.
class ConsoleHandOver {
 public:
  ConsoleHandOver() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved_int_);
    ::sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~ConsoleHandOver() {
    ::sigaction(SIGINT, &saved_int_, nullptr);
    ::sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  ConsoleHandOver(const ConsoleHandOver&) = delete;
  ConsoleHandOver& operator=(const ConsoleHandOver&) = delete;

  // The signals the child must reset to default, having inherited our "ignore".
  sigset_t child_defaults() const {
    sigset_t set;
    sigemptyset(&set);
    if (saved_int_.sa_handler != SIG_IGN) sigaddset(&set, SIGINT);
    if (saved_quit_.sa_handler != SIG_IGN) sigaddset(&set, SIGQUIT);
    return set;
  }

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

// Starts the program with the arguments in our console, environment and current directory, and
// waits for it without a time limit. Its exit status is of no interest.
void run_and_wait(const std::string& program, char* const argv[]) {
  // Whatever we buffered must reach the console before the child writes.
  std::fflush(stdout);
  std::fflush(stderr);

  ConsoleHandOver hand_over;
  posix_spawnattr_t attr;
  if (::posix_spawnattr_init(&attr) != 0) return;
  const sigset_t defaults = hand_over.child_defaults();
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, environ);
  ::posix_spawnattr_destroy(&attr);
  if (spawned != 0) return;

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void os::make_folders(std::string_view path) {
  const std::optional<std::string> mkdir = find_on_path("mkdir");
  if (!mkdir) return;

  std::string arg0 = *mkdir;
  std::string parents = "-p";
  std::string end_of_options = "--";
  std::string folder = native_path(path);
  char* const argv[] = {arg0.data(), parents.data(), end_of_options.data(), folder.data(), nullptr};
  run_and_wait(*mkdir, argv);
}

}  // namespace vx::platform
