// bench_run: times whole runs of a program, paired run by run with a floor program (one that
// starts and ends at once), so that what is left is the program's own cost above process start.
//
//   bench_run RUNS FLOOR PROGRAM [ARG...]
//
// Each round runs PROGRAM, then FLOOR, with standard input, output and error on /dev/null, and
// measures the wall time from spawn to exit and the peak resident memory. Prints one line:
//   <program median µs> <floor median µs> <median of the paired ratios> <program peak KiB>
//   <floor peak KiB>
// and exits 1 when PROGRAM exited other than 0.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double micros = 0;
  long peak_kib = 0;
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
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  s.micros = std::chrono::duration<double, std::micro>(end - start).count();
  s.peak_kib = usage.ru_maxrss;
  s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return s;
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
  long peak = 0, floor_peak = 0;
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
    peak = std::max(peak, p.peak_kib);
    floor_peak = std::max(floor_peak, f.peak_kib);
  }
  std::printf("%.0f %.0f %.2f %ld %ld\n", median(times), median(floor_times), median(ratios), peak,
              floor_peak);
  return 0;
}
