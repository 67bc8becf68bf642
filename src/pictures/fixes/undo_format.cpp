#include "pictures/fixes/undo_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <type_traits>

#include "pictures/catalogue/near_miss.h"
#include "report/part_file.h"
#include "report/sha256.h"

namespace vx::pictures::undo_format {
namespace {

// The check a step line holds after its fields: a line cut short misses it, and so does a line
// damaged.
constexpr size_t kCheckDigits = 16;
std::string line_check(std::string_view fields) {
  return report::sha256_hex(fields).substr(0, kCheckDigits);
}

std::string path_text(const SsrPath& p) { return ssr_path(p.folder, p.name); }

// A size and a SHA-256 as step_line writes them: decimal digits, and 64 lower-case hex digits.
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

// A number as step_line writes an identity's: decimal digits, after a "-" where it may be
// negative; false for anything else, or a number out of range. Up to 20 digits: a volume or
// file number may be as large as 64 bits hold.
template <typename Number>
bool number_field(const std::string& field, Number* out) {
  const size_t digits = field.starts_with('-') && std::is_signed_v<Number> ? 1 : 0;
  if (field.size() == digits || field.size() > digits + 20 ||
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

// Whether a temporary name is one a list of `version` gives the new file `to`.
bool own_temporary(const SsrPath& temporary, const SsrPath& to, int version) {
  if (temporary.folder != to.folder) return false;
  const std::string_view name = temporary.name;
  if (version == kHeadlessVersion) {
    return name.starts_with('~') && name.ends_with(kHeadlessTemporaryEnd);
  }
  // part_name(TO, tag), the tag not empty: "~" TO "." TAG ".vorlix-part".
  const std::string end = report::part_name("", "").substr(1);
  const std::string start = "~" + to.name + ".";
  return name.size() > start.size() + end.size() && name.starts_with(start) && name.ends_with(end);
}

// How much of a head the refusal shows: a head is short, and what follows kHead may be anything.
constexpr size_t kHeadShown = 64;

std::string shown_head(std::string_view line) {
  return std::string(line.substr(0, kHeadShown)) + (line.size() > kHeadShown ? "..." : "");
}

// Whether a first line is meant as a head: kHead's words in any letter case, after byte-order
// marks and blanks. Misspelt so, it must not be read as a line of a list without a head.
bool head_like(std::string_view line) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  for (;;) {
    if (line.starts_with(kMark)) {
      line.remove_prefix(kMark.size());
    } else if (!line.empty() && std::string_view(" \t\r\v\f").find(line[0]) != line.npos) {
      line.remove_prefix(1);
    } else {
      break;
    }
  }
  const std::string_view words = kHead.substr(0, kHead.find_last_not_of(' ') + 1);
  return line.size() >= words.size() &&
         std::equal(words.begin(), words.end(), line.begin(), [](char word, char c) {
           return word == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
         });
}

}  // namespace

std::string_view verb(FixKind kind) {
  switch (kind) {
    case FixKind::kCopy:
      return kCopy;
    case FixKind::kConvert:
      return kConvert;
    default:
      return kRename;
  }
}

std::string head_line() { return std::string(kHead) + std::to_string(kVersion) + "\r\n"; }

std::string step_line(const StepLine& s) {
  std::string fields =
      std::string(verb(s.kind)) + "\t" + path_text(s.from) + "\t" + path_text(s.to);
  if (s.kind == FixKind::kRename) {
    if (s.renamed) {
      fields += "\t" + std::to_string(s.renamed->id.volume) + "\t" +
                std::to_string(s.renamed->id.file) + "\t" + std::to_string(s.renamed->size) + "\t" +
                std::to_string(s.renamed->modified);
    }
  } else {
    fields += "\t" + path_text(s.temporary) + "\t" + std::to_string(s.size) + "\t" + s.sha256;
    if (s.kind == FixKind::kConvert) {
      fields += "\t" + std::to_string(s.source_size) + "\t" + s.source_sha256;
    }
  }
  return framed(fields);
}

std::string framed(std::string_view fields) {
  return std::string(fields) + "\t#" + line_check(fields) + "\r\n";
}

std::optional<SsrPath> step_path(std::string_view path) {
  std::optional<SsrPath> split = split_ssr_path(path);
  if (!split || !plain_name(split->folder) || !plain_name(split->name)) return std::nullopt;
  return split;
}

std::optional<StepLine> read_step(std::string_view line, int version, std::string_view* why) {
  const size_t check_at = line.rfind("\t#");
  // A check of another length is no check: the line is refused without hashing it.
  if (check_at == std::string_view::npos || line.size() - check_at - 2 != kCheckDigits ||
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
  StepLine w;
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
  if (fields[0] == kRename && (fields.size() == 3 || fields.size() == 7)) {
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
  if ((fields[0] == kCopy && fields.size() == 6) || (fields[0] == kConvert && fields.size() == 8)) {
    const bool convert = fields[0] == kConvert;
    w.kind = convert ? FixKind::kConvert : FixKind::kCopy;
    if (!paths(3)) {
      *why = "a name outside images\\ssr\\<folder>\\ or not a plain name";
    } else if ((w.from.folder == w.to.folder) != convert) {
      *why = convert ? "not a conversion within one supplier folder"
                     : "not a copy from one supplier folder to another";
    } else if (convert && w.from.name == w.to.name) {
      *why = "a file and its conversion of one name";
    } else if (!own_temporary(w.temporary, w.to, version)) {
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

ReadList read_list(std::string_view bytes, const std::function<void(const ReadLine&)>& each) {
  ReadList list;
  size_t at = 0;
  size_t number = 1;
  // The head, or the version before it: read whole before any line is given.
  if (const size_t end = bytes.find('\n'); end != std::string_view::npos) {
    std::string_view line = bytes.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string known = head_line().substr(0, head_line().size() - 2);
    if (line == known) {
      list.version = kVersion;
      at = end + 1;
      number = 2;
    } else if (line.starts_with(kHead)) {
      // Only the head this program writes: "2" and nothing else, not "02" nor "2 ".
      list.refused = Status::failed(
          "refused: its first line (" + shown_head(line) +
          ") names a version of the undo list that this program does not know (it reads " +
          std::to_string(kVersion) + ", and lists without that line): nothing was taken back");
      return list;
    } else if (head_like(line)) {
      list.refused = Status::failed("refused: its first line (" + shown_head(line) +
                                    ") is spelt as no head of an undo list that this program "
                                    "knows (it reads \"" +
                                    known +
                                    "\" exactly, and lists without that line): nothing was "
                                    "taken back");
      return list;
    }
  }
  for (; at < bytes.size(); ++number) {
    ReadLine read;
    read.number = number;
    const size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) {
      // Only the last line can be cut short, by a run stopped as it wrote: its step never began.
      read.kind = ReadLine::Kind::kCut;
      read.text = bytes.substr(at);
      each(read);
      break;
    }
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    read.text = line;
    if (std::optional<StepLine> step = read_step(line, list.version, &read.why)) {
      read.kind = ReadLine::Kind::kStep;
      read.step = std::move(*step);
    } else {
      read.kind = ReadLine::Kind::kRefused;
    }
    each(read);
  }
  return list;
}

}  // namespace vx::pictures::undo_format
