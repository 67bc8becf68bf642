// What the check takes for a well-formed field, by kind, and the keys it works out.
#include <gtest/gtest.h>

#include "check/field_check.h"
#include "check/key_expression.h"

namespace vx::check {
namespace {

// The bytes are the whole field with its padding, so spaces and length are part of what is tested.
struct BytesCase {
  const char* bytes;
  bool ok;
};

TEST(FieldCheck, Numeric) {
  // Padding may stand on either side and a blank field passes, but a space between sign and digits
  // or between digits fails. A point needs a digit on just one side: .5 and 0. both pass.
  const BytesCase cases[] = {
      {"     ", true},  {"   12", true},  {"-1.50", true},  {"  .5 ", true},  {"12   ", true},
      {"   0.", true},  {"****", false},  {"  +12", false}, {"1,234", false}, {"- 5", false},
      {"1.2.3", false}, {"  1 2", false}, {"    -", false}, {"1e5", false},   {" 12\t", false},
  };
  for (const auto& c : cases) EXPECT_EQ(numeric_ok(c.bytes), c.ok) << '"' << c.bytes << '"';
}

TEST(FieldCheck, Date) {
  // Eight spaces count as an empty date, eight zeros do not. 29 February passes for 2024 and fails
  // for 2023, and year 0001 is accepted where 0000 is not.
  const BytesCase cases[] = {
      {"        ", true},  {"20240229", true},  {"19991231", true},  {"00010101", true},
      {"20230229", false}, {"00000000", false}, {"20241301", false}, {"20240100", false},
      {"2024:101", false}, {"2024 1 1", false}, {"00001231", false}, {"1999123", false},
  };
  for (const auto& c : cases) EXPECT_EQ(date_ok(c.bytes), c.ok) << '"' << c.bytes << '"';
}

TEST(FieldCheck, Logical) {
  for (const char* good : {"T", "t", "Y", "y", "F", "f", "N", "n", "?", " "}) {
    EXPECT_TRUE(logical_ok(good)) << good;
  }
  for (const char* bad : {"X", "1", "0", "*"}) EXPECT_FALSE(logical_ok(bad)) << bad;
  // The length is given explicitly because a zero byte in a plain literal would end the text and
  // test an empty string instead.
  EXPECT_FALSE(logical_ok(std::string(1, '\0')));
}

TEST(FieldCheck, QuotedShowsEveryByteSafely) {
  EXPECT_EQ(check::quoted(std::string("a\"b\\c\x01\xE9", 7)), "\"a\\\"b\\\\c\\x01\\xE9\"");
}

dbfntx::DbfLayout layout() {
  dbfntx::DbfLayout l;
  // These offsets must stay in step with kRecord: the last field starts at 27 with length 1, which
  // gives the record length of 28.
  l.fields = {{"CODE", 'C', 1, 4, 0},
              {"NAME", 'C', 5, 6, 0},
              {"QTY", 'N', 11, 8, 2},
              {"SOLD", 'D', 19, 8, 0},
              {"OK", 'L', 27, 1, 0}};
  l.record_length = 28;
  return l;
}

// The leading space fills offset 0, ahead of the first field.
const std::string kRecord = std::string(" ") + "ab1 " + "Ann   " + "  -12.50" + "20240131" + "T";

TEST(KeyExpression, KeysOfTheFormsItEvaluates) {
  struct Case {
    const char* expression;
    uint32_t key_length;
    std::string key;
  };
  // Character keys are padded with spaces or cut to the key length, so Ann followed by ab1 becomes
  // Ann at length 3; date and logical keys are padded with zero bytes. For QTY, -12.50 is
  // zero-filled to 00012.50 and each byte is then subtracted from 0x5C, turning 0 into a comma and
  // 1 into a plus, so larger negative amounts sort first.
  const Case cases[] = {
      {"CODE", 4, "ab1 "},
      {"code", 6, "ab1   "},
      {"UPPER(CODE)", 4, "AB1 "},
      {"TRIM(CODE)+NAME", 9, "ab1Ann   "},
      {"ALLTRIM(NAME) + UPPER( CODE )", 7, "AnnAB1 "},
      {"LTRIM(RTRIM(NAME))+CODE", 3, "Ann"},
      {"QTY", 8, ",,,+*.',"},
      {"SOLD", 8, "20240131"},
      {"SOLD", 10, std::string("20240131\0\0", 10)},
      {"OK", 2, std::string("T\0", 2)},
  };
  for (const Case& c : cases) {
    const auto expr = KeyExpression::parse(c.expression, layout(), c.key_length);
    // ASSERT leaves the test here, since the next line dereferences the result.
    ASSERT_TRUE(expr.has_value()) << c.expression;
    EXPECT_EQ(expr->key(kRecord), c.key) << c.expression;
  }
}

TEST(KeyExpression, OtherFormsAreNotEvaluated) {
  // An empty result covers both broken text and valid forms that are not evaluated, such as
  // DTOS(SOLD). QTY works alone but not joined to CODE.
  for (const char* expression :
       {"SUBSTR(CODE,1,2)", "DTOS(SOLD)", "STR(QTY,8,2)", "CODE+QTY", "UPPER(QTY)", "MISSING",
        "CODE+", "UPPER(CODE", "UPPER CODE", "P->CODE", "CODE-NAME", ""}) {
    EXPECT_FALSE(KeyExpression::parse(expression, layout(), 8).has_value()) << expression;
  }
}

}  // namespace
}  // namespace vx::check
