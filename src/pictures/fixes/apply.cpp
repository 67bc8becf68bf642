// Carrying out the steps of a plan: the undo list written ahead, every change made in folders
// reached from the database folder without following a link.
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>

#include "imaging/common.h"
#include "imaging/imaging.h"
#include "pictures/catalogue/near_miss.h"
#include "pictures/catalogue/tree.h"
#include "pictures/catalogue/viewing.h"
#include "pictures/fixes/fixes.h"
#include "pictures/fixes/held_file.h"
#include "pictures/fixes/undo_format.h"
#include "platform/platform.h"
#include "report/files.h"
#include "report/part_file.h"
#include "report/sha256.h"

namespace vx::pictures {
namespace {

using undo_format::step_path;
using undo_format::StepLine;

// How many names an undo list tries before it gives up: runs of one second seldom meet, and never
// this many.
constexpr int kListNameTries = 100;

// Carries out steps, each on the disk in the undo list before it is taken.
class Carrier {
 public:
  Carrier(std::string_view db, platform::NewFile* list, std::string list_path, std::string stamp,
          imaging::Codec* codec)
      : tree_(db),
        list_(list),
        list_path_(std::move(list_path)),
        stamp_(std::move(stamp)),
        codec_(codec) {}

  Status rename(const Step& s) {
    const std::optional<SsrPath> from = step_path(s.from);
    const std::optional<SsrPath> to = step_path(s.to);
    if (!from || !to || from->folder != to->folder) {
      return Status::failed(s.from + " to " + s.to + ": not a rename within one supplier folder");
    }
    tree_.let_go_now_and_then();
    std::string why;
    const platform::FolderHandle* f = tree_.folder(from->folder, &why);
    if (f == nullptr) return Status::failed("rename " + s.from + ": " + why);
    const platform::EntryInfo source = f->look(from->name);
    if (source.kind != platform::EntryKind::kPlainFile) {
      return Status::failed("rename " + s.from + ": " + not_plain(source.kind));
    }
    // A rename keeps a file's identity, size and time: what the look found is what the new name
    // holds after it, and the undo renames back only that file.
    StepLine line;
    line.kind = FixKind::kRename;
    line.from = *from;
    line.to = *to;
    line.renamed = source;
    if (Status written = write_down(line); !written.is_ok()) return written;
    int os_error = 0;
    if (!f->rename_no_replace(from->name, to->name, &os_error)) {
      return Status::failed("rename " + s.from + " to " + s.to + ": " + step_failure(os_error));
    }
    return Status::ok();
  }

  // A copy (from another supplier's folder) or a conversion (to a PNG beside its picture) makes a
  // new file: written under a temporary name of the run's own in the target's folder, put on the
  // disk and then renamed without replacing, so that the target name never holds half a picture.
  Status make_new(const Step& s) {
    const bool convert = s.kind == FixKind::kConvert;
    const std::string verb = fix_text(s.kind);
    const std::optional<SsrPath> from = step_path(s.from);
    const std::optional<SsrPath> to = step_path(s.to);
    if (!from || !to || (from->folder == to->folder) != convert) {
      return Status::failed(s.from + " to " + s.to +
                            (convert ? ": not a conversion within one supplier folder"
                                     : ": not a copy from one supplier folder to another"));
    }
    tree_.let_go_now_and_then();
    std::string why;
    const platform::FolderHandle* source = tree_.folder(from->folder, &why);
    const platform::FolderHandle* target = source ? tree_.folder(to->folder, &why) : nullptr;
    if (target == nullptr) return Status::failed(verb + " " + s.from + " to " + s.to + ": " + why);
    // What is written, in the line before it is: a copy's bytes are its source's, read now for
    // their hash and again as they are copied; a conversion's PNG is made in memory first.
    StepLine line;
    line.kind = s.kind;
    line.from = *from;
    line.to = *to;
    std::optional<Held> held;
    std::string png;
    if (convert) {
      // Read and decoded within the decoding budget: a file too large for it is never read.
      int os_error = 0;
      imaging::Hold hold(imaging::decode_budget());
      std::string refused;
      const std::optional<std::string> bytes =
          read_picture(*source, from->name, hold, &os_error, &refused);
      if (!bytes && !refused.empty())
        return Status::failed(verb + " " + s.from + ": " + not_converted(refused));
      if (!bytes) {
        return Status::failed(verb + " " + s.from + ": " + report::open_failure(os_error));
      }
      imaging::Encoded encoded;
      if (codec_ == nullptr || !codec_->to_png(*bytes, &encoded, &why)) {
        return Status::failed("convert " + s.from + ": it cannot be decoded (" +
                              (codec_ == nullptr ? std::string("no decoder") : why) + ")");
      }
      png = std::move(encoded.bytes);
      held = Held{{}, png.size(), report::sha256_hex(png)};
      // The picture converted, so that the undo takes the PNG back only while it is still there.
      line.source_size = bytes->size();
      line.source_sha256 = report::sha256_hex(*bytes);
    } else {
      held = read_held(*source, from->name, &why);
      if (!held) return Status::failed(verb + " " + s.from + ": " + why);
      line.source_size = held->size;
      line.source_sha256 = held->sha256;
    }
    if (target->look(to->name).kind != platform::EntryKind::kMissing) {
      return Status::failed(verb + " " + s.from + " to " + s.to + ": " +
                            step_failure(platform::kFileExists));
    }
    line.temporary = {to->folder, report::part_name(to->name, stamp_)};
    line.size = held->size;
    line.sha256 = held->sha256;
    const std::string temporary_path = ssr_path(to->folder, line.temporary.name);
    if (Status written = write_down(line); !written.is_ok()) return written;
    // Never over a file of the temporary's name: the run's tag is new, so any such file is
    // another's, not a leftover of ours.
    int os_error = 0;
    report::PartFile file =
        report::PartFile::begin(*target, to->name, stamp_, report::Leftover::kRefuse, &os_error);
    if (!file.is_open()) {
      return Status::failed(verb + " " + s.from + " to " + temporary_path + ": " +
                            step_failure(os_error));
    }
    const std::string write_failed = verb + " " + s.from + " to " + temporary_path + ": ";
    bool written = true;
    if (convert) {
      for (size_t at = 0; at < png.size() && written; at += kPiece) {
        written = file.write(std::string_view(png).substr(at, kPiece), &os_error);
      }
    } else {
      // Copied a piece at a time; what was copied must be what was hashed for the line.
      std::string unread;
      const std::optional<Held> copied =
          read_held(*source, from->name, &unread,
                    [&](std::string_view piece) { return written = file.write(piece, &os_error); });
      if (!copied && written) {
        file.drop();
        return Status::failed(verb + " " + s.from + ": " + unread);
      }
      if (copied && !(*copied == *held)) {
        file.drop();
        return Status::failed(verb + " " + s.from +
                              ": it changed while it was copied: nothing was made");
      }
    }
    if (!written) return Status::failed(write_failed + report::write_failure(os_error));
    report::PartFile::Failed failed = report::PartFile::Failed::kNone;
    if (!file.place(report::Placing::kNoReplace, true, &os_error, &failed)) {
      if (failed == report::PartFile::Failed::kPlace) {
        return Status::failed(verb + " " + s.from + " to " + s.to + ": " + step_failure(os_error));
      }
      return Status::failed(write_failed + report::write_failure(os_error));
    }
    return Status::ok();
  }

  // Whether the undo list could not be written: no further step may be taken then.
  bool list_failed() const { return list_failed_; }

 private:
  static std::string not_plain(platform::EntryKind kind) {
    switch (kind) {
      case platform::EntryKind::kMissing:
        return report::open_failure(platform::kFileNotFound);
      case platform::EntryKind::kLink:
        return report::open_failure(platform::kIsLink);
      default:
        return report::open_failure(platform::kNotPlainFile);
    }
  }

  // The step's line, on the disk before the step is taken; never beyond what --undo reads. The
  // list's head goes with its first line, in one write.
  Status write_down(const StepLine& step) {
    const std::string line = (list_bytes_ == 0 ? undo_format::head_line() : std::string()) +
                             undo_format::step_line(step);
    if (list_bytes_ + line.size() > kUndoListMaxBytes) {
      list_failed_ = true;
      return Status::failed(list_path_ + ": full (" + std::to_string(kUndoListMaxBytes) +
                            " bytes, the most --undo reads): the step was not taken");
    }
    int os_error = 0;
    if (list_->write(line, &os_error) && list_->flush(&os_error)) {
      list_bytes_ += line.size();
      return Status::ok();
    }
    list_failed_ = true;
    return Status::failed(list_path_ + ": cannot be written (" + report::write_failure(os_error) +
                          "): the step was not taken");
  }

  Tree tree_;
  platform::NewFile* list_;
  std::string list_path_;
  std::string stamp_;
  imaging::Codec* codec_;
  bool list_failed_ = false;
  uint64_t list_bytes_ = 0;  // written to the list so far
};

}  // namespace

std::string numbered_list_name(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  const size_t dot = name.rfind('.');
  const size_t at = dot == std::string_view::npos ? name.size() : dot;
  return std::string(name.substr(0, at)) + "-" + std::to_string(n) + std::string(name.substr(at));
}

Carried apply_plan(std::string_view db, const std::vector<Step>& steps,
                   const std::string& undo_name, imaging::Codec* codec) {
  Carried carried;
  int os_error = 0;
  const platform::FolderHandle root = platform::FolderHandle::open(db, &os_error);
  if (!root.is_open()) {
    carried.status = Status::failed(std::string(db) + ": " + report::open_failure(os_error));
    return carried;
  }
  // Temporary names of this run's own, which no one can foresee: a leftover of another run never
  // stands in the way, and no stranger can take the name before the run makes its file.
  char random[8];
  if (!platform::random_bytes(random, sizeof random)) {
    carried.status = Status::failed("no random bytes for the temporary names: nothing was changed");
    return carried;
  }
  const std::string run_tag =
      report::sha256_hex(std::string_view(random, sizeof random)).substr(0, 16);
  // Made new, never replacing: a run of the same second (another shop's till, a second window)
  // takes the next free name, and the list is its runner's alone from the start.
  platform::NewFile list;
  for (int n = 1; n <= kListNameTries && !list.is_open(); ++n) {
    carried.list_name = numbered_list_name(undo_name, n);
    list = root.create(carried.list_name, &os_error, platform::NewFileAccess::kOwnerAlone);
    if (os_error != platform::kFileExists) break;
  }
  const std::string list_path = report::join_as_given(db, carried.list_name);
  if (!list.is_open()) {
    carried.status =
        Status::failed(list_path + ": cannot be made (" + step_failure(os_error) + ")");
    return carried;
  }
  carried.list_made = true;
  // The list's name on the disk before any step it will name.
  if (!root.flush(&os_error)) {
    carried.status = Status::failed(list_path + ": cannot be put on the disk (" +
                                    report::write_failure(os_error) + "): no step was taken");
    return carried;
  }
  Carrier carrier(db, &list, list_path, run_tag, codec);
  // The files of the steps not made, letter case folded: a later step on one of them is not made
  // either, as it may count on the one before (a copy's source renamed after it).
  std::set<std::string> untouched;
  for (const Step& s : steps) {
    std::string why;
    if (untouched.contains(folded_name(s.from)) || untouched.contains(folded_name(s.to))) {
      why = std::string(fix_text(s.kind)) + " " + s.from + " to " + s.to +
            ": not made, as an earlier step on one of its files was not";
    } else if (const Status taken =
                   s.kind == FixKind::kRename ? carrier.rename(s) : carrier.make_new(s);
               taken.is_ok()) {
      ++carried.done;
      continue;
    } else if (carrier.list_failed()) {
      carried.status = taken;
      return carried;
    } else {
      why = taken.why();
    }
    carried.not_made.push_back(why);
    untouched.insert(folded_name(s.from));
    untouched.insert(folded_name(s.to));
  }
  return carried;
}

std::string undo_list_name(int64_t unix_seconds) {
  using namespace std::chrono;
  const sys_seconds at{seconds(unix_seconds)};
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

}  // namespace vx::pictures
