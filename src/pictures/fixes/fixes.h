// Mending near misses: the plan (--fix), carrying it out (--fix --apply) and taking it back
// (--undo). A step never overwrites a file (the platform's no-replace rename and new-file copy),
// never leaves the database's images tree (every part of every path is checked to be a plain
// name, and no link is followed), and never touches a table or an index. The undo list is
// written ahead: each step is on the disk in it before the step is taken.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "imaging/imaging.h"
#include "pictures/catalogue/catalogue.h"
#include "pictures/catalogue/status.h"
#include "report/progress.h"

namespace vx::pictures {

// One file operation, paths relative to the database folder.
struct Step {
  FixKind kind = FixKind::kRename;  // kRename, kCopy or kConvert
  std::string from;
  std::string to;
  std::vector<std::string> items;  // the items it makes found: "imerch record 7 (1200007)"
};

// A near miss no step mends, and why.
struct LeftNearMiss {
  std::string item;
  std::string file;
  std::string why;
};

struct Plan {
  // New files first (copies and conversions: a copy's source may be renamed after), then renames.
  std::vector<Step> steps;
  std::vector<LeftNearMiss> left;
  // Temporary copies a stopped run left: never in a run's way, and removed by that run's --undo.
  std::vector<std::string> leftovers;
};

// Collects the plan from the report's items; `plan` is complete once the report has finished.
// Two fixes that want one file differently, or one name from two files, are left for a person.
std::unique_ptr<Sink> plan_report(Plan* plan);

// The plan as text: a summary line, the steps, the near misses left for a person, then the
// temporary copies a stopped run left.
std::string plan_text(std::string_view folder, const Plan& plan);

// How many lines an undo names, of those it leaves and of those it passes over.
inline constexpr size_t kNamedLines = 100;

// The outcome of carrying steps out, or of taking them back.
struct Carried {
  size_t done = 0;         // steps taken (or taken back)
  size_t passed_over = 0;  // undo: lines whose step is not on the disk (never taken, or back)
  size_t left = 0;         // undo: lines left as they are, for a person
  // undo: "line N: why" of the first kNamedLines lines left as they are, and of those passed
  // over: the words stay few whatever a list holds, the counts above count every line.
  std::vector<std::string> refused;
  std::vector<std::string> notes;
  Status status = Status::ok();       // why it stopped; ok when it did not
  bool list_made = false;             // apply: the undo list exists (it names the steps taken)
  std::string list_name;              // apply: the undo list's name, as made
  std::vector<std::string> not_made;  // apply: "VERB FROM to TO: why" of each step not made
};

// Carries the steps out in the database folder, in order; `codec` writes the conversions' PNGs
// (a conversion fails without one). The undo list is made new in the database folder before
// anything changes, readable and writable by its owner alone: `undo_name`, or where that is taken
// numbered_list_name's next free name (list_name says which). Each step is on the disk in it
// before the step is taken. A step that cannot be taken is not made (not_made says why), nor is a
// later step on one of its files; the others are. The run stops (status) only when the list
// cannot be written. Every change is made in folders reached from the database folder without
// following a link; files are read and copied in pieces of 1 MiB.
Carried apply_plan(std::string_view db, const std::vector<Step>& steps,
                   const std::string& undo_name, imaging::Codec* codec);

// The undo list's name for a time (seconds since 1970, UTC):
// vorlix-pictures-undo-YYYYMMDD-HHMMSS.txt
std::string undo_list_name(int64_t unix_seconds);

// The n-th name tried for an undo list: the name itself for 1, then "-n" before its extension
// (vorlix-pictures-undo-20251214-185959-2.txt).
std::string numbered_list_name(std::string_view name, int n);

// The largest undo list --undo reads, and --apply writes: a line is at most about 1.7 KiB (a verb,
// three paths of two names of at most 255 bytes, two sizes and SHA-256s, its check), 2 KiB
// allowing for it, times 100,000 steps, more than a run over a shop's whole catalogue takes. A
// larger list is refused whole, unread, so that its reading never exhausts memory.
inline constexpr uint64_t kUndoListMaxBytes = uint64_t{2048} * 100'000;

// Takes back, last first, every step of an undo list (the file's path) that is on the disk:
// renames back without replacing, removes a copy or a conversion's PNG only while it holds the
// bytes written and is spare (its source still there, another file, holding the bytes recorded),
// and on the same terms a temporary file of the run's own. A line whose step is not on the disk
// is passed over; a line that is not a step --apply writes, or whose files are not as it left
// them, is refused with why: every line counted, the first kNamedLines of each named. A list that
// another user owns, or that others than its owner may write, is refused whole (status) before any
// step, and so is a list of a version this program does not know. Run again, it finishes what a
// killed run or a killed undo left.
Carried undo(std::string_view db, std::string_view undo_file);

// --fix: the plan on standard output, made from the catalogue read by `code_page` (conversions
// judged through `codec`); with `apply` it is carried out after, what was done and the undo
// list's name said. A failure says why, and names the steps not made.
Status fix_pictures(std::string_view folder, bool apply, int code_page, report::Progress* progress,
                    imaging::Codec& codec);

// --undo FILE: the undo list taken back, last step first, as far as the disk shows it taken; what
// was taken back on standard output, the lines left for a person as the failure.
Status undo_list(std::string_view folder, std::string_view file);

}  // namespace vx::pictures
