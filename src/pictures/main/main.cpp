// vorlix-pictures [--csv | --json | --html OUTPUT-FOLDER] DATABASE-FOLDER : the supplier picture of
// every merchandise and standard-stock item as vorlix gives it, why an item has none, and the
// pictures no item uses. Exit code 0 the report was made, 2 it could not be (or the command line
// was not understood).
#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "platform/platform.h"
#include "program/options.h"
#include "report/html.h"
#include "report/progress.h"

namespace {

constexpr char kUsage[] =
    "usage: vorlix-pictures [--csv | --json | --html OUTPUT-FOLDER] [--] DATABASE-FOLDER\n"
    "       vorlix-pictures --help | --version\n"
    "Reports the supplier picture of every merchandise and standard-stock item as vorlix finds\n"
    "it, why an item has none, and the pictures in images\\ssr that no item uses. --html writes\n"
    "the report as pages to look at into OUTPUT-FOLDER. Exit code 0: the report was made, 2: it\n"
    "could not be.\n";

enum class Form { kText, kCsv, kJson, kHtml };

}  // namespace

int main(int argc, char** argv) {
  constexpr vx::program::OptionSpec kOptions[] = {{"--csv"}, {"--json"}, {"--html", true}};
  vx::program::CommandLine line;
  switch (vx::program::read_command_line(vx::platform::arguments(argc, argv), kOptions,
                                         {"vorlix-pictures", kUsage}, &line)) {
    case vx::program::Reading::kAnswered:
      return 0;
    case vx::program::Reading::kMisused:
      return 2;
    case vx::program::Reading::kRun:
      break;
  }
  // The form given last counts.
  Form form = Form::kText;
  for (const auto& [option, value] : line.options) {
    form = option == "--csv" ? Form::kCsv : option == "--json" ? Form::kJson : Form::kHtml;
  }
  const std::vector<std::string>& rest = line.operands;
  if (rest.size() != 1) {
    vx::platform::write_stderr(kUsage);
    return 2;
  }
  const std::string& folder = rest[0];
  const std::string output = line.value("--html");

  vx::report::TerminalProgress bar;
  const bool watched = vx::platform::output_on_terminal();
  std::string failure;
  std::string written_failure;
  const bool made = vx::pictures::report_pictures(
      folder,
      [&]() -> std::unique_ptr<vx::pictures::Sink> {
        switch (form) {
          case Form::kCsv:
            return vx::pictures::csv_report();
          case Form::kJson:
            return vx::pictures::json_report(folder);
          case Form::kHtml: {
            const vx::platform::CurrentDir here = vx::platform::current_dir();
            const std::string db_url = vx::report::folder_url(
                vx::report::absolute_path(output, here), vx::report::absolute_path(folder, here));
            return vx::pictures::gallery_report(folder, output, db_url, watched ? &bar : nullptr,
                                                &written_failure);
          }
          case Form::kText:
            break;
        }
        return vx::pictures::text_report(folder);
      },
      watched ? &bar : nullptr, &failure);
  if (made && !written_failure.empty()) failure = written_failure;
  if (!made || !written_failure.empty()) {
    vx::platform::write_stderr("vorlix-pictures: " + failure + "\n");
    return 2;
  }
  return 0;
}
