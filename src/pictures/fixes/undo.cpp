// Taking back the steps of an undo list, last first, each only as far as the disk shows it
// taken: every change made in folders reached from the database folder without following a link.
#include <optional>
#include <utility>
#include <vector>

#include "pictures/catalogue/tree.h"
#include "pictures/fixes/fixes.h"
#include "pictures/fixes/held_file.h"
#include "pictures/fixes/undo_format.h"
#include "platform/platform.h"
#include "report/files.h"

namespace vx::pictures {
namespace {

// A step read back from an undo list, with its line's number.
struct Written : undo_format::StepLine {
  size_t number = 0;
};

// A step's line kept until its turn, as little as names it: its number and its bytes in the
// list, read again then. A whole step would cost several times its line.
struct Kept {
  size_t number = 0;
  std::string_view text;
};

std::string shown(const SsrPath& p) { return ssr_path(p.folder, p.name); }

// Takes written steps back, each only as far as the disk shows it taken.
class Undoer {
 public:
  Undoer(std::string_view db, Carried* carried) : tree_(db), carried_(carried) {}

  void rename_back(const Written& w) {
    tree_.let_go_now_and_then();
    std::string why;
    const platform::FolderHandle* f = tree_.folder(w.from.folder, &why);
    if (f == nullptr) return refuse(w, why);
    const platform::EntryInfo to = f->look(w.to.name);
    const platform::EntryInfo from = f->look(w.from.name);
    if (to.kind == platform::EntryKind::kMissing) {
      return pass_over(w, shown(w.to) +
                              " is not there: the rename was not made, or was taken "
                              "back already");
    }
    if (to.kind != platform::EntryKind::kPlainFile) {
      return refuse(w, shown(w.to) + ": " + kind_text(to.kind));
    }
    if (from.kind != platform::EntryKind::kMissing) {
      if (from.id == to.id)
        return refuse(w, shown(w.from) + " and " + shown(w.to) + " are one file");
      // Our rename leaves no file of the old name: both there means it was not made (the new
      // name was taken), or a file of the old name came since. Either way nothing is to move.
      return pass_over(w, shown(w.from) +
                              " is there too: the rename was not made, or a file "
                              "of that name came since");
    }
    // Only the file renamed goes back: another saved under its name since is not ours to move.
    if (!w.renamed) {
      return refuse(w, "written without the identity of the file renamed: " + shown(w.to) +
                           " may be another file, left as it is");
    }
    if (to.id != w.renamed->id || to.size != w.renamed->size ||
        to.modified != w.renamed->modified) {
      return refuse(w, shown(w.to) + " is not the file renamed (another file, or changed since): " +
                           "left as it is");
    }
    int os_error = 0;
    if (!f->rename_no_replace(w.to.name, w.from.name, &os_error)) {
      return refuse(
          w, "rename " + shown(w.to) + " to " + shown(w.from) + ": " + step_failure(os_error));
    }
    ++carried_->done;
  }

  // A copy or a conversion is ours to remove only while it is spare: its source still there, a
  // file of its own, holding the bytes it held when the new file was made. Otherwise the new
  // file may be the picture's last copy (its source deleted as unused, or changed since), and it
  // stays for a person.
  void remove_copy(const Written& w) {
    tree_.let_go_now_and_then();
    std::string why;
    const platform::FolderHandle* f = tree_.folder(w.to.folder, &why);
    if (f == nullptr) return refuse(w, why);
    const platform::EntryInfo temporary = f->look(w.temporary.name);
    const platform::EntryInfo copy = f->look(w.to.name);
    const char* made = w.kind == FixKind::kConvert ? "conversion" : "copy";
    if (temporary.kind == platform::EntryKind::kMissing &&
        copy.kind == platform::EntryKind::kMissing) {
      return pass_over(w, shown(w.to) + " is not there: the " + made +
                              " was not made, or was taken back already");
    }
    for (const auto& [entry, path] : {std::pair(temporary, &w.temporary), std::pair(copy, &w.to)}) {
      if (entry.kind != platform::EntryKind::kMissing &&
          entry.kind != platform::EntryKind::kPlainFile) {
        return refuse(w, shown(*path) + ": " + kind_text(entry.kind));
      }
    }
    const std::string kept = ": " + shown(w.to) + " may be the picture's last copy, left as it is";
    const platform::FolderHandle* source = tree_.folder(w.from.folder, &why);
    if (source == nullptr) return refuse(w, why + kept);
    const platform::EntryInfo original = source->look(w.from.name);
    if (original.kind == platform::EntryKind::kMissing) {
      return refuse(w, shown(w.from) + " is gone" + kept);
    }
    for (const platform::EntryInfo& entry : {temporary, copy}) {
      if (entry.kind != platform::EntryKind::kMissing && entry.id == original.id) {
        return refuse(w, shown(w.from) + " and " + shown(w.to) + " are one file");
      }
    }
    const std::optional<Held> held = read_held(*source, w.from.name, &why);
    if (!held) return refuse(w, shown(w.from) + ": " + why + kept);
    if (held->id == copy.id || held->id == temporary.id) {
      return refuse(w, shown(w.from) + " and " + shown(w.to) + " are one file");
    }
    if (held->size != w.source_size || held->sha256 != w.source_sha256) {
      return refuse(w, shown(w.from) + " has changed since the " + made + kept);
    }
    // The run's own temporary file: what a run stopped during the copy leaves, at most the bytes
    // recorded, and when all of them, those bytes. Any other file of its name is not ours.
    int os_error = 0;
    if (temporary.kind == platform::EntryKind::kPlainFile) {
      std::optional<Held> left;
      if (temporary.size <= w.size) left = read_held(*f, w.temporary.name, &why);
      if (!left) {
        return refuse(
            w, shown(w.temporary) + ": " +
                   (temporary.size > w.size ? "larger than the " + std::string(made) + " written"
                                            : why) +
                   ": not the run's own, left as it is");
      }
      if (left->id != temporary.id || left->size > w.size ||
          (left->size == w.size && left->sha256 != w.sha256)) {
        return refuse(w, shown(w.temporary) +
                             " does not hold the bytes written: not the run's own, "
                             "left as it is");
      }
      if (!f->remove(w.temporary.name, &os_error)) {
        return refuse(w, "remove " + shown(w.temporary) + ": " + step_failure(os_error));
      }
      if (copy.kind == platform::EntryKind::kMissing) {
        // The step stopped before its file took its name: nothing of it was made.
        return pass_over(w, "the " + std::string(made) + " was not made: its temporary file " +
                                shown(w.temporary) + " removed");
      }
    }
    const std::optional<Held> written = read_held(*f, w.to.name, &why);
    if (!written) return refuse(w, shown(w.to) + ": " + why);
    if (written->id != copy.id || written->size != w.size || written->sha256 != w.sha256) {
      return refuse(w, shown(w.to) + " no longer holds the bytes written: left as it is");
    }
    if (!f->remove(w.to.name, &os_error)) {
      return refuse(w, "remove " + shown(w.to) + ": " + step_failure(os_error));
    }
    ++carried_->done;
  }

  void pass_over(size_t number, std::string_view why) {
    ++carried_->passed_over;
    named(&carried_->notes, number, why);
  }

  void refuse(size_t number, std::string_view why) {
    ++carried_->left;
    named(&carried_->refused, number, why);
  }

 private:
  void pass_over(const Written& w, std::string_view why) { pass_over(w.number, why); }
  void refuse(const Written& w, std::string_view why) { refuse(w.number, why); }

  static void named(std::vector<std::string>* lines, size_t number, std::string_view why) {
    if (lines->size() < kNamedLines) {
      lines->push_back("line " + std::to_string(number) + ": " + std::string(why));
    }
  }

  static std::string kind_text(platform::EntryKind kind) {
    return report::open_failure(kind == platform::EntryKind::kLink ? platform::kIsLink
                                                                   : platform::kNotPlainFile);
  }

  Tree tree_;
  Carried* carried_;
};

}  // namespace

Carried undo(std::string_view db, std::string_view undo_file) {
  Carried carried;
  // Read without waiting: a pipe given for the list is refused, never waited on.
  const auto [folder, name] = report::folder_and_name(undo_file);
  int os_error = 0;
  const platform::FolderHandle list_folder = platform::FolderHandle::open(folder, &os_error);
  platform::OpenedFile list;
  if (list_folder.is_open()) list = list_folder.open_file(name, &os_error);
  if (!list.is_open()) {
    carried.status = Status::failed(std::string(undo_file) + ": cannot be read (" +
                                    report::open_failure(os_error) + ")");
    return carried;
  }
  // The list sits in a folder others write, and its checks are no secret: only a list that no
  // one but the user running --undo could have written is acted on, and then all of it.
  switch (list.writers()) {
    case platform::Writers::kOwnerAlone:
      break;
    case platform::Writers::kAnotherOwner:
      carried.status =
          Status::failed(std::string(undo_file) +
                         ": refused: another user owns it; an undo list is taken back only by the "
                         "user whose --apply wrote it");
      return carried;
    case platform::Writers::kOthersToo:
      carried.status =
          Status::failed(std::string(undo_file) +
                         ": refused: others than its owner may write it; an undo list is acted on "
                         "only while its owner alone may change it");
      return carried;
  }
  // Taken at the size it has as it is read, should it grow since it was opened.
  const auto too_large = [&](uint64_t size) {
    carried.status = Status::failed(std::string(undo_file) + ": refused: " + std::to_string(size) +
                                    " bytes, larger than an undo list can be (" +
                                    std::to_string(kUndoListMaxBytes) + " bytes)");
  };
  if (list.info().size > kUndoListMaxBytes) {
    too_large(list.info().size);
    return carried;
  }
  const std::optional<std::string> text =
      list.read_rest(&os_error, static_cast<size_t>(kUndoListMaxBytes) + 1);
  if (!text) {
    carried.status = Status::failed(std::string(undo_file) + ": cannot be read (" +
                                    report::open_failure(os_error) + ")");
    return carried;
  }
  if (text->size() > kUndoListMaxBytes) {
    too_large(text->size());
    return carried;
  }
  Undoer undoer(db, &carried);
  std::vector<Kept> steps;
  const undo_format::ReadList read =
      undo_format::read_list(*text, [&](const undo_format::ReadLine& line) {
        switch (line.kind) {
          case undo_format::ReadLine::Kind::kStep:
            steps.push_back(Kept{line.number, line.text});
            break;
          case undo_format::ReadLine::Kind::kCut:
            undoer.pass_over(line.number, "cut short: its step was never taken");
            break;
          case undo_format::ReadLine::Kind::kRefused:
            undoer.refuse(line.number, line.why);
            break;
        }
      });
  if (!read.refused.is_ok()) {
    carried.status = Status::failed(std::string(undo_file) + ": " + read.refused.why());
    return carried;
  }
  for (auto kept = steps.rbegin(); kept != steps.rend(); ++kept) {
    std::string_view why;
    // Read as a step once already, from bytes that have not changed since: it reads so again.
    std::optional<undo_format::StepLine> step =
        undo_format::read_step(kept->text, read.version, &why);
    if (!step) {
      undoer.refuse(kept->number, why);
      continue;
    }
    const Written w{std::move(*step), kept->number};
    if (w.kind == FixKind::kRename) {
      undoer.rename_back(w);
    } else {
      undoer.remove_copy(w);
    }
  }
  return carried;
}

}  // namespace vx::pictures
