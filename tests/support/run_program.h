// Runs the built program as a caller would, and collects what it leaves.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vx::testing {

struct ProgramRun {
  int exit_code = -1;      // -1 when the program did not exit normally
  std::string out;         // standard output
  std::string err;         // standard error
  bool timed_out = false;  // killed at the time limit
};

struct ProgramOptions {
  std::filesystem::path cwd;             // where it starts; empty: the test's directory
  std::optional<std::string> input;      // standard input; nullopt: closed
  std::vector<std::string> environment;  // NAME=value entries replacing the environment;
  bool keep_environment = true;          // ... or added to the test's own when true
  // When above 0: the program is killed after this many seconds, so that a run that would wait
  // forever fails its test instead of hanging the suite.
  int time_limit_s = 0;
};

// Runs `program` with the arguments (argv[0] is the program) and waits for it.
//
// A Windows program (a name ending in ".exe") runs under Wine, as the caller would start it
// there: an argument that is an absolute POSIX path ("/" followed by anything but "/"; "/?" is
// the help switch) and the folders of a PATH entry are given in Wine's "Z:\..." form, that PATH
// becomes the Windows PATH (WINEPATH), and an absolute POSIX COMSPEC is translated too. The Wine
// prefix must not set PATH or COMSPEC itself (scripts/test-windows prepares it so), so that a
// test decides both.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options = {});

// The built program under test: the Windows program named by VX_WINDOWS_PROGRAM when that is set,
// else the native one.
std::string program_path();

// True when the program under test is the Windows program, run under Wine.
bool windows_program();

// Wine's form of an absolute POSIX path: "Z:" and the path with "\" separators.
std::string wine_path(const std::string& posix_path);

}  // namespace vx::testing
