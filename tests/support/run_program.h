// Runs the built program as a caller would, and collects what it leaves.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vx::testing {

struct ProgramRun {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

struct ProgramOptions {
  std::filesystem::path cwd;             // where it starts; empty: the test's directory
  std::optional<std::string> input;      // standard input; nullopt: closed
  std::vector<std::string> environment;  // NAME=value entries replacing the environment;
  bool keep_environment = true;          // ... or added to the test's own when true
};

// Runs `program` with the arguments (argv[0] is the program) and waits for it.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options = {});

// The built program under test.
std::string program_path();

}  // namespace vx::testing
