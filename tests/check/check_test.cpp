// The database check over damaged and inconsistent databases made with the test-data writer,
// patched where the writer would not go wrong by itself; and runs of the built vorlix-check
// where the process itself is what is tested (exit codes, another program holding a file).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "check/check.h"
#include "check/parts_table.h"
#include "held_file.h"
#include "image_bytes.h"
#include "locking_writer.h"
#include "run_program.h"
#include "test_support.h"
#include "tools/dbf_writer.h"

namespace vx::testing {
namespace {

using ::testing::HasSubstr;

// The files of a database folder, as bytes, to be patched before they are written.
struct Files {
  std::string dbf;
  std::string ntx;
};

// Where item i of the page at `page` lies.
size_t item_at(const std::string& ntx, size_t page, uint32_t i) {
  return page + u16(ntx, page + 2 + 2 * i);
}

check::Report check_files(const TempDir& dir, const Files& files) {
  write_file(dir / "parts.dbf", files.dbf);
  write_file(dir / "partcode.ntx", files.ntx);
  return check::check_database(dir.path().string(), {{"parts", "partcode"}});
}

std::string problems_of(const check::FileReport& file) {
  std::string text = check::report_text({"", {file}});
  return text.substr(0, text.find('\n'));
}

// Where the parts table's descriptors lie: field k's at 32 + 32 k, its type byte at + 11, the
// end mark 0x0D after the five of them.
constexpr size_t kNameDescriptor = 32 + 32 * 1;
constexpr size_t kDescriptorsEnd = 32 + 32 * 5;

// The index's key expression replaced by `expression`.
void set_key_expression(Files& f, const std::string& expression) {
  f.ntx.replace(22, expression.size() + 1, expression + '\0');
}

// What the check must say of a damaged database: a problem (exit 1), or a note on an oddity that
// every reader tolerates (the file stays ok, exit 0).
enum class Verdict { kProblem, kNote };

struct DamageCase {
  const char* name;
  int many;
  std::function<void(Files&)> damage;
  size_t file;  // 0 the table, 1 the index
  Verdict verdict;
  const char* expected;
};

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, IsJudgedWithWhereAndItsExitCode) {
  const DamageCase& c = GetParam();
  TempDir dir;
  Files files{tools::dbf_image(parts(c.many)), tools::ntx_image(parts(c.many))};
  c.damage(files);
  const check::Report report = check_files(dir, files);
  ASSERT_EQ(report.files.size(), 2u);
  const check::FileReport& file = report.files[c.file];
  EXPECT_THAT(problems_of(file), HasSubstr(c.expected));
  if (c.verdict == Verdict::kProblem) {
    EXPECT_EQ(file.outcome, check::FileReport::Outcome::kProblems);
    EXPECT_EQ(report.exit_code(), 1);
  } else {
    EXPECT_EQ(file.outcome, check::FileReport::Outcome::kOk);
    ASSERT_EQ(file.notes.size(), 1u);
    EXPECT_THAT(file.notes[0], HasSubstr(c.expected));
    EXPECT_EQ(report.exit_code(), 0) << check::report_text(report);
    EXPECT_THAT(check::report_json(report), HasSubstr("\"notes\": [\"" + file.notes[0]));
  }
}

const DamageCase kDamage[] = {
    {"TruncatedTable", 0, [](Files& f) { f.dbf.resize(f.dbf.size() - 10); }, 0, Verdict::kProblem,
     "record 3 is cut short: the file ends"},
    {"CountDisagreesWithSize", 0, [](Files& f) { put32(f.dbf, 4, 7); }, 0, Verdict::kProblem,
     "header says 7 records, the file holds 3"},
    {"UnknownVersion", 0, [](Files& f) { f.dbf[0] = 0x04; }, 0, Verdict::kProblem,
     "unknown table version byte (0x04)"},
    {"BadNumericField", 0, [](Files& f) { f.dbf.replace(u16(f.dbf, 8) + 29 * 1 + 15, 5, "  1x5"); },
     0, Verdict::kProblem, "record 2: QTY holds \"  1x5\", not a number"},
    {"BadDateField", 0, [](Files& f) { f.dbf.replace(u16(f.dbf, 8) + 20, 8, "20230229"); }, 0,
     Verdict::kProblem, "record 1: SOLD holds \"20230229\", not a date"},
    {"BadLogicalField", 0, [](Files& f) { f.dbf[u16(f.dbf, 8) + 29 * 2 + 28] = 'X'; }, 0,
     Verdict::kProblem, "record 3: OK holds \"X\", not a logical"},
    {"FieldTypeVarbinaryWithoutNullFlags", 0,
     [](Files& f) { f.dbf[kNameDescriptor + 32 + 11] = 'Q'; }, 0, Verdict::kProblem,
     "field type or length not valid: QTY"},
    // A field type the application cannot read: a hidden system field not marked hidden, a memo
    // field without its memo file, a type letter nobody knows.
    {"FieldTypeZero", 0, [](Files& f) { f.dbf[kNameDescriptor + 11] = '0'; }, 0, Verdict::kProblem,
     "field \"NAME\" has type 0 (a hidden system field) but is not marked hidden: the application "
     "cannot open this table"},
    {"FieldTypeMemoWithoutMemoFile", 0, [](Files& f) { f.dbf[kNameDescriptor + 11] = 'M'; }, 0,
     Verdict::kProblem,
     "field NAME is a memo field, but there is no memo file parts.dbt: the application cannot "
     "open this table"},
    {"FieldTypeUnknown", 0, [](Files& f) { f.dbf[kNameDescriptor + 11] = 'Z'; }, 0,
     Verdict::kProblem, "field type or length not valid: NAME"},
    // A length the type fixes, declared otherwise: the records as written are read elsewhere.
    {"DateFieldDeclaredLonger", 0, [](Files& f) { f.dbf[kNameDescriptor + 32 * 2 + 16] = 9; }, 0,
     Verdict::kProblem,
     "field SOLD: type D takes 8 bytes, its descriptor declares 9: readers place every later "
     "field and record elsewhere than the descriptors say"},
    {"LogicalFieldDeclaredLonger", 0, [](Files& f) { f.dbf[kNameDescriptor + 32 * 3 + 16] = 2; }, 0,
     Verdict::kProblem, "field OK: type L takes 1 byte, its descriptor declares 2"},
    // Flags the readers honour (no old writer's junk beside them): a nullable field in a table
    // without the _NullFlags field that says which values are null.
    {"NullableFieldWithoutNullFlags", 0, [](Files& f) { f.dbf[32 + 18] = 0x06; }, 0,
     Verdict::kProblem,
     "field CODE is marked nullable (flags 0x06), but the table has no _NullFlags field: readers "
     "refuse such a table"},
    // A hidden mark the readers do not honour, for junk in a reserved byte of the first field.
    {"HiddenMarkNotHonoured", 0,
     [](Files& f) {
       f.dbf[32 + 12] = 0x01;
       f.dbf[kNameDescriptor + 11] = '0';
       f.dbf[kNameDescriptor + 18] = 0x01;
     },
     0, Verdict::kProblem,
     "field \"NAME\" has type 0 (a hidden system field) but is not marked hidden (its flags byte "
     "says so, but readers do not honour this table's flags): the application cannot open this "
     "table"},
    // The key expression: a field the table lacks (a damaged field name in either file), bytes or
    // a form no expression has.
    {"KeyNamesAFieldTheTableLacks", 0, [](Files& f) { set_key_expression(f, "CXDE"); }, 1,
     Verdict::kProblem,
     "the index's key names field CXDE, which parts.dbf does not have: the application cannot "
     "use this index"},
    {"TableFieldNameDamaged", 0, [](Files& f) { f.dbf[33] = 'X'; }, 1, Verdict::kProblem,
     "the index's key names field CODE, which parts.dbf does not have: the application cannot "
     "use this index"},
    {"KeyNamesAFieldInsideAFunction", 0, [](Files& f) { set_key_expression(f, "UPPER(CXDE)"); }, 1,
     Verdict::kProblem, "names field CXDE, which parts.dbf does not have"},
    {"KeyExpressionByteDamaged", 0, [](Files& f) { f.ntx[24] = static_cast<char>(0xC4); }, 1,
     Verdict::kProblem,
     "the index's key expression \"CO\\xC4E\" holds the byte 0xC4, which no expression holds: "
     "the application cannot use this index"},
    {"KeyExpressionNotWellFormed", 0, [](Files& f) { set_key_expression(f, "UPPER(CODE"); }, 1,
     Verdict::kProblem,
     "the index's key expression \"UPPER(CODE\" is not a well-formed expression (a bracket is "
     "not closed): the application cannot use this index"},
    {"KeyOperatorWithoutOperand", 0, [](Files& f) { set_key_expression(f, "CODE+"); }, 1,
     Verdict::kProblem, "is not a well-formed expression (it ends where a value belongs)"},
    {"KeyCallsAFunctionNobodyHas", 0, [](Files& f) { set_key_expression(f, "UPPEQ(CODE)"); }, 1,
     Verdict::kProblem, "the index's key calls UPPEQ(), which the application does not have"},
    // Oddities every reader tolerates: notes, exit code 0.
    {"DescriptorEndByte", 0, [](Files& f) { f.dbf[kDescriptorsEnd] = ' '; }, 0, Verdict::kNote,
     "the field descriptors end in 0x20 where the end mark 0x0D belongs (readers go by the "
     "header length)"},
    {"RecordLengthWord", 0, [](Files& f) { put16(f.dbf, 10, 99); }, 0, Verdict::kNote,
     "the header gives records of 99 bytes, its fields make 29 (readers go by the fields)"},
    {"NoEndMark", 0, [](Files& f) { f.dbf.pop_back(); }, 0, Verdict::kNote,
     "no end mark (0x1A) after the last record (readers do not need it)"},
    {"EmptyTableWithoutEndMark", -1, [](Files& f) { f.dbf.pop_back(); }, 0, Verdict::kNote,
     "no end mark (0x1A) after the last record (readers do not need it)"},
    {"AnotherByteForTheEndMark", 0, [](Files& f) { f.dbf.back() = '\0'; }, 0, Verdict::kNote,
     "the file ends in 0x00 where the end mark 0x1A belongs (readers do not need it)"},
    {"UnknownDeletionMark", 0, [](Files& f) { f.dbf[u16(f.dbf, 8)] = '#'; }, 0, Verdict::kNote,
     "record 1: deletion mark 0x23 is none of blank, *, D and E (readers take the record for not "
     "deleted)"},
    {"UnknownDeletionMarks", 0,
     [](Files& f) {
       f.dbf[u16(f.dbf, 8) + 29] = '#';
       f.dbf[u16(f.dbf, 8) + 29 * 2] = 'd';
     },
     0, Verdict::kNote,
     "record 2: deletion mark 0x23 is none of blank, *, D and E, and so is 1 more (readers take "
     "such records for not deleted)"},
    // An empty table whose header lost its last two bytes, after the last whole descriptor:
    // readers never read them. One byte more gone cuts a descriptor: a problem.
    {"EmptyTableCutAfterTheDescriptors", -1, [](Files& f) { f.dbf.resize(u16(f.dbf, 8) - 2); }, 0,
     Verdict::kNote,
     "header length 194 points 2 bytes past the end of the file, past the last whole field "
     "descriptor (readers read only whole descriptors)"},
    {"EmptyTableHeaderCutInADescriptor", -1, [](Files& f) { f.dbf.resize(u16(f.dbf, 8) - 3); }, 0,
     Verdict::kProblem, "header length 194 points past the end of the file"},
    // The index.
    {"ChildPageOutsideTheFile", 300,
     [](Files& f) { put32(f.ntx, item_at(f.ntx, u32(f.ntx, 4), 0), 1024 * 500); }, 1,
     Verdict::kProblem, "a child page at 512000 lies outside the file"},
    {"TruncatedIndex", 300, [](Files& f) { f.ntx.resize(f.ntx.size() - 1024); }, 1,
     Verdict::kProblem, "lies outside the file"},
    {"KeysOutOfOrder", 0,
     [](Files& f) {
       const size_t root = u32(f.ntx, 4);
       const uint32_t first = u16(f.ntx, root + 2);
       put16(f.ntx, root + 2, u16(f.ntx, root + 4));
       put16(f.ntx, root + 4, first);
     },
     1, Verdict::kProblem, "key \"A100\" (record 2) comes after \"B200\""},
    {"PageReachedTwice", 300,
     [](Files& f) {
       const size_t root = u32(f.ntx, 4);
       put32(f.ntx, item_at(f.ntx, root, 1), u32(f.ntx, item_at(f.ntx, root, 0)));
     },
     1, Verdict::kProblem, "is reached a second time"},
    {"RecordMissingFromIndex", 0, [](Files& f) { put16(f.ntx, u32(f.ntx, 4), 2); }, 1,
     Verdict::kProblem, "record 3 is not in the index"},
    {"RecordAppendedWithoutItsKey", 0,
     [](Files& f) {
       tools::TableSpec more = parts();
       more.records.push_back({"D400", "Dowel", "4", "", "T"});
       f.dbf = tools::dbf_image(more);
     },
     1, Verdict::kProblem, "record 4 is not in the index"},
    {"RecordTwiceInIndex", 0,
     [](Files& f) {
       const size_t root = u32(f.ntx, 4);
       put32(f.ntx, item_at(f.ntx, root, 2) + 4, 1);
     },
     1, Verdict::kProblem, "record 1 is in the index a second time"},
    {"RecordNumberOutsideTable", 0,
     [](Files& f) { put32(f.ntx, item_at(f.ntx, u32(f.ntx, 4), 2) + 4, 9); }, 1, Verdict::kProblem,
     "record number 9 lies outside the table (3 records)"},
    {"KeyDisagreesWithRecord", 0, [](Files& f) { f.dbf.replace(u16(f.dbf, 8) + 1, 4, "B201"); }, 1,
     Verdict::kProblem, "key \"B200\" of record 1 differs from the record's key \"B201\""},
    {"KeyChangedWithoutItsRecord", 0,
     [](Files& f) { f.ntx.replace(item_at(f.ntx, u32(f.ntx, 4), 2) + 8, 4, "C301"); }, 1,
     Verdict::kProblem, "key \"C301\" of record 3 differs from the record's key \"C300\""},
    {"SomeKeysWithoutChildren", 300,
     [](Files& f) { put32(f.ntx, item_at(f.ntx, u32(f.ntx, 4), 0), 0); }, 1, Verdict::kProblem,
     "some keys have pages below them and some do not"},
    {"LeavesAtDifferentDepths", 6000,
     [](Files& f) {
       // The root's first child swapped for a leaf two levels down: that leaf is one level up.
       const size_t root = u32(f.ntx, 4);
       const size_t middle = u32(f.ntx, item_at(f.ntx, root, 1));
       put32(f.ntx, item_at(f.ntx, root, 0), u32(f.ntx, item_at(f.ntx, middle, 0)));
     },
     1, Verdict::kProblem, ": a leaf at depth 3, the first leaf was at depth 2"},
    {"RootOutsideTheFile", 0, [](Files& f) { put32(f.ntx, 4, 1024 * 40); }, 1, Verdict::kProblem,
     "the root page at 40960 lies outside the file"},
    {"PageWithTooManyKeys", 0, [](Files& f) { put16(f.ntx, u32(f.ntx, 4), 900); }, 1,
     Verdict::kProblem, "page holds more keys than a page can"},
};

INSTANTIATE_TEST_SUITE_P(Check, Damage, ::testing::ValuesIn(kDamage),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Check, CleanDatabaseIsOk) {
  for (int many : {0, 300}) {
    TempDir dir;
    const check::Report report =
        check_files(dir, {tools::dbf_image(parts(many)), tools::ntx_image(parts(many))});
    EXPECT_EQ(report.exit_code(), 0) << check::report_text(report);
    EXPECT_EQ(check::report_text(report), many ? "parts.dbf: ok, 300 records, 0 deleted\n"
                                                 "partcode.ntx: ok, 300 keys, 2 levels\n"
                                                 "2 files: 2 ok, 0 with problems, 0 not checked\n"
                                               : "parts.dbf: ok, 3 records, 1 deleted\n"
                                                 "partcode.ntx: ok, 3 keys, 1 level\n"
                                                 "2 files: 2 ok, 0 with problems, 0 not checked\n");
  }
}

// The integer types 2 and 4 take the bytes their letters name, whatever the descriptor declares:
// a table written by the declared length is read with every later field and record elsewhere.
TEST(Check, IntegerFieldsDeclaredAnotherLengthAreAProblem) {
  const struct {
    char type;
    int declared;
    const char* first_problem;  // null: the table is ok
  } cases[] = {
      {'4', 4, nullptr},
      {'4', 5,
       "field NAME: type 4 takes 4 bytes, its descriptor declares 5: readers place every "
       "later field and record elsewhere than the descriptors say"},
      {'4', 3, "field NAME: type 4 takes 4 bytes, its descriptor declares 3"},
      {'4', 10, "field NAME: type 4 takes 4 bytes, its descriptor declares 10"},
      {'2', 2, nullptr},
      {'2', 3, "field NAME: type 2 takes 2 bytes, its descriptor declares 3"},
      {'2', 1, "field NAME: type 2 takes 2 bytes, its descriptor declares 1"},
      {'2', 10, "field NAME: type 2 takes 2 bytes, its descriptor declares 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " declared " + std::to_string(c.declared));
    tools::TableSpec table = parts();
    table.fields[1] = {"NAME", c.type, c.declared, 0};
    for (auto& record : table.records) record[1] = "";
    TempDir dir;
    const check::Report report =
        check_files(dir, {tools::dbf_image(table), tools::ntx_image(table)});
    if (c.first_problem == nullptr) {
      EXPECT_EQ(report.exit_code(), 0) << check::report_text(report);
      EXPECT_EQ(problems_of(report.files[0]), "parts.dbf: ok, 3 records, 1 deleted");
    } else {
      EXPECT_EQ(report.exit_code(), 1);
      EXPECT_THAT(problems_of(report.files[0]),
                  ::testing::StartsWith("parts.dbf: " + std::string(c.first_problem)));
    }
  }
}

// A logical field declared 190 bytes long: with no record, nothing was written where readers
// would not look, and the table is ok with a note; from one record on it is a problem.
TEST(Check, AForcedLengthIsANoteOnlyWithoutRecords) {
  const std::string difference = "field OK: type L takes 1 byte, its descriptor declares 190";
  for (const int records : {0, 1}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    tools::TableSpec table = parts();
    table.records.resize(static_cast<size_t>(records));
    table.deleted.clear();
    std::string dbf = tools::dbf_image(table);
    dbf[kNameDescriptor + 32 * 3 + 16] = static_cast<char>(190);
    TempDir dir;
    const check::Report report = check_files(dir, {dbf, tools::ntx_image(table)});
    const check::FileReport& file = report.files[0];
    if (records == 0) {
      EXPECT_EQ(report.exit_code(), 0) << check::report_text(report);
      EXPECT_EQ(problems_of(file), "parts.dbf: ok, 0 records, 0 deleted; note: " + difference +
                                       " (the table has no records, so nothing lies elsewhere)");
    } else {
      EXPECT_EQ(report.exit_code(), 1);
      EXPECT_EQ(problems_of(file), "parts.dbf: " + difference +
                                       ": readers place every later field and record elsewhere "
                                       "than the descriptors say");
      EXPECT_TRUE(file.notes.empty());
    }
  }
}

TEST(Check, ManyProblemsShowTheFirstFewAndCountTheRest) {
  TempDir dir;
  tools::TableSpec spec = parts(300);
  for (int i = 0; i < 8; ++i) spec.records[i][2] = "****";
  const check::Report report = check_files(dir, {tools::dbf_image(spec), tools::ntx_image(spec)});
  EXPECT_EQ(report.files[0].problems.size(), check::kShownProblems);
  EXPECT_EQ(report.files[0].more, 8 - check::kShownProblems);
  EXPECT_THAT(problems_of(report.files[0]),
              HasSubstr("record 1: QTY holds \" ****\", not a number; record 2: "));
  EXPECT_THAT(problems_of(report.files[0]), HasSubstr("; and 3 more"));
}

TEST(Check, AKeyExpressionNotEvaluatedIsSaidAndStructureStillChecked) {
  TempDir dir;
  Files files{tools::dbf_image(parts()), tools::ntx_image(parts())};
  const std::string expression = "SUBSTR(CODE,1,4)";
  files.ntx.replace(22, expression.size() + 1, expression + '\0');
  check::Report report = check_files(dir, files);
  EXPECT_EQ(report.exit_code(), 0);
  EXPECT_EQ(problems_of(report.files[1]),
            "partcode.ntx: ok, 3 keys, 1 level (key expression \"SUBSTR(CODE,1,4)\" not "
            "evaluated: structure and coverage only)");
  put16(files.ntx, u32(files.ntx, 4), 2);  // coverage is still checked
  report = check_files(dir, files);
  EXPECT_THAT(problems_of(report.files[1]), HasSubstr("record 3 is not in the index"));
}

// An index on an expression: the records as stored, and the keys the expression makes of them
// (written as an index on one field that holds the keys, its header then given the expression).
struct EvaluatedCase {
  const char* expression;
  const char* without;  // the same expression with the function that matters taken out
  std::vector<std::vector<std::string>> records;  // CODE, NAME
  std::vector<std::string> keys;
};

TEST(Check, EvaluatedKeyExpressionsMatchTheirRecords) {
  const EvaluatedCase cases[] = {
      {"UPPER(CODE)",
       "CODE",
       {{"b200", "Bolt"}, {"A100", "Anchor"}, {"c3", "Clip"}},
       {"B200", "A100", "C3  "}},
      {"upper( trim(code) )+NAME",
       "UPPER(CODE)+NAME",
       {{"b2", "Bolt"}, {"A100", "Anchor"}, {"c3", "Clip"}},
       {"B2Bolt", "A100Anchor    ", "C3Clip"}},
      {"ALLTRIM(CODE)",
       "TRIM(CODE)",
       {{" B2 ", "Bolt"}, {"A100", "Anchor"}, {"  C3", "Clip"}},
       {"B2  ", "A100", "C3  "}},
      {"LTRIM(CODE)+NAME",
       "CODE+NAME",
       {{" B2", "Bolt"}, {"A100", "Anchor"}, {"  C3", "Clip"}},
       {"B2 Bolt", "A100Anchor    ", "C3Clip"}},
  };
  for (const EvaluatedCase& c : cases) {
    tools::TableSpec table = parts();
    table.deleted.clear();
    for (size_t k = 0; k < c.records.size(); ++k) {
      table.records[k][0] = c.records[k][0];
      table.records[k][1] = c.records[k][1];
    }
    tools::TableSpec keys;
    keys.name = "keys";
    keys.index = "partcode";
    keys.key = "KEY";
    size_t width = 0;
    for (const std::string& key : c.keys) width = std::max(width, key.size());
    keys.fields = {{"KEY", 'C', static_cast<int>(width), 0}};
    for (const std::string& key : c.keys) keys.records.push_back({key});
    for (const char* expression : {c.expression, c.without}) {
      TempDir dir;
      Files files{tools::dbf_image(table), tools::ntx_image(keys)};
      files.ntx.replace(22, std::strlen(expression) + 1, std::string(expression) + '\0');
      const check::Report report = check_files(dir, files);
      EXPECT_EQ(check::report_text(report).find("not evaluated"), std::string::npos) << expression;
      if (expression == c.expression) {
        EXPECT_EQ(report.exit_code(), 0) << expression << "\n" << check::report_text(report);
      } else {
        // Without the function the records' keys differ: the function was applied.
        EXPECT_THAT(problems_of(report.files[1]), HasSubstr("differs from the record's key"))
            << expression;
      }
    }
  }
}

TEST(Check, MissingFilesCannotBeChecked) {
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  check::Report report = check::check_database(dir.path().string(), {{"parts", "partcode"}});
  EXPECT_EQ(problems_of(report.files[1]), "partcode.ntx: not checked: file not found");
  EXPECT_EQ(report.files[0].outcome, check::FileReport::Outcome::kOk);
  EXPECT_EQ(report.exit_code(), 2);
  report = check::check_database((dir / "nowhere").string(), {{"parts", "partcode"}});
  EXPECT_EQ(problems_of(report.files[0]), "parts.dbf: not checked: folder not found");
}

TEST(Check, AnIndexWithoutItsTableIsCheckedForStructure) {
  TempDir dir;
  Files files{"too short", tools::ntx_image(parts())};
  const check::Report report = check_files(dir, files);
  EXPECT_EQ(problems_of(report.files[0]), "parts.dbf: shorter than a table header (9 bytes)");
  EXPECT_EQ(problems_of(report.files[1]),
            "partcode.ntx: ok, 3 keys, 1 level (not compared with its table, which could not be "
            "read)");
  EXPECT_EQ(report.exit_code(), 1);
}

TEST(Check, JsonCarriesTheSameReportWithStringsEscaped) {
  TempDir dir;
  Files files{tools::dbf_image(parts()), tools::ntx_image(parts())};
  files.dbf.replace(u16(files.dbf, 8) + 29 + 15, 5, "\"1\\\n ");
  const check::Report report = check_files(dir, files);
  const std::string json = check::report_json(report);
  EXPECT_THAT(json, HasSubstr("{\"file\": \"parts.dbf\", \"result\": \"problems\", "
                              "\"facts\": \"3 records, 1 deleted\", \"problems\": [{\"record\": 2, "
                              "\"text\": \"record 2: QTY holds "
                              "\\\"\\\\\\\"1\\\\\\\\\\\\x0A \\\", not a number\"}], "
                              "\"more\": 0}"));
  EXPECT_THAT(json, HasSubstr("\"summary\": {\"files\": 2, \"ok\": 1, \"problems\": 1, "
                              "\"not_checked\": 0}, \"exit_code\": 1}"));
}

// ---------------------------------------------------------------------------------------------
// The real files: written by another xBase driver, and the sample database.

TEST(Check, EveryFixtureAndTheSampleDatabaseAreOk) {
  const std::filesystem::path fixtures = std::filesystem::path(VX_FIXTURES_DIR) / "fixtures";
  for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
    if (!entry.is_directory()) continue;
    for (const auto& file : std::filesystem::directory_iterator(entry.path())) {
      if (file.path().extension() != ".ntx") continue;
      const check::Report report = check::check_database(
          entry.path().string(), {{entry.path().filename().string(), file.path().stem().string()}});
      EXPECT_EQ(report.exit_code(), 0) << check::report_text(report);
    }
  }
  const check::Report sample =
      check::check_database(std::string(VX_EXAMPLES_DIR) + "/db", check::default_pairs());
  EXPECT_EQ(sample.files.size(), 12u);
  EXPECT_EQ(sample.exit_code(), 0) << check::report_text(sample);
}

// ---------------------------------------------------------------------------------------------
// The built program.

// The built vorlix-check: vorlix-check.exe beside the Windows program when that is under test
// (VX_WINDOWS_PROGRAM), run under Wine; else the native one.
ProgramRun run_check(const std::vector<std::string>& args) {
  if (windows_program()) {
    return run_program(
        (std::filesystem::path(program_path()).parent_path() / "vorlix-check.exe").string(), args);
  }
  return run_program(VX_CHECK_BINARY, args);
}

// Standard output that cannot be written (a full disk): said in one line, 2 and not the verdict's
// code, in either form and whatever the files' verdict.
TEST(CheckProgram, StandardOutputThatCannotBeWritten) {
  if (windows_program()) GTEST_SKIP() << "/dev/full is the POSIX program's";
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  write_file(dir / "partcode.ntx", tools::ntx_image(parts()));
  write_file(dir / "bad.dbf", "not a table");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
    for (const char* table : {"parts", "bad"}) {
      std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", VX_CHECK_BINARY};
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), {dir.path().string(), table, "partcode"});
      SCOPED_TRACE(std::string(table) + (options.empty() ? "" : " --json"));
      const ProgramRun run = run_program("/bin/sh", args);
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_EQ(run.err,
                "vorlix-check: standard output cannot be written (a write failed: the disk may "
                "be full)\n");
    }
  }
}

TEST(CheckProgram, ExitCodesAndUsage) {
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  write_file(dir / "partcode.ntx", tools::ntx_image(parts()));
  ProgramRun run = run_check({dir.path().string(), "parts", "partcode"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "parts.dbf: ok, 3 records, 1 deleted\npartcode.ntx: ok, 3 keys, 1 level\n"
            "2 files: 2 ok, 0 with problems, 0 not checked\n");
  EXPECT_EQ(run.err, "");  // no progress bar when the output is not a terminal

  run = run_check({"--json", dir.path().string(), "parts", "partcode"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out, HasSubstr("\"exit_code\": 0}"));

  std::string dbf = tools::dbf_image(parts());
  put32(dbf, 4, 2);
  write_file(dir / "parts.dbf", dbf);
  EXPECT_EQ(run_check({dir.path().string(), "parts", "partcode"}).exit_code, 1);

  // Without pairs: the six tables vorlix reads, none of them here, said once.
  const std::string shown =
      windows_program() ? wine_path(dir.path().string()) : dir.path().string();
  run = run_check({dir.path().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vorlix-check: " + shown +
                         ": no table of the database here (supplrs.dbf, customer.dbf, "
                         "imerch.dbf, iraw.dbf, istock.dbf, ilookup.dbf: none found)\n");
  // One of the tables named here: each missing file is said in its turn.
  run = run_check({dir.path().string(), "parts", "partcode", "other", "othercode"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.out, HasSubstr("other.dbf: not checked: file not found\n"));
  EXPECT_THAT(run.out, HasSubstr("othercode.ntx: not checked: file not found\n"));

  // A misuse is named first, on a line of its own, and the usage follows.
  const struct {
    std::vector<std::string> args;
    std::string why;
  } misuses[] = {
      {{}, "no database folder given"},
      {{dir.path().string(), "parts"}, "a table without its index: parts"},
      {{"--jsn", dir.path().string()}, "unknown option --jsn"},
  };
  for (const auto& m : misuses) {
    run = run_check(m.args);
    EXPECT_EQ(run.exit_code, 2) << m.why;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, ::testing::StartsWith("vorlix-check: " + m.why +
                                               "\nusage: vorlix-check [--json] DATABASE-FOLDER"));
  }

  // A database folder that is not there is named once, not as the reason for each file.
  const std::string nowhere = (dir / "nowhere").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {nowhere}, {"--json", nowhere}, {nowhere, "parts", "partcode"}}) {
    run = run_check(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vorlix-check: " + (windows_program() ? wine_path(nowhere) : nowhere) +
                           ": folder not found\n");
  }
  // A file given as the database folder.
  write_file(dir / "a-file", "");
  const std::string file = (dir / "a-file").string();
  run = run_check({file});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "vorlix-check: " + (windows_program() ? wine_path(file) : file) + ": not a folder\n");
  // The name's control bytes are shown, never sent to the terminal.
  if (!windows_program()) {
    run = run_check({nowhere + "\x1B]0;x\x07"});
    EXPECT_EQ(run.err, "vorlix-check: " + nowhere + "\\x1B]0;x\\x07: folder not found\n");
  }
}

TEST(CheckProgram, HelpAndVersionAnywhereOnTheCommandLine) {
  TempDir dir;  // an empty database folder: no file is looked for
  const std::vector<std::vector<std::string>> help = {
      {"--help"}, {"-h"}, {dir.path().string(), "--help"}, {"--json", dir.path().string(), "-h"}};
  for (const auto& args : help) {
    const ProgramRun run = run_check(args);
    EXPECT_EQ(run.exit_code, 0) << args.back();
    EXPECT_THAT(run.out, ::testing::StartsWith("usage: vorlix-check [--json] DATABASE-FOLDER"));
    EXPECT_EQ(run.err, "");
  }
  const std::vector<std::vector<std::string>> version = {
      {"--version"}, {dir.path().string(), "--version"}, {dir.path().string(), "a", "--version"}};
  for (const auto& args : version) {
    const ProgramRun run = run_check(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "vorlix-check " VX_EXPECTED_VERSION "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(CheckProgram, ATableHeldExclusivelyIsReportedAtOnce) {
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  write_file(dir / "partcode.ntx", tools::ntx_image(parts()));
  HeldFile holder(dir / "parts.dbf", /*exclusive=*/true);
  // Nothing is waited for: the holder lets go only after the run, so a wait would never end.
  const ProgramRun run = run_check({dir.path().string(), "parts", "partcode"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.out, HasSubstr("parts.dbf: not checked: held exclusively by another program\n"));
  EXPECT_THAT(run.out, HasSubstr("partcode.ntx: ok, 3 keys, 1 level (not compared"));
}

// A pipe or a device where the table, its index or its memo file belongs is named as such at once,
// never waited on: a blocking open of a pipe would wait for a writer forever, so each run has a
// time limit.
TEST(CheckProgram, APipeOrADeviceInAFilesPlaceIsNamedAtOnce) {
  if (windows_program()) GTEST_SKIP() << "pipes and devices of the POSIX kind";
  std::string with_memo = tools::dbf_image(parts());
  with_memo[kNameDescriptor + 11] = 'M';
  const struct {
    const char* file;
    const char* dbf;
    const char* line;
    int exit_code;
  } cases[] = {
      {"parts.dbf", nullptr,
       "parts.dbf: not checked: not a plain file (a folder, a pipe or a device)\n", 2},
      {"partcode.ntx", nullptr,
       "partcode.ntx: not checked: not a plain file (a folder, a pipe or a device)\n", 2},
      {"parts.dbt", "memo",
       "field NAME is a memo field, but its memo file parts.dbt is not a plain file (a folder, a "
       "pipe or a device): the application cannot open this table",
       1},
  };
  ProgramOptions limited;
  limited.time_limit_s = 20;
  for (const auto& c : cases) {
    for (const bool pipe : {true, false}) {
      TempDir dir;
      write_file(dir / "parts.dbf", c.dbf != nullptr ? with_memo : tools::dbf_image(parts()));
      write_file(dir / "partcode.ntx", tools::ntx_image(parts()));
      std::filesystem::remove(dir / c.file);
      if (pipe) {
        ASSERT_EQ(::mkfifo((dir / c.file).c_str(), 0644), 0);
      } else {
        std::filesystem::create_symlink("/dev/zero", dir / c.file);
      }
      const ProgramRun run =
          run_program(VX_CHECK_BINARY, {dir.path().string(), "parts", "partcode"}, limited);
      const std::string what = std::string(c.file) + (pipe ? " as a pipe" : " as /dev/zero");
      EXPECT_FALSE(run.timed_out) << what;
      EXPECT_EQ(run.exit_code, c.exit_code) << what << "\n" << run.out;
      EXPECT_THAT(run.out, HasSubstr(c.line)) << what;
    }
  }
}

// A four-byte integer field declared ten wide, its records written so: the program reports it.
TEST(CheckProgram, AFieldDeclaredAnotherLengthThanItsTypeTakesIsAProblem) {
  TempDir dir;
  tools::TableSpec table = parts();
  table.fields[1] = {"NAME", '4', 10, 0};
  write_file(dir / "parts.dbf", tools::dbf_image(table));
  write_file(dir / "partcode.ntx", tools::ntx_image(table));
  const ProgramRun run = run_check({dir.path().string(), "parts", "partcode"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.out, ::testing::StartsWith("parts.dbf: field NAME: type 4 takes 4 bytes, its "
                                             "descriptor declares 10: readers place every later "
                                             "field and record elsewhere than the descriptors "
                                             "say"));
}

// A user who may only read the folder: the check opens every file for reading only, and takes
// only shared locks (the large-file scheme's exclusive byte included, which a file opened for
// reading only cannot hold on POSIX: the report says so). Run as a user who is not root, on a
// folder and files that user can only read.
TEST(CheckProgram, AUserWhoMayOnlyReadCanCheck) {
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  write_file(dir / "partcode.ntx", tools::ntx_image(parts()));
  std::string large = tools::ntx_image(parts());
  put16(large, 0, u16(large, 0) | 0x0200);  // large-file: the root as a page number
  put32(large, 4, u32(large, 4) / 1024);
  write_file(dir / "largecod.ntx", large);
  namespace fs = std::filesystem;
  for (const char* name : {"parts.dbf", "partcode.ntx", "largecod.ntx"}) {
    fs::permissions(dir / name,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::vector<std::string> args = {dir.path().string(), "parts", "partcode", "parts",
                                         "largecod"};
  ProgramRun run;
  if (::geteuid() != 0) {
    run = run_check(args);
  } else {
    // Root may write anything: the check runs as nobody instead.
    const char* setpriv = "/usr/bin/setpriv";
    if (::access(setpriv, X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
    std::vector<std::string> as_nobody = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                          VX_CHECK_BINARY};
    as_nobody.insert(as_nobody.end(), args.begin(), args.end());
    run = run_program(setpriv, as_nobody);
    if (run.exit_code != 0 && run.err.find("setpriv") != std::string::npos) {
      GTEST_SKIP() << "cannot run as nobody: " << run.err;
    }
  }
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "parts.dbf: ok, 3 records, 1 deleted\n"
            "partcode.ntx: ok, 3 keys, 1 level\n"
            "parts.dbf: ok, 3 records, 1 deleted\n"
            "largecod.ntx: ok, 3 keys, 1 level; note: the index's large-file lock scheme has "
            "readers lock a byte exclusively now and then to let waiting writers in, which a file "
            "opened for reading only cannot do on POSIX systems: the check takes that lock shared "
            "there\n"
            "4 files: 4 ok, 0 with problems, 0 not checked\n");
}

// "D" and "E", the encrypted forms of the deletion mark, are deleted and not deleted, and no
// oddity.
TEST(CheckDeletionMarks, EncryptedMarksAreReadAsTheDriverReadsThem) {
  TempDir dir;
  Files files{tools::dbf_image(parts()), tools::ntx_image(parts())};
  files.dbf[u16(files.dbf, 8)] = 'D';
  files.dbf[u16(files.dbf, 8) + 29] = 'E';
  const check::Report report = check_files(dir, files);
  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_EQ(report.files[0].facts, "3 records, 1 deleted");
  EXPECT_TRUE(report.files[0].notes.empty());
  EXPECT_EQ(report.exit_code(), 0);
}

// A writer of another program holding the index's read-lock byte with the root page half written
// (its key count spoiled). Once another process waits for the byte, or after ten seconds, it puts
// the page right and lets go. A reader that did not wait would see the spoiled page; one that ran
// after the writer would not have been seen waiting.
class LockByteHolder : public LockingWriter {
 public:
  explicit LockByteHolder(const std::filesystem::path& index)
      : LockByteHolder(index, std::make_shared<RootCount>()) {}

 private:
  struct RootCount {
    off_t at = 0;
    unsigned char count[2] = {0, 0};
  };
  LockByteHolder(const std::filesystem::path& index, std::shared_ptr<RootCount> root)
      : LockingWriter(
            index,
            [root](int fd) {
              unsigned char address[4] = {0, 0, 0, 0};
              const unsigned char spoiled[2] = {0xFF, 0xFF};
              if (::pread(fd, address, 4, 4) != 4) return false;
              root->at = address[0] | address[1] << 8 | address[2] << 16 | address[3] << 24;
              return ::pread(fd, root->count, 2, root->at) == 2 &&
                     ::pwrite(fd, spoiled, 2, root->at) == 2;
            },
            [root](int fd) { (void)!::pwrite(fd, root->count, 2, root->at); }) {}
};

TEST(CheckProgram, WaitsForAWriterHoldingTheReadLockAndReportsOk) {
  TempDir dir;
  write_file(dir / "parts.dbf", tools::dbf_image(parts()));
  write_file(dir / "partcode.ntx", tools::ntx_image(parts()));
  LockByteHolder writer(dir / "partcode.ntx");
  const ProgramRun run = run_check({dir.path().string(), "parts", "partcode"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(run.out, HasSubstr("partcode.ntx: ok, 3 keys, 1 level\n"));
  // The check overlapped the writer: it waited for the byte while the writer held it. (Under
  // Wine the wait is the Wine server's, which the system's lock table does not show; the "ok" on
  // the half-written index says the same there.)
  const bool waited = writer.saw_a_reader_wait();
  if (!windows_program()) {
    EXPECT_TRUE(waited);
  }
}

}  // namespace
}  // namespace vx::testing
