// The JSON form, for scripts: one document, its strings escaped over valid UTF-8 as
// report::json_string says.
#include "report/json.h"
#include "pictures/forms/forms.h"
#include "pictures/forms/output.h"

namespace vx::pictures {
namespace {

using report::json_string;

// {"action": "rename", "from": ..., "to": ...}, or {"action": "left for a person", "why": ...}.
std::string json_fix(const Fix& fix) {
  std::string text = "{\"action\": " + json_string(fix_text(fix.kind));
  // A fix left for a person has no paths to give, so it returns early with its reason; the other
  // kinds carry both paths.
  if (fix.kind == FixKind::kLeft) return text + ", \"why\": " + json_string(fix.why) + "}";
  return text + ", \"from\": " + json_string(fix.from) + ", \"to\": " + json_string(fix.to) + "}";
}

// The document is built strictly in order: the constructor opens the object and its items array,
// each item() adds one element, and finish() closes both. Without finish() the JSON stays
// unclosed.
class JsonReport : public Sink {
 public:
  JsonReport(std::string_view folder, bool verify) : verify_(verify) {
    out_.add("{\"folder\": " + json_string(folder) + ", \"items\": [");
  }

  Status item(const Item& item) override {
    // The comma goes before an element, since item() cannot know whether another follows: the
    // first starts with a bare newline, the second with a comma and a newline.
    std::string line = first_ ? "\n  " : ",\n  ";
    first_ = false;
    line += "{\"table\": " + json_string(item.table) +
            ", \"record\": " + std::to_string(item.record) +
            ", \"code\": " + json_string(item.code) +
            ", \"deleted\": " + (item.deleted ? "true" : "false") +
            ", \"description\": " + json_string(item.description) +
            ", \"supplier\": " + json_string(item.supplier) +
            ", \"reference\": " + json_string(item.reference) +
            ", \"expected\": " + json_string(item.expected) +
            ", \"picture\": " + json_string(item.picture) +
            ", \"status\": " + json_string(outcome_text(item.outcome));
    if (!item.matched.empty()) line += ", \"matched\": " + json_string(item.matched);
    // An empty optional leaves both keys out, so a script can tell a picture that was not judged
    // from one judged false.
    if (item.viewable) {
      line += std::string(", \"viewable\": ") + (*item.viewable ? "true" : "false") +
              ", \"viewable_why\": " + json_string(item.viewable_why);
    }
    // The front entry is given alone as near_miss and again, with its fix, in near_misses. The
    // check also keeps front() from being called on an empty list.
    if (!item.near_misses.empty()) {
      const NearMissFile& nearest = item.near_misses.front();
      line += ", \"near_miss\": {\"kind\": " + json_string(near_miss_text(nearest.kind)) +
              ", \"file\": " + json_string(nearest.file) + "}";
      line += ", \"near_misses\": [";
      for (size_t k = 0; k < item.near_misses.size(); ++k) {
        const NearMissFile& n = item.near_misses[k];
        line += std::string(k > 0 ? ", " : "") +
                "{\"kind\": " + json_string(near_miss_text(n.kind)) +
                ", \"file\": " + json_string(n.file) + ", \"fix\": " + json_fix(n.fix) + "}";
      }
      line += "]";
    }
    return out_.add(line + "}");
  }

  Status finish(const Summary& s, const Unused& unused) override {
    // Ends the array the constructor opened; with no items it still closes properly, holding only
    // a newline.
    out_.add("\n], \"unused\": ");
    add_paths(unused.pictures);
    // Apart: a script given these paths could not open them through the program's code page.
    if (!unused.unnameable.empty()) {
      out_.add(", \"unused_outside_code_page\": ");
      add_paths(unused.unnameable);
    }
    out_.add(", \"other_files\": [");
    for (size_t k = 0; k < unused.other_files.size(); ++k) {
      const FolderCount& c = unused.other_files[k];
      out_.add(std::string(k > 0 ? ",\n  " : "\n  ") + "{\"folder\": " + json_string(c.folder) +
               ", \"files\": " + std::to_string(c.files) + "}");
    }
    // The newline before the bracket is only for a list with entries, so an empty one reads [].
    out_.add(std::string(unused.other_files.empty() ? "" : "\n") + "], \"leftovers\": ");
    add_paths(unused.leftovers);
    // without_picture comes from found even with verify_, so a found picture that cannot be shown
    // is not counted as missing. With 10 items and 7 found it is 3 either way.
    out_.add(", \"summary\": {\"items\": " + std::to_string(s.items) +
             // Decoded, the pictures that cannot be shown are counted apart from those that can.
             ", \"with_picture\": " + std::to_string(verify_ ? s.with_picture() : s.found) +
             (verify_ ? ", \"cannot_be_shown\": " + std::to_string(s.cannot_be_shown) : "") +
             ", \"without_picture\": " + std::to_string(s.items - s.found) + ", \"near_misses\": " +
             std::to_string(s.near_misses) + ", \"unused\": " + std::to_string(s.unused) +
             ", \"other_files\": " + std::to_string(s.other_files) +
             ", \"leftovers\": " + std::to_string(s.leftovers) + "}}\n");
    // The statuses of the add() calls above are not looked at; a failure in one of them comes back
    // here.
    return out_.flush();
  }

 private:
  // A list of paths, one a line.
  void add_paths(const std::vector<std::string>& paths) {
    // No paths give [] on one line; otherwise each path has its own line and the bracket follows
    // on the next.
    out_.add("[");
    for (size_t k = 0; k < paths.size(); ++k) {
      out_.add((k > 0 ? ",\n  " : "\n  ") + json_string(paths[k]));
    }
    out_.add(paths.empty() ? "]" : "\n]");
  }

  bool verify_;
  Output out_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<Sink> json_report(std::string_view folder, bool verify) {
  return std::make_unique<JsonReport>(folder, verify);
}
}  // namespace vx::pictures
