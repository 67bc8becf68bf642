#include "strict_json.h"

#include <filesystem>

#include "run_program.h"

namespace vx::testing {
namespace {

// Decodes the bytes as UTF-8 (strictly), parses them (control characters in strings refused, and
// NaN and Infinity), and encodes every string back to UTF-8, which a lone surrogate fails.
constexpr char kPythonCheck[] = R"(
import json, sys
def refuse(name):
    raise ValueError("not JSON: " + name)
def walk(v):
    if isinstance(v, str):
        v.encode("utf-8")
    elif isinstance(v, list):
        for x in v: walk(x)
    elif isinstance(v, dict):
        for k, x in v.items():
            walk(k)
            walk(x)
walk(json.loads(sys.stdin.buffer.read().decode("utf-8"), parse_constant=refuse))
)";

}  // namespace

std::string strict_json_refusal(const std::string& document, int* readers) {
  int found = 0;
  std::string refusal;
  ProgramOptions options;
  options.input = document;
  for (const char* python : {"/usr/bin/python3"}) {
    if (!std::filesystem::exists(python)) continue;
    ++found;
    const ProgramRun run = run_program(python, {"-c", kPythonCheck}, options);
    if (run.exit_code != 0 && refusal.empty()) refusal = "python3: " + run.err;
  }
  for (const char* jq : {"/usr/bin/jq"}) {
    if (!std::filesystem::exists(jq)) continue;
    ++found;
    const ProgramRun run = run_program(jq, {"-e", "."}, options);
    if (run.exit_code != 0 && refusal.empty()) refusal = "jq: " + run.err;
  }
  if (readers != nullptr) *readers = found;
  return refusal;
}

}  // namespace vx::testing
