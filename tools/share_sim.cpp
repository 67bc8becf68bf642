// share_sim: a simulated network share for tests and the benchmark. A FUSE pass-through file
// system over a folder that counts every operation the kernel sends it, by kind, and can wait a
// set time per operation (a round trip to the server), keep names and attributes in the client's
// caches for a set time (as an SMB client does), and match names in any letter case (as a Windows
// server does). Reads and writes always reach it, as they do on a share opened shared with byte
// locks; byte locks and whole-file locks are held on the folder's files, so that they exclude
// other programs as on the server.
//
// Usage: share_sim [--delay-us=N] [--cache-s=SECONDS] [--ignore-case] [--counts=FILE]
//                  [--trace] FOLDER MOUNTPOINT
// Runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT, or SIGTERM). The counts are
// written to FILE (as "kind count" lines, then "total N") at unmount and on SIGUSR1; SIGUSR1 also
// starts the counts again from zero. FILE is written beside and renamed into place, so that a
// reader never sees half of it.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The operations counted: each is one round trip from the client to the server. A file made by
// an open counts as an open. The unlock of the closing program's byte locks that the kernel sends
// with every close counts as a lock; the close itself is the release of the open.
enum Kind {
  kGetattr,
  kReadlink,
  kReaddir,
  kOpen,
  kRead,
  kWrite,
  kTruncate,
  kClose,
  kFlock,
  kLock,
  kMkdir,
  kUnlink,
  kRmdir,
  kRename,
  kChmod,
  kUtimens,
  kFsync,
  kStatfs,
  kKinds
};
constexpr const char* kKindNames[kKinds] = {
    "getattr", "readlink", "readdir", "open",  "read",   "write", "truncate", "close", "flock",
    "lock",    "mkdir",    "unlink",  "rmdir", "rename", "chmod", "utimens",  "fsync", "statfs"};

struct Settings {
  std::string source;  // the served folder, absolute, without a trailing "/"
  useconds_t delay_us = 0;
  double cache_s = 0;
  bool ignore_case = false;
  std::string counts_file;
  bool trace = false;  // each operation on standard error, as it comes
};
Settings settings;
std::atomic<unsigned long> counts[kKinds];

void count(Kind kind, const char* path = "") {
  counts[kind].fetch_add(1, std::memory_order_relaxed);
  if (settings.trace) std::fprintf(stderr, "%s %s\n", kKindNames[kind], path);
  if (settings.delay_us > 0) ::usleep(settings.delay_us);
}

// Writes the counts to the counts file and starts them again from zero. Only async-signal-safe
// calls: it runs in the SIGUSR1 handler.
void dump_counts() {
  if (settings.counts_file.empty()) return;
  char text[64 * kKinds + 64];
  size_t at = 0;
  auto put = [&](const char* s) {
    while (*s != '\0' && at < sizeof text) text[at++] = *s++;
  };
  auto put_number = [&](unsigned long n) {
    char digits[24];
    int d = 0;
    do {
      digits[d++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (d > 0 && at < sizeof text) text[at++] = digits[--d];
  };
  unsigned long total = 0;
  for (int k = 0; k < kKinds; ++k) {
    const unsigned long n = counts[k].exchange(0);
    if (n == 0) continue;
    total += n;
    put(kKindNames[k]);
    put(" ");
    put_number(n);
    put("\n");
  }
  put("total ");
  put_number(total);
  put("\n");
  char temp[4096];
  const size_t length = settings.counts_file.size();
  if (length + 5 > sizeof temp) return;
  std::memcpy(temp, settings.counts_file.c_str(), length);
  std::memcpy(temp + length, ".new", 5);
  const int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const bool written = ::write(fd, text, at) == static_cast<ssize_t>(at);
  ::close(fd);
  if (written) ::rename(temp, settings.counts_file.c_str());
}

void on_usr1(int) {
  const int saved = errno;
  dump_counts();
  errno = saved;
}

// The folder's path for a path of the mount. Ignoring letter case, each part that is not there
// as spelt is looked for in its folder in any letter case; a part found in neither spelling stays
// as spelt (a file about to be made).
std::string real_path(const char* path) {
  std::string real = settings.source;
  std::string_view rest(path);
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) break;
    const size_t slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
    std::string next = real + "/" + part;
    struct stat st;
    if (settings.ignore_case && ::lstat(next.c_str(), &st) != 0) {
      if (DIR* dir = ::opendir(real.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
          if (::strcasecmp(entry->d_name, part.c_str()) == 0) {
            next = real + "/" + entry->d_name;
            break;
          }
        }
        ::closedir(dir);
      }
    }
    real = std::move(next);
  }
  return real;
}

int result(int rc) { return rc == -1 ? -errno : 0; }
int fd_of(const fuse_file_info* fi) { return static_cast<int>(fi->fh); }

void* sim_init(fuse_conn_info*, fuse_config* cfg) {
  cfg->entry_timeout = settings.cache_s;
  cfg->attr_timeout = settings.cache_s;
  cfg->negative_timeout = settings.cache_s;
  cfg->direct_io = 1;  // every read and write reaches the server
  cfg->kernel_cache = 0;
  cfg->hard_remove = 1;
  cfg->use_ino = 0;
  return nullptr;
}

void sim_destroy(void*) { dump_counts(); }

int sim_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  count(kGetattr, path);
  if (fi != nullptr) return result(::fstat(fd_of(fi), st));
  return result(::lstat(real_path(path).c_str(), st));
}

int sim_readlink(const char* path, char* buf, size_t size) {
  count(kReadlink, path);
  const ssize_t n = ::readlink(real_path(path).c_str(), buf, size - 1);
  if (n == -1) return -errno;
  buf[n] = '\0';
  return 0;
}

int sim_readdir(const char* path, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info*,
                fuse_readdir_flags) {
  count(kReaddir, path);
  DIR* dir = ::opendir(real_path(path).c_str());
  if (dir == nullptr) return -errno;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st = {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (filler(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  ::closedir(dir);
  return 0;
}

int sim_open(const char* path, fuse_file_info* fi) {
  count(kOpen, path);
  const int fd = ::open(real_path(path).c_str(), fi->flags);
  if (fd == -1) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  fi->direct_io = 1;
  return 0;
}

int sim_create(const char* path, mode_t mode, fuse_file_info* fi) {
  count(kOpen, path);
  const int fd = ::open(real_path(path).c_str(), fi->flags | O_CREAT, mode);
  if (fd == -1) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  fi->direct_io = 1;
  return 0;
}

int sim_read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  count(kRead, path);
  const ssize_t n = ::pread(fd_of(fi), buf, size, offset);
  return n == -1 ? -errno : static_cast<int>(n);
}

int sim_write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  count(kWrite, path);
  const ssize_t n = ::pwrite(fd_of(fi), buf, size, offset);
  return n == -1 ? -errno : static_cast<int>(n);
}

int sim_truncate(const char* path, off_t size, fuse_file_info* fi) {
  count(kTruncate, path);
  if (fi != nullptr) return result(::ftruncate(fd_of(fi), size));
  return result(::truncate(real_path(path).c_str(), size));
}

int sim_flush(const char*, fuse_file_info*) { return 0; }

int sim_release(const char* path, fuse_file_info* fi) {
  count(kClose, path);
  ::close(fd_of(fi));
  return 0;
}

int sim_fsync(const char* path, int datasync, fuse_file_info* fi) {
  count(kFsync, path);
  return result(datasync ? ::fdatasync(fd_of(fi)) : ::fsync(fd_of(fi)));
}

int sim_flock(const char* path, fuse_file_info* fi, int op) {
  count(kFlock, path);
  return result(::flock(fd_of(fi), op));
}

// Byte locks are held as locks of the open file description, one per open of a client: locks of
// different opens conflict as on the server, and a close lets go of its own.
int sim_lock(const char* path, fuse_file_info* fi, int cmd, struct flock* lock) {
  count(kLock, path);
  if (fi->flush) return 0;  // the close's unlock: the locks go with the descriptor
  int ofd_cmd = F_OFD_SETLK;
  if (cmd == F_SETLKW) ofd_cmd = F_OFD_SETLKW;
  if (cmd == F_GETLK) ofd_cmd = F_OFD_GETLK;
  lock->l_pid = 0;
  const int rc = ::fcntl(fd_of(fi), ofd_cmd, lock);
  if (rc == -1) return -errno;
  if (cmd == F_GETLK && lock->l_type != F_UNLCK) lock->l_pid = -1;
  return 0;
}

int sim_mkdir(const char* path, mode_t mode) {
  count(kMkdir, path);
  return result(::mkdir(real_path(path).c_str(), mode));
}

int sim_unlink(const char* path) {
  count(kUnlink, path);
  return result(::unlink(real_path(path).c_str()));
}

int sim_rmdir(const char* path) {
  count(kRmdir, path);
  return result(::rmdir(real_path(path).c_str()));
}

int sim_rename(const char* from, const char* to, unsigned int flags) {
  count(kRename, from);
  if (flags != 0) return -EINVAL;
  return result(::rename(real_path(from).c_str(), real_path(to).c_str()));
}

int sim_chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  count(kChmod, path);
  if (fi != nullptr) return result(::fchmod(fd_of(fi), mode));
  return result(::chmod(real_path(path).c_str(), mode));
}

int sim_utimens(const char* path, const struct timespec times[2], fuse_file_info* fi) {
  count(kUtimens, path);
  if (fi != nullptr) return result(::futimens(fd_of(fi), times));
  return result(::utimensat(AT_FDCWD, real_path(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int sim_statfs(const char* path, struct statvfs* st) {
  count(kStatfs, path);
  return result(::statvfs(real_path(path).c_str(), st));
}

bool take_value(std::string_view arg, std::string_view name, std::string* value) {
  if (!arg.starts_with(name)) return false;
  *value = std::string(arg.substr(name.size()));
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: share_sim [--delay-us=N] [--cache-s=SECONDS] [--ignore-case] "
               "[--counts=FILE] [--trace] FOLDER MOUNTPOINT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> places;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string value;
    if (take_value(arg, "--delay-us=", &value)) {
      settings.delay_us = static_cast<useconds_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (take_value(arg, "--cache-s=", &value)) {
      settings.cache_s = std::strtod(value.c_str(), nullptr);
    } else if (arg == "--trace") {
      settings.trace = true;
    } else if (arg == "--ignore-case") {
      settings.ignore_case = true;
    } else if (take_value(arg, "--counts=", &value)) {
      char* absolute = ::realpath(".", nullptr);
      settings.counts_file = value.starts_with("/") || absolute == nullptr
                                 ? value
                                 : std::string(absolute) + "/" + value;
      std::free(absolute);
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      places.emplace_back(arg);
    }
  }
  if (places.size() != 2) return usage();
  char* source = ::realpath(places[0].c_str(), nullptr);
  if (source == nullptr) {
    std::perror(places[0].c_str());
    return 1;
  }
  settings.source = source;
  std::free(source);
  if (settings.source == "/") settings.source.clear();

  struct sigaction usr1 = {};
  usr1.sa_handler = on_usr1;
  usr1.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &usr1, nullptr);

  fuse_operations ops = {};
  ops.init = sim_init;
  ops.destroy = sim_destroy;
  ops.getattr = sim_getattr;
  ops.readlink = sim_readlink;
  ops.readdir = sim_readdir;
  ops.open = sim_open;
  ops.create = sim_create;
  ops.read = sim_read;
  ops.write = sim_write;
  ops.truncate = sim_truncate;
  ops.flush = sim_flush;
  ops.release = sim_release;
  ops.fsync = sim_fsync;
  ops.flock = sim_flock;
  ops.lock = sim_lock;
  ops.mkdir = sim_mkdir;
  ops.unlink = sim_unlink;
  ops.rmdir = sim_rmdir;
  ops.rename = sim_rename;
  ops.chmod = sim_chmod;
  ops.utimens = sim_utimens;
  ops.statfs = sim_statfs;

  std::vector<std::string> fuse_args = {argv[0], "-f", "-o", "fsname=share_sim,subtype=share_sim",
                                        places[1]};
  std::vector<char*> fuse_argv;
  for (std::string& a : fuse_args) fuse_argv.push_back(a.data());
  return fuse_main(static_cast<int>(fuse_argv.size()), fuse_argv.data(), &ops, nullptr);
}
