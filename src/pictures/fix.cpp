/*
 * Turns the fixes proposed for near misses into file steps, carries them out and takes them back.
 * A sink gathers the steps as items are reported and, at the finish, moves those that do not clash
 * into the plan. apply_plan makes the undo list first, then runs the steps through a Carrier,
 * which appends the reverse of each one as it is done. undo reads such a list, checks every line
 * before touching a file, and runs the reverses from the last to the first through a Carrier that
 * records nothing.
 */
#include "pictures/fix.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <tuple>

#include "pictures/fixes.h"
#include "platform/names.h"
#include "platform/platform.h"
#include "report/files.h"

namespace vx::pictures {
namespace {

constexpr std::string_view kSsr = "images\\ssr\\";

// A path a step may touch: images\ssr\<folder>\<name>, each part a plain name. The plan builds
// only such paths; an undo list is a file anyone could have edited, so it is held to the same.
bool in_images_tree(std::string_view path) {
  if (!path.starts_with(kSsr)) return false;
  const std::string_view rest = path.substr(kSsr.size());
  const size_t cut = rest.find('\\');
  // In images\ssr\F1\AB12.jpg the rest is F1\AB12.jpg, cut at 2 into F1 and AB12.jpg. A deeper
  // path fails too, because the second part would then hold a separator, which plain_name refuses.
  return cut != std::string_view::npos && plain_name(rest.substr(0, cut)) &&
         plain_name(rest.substr(cut + 1));
}

std::string folded(std::string_view text) {
  std::string out;
  for (char c : text) out += platform::fold_ascii(c);
  return out;
}

// Gathers steps while items are reported and settles clashes at the finish, since a later item can
// still want the same file or the same name. It holds the caller's plan by a bare pointer, so the
// plan must outlive it.
class PlanReport : public Sink {
 public:
  explicit PlanReport(Plan* plan) : plan_(plan) {}

  void item(const Item& item) override {
    if (item.outcome == Outcome::kFound || item.near_misses.empty()) return;
    const std::string label =
        std::string(item.table) + " record " + std::to_string(item.record) + " (" + item.code + ")";
    bool fixed = false;
    for (const NearMissFile& n : item.near_misses) {
      if (n.fix.kind == FixKind::kLeft) continue;
      fixed = true;
      // One step for the items that want the same one, where it was first wanted.
      const auto [at, added] =
          step_at_.try_emplace({n.fix.kind, n.fix.from, n.fix.to}, steps_.size());
      if (added) {
        steps_.push_back({n.fix.kind, n.fix.from, n.fix.to, {label}});
      } else {
        steps_[at->second].items.push_back(label);
      }
    }
    // An item with at least one fix has its other near misses passed over; they are listed for a
    // person only when none of them has a fix.
    if (fixed) return;
    for (const NearMissFile& n : item.near_misses) left_.push_back({label, n.file, n.fix.why});
  }

  void finish(const Summary&, const Unused&) override {
    // No step where two want one file differently or two files want one name (in any letter
    // case: the file system may ignore it).
    std::map<std::string, int> renamed_from;
    // Copies and renames are counted together here, as either one takes the target name. Targets
    // AB12.png and ab12.PNG fold to one key with a count of 2, so both steps are left.
    std::map<std::string, int> made;
    for (const Step& s : steps_) {
      if (s.kind == FixKind::kRename) ++renamed_from[s.from];
      ++made[folded(s.to)];
    }
    // The counts are complete before this and do not go down when a step is dropped, so every step
    // in a clash is left and none wins by coming first. The first pass takes the copies, the
    // second the renames.
    for (int pass = 0; pass < 2; ++pass) {
      const FixKind kind = pass == 0 ? FixKind::kCopy : FixKind::kRename;
      for (const Step& s : steps_) {
        if (s.kind != kind) continue;
        const char* why = nullptr;
        // Several copies may share a source, since a copy leaves it in place; a file can be
        // renamed just once.
        if (s.kind == FixKind::kRename && renamed_from[s.from] > 1) {
          why = "another item's fix would give this file another name";
        } else if (made[folded(s.to)] > 1) {
          why = "two files would take the same name";
        }
        if (why == nullptr) {
          plan_->steps.push_back(s);
          continue;
        }
        // One line for each item that wanted the dropped step, so that none vanishes from the
        // plan.
        for (const std::string& item : s.items) plan_->left.push_back({item, s.from, why});
      }
    }
    plan_->left.insert(plan_->left.end(), left_.begin(), left_.end());
  }

 private:
  Plan* plan_;
  std::vector<Step> steps_;  // in the order first wanted
  // Where each step is in steps_: a look-up per wanted step, not a search of them all.
  std::map<std::tuple<FixKind, std::string, std::string>, size_t> step_at_;
  std::vector<LeftNearMiss> left_;
};

// Why a file step failed, from the system's code.
std::string step_failure(int os_code) {
  if (os_code == platform::kFileExists) return "a file of that name is there: nothing was replaced";
  return report::open_failure(os_code);
}

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> whole_file(const std::string& path) {
  int os_error = 0;
  platform::File file = platform::File::open(path, platform::Share::kShared, &os_error, true);
  if (!file.is_open()) return std::nullopt;
  const std::optional<uint64_t> size = file.size();
  if (!size) return std::nullopt;
  std::string bytes(static_cast<size_t>(*size), '\0');
  const std::optional<size_t> got = file.read_at(0, bytes.data(), bytes.size());
  if (!got || *got != bytes.size()) return std::nullopt;
  return bytes;
}

// Does one file step at a time on paths relative to the database folder. With an undo path, a step
// counts as done only once its reverse is written; with an empty one, nothing is recorded. Callers
// check the paths beforehand, as nothing here does.
class Carrier {
 public:
  Carrier(std::string_view db, std::string undo_path) : db_(db), undo_path_(std::move(undo_path)) {}

  // Renames without replacing; the reverse goes to the undo list (when there is one).
  bool rename(const std::string& from, const std::string& to, std::string* error) {
    int os_error = 0;
    if (!platform::rename_no_replace(path(from), path(to), &os_error)) {
      *error = "rename " + from + " to " + to + ": " + step_failure(os_error);
      return false;
    }
    // The new name goes first, so that undo can pass the two fields to rename in the order they
    // stand.
    if (!note("rename\t" + to + "\t" + from, error)) {
      platform::rename_no_replace(path(to), path(from), &os_error);  // the step unrecorded: back
      return false;
    }
    return true;
  }

  // Copies through a new file of a temporary name in the target's folder and a rename of it that
  // does not replace: the target name never holds half a picture.
  bool copy(const std::string& from, const std::string& to, std::string* error) {
    const size_t cut = to.rfind('\\');
    // For images\ssr\F1\AB12.png the temporary name is images\ssr\F1\~AB12.png.vorlix-copy. Being
    // in the same folder, it needs only a change of name at the end, not a second copying of
    // bytes.
    const std::string temporary = to.substr(0, cut + 1) + "~" + to.substr(cut + 1) + ".vorlix-copy";
    int os_error = 0;
    if (!platform::copy_to_new(path(from), path(temporary), &os_error)) {
      *error = "copy " + from + " to " + temporary + ": " + step_failure(os_error);
      return false;
    }
    if (!platform::rename_no_replace(path(temporary), path(to), &os_error)) {
      *error = "copy " + from + " to " + to + ": " + step_failure(os_error);
      platform::remove_file(path(temporary), &os_error);
      return false;
    }
    // An unrecorded copy could not be taken back by undo, so it is removed again and the step
    // fails.
    if (!note("remove\t" + to + "\t" + from, error)) {
      platform::remove_file(path(to), &os_error);
      return false;
    }
    return true;
  }

  // Removes the copy while it still holds exactly its source's bytes.
  bool remove_copy(const std::string& copy, const std::string& source, std::string* error) {
    // A file that cannot be read counts as different, so the copy stays when its source is
    // missing: it may be the last one of that picture.
    const std::optional<std::string> a = whole_file(path(copy));
    const std::optional<std::string> b = whole_file(path(source));
    if (!a || !b || *a != *b) {
      *error = copy + " is no longer a copy of " + source + ": left as it is";
      return false;
    }
    int os_error = 0;
    if (!platform::remove_file(path(copy), &os_error)) {
      *error = "remove " + copy + ": " + step_failure(os_error);
      return false;
    }
    return true;
  }

 private:
  std::string path(const std::string& relative) const { return report::join_path(db_, relative); }

  bool note(const std::string& line, std::string* error) {
    if (undo_path_.empty()) return true;
    int os_error = 0;
    // The line is added at the end, keeping the list in the order the steps were done, which undo
    // relies on.
    if (platform::write_to_file(undo_path_, line + "\r\n", platform::WriteAt::kEnd, &os_error)) {
      return true;
    }
    *error = undo_path_ + ": cannot be written (" + report::open_failure(os_error) + ")";
    return false;
  }

  std::string db_;
  std::string undo_path_;
};

}  // namespace

std::unique_ptr<Sink> plan_report(Plan* plan) { return std::make_unique<PlanReport>(plan); }

std::string plan_text(std::string_view folder, const Plan& plan) {
  size_t items = 0;
  for (const Step& s : plan.steps) items += s.items.size();
  std::string text = std::string(folder) + ": " + std::to_string(plan.steps.size()) +
                     (plan.steps.size() == 1 ? " step" : " steps") + " to make the pictures of " +
                     std::to_string(items) + (items == 1 ? " item" : " items") + " found; " +
                     std::to_string(plan.left.size()) + " near " +
                     (plan.left.size() == 1 ? "miss" : "misses") + " left for a person\n";
  for (const Step& s : plan.steps) {
    text += std::string(s.kind == FixKind::kCopy ? "copy   " : "rename ") + s.from + "  to  " +
            s.to + "  for ";
    for (size_t k = 0; k < s.items.size(); ++k) text += (k > 0 ? ", " : "") + s.items[k];
    text += "\n";
  }
  if (!plan.left.empty()) text += "\nLeft for a person:\n";
  for (const LeftNearMiss& l : plan.left) {
    text += "  " + l.item + ": " + l.file + ": " + l.why + "\n";
  }
  return text;
}

Carried apply_plan(std::string_view db, const std::vector<Step>& steps,
                   const std::string& undo_name) {
  Carried carried;
  const std::string undo_path = report::join_path(db, undo_name);
  int os_error = 0;
  // kNewFile refuses a name already there, so an earlier run's list is not added to or lost. When
  // the list cannot be made, no step is tried.
  if (!platform::write_to_file(undo_path, "", platform::WriteAt::kNewFile, &os_error)) {
    carried.error = undo_path + ": cannot be made (" + step_failure(os_error) + ")";
    return carried;
  }
  Carrier carrier(db, undo_path);
  for (const Step& s : steps) {
    // Checked step by step: a bad path stops the run here, but the steps before it stay done, with
    // their reverses in the list.
    if (!in_images_tree(s.from) || !in_images_tree(s.to)) {
      carried.error = s.from + " to " + s.to + ": outside the images tree";
      return carried;
    }
    const bool done = s.kind == FixKind::kCopy ? carrier.copy(s.from, s.to, &carried.error)
                                               : carrier.rename(s.from, s.to, &carried.error);
    if (!done) return carried;
    ++carried.done;
  }
  return carried;
}

// The name is exact to the second, so two runs within one second get the same name and apply_plan
// refuses the later one.
std::string undo_list_name(int64_t unix_seconds) {
  using namespace std::chrono;
  const sys_seconds at{seconds(unix_seconds)};
  // floor goes to the earlier day even before 1970, which keeps the time of day from being
  // negative: 86399 gives 19700101-235959, and -1 gives 19691231-235959.
  const sys_days day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss time(at - day);
  char name[64];
  std::snprintf(name, sizeof name, "vorlix-pictures-undo-%04d%02u%02u-%02d%02d%02d.txt",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return name;
}

// Works in two passes, first parsing the whole list and then acting on it, so a bad last line is
// found before the first file changes. The list's path is used as given, not joined to the
// database folder.
Carried undo(std::string_view db, std::string_view undo_file) {
  Carried carried;
  const std::optional<std::string> text = whole_file(std::string(undo_file));
  if (!text) {
    carried.error = std::string(undo_file) + ": cannot be read";
    return carried;
  }
  struct Line {
    bool rename;
    // The second and third fields: for a rename, the name the file has now and the one it goes
    // back to; for a removal, the copy and its source.
    std::string a, b;
  };
  std::vector<Line> lines;
  size_t number = 0;
  for (size_t at = 0; at < text->size();) {
    size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(at, end - at);
    // A last line without a line break ends at the text's size, and this then steps past it and
    // ends the loop.
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    const std::string op = line.substr(0, tab1);
    // A line has exactly two tabs. The missing tab is tested first, so the cuts below work on real
    // positions.
    if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos ||
        (op != "rename" && op != "remove") ||
        !in_images_tree(line.substr(tab1 + 1, tab2 - tab1 - 1)) ||
        !in_images_tree(line.substr(tab2 + 1))) {
      carried.error = std::string(undo_file) + ": line " + std::to_string(number) +
                      " is not a step of an undo list: nothing was done";
      return carried;
    }
    lines.push_back(
        {op == "rename", line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
  }
  Carrier carrier(db, std::string());
  // Suppose A was copied to B and then renamed to C. Going backwards, C becomes A again before B
  // is compared with A; going forwards, A would be missing and B would be left.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const bool done = line->rename ? carrier.rename(line->a, line->b, &carried.error)
                                   : carrier.remove_copy(line->a, line->b, &carried.error);
    if (!done) return carried;
    ++carried.done;
  }
  return carried;
}

}  // namespace vx::pictures
