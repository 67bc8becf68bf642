// bench_run: times whole runs of a program, paired run by run with a floor program (one that
// starts and ends at once), so that what is left is the program's own cost above process start.
//
//   bench_run RUNS FLOOR PROGRAM [ARG...]
//
// Each round runs PROGRAM, then FLOOR, with standard input, output and error on /dev/null, and
// measures the wall time from spawn to exit. The peak resident memory of each is read in runs of
// their own, at the moment the process exits (the exit status's peak would also count the
// memory the spawning process had before the exec). Prints one line:
//   <program median µs> <floor median µs> <median of the paired ratios> <program peak KiB>
//   <floor peak KiB>
// and exits 1 when PROGRAM exited other than 0.
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double micros = 0;
  int status = -1;
};

Sample run_once(const std::vector<char*>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  Sample s;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(2);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  s.micros = std::chrono::duration<double, std::micro>(end - start).count();
  s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return s;
}

// The process's peak resident memory (VmHWM) in KiB, read while it stops on its way out.
long peak_kib(const std::vector<char*>& argv) {
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd) {
      const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      dup2(null, fd);
    }
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);  // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
  long peak = 0;
  long pass_on = 0;  // a signal the program was sent is delivered to it, not swallowed
  for (;;) {
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(pass_on));
    pass_on = 0;
    if (waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:")) peak = std::atol(line.c_str() + 6);
      }
    } else if (WIFSTOPPED(status)) {
      pass_on = WSTOPSIG(status);
    }
  }
  return peak;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_run RUNS FLOOR PROGRAM [ARG...]\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  const std::vector<char*> floor{argv[2], nullptr};
  std::vector<char*> program(argv + 3, argv + argc);
  program.push_back(nullptr);

  for (int i = 0; i < 5; ++i) {  // warm the page cache and the file system's lookups
    run_once(program);
    run_once(floor);
  }
  std::vector<double> times, floor_times, ratios;
  for (int i = 0; i < runs; ++i) {
    const Sample p = run_once(program);
    const Sample f = run_once(floor);
    if (p.status != 0) {
      std::fprintf(stderr, "bench_run: %s exited with %d\n", program[0], p.status);
      return 1;
    }
    times.push_back(p.micros);
    floor_times.push_back(f.micros);
    ratios.push_back(p.micros / f.micros);
  }
  std::printf("%.0f %.0f %.2f %ld %ld\n", median(times), median(floor_times), median(ratios),
              peak_kib(program), peak_kib(floor));
  return 0;
}
