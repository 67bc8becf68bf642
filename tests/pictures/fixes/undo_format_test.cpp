// The undo list's lines through its one writer and its one reader: what is written reads back as
// written, a list cut or damaged anywhere never reads as another step, a version it does not know
// is refused whole, and a list of the version before the head still reads as it always did.
#include "pictures/fixes/undo_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "pictures/fixes/fixes.h"
#include "report/sha256.h"
#include "test_support.h"

namespace vx::pictures::undo_format {
namespace {

const std::string kShaX = report::sha256_hex("x");

// Every kind of line, and the bounds of the numbers a rename's identity holds.
std::vector<StepLine> every_kind() {
  std::vector<StepLine> lines;
  StepLine rename;
  rename.from = {"1", "b.jpeg"};
  rename.to = {"1", "b.jpg"};
  platform::EntryInfo identity;
  identity.kind = platform::EntryKind::kPlainFile;
  identity.id = {std::numeric_limits<uint64_t>::max(), 7};
  identity.size = 1;
  identity.modified = std::numeric_limits<int64_t>::min() + 1;
  rename.renamed = identity;
  lines.push_back(rename);
  rename.renamed->id = {0, 0};
  rename.renamed->modified = std::numeric_limits<int64_t>::max();
  lines.push_back(rename);
  StepLine bare = rename;  // as lists before the identity was recorded hold it
  bare.renamed.reset();
  lines.push_back(bare);
  StepLine copy;
  copy.kind = FixKind::kCopy;
  copy.from = {"2", "X.jpg"};
  copy.to = {"1", "X.jpg"};
  copy.temporary = {"1", "~X.jpg.0a1b2c3d4e5f6789.vorlix-part"};
  copy.size = copy.source_size = 1;
  copy.sha256 = copy.source_sha256 = kShaX;
  lines.push_back(copy);
  StepLine convert;
  convert.kind = FixKind::kConvert;
  convert.from = {"1", "d.gif"};
  convert.to = {"1", "d.png"};
  convert.temporary = {"1", "~d.png.0a1b2c3d4e5f6789.vorlix-part"};
  convert.size = 15;
  convert.sha256 = report::sha256_hex("PNG of GIF89a d");
  convert.source_size = 8;
  convert.source_sha256 = report::sha256_hex("GIF89a d");
  lines.push_back(convert);
  return lines;
}

void expect_same(const StepLine& read, const StepLine& written) {
  EXPECT_EQ(read.kind, written.kind);
  EXPECT_EQ(ssr_path(read.from.folder, read.from.name),
            ssr_path(written.from.folder, written.from.name));
  EXPECT_EQ(ssr_path(read.to.folder, read.to.name), ssr_path(written.to.folder, written.to.name));
  ASSERT_EQ(read.renamed.has_value(), written.renamed.has_value());
  if (read.renamed) {
    EXPECT_EQ(read.renamed->id, written.renamed->id);
    EXPECT_EQ(read.renamed->size, written.renamed->size);
    EXPECT_EQ(read.renamed->modified, written.renamed->modified);
  }
  if (read.kind == FixKind::kRename) return;
  EXPECT_EQ(ssr_path(read.temporary.folder, read.temporary.name),
            ssr_path(written.temporary.folder, written.temporary.name));
  EXPECT_EQ(read.size, written.size);
  EXPECT_EQ(read.sha256, written.sha256);
  EXPECT_EQ(read.source_size, written.source_size);
  EXPECT_EQ(read.source_sha256, written.source_sha256);
}

// A list read whole, its lines kept: without their views of the bytes, which die with the call.
struct Read : ReadList {
  std::vector<ReadLine> lines;
};

Read read_all(std::string_view bytes) {
  Read read;
  static_cast<ReadList&>(read) = read_list(bytes, [&](const ReadLine& line) {
    read.lines.push_back(line);
    read.lines.back().text = {};
  });
  return read;
}

std::string whole_list(const std::vector<StepLine>& lines) {
  std::string list = head_line();
  for (const StepLine& line : lines) list += step_line(line);
  return list;
}

TEST(UndoFormat, EveryKindOfLineReadsBackAsWritten) {
  const std::vector<StepLine> written = every_kind();
  const std::string list = whole_list(written);
  EXPECT_TRUE(list.starts_with("vorlix-pictures undo list 2\r\n")) << list;
  const Read read = read_all(list);
  EXPECT_TRUE(read.refused.is_ok()) << read.refused.why();
  EXPECT_EQ(read.version, 2);
  ASSERT_EQ(read.lines.size(), written.size());
  for (size_t k = 0; k < written.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(read.lines[k].kind, ReadLine::Kind::kStep) << read.lines[k].why;
    EXPECT_EQ(read.lines[k].number, k + 2);  // the head is line 1
    expect_same(read.lines[k].step, written[k]);
  }
}

// A run stopped as it wrote leaves the list cut at any byte: what was whole reads as written,
// the cut line reads as a step not taken, and nothing reads as another step or is refused.
TEST(UndoFormat, AListCutAtAnyByteNeverReadsACutLineAsAStep) {
  const std::vector<StepLine> written = every_kind();
  const std::string list = whole_list(written);
  for (size_t cut = 0; cut <= list.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string kept = list.substr(0, cut);
    const Read read = read_all(kept);
    ASSERT_TRUE(read.refused.is_ok()) << read.refused.why();
    const size_t whole = static_cast<size_t>(std::count(kept.begin(), kept.end(), '\n'));
    const size_t steps = whole == 0 ? 0 : whole - 1;
    ASSERT_EQ(read.lines.size(), steps + (kept.ends_with('\n') || kept.empty() ? 0 : 1));
    for (size_t k = 0; k < read.lines.size(); ++k) {
      if (k < steps) {
        ASSERT_EQ(read.lines[k].kind, ReadLine::Kind::kStep) << read.lines[k].why;
        expect_same(read.lines[k].step, written[k]);
      } else {
        EXPECT_EQ(read.lines[k].kind, ReadLine::Kind::kCut);
      }
    }
  }
}

// A byte changed anywhere: the line it is in is refused, or the whole list; any step still read
// is the one written on that line.
TEST(UndoFormat, AByteChangedAnywhereNeverReadsAsAnotherStep) {
  const std::vector<StepLine> written = every_kind();
  const std::string list = whole_list(written);
  for (size_t at = 0; at < list.size(); ++at) {
    for (const char to : {'x', '\t', '\n', '#'}) {
      if (list[at] == to) continue;
      SCOPED_TRACE(std::to_string(at) + " to " + std::to_string(to));
      std::string damaged = list;
      damaged[at] = to;
      const Read read = read_all(damaged);
      for (const ReadLine& line : read.lines) {
        if (line.kind != ReadLine::Kind::kStep) continue;
        // A new LF moves the lines after it one down: the step is looked for by its bytes.
        EXPECT_TRUE(std::any_of(written.begin(), written.end(), [&](const StepLine& w) {
          return step_line(w) == step_line(line.step);
        })) << step_line(line.step);
      }
    }
  }
}

// Only the head this program writes is read; any other refuses the whole list, whatever follows,
// and says which head it met, cut at 64 bytes.
TEST(UndoFormat, AHeadOfAnotherVersionRefusesTheWholeList) {
  const std::string good_line = step_line(every_kind()[0]);
  const struct {
    std::string head;
    std::string shown;
  } kCases[] = {
      {"vorlix-pictures undo list 3", "vorlix-pictures undo list 3"},
      {"vorlix-pictures undo list 1", "vorlix-pictures undo list 1"},
      {"vorlix-pictures undo list 20", "vorlix-pictures undo list 20"},
      {"vorlix-pictures undo list 02", "vorlix-pictures undo list 02"},
      {"vorlix-pictures undo list 2 ", "vorlix-pictures undo list 2 "},
      {"vorlix-pictures undo list ", "vorlix-pictures undo list "},
      {"vorlix-pictures undo list " + std::string(38, '9'),
       "vorlix-pictures undo list " + std::string(38, '9')},  // 64 bytes: shown whole
      {"vorlix-pictures undo list " + std::string(39, '9'),
       "vorlix-pictures undo list " + std::string(38, '9') + "..."},  // one past
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.head);
    const Read read = read_all(c.head + "\r\n" + good_line);
    EXPECT_TRUE(read.lines.empty());
    EXPECT_EQ(read.refused.why(),
              "refused: its first line (" + c.shown +
                  ") names a version of the undo list that this program does not know (it reads "
                  "2, and lists without that line): nothing was taken back");
  }
  // The head only counts as the first line: anywhere else it is a damaged line.
  const Read later = read_all(good_line + head_line());
  EXPECT_TRUE(later.refused.is_ok());
  ASSERT_EQ(later.lines.size(), 2u);
  EXPECT_EQ(later.lines[0].kind, ReadLine::Kind::kStep);
  EXPECT_EQ(later.lines[1].kind, ReadLine::Kind::kRefused);
  EXPECT_EQ(later.lines[1].why, "damaged: its check does not match");
}

// A first line meant as a head but misspelt (a byte-order mark or blanks before it, another
// letter case) refuses the whole list as an unknown head does: read as a headless list's damaged
// line, it would let the rest be acted on. A first line that is merely damaged is still refused
// alone, the rest read as a list without a head.
TEST(UndoFormat, AMisspeltHeadRefusesTheWholeList) {
  const std::string good_line = step_line(every_kind()[0]);
  const std::string kMark = "\xEF\xBB\xBF";
  const struct {
    std::string first;
    bool refused;  // whole; else the first line alone, damaged
  } kCases[] = {
      {kMark + "vorlix-pictures undo list 3", true},
      {kMark + "vorlix-pictures undo list 2", true},
      {" vorlix-pictures undo list 3", true},
      {"\tvorlix-pictures undo list 2", true},
      {kMark + " \t" + kMark + "vorlix-pictures undo list 2", true},
      {"Vorlix-Pictures Undo List 3", true},
      {"VORLIX-PICTURES UNDO LIST 2", true},
      {"vorlix-pictures undo list", true},
      {"vorlix-pictures undo listing", true},
      {"vorlix-pictures undo lis", false},
      {"vorlix-pictures undo-list 2", false},
      {"x vorlix-pictures undo list 2", false},
      {"\xEF\xBBvorlix-pictures undo list 2", false},  // a mark cut short: no mark
      {kMark + good_line.substr(0, good_line.size() - 2), false},
      {"rename\timages\\ssr\\1\\b.jpeg\timages\\ssr\\1\\b.jpg\t#0000000000000000", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.first);
    const Read read = read_all(c.first + "\r\n" + good_line);
    if (c.refused) {
      EXPECT_TRUE(read.lines.empty());
      EXPECT_EQ(read.refused.why(),
                "refused: its first line (" + c.first +
                    ") is spelt as no head of an undo list that this program knows (it reads "
                    "\"vorlix-pictures undo list 2\" exactly, and lists without that line): "
                    "nothing was taken back");
      continue;
    }
    EXPECT_TRUE(read.refused.is_ok()) << read.refused.why();
    EXPECT_EQ(read.version, 1);
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[0].kind, ReadLine::Kind::kRefused);
    EXPECT_EQ(read.lines[0].why, "damaged: its check does not match");
    EXPECT_EQ(read.lines[1].kind, ReadLine::Kind::kStep) << read.lines[1].why;
  }
  // Shown as an unknown version's head is: 64 bytes whole, one past cut.
  for (const size_t shown : {size_t{64}, size_t{65}}) {
    const std::string first = " Vorlix-pictures undo list " + std::string(shown - 27, '9');
    ASSERT_EQ(first.size(), shown);
    EXPECT_EQ(read_all(first + "\r\n" + good_line).refused.why(),
              "refused: its first line (" + first.substr(0, 64) + (shown > 64 ? "..." : "") +
                  ") is spelt as no head of an undo list that this program knows (it reads "
                  "\"vorlix-pictures undo list 2\" exactly, and lists without that line): "
                  "nothing was taken back");
  }
}

// A list as the version before the head wrote it, byte for byte: its temporary names end in
// .vorlix-copy, and a rename may lack its file's identity.
const std::string kHeadlessList =
    "copy\timages\\ssr\\2\\X.jpg\timages\\ssr\\1\\X.jpg\timages\\ssr\\1\\~X.jpg.0a1b2c3d.vorlix-"
    "copy\t1\t2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881\t#ff42cf4392962847"
    "\r\n"
    "convert\timages\\ssr\\1\\d.gif\timages\\ssr\\1\\d.png\timages\\ssr\\1\\~d.png.0a1b2c3d."
    "vorlix-copy\t15\t4775906e1c9714805aab1311eeed0b4ebb9ed83a7b60f781bdcfa254f6c56089\t8\t"
    "6f7023a5b4b588aa431fde32e0e98c1d63260fbc9d8b63129aa987b8328e2c0d\t#e0f9f93af55a040f\r\n"
    "rename\timages\\ssr\\1\\c.jpeg\timages\\ssr\\1\\c.jpg\t#76ff9ae70b5bad6d\r\n";

TEST(UndoFormat, AListWithoutAHeadReadsAsTheVersionBefore) {
  const Read read = read_all(kHeadlessList);
  EXPECT_TRUE(read.refused.is_ok());
  EXPECT_EQ(read.version, 1);
  ASSERT_EQ(read.lines.size(), 3u);
  for (const ReadLine& line : read.lines) {
    EXPECT_EQ(line.kind, ReadLine::Kind::kStep) << line.why;
  }
  EXPECT_EQ(read.lines[0].number, 1u);
  EXPECT_EQ(read.lines[0].step.kind, FixKind::kCopy);
  EXPECT_EQ(read.lines[0].step.temporary.name, "~X.jpg.0a1b2c3d.vorlix-copy");
  EXPECT_EQ(read.lines[0].step.source_sha256, kShaX);
  EXPECT_EQ(read.lines[1].step.kind, FixKind::kConvert);
  EXPECT_EQ(read.lines[1].step.size, 15u);
  EXPECT_EQ(read.lines[1].step.source_size, 8u);
  EXPECT_EQ(read.lines[2].step.kind, FixKind::kRename);
  EXPECT_FALSE(read.lines[2].step.renamed.has_value());
  // Under the head, the same lines' temporaries are not of this version's naming.
  const Read headed = read_all(head_line() + kHeadlessList);
  ASSERT_EQ(headed.lines.size(), 3u);
  EXPECT_EQ(headed.lines[0].why,
            "its temporary file is not one of the program's own beside the copy");
  EXPECT_EQ(headed.lines[1].why,
            "its temporary file is not one of the program's own beside the copy");
  EXPECT_EQ(headed.lines[2].kind, ReadLine::Kind::kStep);
}

// Which temporary names each version takes as its own, for a copy to images\ssr\1\X.jpg: each
// case one fault away from the name it would write.
TEST(UndoFormat, EachVersionTakesOnlyItsOwnTemporaryNames) {
  const struct {
    std::string temporary;  // a path
    bool in_headless;       // taken in a list without a head
    bool in_current;        // taken under the head
  } kCases[] = {
      {"images\\ssr\\1\\~X.jpg.0a1b2c3d4e5f6789.vorlix-part", false, true},
      {"images\\ssr\\1\\~X.jpg.t.vorlix-part", false, true},
      {"images\\ssr\\1\\~X.jpg..vorlix-part", false, false},  // no tag
      {"images\\ssr\\1\\~X.jpg.vorlix-part", false, false},
      {"images\\ssr\\1\\~Y.jpg.t.vorlix-part", false, false},  // another file's
      {"images\\ssr\\1\\X.jpg.t.vorlix-part", false, false},   // no "~"
      {"images\\ssr\\1\\~X.jpg.t.vorlix-parts", false, false},
      {"images\\ssr\\2\\~X.jpg.t.vorlix-part", false, false},  // not beside the copy
      {"images\\ssr\\1\\~X.jpg.t.vorlix-page", false, false},  // a gallery page's
      {"images\\ssr\\1\\~X.jpg.t.vorlix-copy", true, false},
      {"images\\ssr\\1\\~anything.vorlix-copy", true, false},
      {"images\\ssr\\1\\X.jpg.t.vorlix-copy", false, false},
      {"images\\ssr\\2\\~X.jpg.t.vorlix-copy", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.temporary);
    const std::string line = framed("copy\timages\\ssr\\2\\X.jpg\timages\\ssr\\1\\X.jpg\t" +
                                    c.temporary + "\t1\t" + kShaX);
    EXPECT_EQ(read_all(line).lines.at(0).kind == ReadLine::Kind::kStep, c.in_headless);
    EXPECT_EQ(read_all(head_line() + line).lines.at(0).kind == ReadLine::Kind::kStep, c.in_current);
  }
}

// The verbs are the list's own: what people are shown may change, the lines may not.
TEST(UndoFormat, TheVerbsAreSpelledAsTheListsHoldThem) {
  EXPECT_EQ(verb(FixKind::kRename), "rename");
  EXPECT_EQ(verb(FixKind::kCopy), "copy");
  EXPECT_EQ(verb(FixKind::kConvert), "convert");
  EXPECT_TRUE(step_line(every_kind()[3]).starts_with("copy\t"));
  EXPECT_TRUE(step_line(every_kind()[4]).starts_with("convert\t"));
}

}  // namespace
}  // namespace vx::pictures::undo_format
