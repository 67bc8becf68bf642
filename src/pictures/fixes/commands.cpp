// What --fix and --undo say: the plan and what was done on standard output, the steps not made
// and the lines left for a person as the run's failure.
#include <chrono>

#include "pictures/fixes/fixes.h"
#include "report/files.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

// "1 step", "2 steps".
std::string steps(size_t n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

// "1 line", "2 lines".
std::string lines(size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

// "1 more line", "2 more lines".
std::string more(size_t n) { return std::to_string(n) + (n == 1 ? " more line" : " more lines"); }

}  // namespace

Status fix_pictures(std::string_view folder, bool apply, int code_page, report::Progress* progress,
                    imaging::Codec& codec) {
  Plan plan;
  const Status planned = report_pictures(
      folder, [&] { return plan_report(&plan); }, progress, nullptr, &codec, code_page);
  if (!planned.is_ok()) return planned;
  std::string failure;
  // A plan that could not be shown is not carried out either.
  if (!report::write_output(plan_text(folder, plan), &failure)) {
    return Status::failed(failure);
  }
  if (!apply || plan.steps.empty()) return Status::ok();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string undo_name =
      undo_list_name(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  const Carried carried = apply_plan(folder, plan.steps, undo_name, &codec);
  const std::string undo_path = report::join_as_given(folder, carried.list_name);
  if (!carried.status.is_ok()) {
    // The list is named only when this run made it: it then holds every step taken.
    return Status::failed(report::visible_text(carried.status.why()) +
                          (carried.list_made ? "\n" + steps(carried.done) +
                                                   " done before it; their undo list: " + undo_path
                                             : ""));
  }
  const std::string done = "done: " + steps(carried.done) + "; their undo list: " + undo_path;
  if (!report::write_output(done + "\n", &failure)) return Status::failed(failure + "; " + done);
  if (carried.not_made.empty()) return Status::ok();
  std::string why;
  for (const std::string& step : carried.not_made) why += "\n" + report::visible_text(step);
  return Status::failed(steps(carried.not_made.size()) + " not made:" + why);
}

Status undo_list(std::string_view folder, std::string_view file) {
  const Carried carried = undo(folder, file);
  if (!carried.status.is_ok()) return Status::failed(report::visible_text(carried.status.why()));
  std::string out;
  for (const std::string& note : carried.notes) {
    out += "passed over: " + report::visible_text(note) + "\n";
  }
  // Only the first lines are named: a list of a million damaged lines says so in a few.
  if (carried.passed_over > carried.notes.size()) {
    out += "passed over: and " + more(carried.passed_over - carried.notes.size()) + "\n";
  }
  out += "taken back: " + steps(carried.done);
  if (carried.passed_over > 0) out += "; passed over: " + std::to_string(carried.passed_over);
  out += "\n";
  std::string failure;
  if (!report::write_output(out, &failure)) {
    const size_t left = carried.left;
    return Status::failed(
        failure + "; taken back: " + steps(carried.done) +
        (left == 0 ? "" : "; " + lines(left) + " left as they are, for a person"));
  }
  if (carried.left == 0) return Status::ok();
  std::string why;
  for (const std::string& refused : carried.refused) {
    why += "\n" + report::visible_text(std::string(file) + ": " + refused);
  }
  if (carried.left > carried.refused.size()) {
    const size_t more_left = carried.left - carried.refused.size();
    why += "\n" + report::visible_text(std::string(file)) + ": and " + more(more_left) +
           (more_left == 1 ? " left as it is" : " left as they are");
  }
  return Status::failed(lines(carried.left) + " left as they are, for a person:" + why);
}

}  // namespace vx::pictures
