// vorlix-check [--json] DATABASE-FOLDER [TABLE INDEX]... : checks the tables and indexes vorlix
// reads and says which file is wrong and how. Exit code 0 all well, 1 something wrong, 2 something
// could not be checked (or the command line was not understood).
#include <string>
#include <vector>

#include "check/check.h"
#include "options/options.h"
#include "platform/platform.h"
#include "report/files.h"
#include "report/progress.h"
#include "report/utf8.h"

namespace {

constexpr char kUsage[] =
    "usage: vorlix-check [--json] DATABASE-FOLDER [TABLE INDEX]...\n"
    "       vorlix-check --help | --version\n"
    "Checks each table (TABLE.dbf) and its index (INDEX.ntx) in the folder; without pairs, the\n"
    "six that vorlix reads. Exit code 0: all well, 1: something is wrong, 2: something could not\n"
    "be checked.\n";

// "no table of the database here (...)" when none of the pairs' tables is in the folder; empty
// when one is (or the folder cannot be looked into: each file then says why).
std::string no_table_here(const std::string& folder,
                          const std::vector<vx::check::TableAndIndex>& pairs) {
  int os_error = 0;
  const vx::platform::FolderHandle handle = vx::platform::FolderHandle::open(folder, &os_error);
  if (!handle.is_open()) return "";
  std::string names;
  for (const auto& pair : pairs) {
    const std::string table = pair.table + ".dbf";
    if (handle.look(table).kind != vx::platform::EntryKind::kMissing) return "";
    names += (names.empty() ? "" : ", ") + vx::report::visible_text(table);
  }
  return "no table of the database here (" + names + ": none found)";
}

}  // namespace

int main(int argc, char** argv) {
  vx::platform::start_process();
  vx::platform::file_size_limit_as_write_error();
  constexpr vx::options::OptionSpec kOptions[] = {{"--json"}};
  constexpr vx::options::About kAbout = {"vorlix-check", kUsage};
  vx::options::CommandLine line;
  const auto early = vx::options::exit_code_before_run(
      vx::options::read_command_line(vx::platform::arguments(argc, argv), kOptions, kAbout, &line));
  if (early) return *early;
  const bool json = line.has("--json");
  const std::vector<std::string>& rest = line.operands;
  if (rest.empty()) return vx::options::misused(kAbout, "no database folder given");
  if (rest.size() % 2 == 0) {
    return vx::options::misused(kAbout, "a table without its index: " + rest.back());
  }
  // Named first and alone, not as the reason each of the files could not be checked.
  if (!vx::platform::folder_exists(rest[0])) {
    vx::platform::write_stderr("vorlix-check: " + vx::report::visible_text(rest[0]) + ": " +
                               vx::report::not_a_folder_why(rest[0]) + "\n");
    return 2;
  }
  std::vector<vx::check::TableAndIndex> pairs;
  for (size_t k = 1; k + 1 < rest.size(); k += 2) pairs.push_back({rest[k], rest[k + 1]});
  if (pairs.empty()) pairs = vx::check::default_pairs();
  // A folder without one of the tables is most likely the wrong folder: said once, not as a
  // "file not found" for each file.
  if (const std::string none = no_table_here(rest[0], pairs); !none.empty()) {
    vx::platform::write_stderr("vorlix-check: " + vx::report::visible_text(rest[0]) + ": " + none +
                               "\n");
    return 2;
  }

  vx::report::TerminalProgress bar;
  const bool watched = vx::platform::output_on_terminal();
  const vx::check::Report report =
      vx::check::check_database(rest[0], pairs, watched ? &bar : nullptr);
  std::string failure;
  if (!vx::report::write_output(
          json ? vx::check::report_json(report) : vx::check::report_text(report), &failure)) {
    vx::platform::write_stderr("vorlix-check: " + failure + "\n");
    return 2;
  }
  return report.exit_code();
}
