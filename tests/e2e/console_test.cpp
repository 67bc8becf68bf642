// The error box at a real terminal: drawn on the screen, keys taken one at a time.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "e2e.h"

namespace vx::testing {
namespace {

// The program on a pseudo-terminal of 80 x 24, standard error kept apart.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& args, const std::filesystem::path& err) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      std::vector<char*> argv;
      const std::string program = program_path();
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    close(master_);
  }

  // Reads what the screen receives until `text` has appeared (or a few seconds have passed).
  bool shows(const std::string& text) {
    for (int rounds = 0; rounds < 50 && screen_.find(text, seen_) == std::string::npos; ++rounds) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      screen_.append(buf, static_cast<size_t>(n));
    }
    const size_t at = screen_.find(text, seen_);
    if (at == std::string::npos) return false;
    seen_ = at + text.size();
    return true;
  }
  void type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  int exit_code() {
    const int status = wait_status();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The signal that ended the program, 0 when it exited.
  int end_signal() {
    const int status = wait_status();
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  void send(int signal_number) { kill(pid_, signal_number); }
  // The terminal's modes, as the program's side of it has them.
  termios modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }

 private:
  int wait_status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
  size_t seen_ = 0;
};

TEST_F(EndToEnd, ErrorBoxAtATerminal) {
  if (windows_program()) GTEST_SKIP() << "a pseudo-terminal is no Windows console";
  const auto err = root_.path() / "stderr";
  Terminal terminal({work().string(), "1234", "T1"}, err);
  // The box, with Quit highlighted first.
  ASSERT_TRUE(terminal.shows("Error DBFNTX/1001  Open error: supplrs.dbf"));
  ASSERT_TRUE(terminal.shows("(DOS Error 2)"));
  ASSERT_TRUE(terminal.shows("\x1b[0;1;37;44m Quit "));
  // Right, Right, Left: Retry highlighted; Enter retries, and the open fails again.
  terminal.type("\x1b[C");
  ASSERT_TRUE(terminal.shows("\x1b[0;1;37;44m Retry "));
  terminal.type("\x1b[C");
  ASSERT_TRUE(terminal.shows("\x1b[0;1;37;44m Default "));
  terminal.type("\x1b[D");
  ASSERT_TRUE(terminal.shows("\x1b[0;1;37;44m Retry "));
  terminal.type("\r");
  ASSERT_TRUE(terminal.shows("Error DBFNTX/1001  Open error: supplrs.dbf"));
  // "d" gives the open up; the index step then finds no table, which only Quit answers.
  terminal.type("d");
  ASSERT_TRUE(terminal.shows("Error DBCMD/2001  Workarea not in use: ORDLISTCLEAR"));
  terminal.type("\x1b");  // Escape: the box again
  ASSERT_TRUE(terminal.shows("Error DBCMD/2001  Workarea not in use: ORDLISTCLEAR"));
  terminal.type("Q");
  ASSERT_TRUE(terminal.shows("\x1b[?1049l"));  // the screen given back
  EXPECT_EQ(terminal.exit_code(), 1);
  EXPECT_THAT(read_file(err),
              IsQuitReport("Error DBCMD/2001  Workarea not in use: ORDLISTCLEAR",
                           (std::vector<std::string>{"ORDLISTCLEAR", "NETUSEPUT", "MAIN"})));
}

// Stopped by a signal while the box is up, the program first gives the terminal back: the main
// screen, the cursor, and the modes it found (keys echoed, read by the line).
TEST_F(EndToEnd, SignalWhileTheBoxIsUpRestoresTheTerminal) {
  if (windows_program()) GTEST_SKIP() << "POSIX signals at a pseudo-terminal: no Windows console";
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    Terminal terminal({work().string(), "1234", "T1"}, root_.path() / "stderr");
    ASSERT_TRUE(terminal.shows("\x1b[0;1;37;44m Quit "));
    ASSERT_FALSE(terminal.modes().c_lflag & ECHO);  // the box reads keys one at a time
    terminal.send(signal_number);
    EXPECT_TRUE(terminal.shows("\x1b[0m\x1b[?25h\x1b[?1049l"));
    EXPECT_EQ(terminal.end_signal(), signal_number);
    const termios after = terminal.modes();
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ICANON);
  }
}

}  // namespace
}  // namespace vx::testing
