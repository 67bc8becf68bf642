/*
 * Keeps a file held from a forked child for as long as a HeldFile object lives. Two pipes join the
 * processes: one byte on the first tells the constructor whether to return or throw, and the child
 * then blocks on the second until the destructor closes its write end. For a Windows program the
 * child becomes the Wine helper, which gets the same pipe ends as standard output and input.
 */
#include "held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "run_program.h"

namespace vx::testing {
namespace {

// The Windows holder: VX_WINDOWS_HOLDER, else tools/hold_file.exe beside the Windows program.
std::string windows_holder() {
  if (const char* holder = std::getenv("VX_WINDOWS_HOLDER"); holder && *holder) return holder;
  return (std::filesystem::path(program_path()).parent_path() / "tools" / "hold_file.exe").string();
}

// In the child: hold the file through the Windows helper, telling on `ready`, ending when
// `release` ends.
[[noreturn]] void hold_under_wine(const std::filesystem::path& path, bool exclusive, int ready,
                                  int release) {
  dup2(release, 0);
  dup2(ready, 1);
  const char* wine = std::getenv("VX_WINE");
  std::string program = wine ? wine : "/usr/bin/wine";
  std::string holder = windows_holder();
  std::string target = wine_path(path.string());
  std::string mode = exclusive ? "exclusive" : "shared";
  char* const argv[] = {program.data(), holder.data(), target.data(), mode.data(), nullptr};
  execv(argv[0], argv);
  // Reached only when execv fails. No byte was written, so the constructor reads end of file and
  // throws.
  _exit(127);
}

}  // namespace

HeldFile::HeldFile(const std::filesystem::path& path, bool exclusive) {
  int ready[2];
  int release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    close(ready[0]);
    // Were this copy left open, the child's own read below would never see end of file.
    close(release[1]);
    if (windows_program()) hold_under_wine(path, exclusive, ready[1], release[0]);
    const int fd = open(path.c_str(), O_RDWR);
    const char ok = fd >= 0 && flock(fd, exclusive ? LOCK_EX : LOCK_SH) == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);  // returns when the holder ends
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char ok = 0;
  const bool told = read(ready[0], &ok, 1) == 1;
  close(ready[0]);
  if (!told || ok != '1') throw std::runtime_error("could not hold " + path.string());
}

HeldFile::~HeldFile() {
  // Closing must come before waiting, or both processes would wait for each other.
  close(release_);
  waitpid(child_, nullptr, 0);
}

}  // namespace vx::testing
