// Console, arguments and process end on POSIX.
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/key_bytes.h"
#include "platform/platform.h"

namespace vx::platform {
namespace {

termios g_saved_modes;
volatile sig_atomic_t g_in_dialog = false;
struct sigaction g_saved_actions[2];
constexpr int kEndingSignals[2] = {SIGINT, SIGTERM};

// What the dialog's screen is left with when the process is stopped while it is up: plain colours,
// the cursor shown, the main screen back.
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// All the bytes, or the errno of the write that failed (ENOSPC for one that took nothing).
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// One byte of standard input; -1 at its end (or when it is closed or unreadable).
int read_byte() {
  unsigned char c;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// Whether another byte arrives soon: tells a lone Escape from the start of an escape sequence.
bool byte_follows() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return ::poll(&p, 1, 50) > 0;
}

// SIGINT or SIGTERM while the dialog is up: the terminal is given back as it was, then the signal
// ends the process as it would have. Only async-signal-safe calls here.
void on_ending_signal(int signal_number) {
  if (g_in_dialog) {
    (void)!::write(STDOUT_FILENO, kLeaveScreen, sizeof kLeaveScreen - 1);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_modes);
    g_in_dialog = false;
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void catch_ending_signals() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 2; ++i) ::sigaction(kEndingSignals[i], &action, &g_saved_actions[i]);
}

void release_ending_signals() {
  for (int i = 0; i < 2; ++i) ::sigaction(kEndingSignals[i], &g_saved_actions[i], nullptr);
}

}  // namespace

void start_process() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number: this one, as those below it are open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) ::close(opened);
  }
}

void file_size_limit_as_write_error() { ::signal(SIGXFSZ, SIG_IGN); }

void one_heap_under_address_limit() {
#ifdef __GLIBC__
  // The C library gives each thread an arena of its own, up to eight a core, and each reserves
  // 64 MiB of address space: under a limit they would take what it leaves for decoding (on 15
  // cores, well over a gigabyte of reservations).
  rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    ::mallopt(M_ARENA_MAX, 1);
  }
#endif
}

std::optional<uint64_t> address_space_left() {
  rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // statm's first number: the pages mapped now. Unreadable, the whole limit is taken as left
  // (the budget's share of it leaves room for what was not counted).
  uint64_t mapped = 0;
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[64] = {};
    if (::read(fd, text, sizeof text - 1) > 0) {
      mapped = std::strtoull(text, nullptr, 10) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    }
    ::close(fd);
  }
  const uint64_t cap = limit.rlim_cur;
  return cap > mapped ? cap - mapped : 0;
}

std::vector<std::string> arguments(int argc, char** argv) {
  // The shell has split the command line already.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

bool console_interactive() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

bool output_on_terminal() { return ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1; }

Key read_key() {
  const int c = read_byte();
  if (c != 0x1B || !g_in_dialog || !byte_follows()) return key_of_byte(c);
  // An escape sequence from the terminal: CSI C/D are the arrows, CSI Z is Shift-Tab.
  const int second = read_byte();
  if (second != '[' && second != 'O') return {KeyKind::kOther, 0};
  int final_byte = read_byte();
  while (final_byte >= 0x20 && final_byte < 0x40) final_byte = read_byte();  // parameters
  switch (final_byte) {
    case 'C':
      return {KeyKind::kRight, 0};
    case 'D':
      return {KeyKind::kLeft, 0};
    case 'Z':
      return {KeyKind::kBackTab, 0};
    case -1:
      return {KeyKind::kEnd, 0};
    default:
      return {KeyKind::kOther, 0};
  }
}

ConsoleSize console_size() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    return {ws.ws_col, ws.ws_row};
  }
  return {};
}

void begin_dialog() {
  if (g_in_dialog || ::tcgetattr(STDIN_FILENO, &g_saved_modes) != 0) return;
  termios raw = g_saved_modes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  catch_ending_signals();
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    g_in_dialog = true;
  } else {
    release_ending_signals();
  }
}

void end_dialog() {
  if (!g_in_dialog) return;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_modes);
  g_in_dialog = false;
  release_ending_signals();
}

bool write_stdout(std::string_view bytes, int* os_error) {
  const int err = write_all(STDOUT_FILENO, bytes);
  if (err == 0) return true;
  if (os_error != nullptr)
    *os_error = err == EACCES || err == EPERM ? kAccessDenied : kGeneralFailure;
  return false;
}

void write_stderr(std::string_view bytes) { (void)write_all(STDERR_FILENO, bytes); }

void exit_process(int code) {
  end_dialog();
  std::exit(code);
}

}  // namespace vx::platform
