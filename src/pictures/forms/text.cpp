// The text form, for a person: the summary first, then the items without a picture (or, with
// --verify, whose picture cannot be shown) table by table, then the files no item uses. The
// lines after the summary are kept until it is written, beyond a bound in a temporary file, so
// that memory does not grow with the tables. Names and texts are shown with control characters
// and bytes that are not UTF-8 as \xHH, so that one item is one line and nothing moves the cursor.
#include <algorithm>
#include <cstdio>

#include "pictures/forms/forms.h"
#include "pictures/forms/output.h"
#include "pictures/forms/words.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

using report::visible_text;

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
    // Decoded, "with a picture" counts only the pictures the caller can show, and those it
    // cannot stand beside them: the three counts add up to the items.
    out.add(visible_text(folder_) + ": " + counted(s.items, "item") + ", " +
            std::to_string(verify_ ? s.with_picture() : s.found) + " with a picture, " +
            (verify_ ? std::to_string(s.cannot_be_shown) +
                           (s.cannot_be_shown == 1 ? " whose picture cannot"
                                                   : " whose pictures cannot") +
                           " be shown, "
                     : "") +
            std::to_string(s.items - s.found) + " without (" + std::to_string(s.near_misses) +
            " with a near miss); " + counted(s.unused, "unused picture") +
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
        out.add("  " + std::string(kSupplierPictures) + "\\" + visible_text(c.folder) + ": " +
                counted(c.files, "file") + "\n");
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
  std::string_view table_;
  std::string lines_;
  std::FILE* spill_ = nullptr;
  size_t spilled_ = 0;
  bool no_spill_ = false;  // no temporary file could be made: the lines stay in memory
};

}  // namespace

std::unique_ptr<Sink> text_report(std::string_view folder, bool verify) {
  return std::make_unique<TextReport>(folder, verify);
}
}  // namespace vx::pictures
