// The undo list's bytes: the one writer of its lines and the one reader. Nothing else in the
// program builds or parses them.
//
// The grammar. A list is lines, each ending in CR LF; fields are separated by a tab; paths are
// images\ssr\<folder>\<name> with each part a plain name.
//
//   list      = [head] *step-line
//   head      = "vorlix-pictures undo list " VERSION CR LF        (version 2 on: "... list 2")
//   step-line = FIELDS TAB "#" CHECK CR LF
//               CHECK: the first 16 lower-case hex digits of the SHA-256 of FIELDS
//   FIELDS    = "rename"  FROM TO VOLUME FILE SIZE MODIFIED
//                 the renamed file's identity as it is after the rename: decimal numbers,
//                 MODIFIED in nanoseconds since 1970 and perhaps negative
//             | "rename"  FROM TO
//                 read only: lists written before the identity was recorded; never written now
//             | "copy"    FROM TO TEMPORARY SIZE SHA-256
//             | "convert" FROM TO TEMPORARY SIZE SHA-256 PICTURE-SIZE PICTURE-SHA-256
//                 SIZE and SHA-256 of the new file (64 lower-case hex digits); a conversion's
//                 also of the picture converted; TEMPORARY in TO's folder, named by version:
//                 2: ~<TO's name>.<tag>.vorlix-part (report::part_name)
//                 1: ~<anything>.vorlix-copy
//
// A list without a head is of version 1, the lists written before the head was: read as they
// always were. A head naming any other version than 2 refuses the whole list, unread, and so
// does a first line spelt nearly as a head: kHead's words in any letter case, after byte-order
// marks and blanks. Only a first line that is not meant as a head is a headless list's line.
//
// Framing. --apply writes each line, and flushes it, before its step is taken; a run stopped in
// the middle of a write leaves the last line without its LF. Such a line is read as a step not
// taken, never as a step, whatever its bytes up to there: a cut line misses its LF, and a line
// that holds one but not its check is refused as damaged. The head is written with the first
// step's line, so a list that names no step stays empty.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture_rule/picture_rule.h"
#include "pictures/catalogue/item.h"
#include "pictures/catalogue/status.h"
#include "platform/platform.h"

namespace vx::pictures::undo_format {

// The head's words before its version, and the version this program writes.
inline constexpr std::string_view kHead = "vorlix-pictures undo list ";
inline constexpr int kVersion = 2;
// The version of a list without a head.
inline constexpr int kHeadlessVersion = 1;

// The verbs as the lines spell them: the list's own words, apart from what people are shown.
inline constexpr std::string_view kRename = "rename";
inline constexpr std::string_view kCopy = "copy";
inline constexpr std::string_view kConvert = "convert";

// What ends the temporary name of a version 1 list's new file.
inline constexpr std::string_view kHeadlessTemporaryEnd = ".vorlix-copy";

// One step as its line holds it.
struct StepLine {
  FixKind kind = FixKind::kRename;  // kRename, kCopy or kConvert
  SsrPath from, to;
  // A rename's file under its new name: identity, size, modified time. None only in a line of
  // a list written before it was recorded.
  std::optional<platform::EntryInfo> renamed;
  // A copy's or a conversion's temporary file, in TO's folder, and the new file's size and hash.
  SsrPath temporary;
  uint64_t size = 0;
  std::string sha256;
  // What the source held when the new file was made: a copy's are the copy's own.
  uint64_t source_size = 0;
  std::string source_sha256;
};

// The verb a line spells for a kind of step.
std::string_view verb(FixKind kind);

// The head of a list this program writes: "vorlix-pictures undo list 2", CR LF.
std::string head_line();

// The line of a step, its check and CR LF included.
std::string step_line(const StepLine& step);

// Fields, tab-separated, framed as a step line: a tab, "#", their check, CR LF. step_line's
// framing, apart so that a test can frame a line of any shape.
std::string framed(std::string_view fields);

// A path a step may touch, images\ssr\<folder>\<name> with each part a plain name, split;
// nullopt for any other. The plan builds only such paths; an undo list is a file anyone could
// have edited, so it is held to the same.
std::optional<SsrPath> step_path(std::string_view path);

// A line after the head, as read: valid only while the call it is given to lasts.
struct ReadLine {
  enum class Kind {
    kStep,     // a whole line of a step: `step`
    kCut,      // the last line, cut short by a run that stopped as it wrote: its step not taken
    kRefused,  // not a line --apply writes, or damaged: `why`
  };
  size_t number = 0;  // in the file, its first line 1 (the head, where there is one)
  Kind kind = Kind::kRefused;
  std::string_view text;  // the line's bytes, without its CR LF: a view of the list's
  StepLine step;
  std::string_view why;  // the reader's own words, which outlive the call
};

// The list as a whole: its version, or why it is refused whole.
struct ReadList {
  int version = kHeadlessVersion;
  Status refused = Status::ok();  // the whole list refused, unread: why
};

// Reads the bytes of a list (at most kUndoListMaxBytes: the caller bounds them), giving `each`
// every line after the head, in their order; none when the list is refused whole. It keeps no
// line: what a list costs in memory beyond its bytes is what `each` keeps.
ReadList read_list(std::string_view bytes, const std::function<void(const ReadLine&)>& each);

// The step of a whole line (its bytes without CR LF) of a list of `version`, or nullopt and why
// it is none: what read_list gives as kStep or kRefused, for a line read again.
std::optional<StepLine> read_step(std::string_view line, int version, std::string_view* why);

}  // namespace vx::pictures::undo_format
