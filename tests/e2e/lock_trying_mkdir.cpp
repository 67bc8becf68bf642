// A stand-in for the folder-making command, for the end-to-end tests: before it makes the folder
// (by running the real mkdir with its arguments), it tries the writers' lock of every index in
// its current directory, which is the database folder when the program makes an image folder, as
// another program's writer would, and appends "<index> free" or "<index> held" to the file that
// VX_LOCK_LOG names. A program that ran it while it kept an index's read lock would have kept
// that writer waiting as long as the child ran.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const char* log_path = std::getenv("VX_LOCK_LOG");
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().extension() != ".ntx") continue;
    const int fd = ::open(entry.path().c_str(), O_RDWR);
    if (fd < 0) continue;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1000000000;
    lock.l_len = 1;
    const bool free = ::fcntl(fd, F_SETLK, &lock) == 0;
    ::close(fd);  // lets go of the lock, if taken
    log += entry.path().filename().string() + (free ? " free\n" : " held\n");
  }
  if (log_path != nullptr) {
    if (FILE* out = std::fopen(log_path, "a")) {
      std::fputs(log.c_str(), out);
      std::fclose(out);
    }
  }
  argv[0] = const_cast<char*>("/bin/mkdir");
  ::execv("/bin/mkdir", argv);
  (void)argc;
  return 127;
}
