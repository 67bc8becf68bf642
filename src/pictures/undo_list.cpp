// Carrying out the steps of a plan and taking them back: the undo list written ahead, every
// change made in folders reached from the database folder without following a link.
#include "pictures/fix.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

#include "imaging/imaging.h"
#include "pictures/fixes.h"
#include "pictures/tree.h"
#include "platform/platform.h"
#include "report/files.h"
#include "report/sha256.h"

namespace vx::pictures {
namespace {

// A path a step may touch, images\ssr\<folder>\<name> with each part a plain name, split; nullopt
// for any other. The plan builds only such paths; an undo list is a file anyone could have
// edited, so it is held to the same.
std::optional<SsrPath> step_path(std::string_view path) {
  std::optional<SsrPath> split = split_ssr_path(path);
  if (!split || !plain_name(split->folder) || !plain_name(split->name)) return std::nullopt;
  return split;
}

// Why a file step failed, from the system's code.
std::string step_failure(int os_code) {
  if (os_code == platform::kFileExists) return "a file of that name is there: nothing was replaced";
  return report::open_failure(os_code);
}

// What a line of an undo list holds after its fields: a tab, "#" and the first 16 hex digits of
// the fields' SHA-256, then CR LF. A line cut short misses them, and so does a line damaged.
std::string line_check(std::string_view fields) { return report::sha256_hex(fields).substr(0, 16); }

std::string framed(const std::string& fields) {
  return fields + "\t#" + line_check(fields) + "\r\n";
}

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

  bool rename(const Step& s, std::string* error) {
    const std::optional<SsrPath> from = step_path(s.from);
    const std::optional<SsrPath> to = step_path(s.to);
    if (!from || !to || from->folder != to->folder) {
      *error = s.from + " to " + s.to + ": not a rename within one supplier folder";
      return false;
    }
    tree_.let_go_now_and_then();
    std::string why;
    const platform::FolderHandle* f = tree_.folder(from->folder, &why);
    if (f == nullptr) return fail("rename " + s.from + ": " + why, error);
    const platform::EntryInfo source = f->look(from->name);
    if (source.kind != platform::EntryKind::kPlainFile) {
      return fail("rename " + s.from + ": " + not_plain(source.kind), error);
    }
    if (!write_down("rename\t" + s.from + "\t" + s.to, error)) return false;
    int os_error = 0;
    if (!f->rename_no_replace(from->name, to->name, &os_error)) {
      return fail("rename " + s.from + " to " + s.to + ": " + step_failure(os_error), error);
    }
    return true;
  }

  // A copy (from another supplier's folder) or a conversion (to a PNG beside its picture) makes a
  // new file: written under a temporary name of the run's own in the target's folder, put on the
  // disk and then renamed without replacing, so that the target name never holds half a picture.
  bool make_new(const Step& s, std::string* error) {
    const bool convert = s.kind == FixKind::kConvert;
    const std::string verb = fix_text(s.kind);
    const std::optional<SsrPath> from = step_path(s.from);
    const std::optional<SsrPath> to = step_path(s.to);
    if (!from || !to || (from->folder == to->folder) != convert) {
      *error = s.from + " to " + s.to +
               (convert ? ": not a conversion within one supplier folder"
                        : ": not a copy from one supplier folder to another");
      return false;
    }
    tree_.let_go_now_and_then();
    std::string why;
    const platform::FolderHandle* source = tree_.folder(from->folder, &why);
    const platform::FolderHandle* target = source ? tree_.folder(to->folder, &why) : nullptr;
    if (target == nullptr) return fail(verb + " " + s.from + " to " + s.to + ": " + why, error);
    int os_error = 0;
    std::optional<std::string> bytes = source->read_file(from->name, &os_error);
    if (!bytes) return fail(verb + " " + s.from + ": " + report::open_failure(os_error), error);
    if (convert) {
      imaging::Encoded png;
      if (codec_ == nullptr || !codec_->to_png(*bytes, &png, &why)) {
        return fail("convert " + s.from + ": it cannot be decoded (" +
                        (codec_ == nullptr ? std::string("no decoder") : why) + ")",
                    error);
      }
      bytes = std::move(png.bytes);
    }
    if (target->look(to->name).kind != platform::EntryKind::kMissing) {
      return fail(verb + " " + s.from + " to " + s.to + ": " + step_failure(platform::kFileExists),
                  error);
    }
    const std::string temporary = temporary_copy_for(to->name, stamp_);
    const std::string temporary_path = ssr_path(to->folder, temporary);
    if (!write_down(verb + "\t" + s.from + "\t" + s.to + "\t" + temporary_path + "\t" +
                        std::to_string(bytes->size()) + "\t" + report::sha256_hex(*bytes),
                    error)) {
      return false;
    }
    platform::NewFile file = target->create(temporary, &os_error);
    if (!file.is_open()) {
      return fail(verb + " " + s.from + " to " + temporary_path + ": " + step_failure(os_error),
                  error);
    }
    if (!file.write(*bytes, &os_error) || !file.flush(&os_error)) {
      file.close();
      int ignored = 0;
      target->remove(temporary, &ignored);  // made by us, above
      return fail(
          verb + " " + s.from + " to " + temporary_path + ": " + report::write_failure(os_error),
          error);
    }
    if (!file.close(&os_error)) {
      int ignored = 0;
      target->remove(temporary, &ignored);
      return fail(
          verb + " " + s.from + " to " + temporary_path + ": " + report::write_failure(os_error),
          error);
    }
    if (!target->rename_no_replace(temporary, to->name, &os_error)) {
      int ignored = 0;
      target->remove(temporary, &ignored);
      return fail(verb + " " + s.from + " to " + s.to + ": " + step_failure(os_error), error);
    }
    return true;
  }

 private:
  static bool fail(const std::string& why, std::string* error) {
    *error = why;
    return false;
  }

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

  // The step's line, on the disk before the step is taken.
  bool write_down(const std::string& fields, std::string* error) {
    int os_error = 0;
    if (list_->write(framed(fields), &os_error) && list_->flush(&os_error)) return true;
    *error = list_path_ + ": cannot be written (" + report::write_failure(os_error) +
             "): the step was not taken";
    return false;
  }

  Tree tree_;
  platform::NewFile* list_;
  std::string list_path_;
  std::string stamp_;
  imaging::Codec* codec_;
};

// A step read back from an undo list.
struct Written {
  size_t number = 0;      // its line
  bool made_new = false;  // a copy or a conversion: a new file, removed on the way back
  bool convert = false;
  SsrPath from, to, temporary;  // temporary: of a new file
  uint64_t size = 0;            // of the new file
  std::string sha256;           // of the new file
};

// The step of a whole line, or why it is none of the shapes --apply writes.
std::optional<Written> read_line(std::string_view line, size_t number, std::string* why) {
  const size_t check_at = line.rfind("\t#");
  if (check_at == std::string_view::npos ||
      line.substr(check_at + 2) != line_check(line.substr(0, check_at))) {
    *why = "damaged: its check does not match";
    return std::nullopt;
  }
  std::vector<std::string> fields;
  const std::string_view body = line.substr(0, check_at);
  for (size_t at = 0;;) {
    const size_t tab = body.find('\t', at);
    fields.emplace_back(body.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  Written w;
  w.number = number;
  const auto paths = [&](size_t count) {
    std::optional<SsrPath> parts[3];
    for (size_t k = 0; k < count; ++k) {
      parts[k] = step_path(fields[1 + k]);
      if (!parts[k]) return false;
    }
    w.from = *parts[0];
    w.to = *parts[1];
    if (count > 2) w.temporary = *parts[2];
    return true;
  };
  if (fields[0] == "rename" && fields.size() == 3) {
    if (!paths(2)) {
      *why = "a name outside images\\ssr\\<folder>\\ or not a plain name";
    } else if (w.from.folder != w.to.folder || w.from.name == w.to.name) {
      *why = "not a rename within one supplier folder";
    } else {
      return w;
    }
    return std::nullopt;
  }
  if ((fields[0] == "copy" || fields[0] == "convert") && fields.size() == 6) {
    const bool convert = fields[0] == "convert";
    w.made_new = true;
    w.convert = convert;
    const std::string& size = fields[4];
    const std::string& sha = fields[5];
    if (!paths(3)) {
      *why = "a name outside images\\ssr\\<folder>\\ or not a plain name";
    } else if ((w.from.folder == w.to.folder) != convert) {
      *why = convert ? "not a conversion within one supplier folder"
                     : "not a copy from one supplier folder to another";
    } else if (convert && w.from.name == w.to.name) {
      *why = "a file and its conversion of one name";
    } else if (w.temporary.folder != w.to.folder || !temporary_copy_name(w.temporary.name)) {
      *why = "its temporary file is not one of the program's own beside the copy";
    } else if (size.empty() || size.size() > 19 ||
               size.find_first_not_of("0123456789") != std::string::npos || sha.size() != 64 ||
               sha.find_first_not_of("0123456789abcdef") != std::string::npos) {
      *why = "no size and SHA-256 of the copy";
    } else {
      w.size = std::stoull(size);
      w.sha256 = sha;
      return w;
    }
    return std::nullopt;
  }
  *why = "not a step that --apply writes";
  return std::nullopt;
}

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
    int os_error = 0;
    if (!f->rename_no_replace(w.to.name, w.from.name, &os_error)) {
      return refuse(
          w, "rename " + shown(w.to) + " to " + shown(w.from) + ": " + step_failure(os_error));
    }
    ++carried_->done;
  }

  void remove_copy(const Written& w) {
    tree_.let_go_now_and_then();
    std::string why;
    const platform::FolderHandle* f = tree_.folder(w.to.folder, &why);
    if (f == nullptr) return refuse(w, why);
    // The run's own temporary file: what a run stopped during the copy leaves.
    bool took_back = false;
    const platform::EntryInfo temporary = f->look(w.temporary.name);
    if (temporary.kind == platform::EntryKind::kPlainFile) {
      int os_error = 0;
      if (!f->remove(w.temporary.name, &os_error)) {
        return refuse(w, "remove " + shown(w.temporary) + ": " + step_failure(os_error));
      }
      took_back = true;
    } else if (temporary.kind != platform::EntryKind::kMissing) {
      return refuse(w, shown(w.temporary) + ": " + kind_text(temporary.kind));
    }
    const platform::EntryInfo copy = f->look(w.to.name);
    if (copy.kind == platform::EntryKind::kMissing) {
      if (took_back) {
        ++carried_->done;
        return;
      }
      return pass_over(w, shown(w.to) + " is not there: the " +
                              (w.convert ? "conversion" : "copy") +
                              " was not made, or was taken "
                              "back already");
    }
    if (copy.kind != platform::EntryKind::kPlainFile) {
      return refuse(w, shown(w.to) + ": " + kind_text(copy.kind));
    }
    std::string ignored;
    if (const platform::FolderHandle* source = tree_.folder(w.from.folder, &ignored)) {
      if (source->look(w.from.name).id == copy.id) {
        return refuse(w, shown(w.from) + " and " + shown(w.to) + " are one file");
      }
    }
    int os_error = 0;
    platform::EntryInfo read;
    const std::optional<std::string> bytes = f->read_file(w.to.name, &os_error, &read);
    if (!bytes) return refuse(w, shown(w.to) + ": " + report::open_failure(os_error));
    if (read.id != copy.id || bytes->size() != w.size || report::sha256_hex(*bytes) != w.sha256) {
      return refuse(w, shown(w.to) + " no longer holds the bytes written: left as it is");
    }
    if (!f->remove(w.to.name, &os_error)) {
      return refuse(w, "remove " + shown(w.to) + ": " + step_failure(os_error));
    }
    ++carried_->done;
  }

  void pass_over(size_t number, const std::string& why) {
    ++carried_->passed_over;
    carried_->notes.push_back("line " + std::to_string(number) + ": " + why);
  }

  void refuse(size_t number, const std::string& why) {
    carried_->refused.push_back("line " + std::to_string(number) + ": " + why);
  }

 private:
  void pass_over(const Written& w, const std::string& why) { pass_over(w.number, why); }
  void refuse(const Written& w, const std::string& why) { refuse(w.number, why); }

  static std::string kind_text(platform::EntryKind kind) {
    return report::open_failure(kind == platform::EntryKind::kLink ? platform::kIsLink
                                                                   : platform::kNotPlainFile);
  }

  Tree tree_;
  Carried* carried_;
};

}  // namespace

Carried apply_plan(std::string_view db, const std::vector<Step>& steps,
                   const std::string& undo_name, imaging::Codec* codec) {
  Carried carried;
  const std::string list_path = report::join_as_given(db, undo_name);
  int os_error = 0;
  const platform::FolderHandle root = platform::FolderHandle::open(db, &os_error);
  if (!root.is_open()) {
    carried.error = std::string(db) + ": " + report::open_failure(os_error);
    return carried;
  }
  platform::NewFile list = root.create(undo_name, &os_error);
  if (!list.is_open()) {
    carried.error = list_path + ": cannot be made (" + step_failure(os_error) + ")";
    return carried;
  }
  carried.list_made = true;
  // The list's name on the disk before any step it will name.
  if (!root.flush(&os_error)) {
    carried.error = list_path + ": cannot be put on the disk (" + report::write_failure(os_error) +
                    "): no step was taken";
    return carried;
  }
  // Temporary names of this run's own: a leftover of another run never stands in the way.
  Carrier carrier(db, &list, list_path, report::sha256_hex(undo_name).substr(0, 8), codec);
  for (const Step& s : steps) {
    const bool done = s.kind == FixKind::kRename ? carrier.rename(s, &carried.error)
                                                 : carrier.make_new(s, &carried.error);
    if (!done) return carried;
    ++carried.done;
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

Carried undo(std::string_view db, std::string_view undo_file) {
  Carried carried;
  // Read without waiting: a pipe given for the list is refused, never waited on.
  const auto [folder, name] = report::folder_and_name(undo_file);
  int os_error = 0;
  const platform::FolderHandle list_folder = platform::FolderHandle::open(folder, &os_error);
  std::optional<std::string> text;
  if (list_folder.is_open()) text = list_folder.read_file(name, &os_error);
  if (!text) {
    carried.error =
        std::string(undo_file) + ": cannot be read (" + report::open_failure(os_error) + ")";
    return carried;
  }
  Undoer undoer(db, &carried);
  std::vector<Written> steps;
  size_t number = 0;
  for (size_t at = 0; at < text->size();) {
    ++number;
    const size_t end = text->find('\n', at);
    if (end == std::string::npos) {
      // Only the last line can be cut short, by a run stopped as it wrote: its step never began.
      undoer.pass_over(number, "cut short: its step was never taken");
      break;
    }
    std::string_view line = std::string_view(*text).substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string why;
    if (std::optional<Written> w = read_line(line, number, &why)) {
      steps.push_back(std::move(*w));
    } else {
      undoer.refuse(number, why);
    }
  }
  for (auto w = steps.rbegin(); w != steps.rend(); ++w) {
    if (w->made_new) {
      undoer.remove_copy(*w);
    } else {
      undoer.rename_back(*w);
    }
  }
  return carried;
}

}  // namespace vx::pictures
