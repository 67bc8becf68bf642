// Mending near misses: the plan (--fix), carrying it out (--fix --apply) and taking it back
// (--undo). A step never overwrites a file (the platform's no-replace rename and new-file copy),
// never leaves the database's images tree (every part of every path is checked to be a plain
// name), and never touches a table or an index. The undo list is made before the first step and
// each step's reverse is on the disk as soon as the step is done.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pictures/pictures.h"

namespace vx::pictures {

// One file operation, paths relative to the database folder.
struct Step {
  FixKind kind = FixKind::kRename;  // kRename or kCopy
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
  std::vector<Step> steps;  // copies first (a copy's source may be renamed after), then renames
  std::vector<LeftNearMiss> left;
};

// Collects the plan from the report's items; `plan` is complete once the report has finished.
// Two fixes that want one file differently, or one name from two files, are left for a person.
std::unique_ptr<Sink> plan_report(Plan* plan);

// The plan as text: a summary line, the steps, then the near misses left for a person.
std::string plan_text(std::string_view folder, const Plan& plan);

// The outcome of carrying steps out.
struct Carried {
  size_t done = 0;
  std::string error;  // empty when every step was done
};

// Carries the steps out in the database folder, writing the reverse of each step done to the
// undo list `undo_name` (made new in the database folder: refused when it exists). Stops at the
// first step that fails.
Carried apply_plan(std::string_view db, const std::vector<Step>& steps,
                   const std::string& undo_name);

// The undo list's name for a time (seconds since 1970, UTC):
// vorlix-pictures-undo-YYYYMMDD-HHMMSS.txt
std::string undo_list_name(int64_t unix_seconds);

// Takes back the steps of an undo list (a file of the program's making, given as its path), last
// first: renames back without replacing, and removes a copy only while it still holds exactly
// its source's bytes. Nothing is done when a line is not one it wrote.
Carried undo(std::string_view db, std::string_view undo_file);

}  // namespace vx::pictures
