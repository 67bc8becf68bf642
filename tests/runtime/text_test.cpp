/*
 * Pins down the text, comparison and arithmetic operations on values of mixed kinds, down to
 * single bytes and the edges of counts and positions. Most tests fill a table whose rows hold a
 * result already computed beside the one wanted, and a loop then compares them with the row's
 * description as the failure message. The error tests store calls instead and run them one at a
 * time, because each is expected to end in QuitCalled. The comparison tests also depend on the
 * shared settings().exact, which is expected to be off except while one table is built.
 */
#include "runtime/dates.h"
#include "runtime/numbers.h"
#include "runtime/text.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/settings.h"
#include "runtime_kit.h"

namespace vx {
namespace {

// Each case is evaluated where the table is built; the table then only compares.
struct TextCase {
  const char* what;
  std::string got;
  std::string want;
};

// Same shape as TextCase, for operations that answer yes or no.
struct FlagCase {
  const char* what;
  bool got;
  bool want;
};

// Holds lengths and positions; positions count from 1, and 0 means not found.
struct CountCase {
  const char* what;
  int64_t got;
  int64_t want;
};

TEST(TextRules, LengthAndCutting) {
  // The text with a NUL is built with an explicit length of 3, since a plain literal would be cut
  // at the NUL and measure 1.
  const CountCase lengths[] = {
      {"A1234 and two blanks", LEN("A1234  "), 7},
      {"empty", LEN(""), 0},
      {"a NUL byte counts", LEN(std::string("a\0b", 3)), 3},
  };
  for (const auto& c : lengths) EXPECT_EQ(c.got, c.want) << c.what;

  // Counts lose their fraction, so 2.9 takes two characters, and a count of zero or less gives the
  // empty text. A negative SUBSTR start counts from the end: -2 in the five characters of ABCDE is
  // position 4, giving DE. A start before the first character, such as -9, and a start of 0 both
  // begin at position 1. Counts and starts beyond the text are cut to what is there, even a start
  // of 1e300.
  const TextCase cases[] = {
      {"LEFT beyond the length", LEFT("AB", 5), "AB"},
      {"LEFT 0", LEFT("AB", 0), ""},
      {"LEFT negative", LEFT("AB", -3), ""},
      {"LEFT of a double count cuts it", LEFT("ABCD", 2.9), "AB"},
      {"RIGHT of the empty text", RIGHT("", 1), ""},
      {"RIGHT 2", RIGHT("ABCDE", 2), "DE"},
      {"RIGHT beyond the length", RIGHT("AB", 9), "AB"},
      {"RIGHT 0", RIGHT("AB", 0), ""},
      {"SUBSTR from 3", SUBSTR("ABCDE", 3), "CDE"},
      {"SUBSTR from 4, count 10", SUBSTR("ABCDE", 4, 10), "DE"},
      {"SUBSTR from -2", SUBSTR("ABCDE", -2), "DE"},
      {"SUBSTR from -9 starts at the first", SUBSTR("ABCDE", -9, 2), "AB"},
      {"SUBSTR from 0, count 2", SUBSTR("ABCDE", 0, 2), "AB"},
      {"SUBSTR beyond the end", SUBSTR("ABC", 5), ""},
      {"SUBSTR from 3, count 1", SUBSTR("ABC", 3, 1), "C"},
      {"SUBSTR count 0", SUBSTR("ABC", 1, 0), ""},
      {"SUBSTR count negative", SUBSTR("ABC", 2, -1), ""},
      {"SUBSTR of a huge start", SUBSTR("ABC", 1e300), ""},
      {"SPACE 0", SPACE(0), ""},
      {"SPACE negative", SPACE(-4), ""},
      {"padding to 20", LEFT(join("ABCDE", SPACE(20)).text(), 20), "ABCDE" + std::string(15, ' ')},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(TextRules, TrimmingAndCase) {
  // TRIM takes only blanks off the end, so it stops at the tab in the second row, while LTRIM also
  // takes tabs, carriage returns and line feeds off the front. Case changes touch only the letters
  // A to Z, and bytes such as 233 stay as they are. The literal after \x0b is split because A is a
  // hexadecimal digit and would otherwise be read as part of the escape.
  const TextCase cases[] = {
      {"TRIM blanks", TRIM("A1234  "), "A1234"},
      {"TRIM stops at a tab", TRIM("AB \t "), "AB \t"},
      {"TRIM keeps leading blanks", TRIM("  A "), "  A"},
      {"TRIM of blanks only", TRIM("   "), ""},
      {"LTRIM white space mix", LTRIM("\t\rX "), "X "},
      {"LTRIM line feed and blanks", LTRIM(" \n  Y"), "Y"},
      {"LTRIM stops at other bytes",
       LTRIM("\x0b"
             "A"),
       "\x0b"
       "A"},
      {"UPPER", UPPER("a-b9c"), "A-B9C"},
      {"UPPER leaves byte 233", UPPER("\xe9z"), "\xe9Z"},
      {"LOWER", LOWER("A-B9C"), "a-b9c"},
      {"LOWER leaves byte 201", LOWER("\xc9Z"), "\xc9z"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(TextRules, CharacterTestsAndEmptiness) {
  // The character tests look at the first byte alone, and the empty text has none, so it answers
  // false. EMPTY is true for white space of several kinds, for zero with either sign, for the
  // empty date, for false and for an absent value, but a number as small as 0.001 is not empty.
  const FlagCase cases[] = {
      {"ISALPHA 1A", ISALPHA("1A"), false},
      {"ISALPHA a1", ISALPHA("a1"), true},
      {"ISALPHA Z", ISALPHA("Z"), true},
      {"ISALPHA of byte 233",
       ISALPHA("\xe9"
               "a"),
       false},
      {"ISALPHA of \"\"", ISALPHA(""), false},
      {"ISDIGIT 7x", ISDIGIT("7x"), true},
      {"ISDIGIT of \"\"", ISDIGIT(""), false},
      {"ISDIGIT x7", ISDIGIT("x7"), false},
      {"EMPTY of \"\"", EMPTY(""), true},
      {"EMPTY of three blanks", EMPTY("   "), true},
      {"EMPTY of tab, CR, LF", EMPTY("\t\r\n"), true},
      {"EMPTY of blank and x", EMPTY(" x"), false},
      {"EMPTY of 0", EMPTY(0), true},
      {"EMPTY of -0.0", EMPTY(-0.0), true},
      {"EMPTY of 0.001", EMPTY(0.001), false},
      {"EMPTY of the empty date", EMPTY(Date{}), true},
      {"EMPTY of a date", EMPTY(make_date(2008, 3, 3)), false},
      {"EMPTY of false", EMPTY(false), true},
      {"EMPTY of true", EMPTY(true), false},
      {"EMPTY of absent", EMPTY(Absent{}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(TextRules, Searching) {
  // In 012223456789 the search for 22345 fails at position 3 after matching two characters and has
  // to resume at position 4, where the match is; skipping the characters already matched would
  // miss it. RAT also finds overlapping occurrences: the last aa in aaa starts at 2.
  const CountCase positions[] = {
      {"AT /", AT("/", "12/34/5"), 3},
      {"RAT /", RAT("/", "12/34/5"), 6},
      {"AT of the empty text", AT("", "abc"), 0},
      {"RAT of the empty text", RAT("", "abc"), 0},
      {"AT not found", AT("/", "1234567"), 0},
      {"RAT not found", RAT("/", "1234567"), 0},
      {"AT after a partial match", AT("22345", "012223456789"), 4},
      {"AT sought longer than text", AT("abcd", "abc"), 0},
      {"RAT sought longer than text", RAT("abcd", "abc"), 0},
      {"RAT overlapping occurrences", RAT("aa", "aaa"), 2},
      {"AT whole text", AT("abc", "abc"), 1},
  };
  for (const auto& c : positions) EXPECT_EQ(c.got, c.want) << c.what;

  // The sought text comes first. An empty one is never contained, not even in another empty text,
  // which differs from std::string::find.
  const FlagCase contained[] = {
      {"* in */\\", contains("*", "*/\\"), true},
      {"\\ in */\\", contains("\\", "*/\\"), true},
      {"empty text in */\\", contains("", "*/\\"), false},
      {"empty text in empty text", contains("", ""), false},
      {"ab in a", contains("ab", "a"), false},
      {"x in */\\", contains("x", "*/\\"), false},
  };
  for (const auto& c : contained) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(TextRules, Replacement) {
  // Replacement runs once from left to right over the original text. Removing the inner (L) from
  // (L(L)) joins the rest into a new (L), which stays, and aaa gives b for the first two letters
  // and keeps the third. An empty sought text changes nothing instead of matching everywhere.
  const TextCase cases[] = {
      {"blanks removed", STRTRAN("A B C", " ", ""), "ABC"},
      {"& to +", STRTRAN("R&D&", "&", "+"), "R+D+"},
      {"removal is not searched again", STRTRAN("(L(L))", "(L)", ""), "(L)"},
      {"no overlapping occurrences", STRTRAN("aaa", "aa", "b"), "ba"},
      {"sought longer than text", STRTRAN("XY", "XYZ", ""), "XY"},
      {"empty sought", STRTRAN("abc", "", "x"), "abc"},
      {"replacement holding the sought text", STRTRAN("aXa", "a", "aa"), "aaXaa"},
      {"case counts", STRTRAN("(l)(L)", "(L)", ""), "(l)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Operators, JoinAndMinus) {
  EXPECT_EQ(join("AB", "C ").text(), "ABC ");
  EXPECT_EQ(join(2, 3).number(), Number(5));
  // Two whole numbers must give an exact whole number; equality with 5 alone would not show that.
  EXPECT_TRUE(join(2, 3).number().is_integer());
  EXPECT_EQ(join(1, 0.5).number(), Number(1.5));
  EXPECT_EQ(minus(7, 10).number(), Number(-3));
  // Beyond 64 bits the sum goes on in double precision rather than wrapping round.
  const Number big = join(INT64_MAX, 1).number();
  // Leaving the whole-number form shows that the sum did not wrap; a wrapped one would also be
  // negative and fail the bound, which lies just under 2^63, about 9.223e18.
  EXPECT_FALSE(big.is_integer());
  EXPECT_GT(big.as_double(), 9.2e18);
  const Number low = minus(INT64_MIN, 1).number();
  EXPECT_FALSE(low.is_integer());
  EXPECT_LT(low.as_double(), -9.2e18);
  // Subtracting -1 moves away from the lower limit, so starting at INT64_MIN is no overflow by
  // itself.
  EXPECT_EQ(minus(INT64_MIN, -1).number(), Number(INT64_MIN + 1));
}

TEST(Comparisons, TextsAndValues) {
  // The expectations below hold only with the setting off, so the test stops here if it was left
  // on.
  ASSERT_FALSE(settings().exact);
  const Date day = make_date(2008, 3, 3);
  // With the setting off, = asks whether the left text begins with the right one, so ABC equals
  // the empty text but not the other way round. Ordering follows from that: ABC is not greater
  // than AB, because they count as equal, yet AB is less than ABC. Bytes compare as unsigned,
  // which puts 233 after z. Whole numbers compare exactly, since 2^53+1 turned into a double would
  // round to 2^53. An absent value equals only another absent one, and ordering against it is
  // false without an error.
  const FlagCase cases[] = {
      {"AB == AB blank", exact_equal("AB", "AB "), false},
      {"ab == AB", exact_equal("ab", "AB"), false},
      {"0 == 0", exact_equal("0", "0"), true},
      {"ABC == AB", exact_equal("ABC", "AB"), false},
      {"*invalid* = *", equal("*invalid*", "*"), true},
      {"*invalid* != *", not_equal("*invalid*", "*"), false},
      {"ABC = \"\"", equal("ABC", ""), true},
      {"\"\" = A", equal("", "A"), false},
      {"AB = ABC", equal("AB", "ABC"), false},
      {"AB != ABC", not_equal("AB", "ABC"), true},
      {"00 = 00", equal("00", "00"), true},
      {"0 = 00", equal("0", "00"), false},
      {"AB = AB blank", equal("AB", "AB "), false},
      {"a = A", equal("a", "A"), false},
      {"Z < a", less("Z", "a"), true},
      {"byte 233 > z", greater("\xe9", "z"), true},
      {"ABC > AB (equal by =)", greater("ABC", "AB"), false},
      {"AB < ABC", less("AB", "ABC"), true},
      {"1 = 1.0", equal(1, 1.0), true},
      {"1 == 1.0", exact_equal(1, 1.0), true},
      {"2^53+1 = 2^53 (exact whole numbers)", equal(int64_t{9007199254740993}, 9007199254740992),
       false},
      {"1000 > 999.5", greater(1000, 999.5), true},
      {"-1 < 0", less(-1, 0), true},
      {"date > empty date", greater(day, Date{}), true},
      {"empty date > empty date", greater(Date{}, Date{}), false},
      {"empty date < date", less(Date{}, day), true},
      {"date = date", equal(day, make_date(2008, 3, 3)), true},
      {"true = true", equal(true, true), true},
      {"false <> true", not_equal(false, true), true},
      {"absent == 0", exact_equal(Absent{}, "0"), false},
      {"absent = absent", equal(Absent{}, Absent{}), true},
      {"absent == absent", exact_equal(Absent{}, Absent{}), true},
      {"1 = absent", equal(1, Absent{}), false},
      {"absent <> \"\"", not_equal(Absent{}, ""), true},
      {"absent <> absent", not_equal(Absent{}, Absent{}), false},
      {"absent < 1", less(Absent{}, 1), false},
      {"date > absent", greater(day, Absent{}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Comparisons, ExactSettingComparesWholeTexts) {
  settings().exact = true;
  // With the setting on, = compares whole texts but ignores blanks at the end, so three blanks
  // equal the empty text while a leading blank still counts. The == comparison is the same under
  // both settings.
  const FlagCase cases[] = {
      {"AB = AB blanks", equal("AB", "AB  "), true},
      {"*invalid* = *", equal("*invalid*", "*"), false},
      {"ABC = \"\"", equal("ABC", ""), false},
      {"blanks = \"\"", equal("   ", ""), true},
      {"AB < ABC", less("AB", "ABC"), true},
      {"ABC > AB", greater("ABC", "AB"), true},
      {"== ignores the setting", exact_equal("AB", "AB "), false},
      {"leading blanks count", equal(" AB", "AB"), false},
  };
  // The results were computed while the table was built, so the shared setting can go back before
  // they are checked, and later tests find it off again.
  settings().exact = false;
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Uses the runtime fixture so that an error that quits arrives as a QuitCalled exception carrying
// the error and its report.
class ArgumentErrors : public testing::RuntimeTest {};

struct ErrorCase {
  const char* what;
  // Kept as a call, not a result, because running it while the table is built would throw before
  // the first comparison.
  std::function<void()> call;
  // The expected sub_code, which tells apart operations that share the same general argument
  // error.
  int code;
  const char* operation;
};

TEST_F(ArgumentErrors, WrongKindsRaiseTheOperationsError) {
  const Date day = make_date(2008, 3, 3);
  // Size is checked as well as kind: SPACE(1e12) and STR(5, 1e9) raise the operation's argument
  // error instead of trying to build the text. One wrong argument in any position is enough, as
  // the rows with a bad count, start or replacement show. Operators report their symbol as the
  // operation, and contains reports $.
  const ErrorCase cases[] = {
      {"LEN of a number", [] { LEN(5); }, 1111, "LEN"},
      {"LEN of absent", [] { LEN(Absent{}); }, 1111, "LEN"},
      {"LEFT of a number", [] { LEFT(5, 1); }, 1124, "LEFT"},
      {"LEFT with a text count", [] { LEFT("AB", "1"); }, 1124, "LEFT"},
      {"SUBSTR of a date", [&] { SUBSTR(day, 1); }, 1110, "SUBSTR"},
      {"SUBSTR with absent start", [] { SUBSTR("AB", Absent{}); }, 1110, "SUBSTR"},
      {"SUBSTR with a text count", [] { SUBSTR("AB", 1, "2"); }, 1110, "SUBSTR"},
      {"SPACE of a text", [] { SPACE("3"); }, 1105, "SPACE"},
      {"SPACE beyond the longest text", [] { SPACE(1e12); }, 1105, "SPACE"},
      {"TRIM of a number", [] { TRIM(5); }, 1100, "TRIM"},
      {"LTRIM of absent", [] { LTRIM(Absent{}); }, 1101, "LTRIM"},
      {"UPPER of a logical", [] { UPPER(true); }, 1102, "UPPER"},
      {"LOWER of a date", [&] { LOWER(day); }, 1103, "LOWER"},
      {"AT of a number", [] { AT(5, "abc"); }, 1108, "AT"},
      {"AT in absent", [] { AT("a", Absent{}); }, 1108, "AT"},
      {"$ of absent", [] { contains(Absent{}, "abc"); }, 1109, "$"},
      {"$ in a number", [] { contains("1", 1); }, 1109, "$"},
      {"STRTRAN of a number", [] { STRTRAN(5, "a", "b"); }, 1126, "STRTRAN"},
      {"STRTRAN with absent replacement", [] { STRTRAN("a", "a", Absent{}); }, 1126, "STRTRAN"},
      {"+ text and number", [] { join("a", 1); }, 1081, "+"},
      {"+ absent and text", [] { join(Absent{}, "a"); }, 1081, "+"},
      {"+ date and number", [&] { join(day, 1); }, 1081, "+"},
      {"- of texts", [] { minus("a", "b"); }, 1082, "-"},
      {"- absent", [] { minus(1, Absent{}); }, 1082, "-"},
      {"== text and number", [] { exact_equal("1", 1); }, 1070, "=="},
      {"= number and text", [] { equal(1, "1"); }, 1071, "="},
      {"<> date and number", [&] { not_equal(day, 1); }, 1072, "<>"},
      {"< text and number", [] { less("a", 1); }, 1073, "<"},
      {"> logical and number", [] { greater(true, 1); }, 1075, ">"},
      {"VAL of a number", [] { VAL(5); }, 1098, "VAL"},
      {"VAL of absent", [] { VAL(Absent{}); }, 1098, "VAL"},
      {"STR of a text", [] { STR("5"); }, 1099, "STR"},
      {"STR with text columns", [] { STR(5, "10"); }, 1099, "STR"},
      {"STR with text decimals", [] { STR(5, 10, "2"); }, 1099, "STR"},
      {"STR beyond the longest text", [] { STR(5, 1e9); }, 1099, "STR"},
      {"DTOC of a text", [] { DTOC("03/03/08"); }, 1118, "DTOC"},
      {"CTOD of a date", [&] { CTOD(day); }, 1119, "CTOD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // Records the failure and goes on to the next row, where FAIL would leave the whole test.
      ADD_FAILURE() << "no error raised";
    } catch (const testing::QuitCalled& quit) {
      EXPECT_EQ(quit.error.subsystem, "BASE");
      EXPECT_EQ(quit.error.gen_code, GenCode::kArgument);
      EXPECT_EQ(quit.error.sub_code, c.code);
      EXPECT_EQ(quit.error.operation, c.operation);
      // With neither flag set, quitting is the only answer the error allows.
      EXPECT_FALSE(quit.error.can_retry || quit.error.can_default);
    }
  }
}

// These operations give a neutral result for a wrong kind, unlike their neighbours: RIGHT(5, 1) is
// the empty text where LEFT(5, 1) raises 1124, and RAT gives 0 where AT raises 1108.
TEST_F(ArgumentErrors, TolerantOperationsAnswerWithoutError) {
  EXPECT_EQ(RIGHT(5, 1), "");
  EXPECT_EQ(RIGHT("AB", "1"), "");
  EXPECT_EQ(RIGHT(Absent{}, 1), "");
  EXPECT_EQ(RAT(5, "a5"), 0);
  EXPECT_EQ(RAT("a", Absent{}), 0);
  EXPECT_FALSE(ISALPHA(5));
  EXPECT_FALSE(ISDIGIT(Absent{}));
}

TEST_F(ArgumentErrors, ReportNamesTheCallersLine) {
  Frame frame("TESTER");
  // Set in the same expression as the failing call, so both must stay on one source line for the
  // number to match the report.
  unsigned line = 0;
  try {
    (void)(line = __LINE__, join(Absent{}, "x"));
    FAIL() << "no error raised";
  } catch (const testing::QuitCalled& quit) {
    EXPECT_EQ(error_message(quit.error), "Error BASE/1081  Argument error: +");
    // Looks only for the TESTER entry, and prints the whole report if it is not there.
    EXPECT_NE(quit.report.find("Called from TESTER(" + std::to_string(line) + ")"),
              std::string::npos)
        << quit.report;
  }
}

}  // namespace
}  // namespace vx
