// Carrying out the steps of a plan and taking them back: the undo list written ahead, every
// change made in folders reached from the database folder without following a link.
#include "pictures/fixes/fixes.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <type_traits>

#include "imaging/common.h"
#include "imaging/imaging.h"
#include "pictures/catalogue/near_miss.h"
#include "pictures/catalogue/tree.h"
#include "pictures/catalogue/viewing.h"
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

// A file's identity as a rename's line holds it: volume, file number, size and modified time.
std::string identity_fields(const platform::EntryInfo& e) {
  return std::to_string(e.id.volume) + "\t" + std::to_string(e.id.file) + "\t" +
         std::to_string(e.size) + "\t" + std::to_string(e.modified);
}

// Files are read and copied in pieces of this size: a picture of any size costs no more memory.
constexpr size_t kPiece = size_t{1} << 20;

// What a plain file held when it was read: its identity, size and SHA-256.
struct Held {
  platform::FileId id;
  uint64_t size = 0;
  std::string sha256;
  friend bool operator==(const Held&, const Held&) = default;
};

// Reads the plain file `name` (no link followed, never waiting) to its end in pieces, each added
// to the hash and handed to `piece` when given; nullopt with *why when it cannot be read, or when
// `piece` refuses one (false, having set *why itself).
std::optional<Held> read_held(const platform::FolderHandle& folder, const std::string& name,
                              std::string* why,
                              const std::function<bool(std::string_view)>& piece = nullptr) {
  int os_error = 0;
  platform::OpenedFile file = folder.open_file(name, &os_error);
  if (!file.is_open()) {
    *why = report::open_failure(os_error);
    return std::nullopt;
  }
  Held held;
  held.id = file.info().id;
  report::Sha256 hash;
  std::vector<char> buffer(kPiece);
  for (;;) {
    const std::optional<size_t> got = file.read(buffer.data(), buffer.size(), &os_error);
    if (!got) {
      *why = report::open_failure(os_error);
      return std::nullopt;
    }
    if (*got == 0) break;
    const std::string_view bytes(buffer.data(), *got);
    hash.add(bytes);
    held.size += *got;
    if (piece && !piece(bytes)) return std::nullopt;
  }
  held.sha256 = hash.hex_digest();
  return held;
}

// Writes the bytes to the new file a piece at a time, as a copy is written.
bool write_in_pieces(platform::NewFile& file, std::string_view bytes, int* os_error) {
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    if (!file.write(bytes.substr(at, kPiece), os_error)) return false;
  }
  return true;
}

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
    // A rename keeps a file's identity, size and time: what the look found is what the new name
    // holds after it, and the undo renames back only that file.
    if (!write_down("rename\t" + s.from + "\t" + s.to + "\t" + identity_fields(source), error)) {
      return false;
    }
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
    // What is written, in the line before it is: a copy's bytes are its source's, read now for
    // their hash and again as they are copied; a conversion's PNG is made in memory first.
    std::optional<Held> held;
    std::string png;
    std::string source_fields;
    if (convert) {
      // Read and decoded within the decoding budget: a file too large for it is never read.
      int os_error = 0;
      imaging::Hold hold(imaging::decode_budget());
      std::string refused;
      const std::optional<std::string> bytes =
          read_picture(*source, from->name, hold, &os_error, &refused);
      if (!bytes && !refused.empty())
        return fail(verb + " " + s.from + ": " + not_converted(refused), error);
      if (!bytes) return fail(verb + " " + s.from + ": " + report::open_failure(os_error), error);
      imaging::Encoded encoded;
      if (codec_ == nullptr || !codec_->to_png(*bytes, &encoded, &why)) {
        return fail("convert " + s.from + ": it cannot be decoded (" +
                        (codec_ == nullptr ? std::string("no decoder") : why) + ")",
                    error);
      }
      png = std::move(encoded.bytes);
      held = Held{{}, png.size(), report::sha256_hex(png)};
      // The picture converted, so that the undo takes the PNG back only while it is still there.
      source_fields = "\t" + std::to_string(bytes->size()) + "\t" + report::sha256_hex(*bytes);
    } else {
      held = read_held(*source, from->name, &why);
      if (!held) return fail(verb + " " + s.from + ": " + why, error);
    }
    if (target->look(to->name).kind != platform::EntryKind::kMissing) {
      return fail(verb + " " + s.from + " to " + s.to + ": " + step_failure(platform::kFileExists),
                  error);
    }
    const std::string temporary = temporary_copy_for(to->name, stamp_);
    const std::string temporary_path = ssr_path(to->folder, temporary);
    if (!write_down(verb + "\t" + s.from + "\t" + s.to + "\t" + temporary_path + "\t" +
                        std::to_string(held->size) + "\t" + held->sha256 + source_fields,
                    error)) {
      return false;
    }
    int os_error = 0;
    platform::NewFile file = target->create(temporary, &os_error);
    if (!file.is_open()) {
      return fail(verb + " " + s.from + " to " + temporary_path + ": " + step_failure(os_error),
                  error);
    }
    const auto give_up = [&](const std::string& failure) {
      file.close();
      int ignored = 0;
      target->remove(temporary, &ignored);  // made by us, above
      return fail(failure, error);
    };
    const std::string write_failed = verb + " " + s.from + " to " + temporary_path + ": ";
    bool written = true;
    if (convert) {
      written = write_in_pieces(file, png, &os_error);
    } else {
      // Copied a piece at a time; what was copied must be what was hashed for the line.
      std::string unread;
      const std::optional<Held> copied =
          read_held(*source, from->name, &unread,
                    [&](std::string_view piece) { return written = file.write(piece, &os_error); });
      if (!copied && written) return give_up(verb + " " + s.from + ": " + unread);
      if (copied && !(*copied == *held)) {
        return give_up(verb + " " + s.from + ": it changed while it was copied: nothing was made");
      }
    }
    if (!written || !file.flush(&os_error)) {
      return give_up(write_failed + report::write_failure(os_error));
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

  // Whether the undo list could not be written: no further step may be taken then.
  bool list_failed() const { return list_failed_; }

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

  // The step's line, on the disk before the step is taken; never beyond what --undo reads.
  bool write_down(const std::string& fields, std::string* error) {
    const std::string line = framed(fields);
    if (list_bytes_ + line.size() > kUndoListMaxBytes) {
      *error = list_path_ + ": full (" + std::to_string(kUndoListMaxBytes) +
               " bytes, the most --undo reads): the step was not taken";
      list_failed_ = true;
      return false;
    }
    int os_error = 0;
    if (list_->write(line, &os_error) && list_->flush(&os_error)) {
      list_bytes_ += line.size();
      return true;
    }
    *error = list_path_ + ": cannot be written (" + report::write_failure(os_error) +
             "): the step was not taken";
    list_failed_ = true;
    return false;
  }

  Tree tree_;
  platform::NewFile* list_;
  std::string list_path_;
  std::string stamp_;
  imaging::Codec* codec_;
  bool list_failed_ = false;
  uint64_t list_bytes_ = 0;  // written to the list so far
};

// A step read back from an undo list.
struct Written {
  size_t number = 0;      // its line
  bool made_new = false;  // a copy or a conversion: a new file, removed on the way back
  bool convert = false;
  SsrPath from, to, temporary;  // temporary: of a new file
  // A rename's file under its new name; none in a line of a list written before it was recorded.
  std::optional<platform::EntryInfo> renamed;
  uint64_t size = 0;   // of the new file
  std::string sha256;  // of the new file
  // What its source held when the new file was made: a copy's are the copy's own.
  uint64_t source_size = 0;
  std::string source_sha256;
};

// A size and a SHA-256 as --apply writes them: decimal digits, and 64 lower-case hex digits.
bool size_and_hash(const std::string& size, const std::string& sha, uint64_t* size_out,
                   std::string* sha_out) {
  if (size.empty() || size.size() > 19 ||
      size.find_first_not_of("0123456789") != std::string::npos || sha.size() != 64 ||
      sha.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return false;
  }
  *size_out = std::stoull(size);
  *sha_out = sha;
  return true;
}

// A number as identity_fields writes it: decimal digits, after a "-" where it may be negative;
// false for anything else, or a number out of range.
template <typename Number>
bool number_field(const std::string& field, Number* out) {
  const size_t digits = field.starts_with('-') && std::is_signed_v<Number> ? 1 : 0;
  if (field.size() == digits || field.size() > digits + 19 ||
      field.find_first_not_of("0123456789", digits) != std::string::npos) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  if constexpr (std::is_signed_v<Number>) {
    *out = std::strtoll(field.c_str(), &end, 10);
  } else {
    *out = std::strtoull(field.c_str(), &end, 10);
  }
  return errno == 0;
}

// The step of a whole line, or why it is none of the shapes --apply writes. The lines, tab
// between fields, each ending in its check:
//   rename FROM TO VOLUME FILE SIZE MODIFIED   (the renamed file's identity, as it is after)
//   rename FROM TO                             (a list written before the identity was recorded)
//   copy FROM TO TEMPORARY SIZE SHA-256
//   convert FROM TO TEMPORARY SIZE SHA-256 PICTURE-SIZE PICTURE-SHA-256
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
  if (fields[0] == "rename" && (fields.size() == 3 || fields.size() == 7)) {
    platform::EntryInfo renamed;
    renamed.kind = platform::EntryKind::kPlainFile;
    if (!paths(2)) {
      *why = "a name outside images\\ssr\\<folder>\\ or not a plain name";
    } else if (w.from.folder != w.to.folder || w.from.name == w.to.name) {
      *why = "not a rename within one supplier folder";
    } else if (fields.size() == 3) {
      return w;
    } else if (!number_field(fields[3], &renamed.id.volume) ||
               !number_field(fields[4], &renamed.id.file) ||
               !number_field(fields[5], &renamed.size) ||
               !number_field(fields[6], &renamed.modified)) {
      *why = "no identity of the file renamed";
    } else {
      w.renamed = renamed;
      return w;
    }
    return std::nullopt;
  }
  // A conversion's line also holds what its picture held: the PNG is taken back only beside it.
  if ((fields[0] == "copy" && fields.size() == 6) ||
      (fields[0] == "convert" && fields.size() == 8)) {
    const bool convert = fields[0] == "convert";
    w.made_new = true;
    w.convert = convert;
    if (!paths(3)) {
      *why = "a name outside images\\ssr\\<folder>\\ or not a plain name";
    } else if ((w.from.folder == w.to.folder) != convert) {
      *why = convert ? "not a conversion within one supplier folder"
                     : "not a copy from one supplier folder to another";
    } else if (convert && w.from.name == w.to.name) {
      *why = "a file and its conversion of one name";
    } else if (w.temporary.folder != w.to.folder || !temporary_copy_name(w.temporary.name)) {
      *why = "its temporary file is not one of the program's own beside the copy";
    } else if (!size_and_hash(fields[4], fields[5], &w.size, &w.sha256)) {
      *why = "no size and SHA-256 of the copy";
    } else if (!convert) {
      w.source_size = w.size;
      w.source_sha256 = w.sha256;
      return w;
    } else if (!size_and_hash(fields[6], fields[7], &w.source_size, &w.source_sha256)) {
      *why = "no size and SHA-256 of the picture converted";
    } else {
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
    const char* made = w.convert ? "conversion" : "copy";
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
    carried.error = std::string(db) + ": " + report::open_failure(os_error);
    return carried;
  }
  // Temporary names of this run's own, which no one can foresee: a leftover of another run never
  // stands in the way, and no stranger can take the name before the run makes its file.
  char random[8];
  if (!platform::random_bytes(random, sizeof random)) {
    carried.error = "no random bytes for the temporary names: nothing was changed";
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
  Carrier carrier(db, &list, list_path, run_tag, codec);
  // The files of the steps not made, letter case folded: a later step on one of them is not made
  // either, as it may count on the one before (a copy's source renamed after it).
  std::set<std::string> untouched;
  for (const Step& s : steps) {
    std::string why;
    if (untouched.contains(folded_name(s.from)) || untouched.contains(folded_name(s.to))) {
      why = std::string(fix_text(s.kind)) + " " + s.from + " to " + s.to +
            ": not made, as an earlier step on one of its files was not";
    } else if (s.kind == FixKind::kRename ? carrier.rename(s, &why) : carrier.make_new(s, &why)) {
      ++carried.done;
      continue;
    } else if (carrier.list_failed()) {
      carried.error = why;
      return carried;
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

Carried undo(std::string_view db, std::string_view undo_file) {
  Carried carried;
  // Read without waiting: a pipe given for the list is refused, never waited on.
  const auto [folder, name] = report::folder_and_name(undo_file);
  int os_error = 0;
  const platform::FolderHandle list_folder = platform::FolderHandle::open(folder, &os_error);
  platform::OpenedFile list;
  if (list_folder.is_open()) list = list_folder.open_file(name, &os_error);
  if (!list.is_open()) {
    carried.error =
        std::string(undo_file) + ": cannot be read (" + report::open_failure(os_error) + ")";
    return carried;
  }
  // The list sits in a folder others write, and its checks are no secret: only a list that no
  // one but the user running --undo could have written is acted on, and then all of it.
  switch (list.writers()) {
    case platform::Writers::kOwnerAlone:
      break;
    case platform::Writers::kAnotherOwner:
      carried.error = std::string(undo_file) +
                      ": refused: another user owns it; an undo list is taken back only by the "
                      "user whose --apply wrote it";
      return carried;
    case platform::Writers::kOthersToo:
      carried.error = std::string(undo_file) +
                      ": refused: others than its owner may write it; an undo list is acted on "
                      "only while its owner alone may change it";
      return carried;
  }
  // Taken at the size it has as it is read, should it grow since it was opened.
  const auto too_large = [&](uint64_t size) {
    carried.error = std::string(undo_file) + ": refused: " + std::to_string(size) +
                    " bytes, larger than an undo list can be (" +
                    std::to_string(kUndoListMaxBytes) + " bytes)";
  };
  if (list.info().size > kUndoListMaxBytes) {
    too_large(list.info().size);
    return carried;
  }
  const std::optional<std::string> text =
      list.read_rest(&os_error, static_cast<size_t>(kUndoListMaxBytes) + 1);
  if (!text) {
    carried.error =
        std::string(undo_file) + ": cannot be read (" + report::open_failure(os_error) + ")";
    return carried;
  }
  if (text->size() > kUndoListMaxBytes) {
    too_large(text->size());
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
