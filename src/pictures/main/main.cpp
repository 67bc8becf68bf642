// vorlix-pictures [--csv | --json | --html OUTPUT-FOLDER] DATABASE-FOLDER : the supplier picture of
// every merchandise and standard-stock item as vorlix gives it, why an item has none, and the
// pictures no item uses. --fix [--apply] plans (and makes) the file changes that mend near misses,
// --undo takes them back. Exit code 0 the report was made (the fixes applied, the undo done), 2 it
// could not be (or the command line was not understood).
#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "imaging/imaging.h"
#include "pictures/catalogue/catalogue.h"
#include "pictures/fixes/fixes.h"
#include "pictures/forms/forms.h"
#include "pictures/gallery/gallery.h"
#include "platform/platform.h"
#include "program/options.h"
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

enum class Form { kText, kCsv, kJson, kHtml };

int fail(const std::string& why) {
  vx::platform::write_stderr("vorlix-pictures: " + why + "\n");
  return 2;
}

// "1 step", "2 steps".
std::string steps(size_t n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

// The code page --code-page names: 0 when none is named, -1 when it names one we cannot read.
int chosen_code_page(const vx::program::CommandLine& line) {
  if (!line.has("--code-page")) return 0;
  const std::string value = line.value("--code-page");
  if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != value.npos) {
    return -1;
  }
  const int number = std::stoi(value);
  return vx::report::find_code_page(number) != nullptr ? number : -1;
}

// --fix: the plan on standard output; with --apply it is carried out after.
int fix_pictures(const std::string& folder, bool apply, int code_page) {
  vx::report::TerminalProgress bar;
  vx::pictures::Plan plan;
  const vx::pictures::Status planned = vx::pictures::report_pictures(
      folder, [&] { return vx::pictures::plan_report(&plan); },
      vx::platform::output_on_terminal() ? &bar : nullptr, nullptr, &vx::imaging::system_codec(),
      code_page);
  if (!planned.is_ok()) return fail(planned.why());
  std::string failure;
  // A plan that could not be shown is not carried out either.
  if (!vx::report::write_output(vx::pictures::plan_text(folder, plan), &failure)) {
    return fail(failure);
  }
  if (!apply || plan.steps.empty()) return 0;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string undo_name =
      vx::pictures::undo_list_name(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  const vx::pictures::Carried carried =
      vx::pictures::apply_plan(folder, plan.steps, undo_name, &vx::imaging::system_codec());
  const std::string undo_path = vx::report::join_as_given(folder, carried.list_name);
  if (!carried.status.is_ok()) {
    // The list is named only when this run made it: it then holds every step taken.
    return fail(vx::report::visible_text(carried.status.why()) +
                (carried.list_made
                     ? "\n" + steps(carried.done) + " done before it; their undo list: " + undo_path
                     : ""));
  }
  const std::string done = "done: " + steps(carried.done) + "; their undo list: " + undo_path;
  if (!vx::report::write_output(done + "\n", &failure)) return fail(failure + "; " + done);
  if (carried.not_made.empty()) return 0;
  std::string why;
  for (const std::string& step : carried.not_made) why += "\n" + vx::report::visible_text(step);
  return fail(steps(carried.not_made.size()) + " not made:" + why);
}

// --undo FILE: the undo list taken back, last step first, as far as the disk shows it taken.
int undo_list(const std::string& folder, const std::string& file) {
  const vx::pictures::Carried carried = vx::pictures::undo(folder, file);
  if (!carried.status.is_ok()) return fail(vx::report::visible_text(carried.status.why()));
  std::string out;
  for (const std::string& note : carried.notes) {
    out += "passed over: " + vx::report::visible_text(note) + "\n";
  }
  out += "taken back: " + steps(carried.done);
  if (carried.passed_over > 0) out += "; passed over: " + std::to_string(carried.passed_over);
  out += "\n";
  std::string failure;
  if (!vx::report::write_output(out, &failure)) {
    const size_t left = carried.refused.size();
    return fail(failure + "; taken back: " + steps(carried.done) +
                (left == 0 ? ""
                           : "; " + std::to_string(left) + (left == 1 ? " line" : " lines") +
                                 " left as they are, for a person"));
  }
  if (carried.refused.empty()) return 0;
  std::string why;
  for (const std::string& refused : carried.refused) {
    why += "\n" + vx::report::visible_text(file + ": " + refused);
  }
  return fail(std::to_string(carried.refused.size()) +
              (carried.refused.size() == 1 ? " line" : " lines") +
              " left as they are, for a person:" + why);
}

}  // namespace

static int run(int argc, char** argv) {
  constexpr vx::program::OptionSpec kOptions[] = {
      {"--csv"}, {"--json"},  {"--html", true}, {"--verify"},
      {"--fix"}, {"--apply"}, {"--undo", true}, {"--code-page", true}};
  constexpr vx::program::About kAbout = {"vorlix-pictures", kUsage};
  vx::program::CommandLine line;
  const auto early = vx::program::exit_code_before_run(
      vx::program::read_command_line(vx::platform::arguments(argc, argv), kOptions, kAbout, &line));
  if (early) return *early;
  // The form given last counts; fixing and undoing go with no form and not with each other.
  Form form = Form::kText;
  for (const auto& [option, value] : line.options) {
    if (option == "--csv" || option == "--json" || option == "--html") {
      form = option == "--csv" ? Form::kCsv : option == "--json" ? Form::kJson : Form::kHtml;
    }
  }
  const bool fix = line.has("--fix");
  const bool undo = line.has("--undo");
  if (line.has("--apply") && !fix) {
    return vx::program::misused(kAbout, "--apply goes only with --fix");
  }
  const std::string clash = vx::program::apart(
      line, {{"--csv", "--json", "--html", "--verify"}, {"--fix", "--apply"}, {"--undo"}});
  if (!clash.empty()) return vx::program::misused(kAbout, clash);
  const int code_page = chosen_code_page(line);
  if (code_page < 0) {
    return vx::program::misused(kAbout, "--code-page " + line.value("--code-page") +
                                            ": not a code page we read (" +
                                            vx::report::code_page_numbers() + ")");
  }
  if (undo && code_page > 0) {
    return vx::program::misused(kAbout, "--undo and --code-page do not go together");
  }
  const std::string operands = vx::program::one_folder(line.operands);
  if (!operands.empty()) return vx::program::misused(kAbout, operands);
  const std::string& folder = line.operands[0];
  // Named first and alone: without it every table would be reported missing in its turn.
  if (!vx::platform::folder_exists(folder))
    return fail(vx::report::visible_text(folder) + ": folder not found");
  if (undo) return undo_list(folder, line.value("--undo"));
  if (fix) return fix_pictures(folder, line.has("--apply"), code_page);
  const std::string output = line.value("--html");
  // The gallery looks at every picture it shows anyway.
  const bool verify = line.has("--verify") && form != Form::kHtml;

  vx::report::TerminalProgress bar;
  const bool watched = vx::platform::output_on_terminal();
  const vx::pictures::Status made = vx::pictures::report_pictures(
      folder,
      [&]() -> std::unique_ptr<vx::pictures::Sink> {
        switch (form) {
          case Form::kCsv:
            return vx::pictures::csv_report(verify);
          case Form::kJson:
            return vx::pictures::json_report(folder);
          case Form::kHtml:
            return vx::pictures::gallery_report(folder, vx::pictures::gallery_site(output, folder),
                                                vx::imaging::system_codec(),
                                                watched ? &bar : nullptr);
          case Form::kText:
            break;
        }
        return vx::pictures::text_report(folder, verify);
      },
      watched ? &bar : nullptr, verify ? &vx::imaging::system_codec() : nullptr,
      &vx::imaging::system_codec(), code_page);
  return made.is_ok() ? 0 : fail(made.why());
}

int main(int argc, char** argv) {
  vx::platform::start_process();
  vx::platform::file_size_limit_as_write_error();
  // Memory is the one thing no file can be blamed for: the run ends saying so, and nothing it
  // may have been writing is taken for whole.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}
