// vorlix-pictures [--csv | --json | --html OUTPUT-FOLDER] DATABASE-FOLDER : the supplier picture of
// every merchandise and standard-stock item as vorlix gives it, why an item has none, and the
// pictures no item uses. --fix [--apply] plans (and makes) the file changes that mend near misses,
// --undo takes them back. Exit code 0 the report was made (the fixes applied, the undo done), 2 it
// could not be (or the command line was not understood).
#include <new>
#include <string>

#include "imaging/imaging.h"
#include "options/options.h"
#include "pictures/fixes/fixes.h"
#include "pictures/forms/forms.h"
#include "pictures/gallery/gallery.h"
#include "platform/platform.h"
#include "report/code_page.h"
#include "report/files.h"
#include "report/progress.h"
#include "report/utf8.h"

namespace {

constexpr char kUsage[] =
    "usage: vorlix-pictures [--csv | --json | --html OUTPUT-FOLDER] [--verify] [--code-page N] "
    "[--] DATABASE-FOLDER\n"
    "       vorlix-pictures --fix [--apply] [--code-page N] [--] DATABASE-FOLDER\n"
    "       vorlix-pictures --undo FILE [--] DATABASE-FOLDER\n"
    "       vorlix-pictures --help | --version\n"
    "Reports the supplier picture of every merchandise and standard-stock item as vorlix finds\n"
    "it, why an item has none, and the pictures in images\\ssr that no item uses. --html writes\n"
    "the report as pages to look at into OUTPUT-FOLDER, with thumbnails. --verify decodes every\n"
    "found picture and says which cannot be shown. --fix lists the renames, copies and\n"
    "conversions that would make near misses found, --apply makes them (never replacing a\n"
    "file) and writes an undo list into the database folder, --undo takes such a list back.\n"
    "The tables' text is read in the code page their headers name (Windows-1252 where they\n"
    "name none); --code-page N reads it in code page N instead.\n"
    "Exit code 0: done, 2: it could not be.\n";

int fail(const std::string& why) {
  vx::platform::write_stderr("vorlix-pictures: " + why + "\n");
  return 2;
}

// The code page --code-page names: 0 when none is named, -1 when it names one we cannot read.
int chosen_code_page(const vx::options::CommandLine& line) {
  if (!line.has("--code-page")) return 0;
  const std::string value = line.value("--code-page");
  if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != value.npos) {
    return -1;
  }
  const int number = std::stoi(value);
  return vx::report::find_code_page(number) != nullptr ? number : -1;
}

}  // namespace

static int run(int argc, char** argv) {
  constexpr vx::options::OptionSpec kOptions[] = {
      {"--csv"}, {"--json"},  {"--html", true}, {"--verify"},
      {"--fix"}, {"--apply"}, {"--undo", true}, {"--code-page", true}};
  constexpr vx::options::About kAbout = {"vorlix-pictures", kUsage};
  vx::options::CommandLine line;
  const auto early = vx::options::exit_code_before_run(
      vx::options::read_command_line(vx::platform::arguments(argc, argv), kOptions, kAbout, &line));
  if (early) return *early;
  // The form given last counts (the gallery looks at every picture it shows anyway); fixing and
  // undoing go with no form and not with each other.
  using vx::pictures::Form;
  Form form = Form::kText;
  bool html = false;
  for (const auto& [option, value] : line.options) {
    if (option == "--csv" || option == "--json" || option == "--html") {
      html = option == "--html";
      form = option == "--csv" ? Form::kCsv : Form::kJson;
    }
  }
  const bool fix = line.has("--fix");
  const bool undo = line.has("--undo");
  if (line.has("--apply") && !fix) {
    return vx::options::misused(kAbout, "--apply goes only with --fix");
  }
  const std::string clash = vx::options::apart(
      line, {{"--csv", "--json", "--html", "--verify"}, {"--fix", "--apply"}, {"--undo"}});
  if (!clash.empty()) return vx::options::misused(kAbout, clash);
  const int code_page = chosen_code_page(line);
  if (code_page < 0) {
    return vx::options::misused(kAbout, "--code-page " + line.value("--code-page") +
                                            ": not a code page we read (" +
                                            vx::report::code_page_numbers() + ")");
  }
  if (undo && code_page > 0) {
    return vx::options::misused(kAbout, "--undo and --code-page do not go together");
  }
  const std::string operands = vx::options::one_folder(line.operands);
  if (!operands.empty()) return vx::options::misused(kAbout, operands);
  const std::string& folder = line.operands[0];
  // Named first and alone: without it every table would be reported missing in its turn.
  if (!vx::platform::folder_exists(folder))
    return fail(vx::report::visible_text(folder) + ": " + vx::report::not_a_folder_why(folder));
  vx::report::TerminalProgress bar;
  vx::report::Progress* const progress = vx::platform::output_on_terminal() ? &bar : nullptr;
  vx::imaging::Codec& codec = vx::imaging::system_codec();
  const vx::pictures::Status done =
      undo   ? vx::pictures::undo_list(folder, line.value("--undo"))
      : fix  ? vx::pictures::fix_pictures(folder, line.has("--apply"), code_page, progress, codec)
      : html ? vx::pictures::write_gallery(folder, line.value("--html"), code_page, progress, codec)
             : vx::pictures::write_report(folder, form, line.has("--verify"), code_page, progress,
                                          codec);
  return done.is_ok() ? 0 : fail(done.why());
}

int main(int argc, char** argv) {
  vx::platform::start_process();
  vx::platform::file_size_limit_as_write_error();
  vx::platform::one_heap_under_address_limit();
  // Memory is the one thing no file can be blamed for: the run ends saying so, and nothing it
  // may have been writing is taken for whole.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}
