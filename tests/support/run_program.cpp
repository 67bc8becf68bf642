/*
 * Starts a program in a forked child, waits for it and returns its exit code and output. The
 * command line and environment are settled before the fork; for a name ending in ".exe" they are
 * first rewritten so that Wine is what gets executed. Standard streams go through files in a
 * scratch folder, so the parent need not drain pipes while it waits and reads the output only
 * after the child has ended.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "test_support.h"

extern char** environ;

namespace vx::testing {

namespace {

bool is_windows_program(const std::string& program) { return program.ends_with(".exe"); }

// An absolute POSIX path, not a "//" runtime switch nor the Windows help switch "/?".
bool is_posix_path(const std::string& arg) {
  // "/tmp/a" passes; "/", "//x", "/?" and relative names do not.
  return arg.size() >= 2 && arg[0] == '/' && arg[1] != '/' && arg != "/?";
}

// A colon-separated POSIX search path as a Windows one.
std::string wine_search_path(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string entry = path.substr(start, end - start);
    if (!out.empty()) out += ';';
    out += is_posix_path(entry) ? wine_path(entry) : entry;
    start = end + 1;
  }
  return out;
}

// The command line and environment that start a Windows program under Wine.
void run_under_wine(std::vector<std::string>& argv, std::vector<std::string>& env) {
  for (std::string& a : argv) {
    if (is_posix_path(a)) a = wine_path(a);
  }
  const char* wine = std::getenv("VX_WINE");
  // Inserted after the translation loop, so Wine's own path stays in POSIX form while the program,
  // now second, is already translated.
  argv.insert(argv.begin(), wine ? wine : "/usr/bin/wine");
  std::vector<std::string> out;
  for (const std::string& e : env) {
    // The caller's PATH moves to WINEPATH, and a WINEPATH already in the environment is dropped,
    // so that just one source decides the Windows search path.
    if (e.starts_with("PATH=")) {
      out.push_back("WINEPATH=" + wine_search_path(e.substr(5)));
    } else if (e.starts_with("COMSPEC=") && is_posix_path(e.substr(8))) {
      out.push_back("COMSPEC=" + wine_path(e.substr(8)));
    } else if (!e.starts_with("WINEPATH=")) {
      out.push_back(e);
    }
  }
  out.push_back("PATH=/usr/bin:/bin");  // for Wine itself
  // These come from the test's own environment even when the caller asked for a fresh one; an
  // entry already in the list wins.
  for (const char* name : {"HOME", "WINEPREFIX", "WINEDEBUG", "WINESERVER"}) {
    const std::string key = std::string(name) + "=";
    const char* value = std::getenv(name);
    if (value &&
        std::none_of(out.begin(), out.end(), [&](auto& e) { return e.starts_with(key); })) {
      out.push_back(key + value);
    }
  }
  env = std::move(out);
}

}  // namespace

std::string program_path() {
  if (const char* windows = std::getenv("VX_WINDOWS_PROGRAM"); windows && *windows) {
    // Made absolute because the child may change folder before it executes the program.
    return std::filesystem::absolute(windows).string();
  }
#ifdef VX_BINARY
  return VX_BINARY;
#else
  const char* path = std::getenv("VX_BINARY");
  return path ? path : "vorlix";
#endif
}

bool windows_program() { return is_windows_program(program_path()); }

std::string wine_path(const std::string& posix_path) {
  std::string out = "Z:" + posix_path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options) {
  TempDir scratch;
  const auto out_path = scratch / "stdout";
  const auto err_path = scratch / "stderr";
  const auto in_path = scratch / "stdin";
  if (options.input) write_file(in_path, *options.input);

  std::vector<std::string> env;
  if (options.keep_environment) {
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  }
  for (const std::string& entry : options.environment) {
    // The name keeps its "=", so replacing "PATH=" leaves "PATHEXT=" alone. Erasing before adding
    // means a later entry for the same name wins.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
  }

  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  if (is_windows_program(program)) run_under_wine(command, env);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A failed chdir shows up as exit code 126 and a failed execve as 127, just as if the program
    // had returned them.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    if (options.input) {
      const int in = open(in_path.c_str(), O_RDONLY);
      dup2(in, 0);
    } else {
      close(0);
    }
    std::vector<char*> argv;
    // These pointers refer into `command` and `env`, which must not change until execve.
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  ProgramRun run;
  if (options.time_limit_s > 0) {
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.time_limit_s);
    // Polls every 10 ms without blocking, so the limit can be checked between looks. An
    // interrupted waitpid is tried again; another error ends the loop.
    for (pid_t done; (done = waitpid(pid, &status, WNOHANG)) != pid;) {
      if (done < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= limit) {
        kill(pid, SIGKILL);
        run.timed_out = true;
        // The killed child still has to be reaped, which also fills in `status`. If it ended by
        // itself just before the kill, its own exit code is reported with timed_out set.
        while (waitpid(pid, &status, 0) < 0) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    while (waitpid(pid, &status, 0) < 0) {
    }
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

}  // namespace vx::testing
