// The report's three forms: text for a person, CSV for a spreadsheet, JSON for scripts. Each is
// written to standard output as the items come, in runs, so that memory does not grow with the
// tables; the text form alone keeps the lines of items without a picture, as its summary comes
// first. The items' texts come decoded into UTF-8; names and paths are the file system's bytes.
// Each form escapes both for its own reader: the text form shows control characters and bytes
// that are not UTF-8 as \xHH, so that one item is one line and nothing moves the cursor.
#include <algorithm>
#include <cstdio>

#include "pictures/forms/forms.h"
#include "platform/platform.h"
#include "report/csv.h"
#include "report/files.h"
#include "report/json.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

using report::csv_field;
using report::json_string;
using report::visible_text;

// Output is handed to the system in runs of about this many bytes.
constexpr size_t kOutputRun = size_t{1} << 16;

// Standard output, written in runs. Once a write fails nothing more is written, and the status
// says why: a report cut short must not go on as if whole.
class Output {
 public:
  Output() = default;
  ~Output() { (void)flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // The status so far: a run handed to the system may already have failed.
  const Status& add(std::string_view bytes) {
    if (!status_.is_ok()) return status_;
    text_ += bytes;
    if (text_.size() >= kOutputRun) return flush();
    return status_;
  }
  const Status& flush() {
    if (status_.is_ok() && !text_.empty()) {
      std::string why;
      if (!report::write_output(text_, &why)) status_ = Status::failed(why);
    }
    text_.clear();
    return status_;
  }

 private:
  std::string text_;
  Status status_ = Status::ok();
};

// "1 item", "2 items".
std::string counted(uint64_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// The nearest miss, when there is one: "letter case differs: <path>".
std::string hint(const Item& item) {
  if (item.near_misses.empty()) return std::string();
  const NearMissFile& nearest = item.near_misses.front();
  return std::string(near_miss_text(nearest.kind)) + ": " + nearest.file;
}

// What is wrong, and the nearest miss when there is one: "no file; letter case differs: <path>".
std::string why(const Item& item) {
  std::string text = outcome_text(item.outcome);
  if (!item.near_misses.empty()) text += "; " + hint(item);
  return text;
}

// The lines of the items without a picture are kept until the summary, which comes first, has
// been written: beyond kKeptLines bytes in a temporary file, so that memory does not grow with the
// tables (in memory after all where no temporary file can be made). A temporary file that took
// lines and then failed has lost some: the report is not written at all then.
constexpr size_t kKeptLines = size_t{1} << 20;

class TextReport : public Sink {
 public:
  TextReport(std::string_view folder, bool verify) : folder_(folder), verify_(verify) {}
  ~TextReport() override {
    if (spill_ != nullptr) std::fclose(spill_);
  }
  TextReport(const TextReport&) = delete;
  TextReport& operator=(const TextReport&) = delete;

  Status item(const Item& item) override {
    const bool unviewable = item.viewable == false;
    unviewable_ += unviewable;
    if (item.outcome == Outcome::kFound && !unviewable) return Status::ok();
    if (item.table != table_) {
      table_ = item.table;
      lines_ += "\n" + std::string(table_) + ".dbf, items without a picture" +
                (verify_ ? ", or whose picture cannot be shown" : "") + ":\n";
    }
    lines_ += "  record " + std::to_string(item.record) + (item.deleted ? " (deleted)" : "") +
              "  " + visible_text(item.code) + "  " + visible_text(item.description) + "  ";
    if (unviewable) {
      lines_ += visible_text(item.picture) +
                "  found, cannot be shown: " + visible_text(item.viewable_why) + "\n";
    } else {
      if (!item.expected.empty()) lines_ += visible_text(item.expected) + "  ";
      lines_ += visible_text(why(item)) + "\n";
    }
    // A line lost to the temporary file loses the report: nothing more is kept.
    if (lines_.size() >= kKeptLines) return spill();
    return Status::ok();
  }

  Status finish(const Summary& s, const Unused& unused) override {
    // Whether every kept line can be read back is known before the summary says anything.
    if (spilled_ > 0 && (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0)) {
      return Status::failed(kSpillWriteFailed);
    }
    Output out;
    // The files that are not pictures are named only where there are any: most folders hold
    // none, and the line stays as it always was.
    out.add(visible_text(folder_) + ": " + counted(s.items, "item") + ", " +
            std::to_string(s.with_picture) + " with a picture, " +
            std::to_string(s.items - s.with_picture) + " without (" +
            std::to_string(s.near_misses) + " with a near miss" +
            (verify_ ? ", " + std::to_string(unviewable_) + " found that cannot be shown" : "") +
            "); " + counted(s.unused, "unused picture") +
            (s.other_files > 0 ? ", " + counted(s.other_files, "other file") : "") +
            (s.leftovers > 0 ? ", " + counted(s.leftovers, "leftover temporary file") : "") + "\n");
    if (spilled_ > 0) {
      std::string run(kOutputRun, '\0');
      for (size_t left = spilled_; left > 0;) {
        const size_t wanted = std::min(left, run.size());
        if (std::fread(run.data(), 1, wanted, spill_) != wanted) {
          // Standard output has the lines before these already: its end says it is not whole.
          if (const Status& written = out.flush(); !written.is_ok()) return written;
          return Status::failed(kSpillReadFailed);
        }
        out.add(std::string_view(run.data(), wanted));
        left -= wanted;
      }
    }
    out.add(lines_);
    if (!unused.pictures.empty() || !unused.unnameable.empty()) {
      out.add("\nUnused pictures:\n");
      for (const std::string& path : unused.pictures) out.add("  " + visible_text(path) + "\n");
      for (const std::string& path : unused.unnameable) {
        out.add("  " + visible_text(path) + "  (" + kUnnameableWords + ")\n");
      }
    }
    if (!unused.other_files.empty()) {
      out.add("\nOther files, not pictures:\n");
      for (const FolderCount& c : unused.other_files) {
        out.add("  images\\ssr\\" + visible_text(c.folder) + ": " + counted(c.files, "file") +
                "\n");
      }
    }
    if (!unused.leftovers.empty()) {
      out.add("\nLeftover temporary files of a fix cut short:\n");
      for (const std::string& path : unused.leftovers) out.add("  " + visible_text(path) + "\n");
    }
    return out.flush();
  }

 private:
  static constexpr char kSpillWriteFailed[] =
      "the temporary file cannot be written: the disk may be full";
  static constexpr char kSpillReadFailed[] = "the temporary file cannot be read back";

  // Moves the kept lines to the temporary file. Where none can be made they stay in memory; a
  // write that fails loses them, and the report with them.
  Status spill() {
    if (spill_ == nullptr && !no_spill_) spill_ = std::tmpfile();
    if (spill_ == nullptr) {
      no_spill_ = true;
      return Status::ok();
    }
    if (std::fwrite(lines_.data(), 1, lines_.size(), spill_) != lines_.size() ||
        std::ferror(spill_) != 0) {
      return Status::failed(kSpillWriteFailed);
    }
    spilled_ += lines_.size();
    lines_.clear();
    return Status::ok();
  }

  std::string folder_;
  bool verify_;
  uint64_t unviewable_ = 0;
  std::string_view table_;
  std::string lines_;
  std::FILE* spill_ = nullptr;
  size_t spilled_ = 0;
  bool no_spill_ = false;  // no temporary file could be made: the lines stay in memory
};

class CsvReport : public Sink {
 public:
  explicit CsvReport(bool verify) : verify_(verify) {
    out_.add(std::string("table,record,code,deleted,supplier,reference,picture,status,hint") +
             (verify ? ",viewable,viewable_why" : "") + "\r\n");
  }

  Status item(const Item& item) override {
    return out_.add(std::string(item.table) + "," + std::to_string(item.record) + "," +
                    csv_field(item.code) + "," + (item.deleted ? "yes" : "no") + "," +
                    csv_field(item.supplier) + "," + csv_field(item.reference) + "," +
                    csv_field(item.picture) + "," + outcome_text(item.outcome) + "," +
                    csv_field(hint(item)) +
                    (verify_ ? std::string(",") +
                                   (!item.viewable   ? ""
                                    : *item.viewable ? "yes"
                                                     : "no") +
                                   "," + csv_field(item.viewable_why)
                             : std::string()) +
                    "\r\n");
  }

  Status finish(const Summary&, const Unused&) override { return out_.flush(); }

 private:
  bool verify_;
  Output out_;
};

// {"action": "rename", "from": ..., "to": ...}, or {"action": "left for a person", "why": ...}.
std::string json_fix(const Fix& fix) {
  std::string text = "{\"action\": " + json_string(fix_text(fix.kind));
  if (fix.kind == FixKind::kLeft) return text + ", \"why\": " + json_string(fix.why) + "}";
  return text + ", \"from\": " + json_string(fix.from) + ", \"to\": " + json_string(fix.to) + "}";
}

class JsonReport : public Sink {
 public:
  explicit JsonReport(std::string_view folder) {
    out_.add("{\"folder\": " + json_string(folder) + ", \"items\": [");
  }

  Status item(const Item& item) override {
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
    if (item.viewable) {
      line += std::string(", \"viewable\": ") + (*item.viewable ? "true" : "false") +
              ", \"viewable_why\": " + json_string(item.viewable_why);
    }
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
    out_.add(std::string(unused.other_files.empty() ? "" : "\n") + "], \"leftovers\": ");
    add_paths(unused.leftovers);
    out_.add(", \"summary\": {\"items\": " + std::to_string(s.items) +
             ", \"with_picture\": " + std::to_string(s.with_picture) +
             ", \"without_picture\": " + std::to_string(s.items - s.with_picture) +
             ", \"near_misses\": " + std::to_string(s.near_misses) + ", \"unused\": " +
             std::to_string(s.unused) + ", \"other_files\": " + std::to_string(s.other_files) +
             ", \"leftovers\": " + std::to_string(s.leftovers) + "}}\n");
    return out_.flush();
  }

 private:
  // A list of paths, one a line.
  void add_paths(const std::vector<std::string>& paths) {
    out_.add("[");
    for (size_t k = 0; k < paths.size(); ++k) {
      out_.add((k > 0 ? ",\n  " : "\n  ") + json_string(paths[k]));
    }
    out_.add(paths.empty() ? "]" : "\n]");
  }

  Output out_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<Sink> text_report(std::string_view folder, bool verify) {
  return std::make_unique<TextReport>(folder, verify);
}
std::unique_ptr<Sink> csv_report(bool verify) { return std::make_unique<CsvReport>(verify); }
std::unique_ptr<Sink> json_report(std::string_view folder) {
  return std::make_unique<JsonReport>(folder);
}

}  // namespace vx::pictures
