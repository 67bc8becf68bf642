// Planning the fixes: one step for the items that want the same one, none where two want one
// file differently or two files want one name, and the plan as text.
#include "pictures/fixes/fixes.h"

#include <map>
#include <tuple>

#include "pictures/catalogue/near_miss.h"
#include "platform/names.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

class PlanReport : public Sink {
 public:
  explicit PlanReport(Plan* plan) : plan_(plan) {}

  Status item(const Item& item) override {
    if (item.outcome == Outcome::kFound || item.near_misses.empty()) return Status::ok();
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
    if (!fixed) {
      for (const NearMissFile& n : item.near_misses) left_.push_back({label, n.file, n.fix.why});
    }
    return Status::ok();
  }

  Status finish(const Summary&, const Unused& unused) override {
    plan_->leftovers = unused.leftovers;
    // No step where two want one file differently or two files want one name (in any letter
    // case: the file system may ignore it).
    std::map<std::string, int> renamed_from;
    std::map<std::string, int> made;
    for (const Step& s : steps_) {
      if (s.kind == FixKind::kRename) ++renamed_from[s.from];
      ++made[folded_name(s.to)];
    }
    for (int pass = 0; pass < 2; ++pass) {
      // New files first: a copy's source may be renamed after.
      for (const Step& s : steps_) {
        if ((s.kind == FixKind::kRename) != (pass == 1)) continue;
        const char* why = nullptr;
        if (s.kind == FixKind::kRename && renamed_from[s.from] > 1) {
          why = "another item's fix would give this file another name";
        } else if (made[folded_name(s.to)] > 1) {
          why = "two files would take the same name";
        }
        if (why == nullptr) {
          plan_->steps.push_back(s);
          continue;
        }
        for (const std::string& item : s.items) plan_->left.push_back({item, s.from, why});
      }
    }
    plan_->left.insert(plan_->left.end(), left_.begin(), left_.end());
    return Status::ok();
  }

 private:
  Plan* plan_;
  std::vector<Step> steps_;  // in the order first wanted
  // Where each step is in steps_: a look-up per wanted step, not a search of them all.
  std::map<std::tuple<FixKind, std::string, std::string>, size_t> step_at_;
  std::vector<LeftNearMiss> left_;
};

}  // namespace

std::unique_ptr<Sink> plan_report(Plan* plan) { return std::make_unique<PlanReport>(plan); }

std::string plan_text(std::string_view folder, const Plan& plan) {
  // Names and codes come from strangers: shown so that none makes a line or moves the cursor.
  using report::visible_text;
  size_t items = 0;
  for (const Step& s : plan.steps) items += s.items.size();
  std::string text = visible_text(folder) + ": " + std::to_string(plan.steps.size()) +
                     (plan.steps.size() == 1 ? " step" : " steps") + " to make the pictures of " +
                     std::to_string(items) + (items == 1 ? " item" : " items") + " found; " +
                     std::to_string(plan.left.size()) + " near " +
                     (plan.left.size() == 1 ? "miss" : "misses") + " left for a person\n";
  for (const Step& s : plan.steps) {
    std::string verb = fix_text(s.kind);
    verb.resize(8, ' ');
    text += verb + visible_text(s.from) + "  to  " + visible_text(s.to) + "  for ";
    for (size_t k = 0; k < s.items.size(); ++k) {
      text += (k > 0 ? ", " : "") + visible_text(s.items[k]);
    }
    text += "\n";
  }
  if (!plan.left.empty()) text += "\nLeft for a person:\n";
  for (const LeftNearMiss& l : plan.left) {
    text += "  " + visible_text(l.item) + ": " + visible_text(l.file) + ": " + l.why + "\n";
  }
  if (!plan.leftovers.empty()) {
    text +=
        "\nTemporary copies of a run that stopped (left as they are; --undo with that run's "
        "list removes them):\n";
  }
  for (const std::string& path : plan.leftovers) text += "  " + visible_text(path) + "\n";
  return text;
}

}  // namespace vx::pictures
