// Stored field bytes to values, as the other xBase programs read them.
#include "dbfntx/fields/field_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/dates.h"
#include "runtime/numbers.h"

namespace vx::dbfntx {
namespace {

struct NumericCase {
  std::string bytes;
  int decimals;
  bool integer;  // the kind of number expected
  double value;
};

TEST(DecodeNumeric, ReadsLikeTheOtherPrograms) {
  const NumericCase cases[] = {
      {"   12", 0, true, 12},
      {"  -42", 0, true, -42},
      {"   +7", 0, true, 7},
      {"     ", 0, true, 0},   // blank is zero
      {"     ", 2, false, 0},  // with decimals, a zero double
      {"  12.50", 2, false, 12.5},
      {"  -0.05", 2, false, -0.05},
      {"   -.5", 1, false, -0.5},
      {"  12.5", 0, false, 12.5},  // a point makes a double even without decimals
      {"1,234", 0, true, 1},       // the first other byte ends the number
      {"****", 0, true, 0},        // an overflow mark reads as zero
      {"- 5", 0, true, 0},         // the sign must touch the digits
      {"5-", 0, true, 5},
      {"\t\r\n 9", 0, true, 9},
      {"1.2.3", 1, false, 1.2},                  // only one point
      {"99999999999999999999", 0, false, 1e20},  // past 64 bits: double
  };
  for (const NumericCase& c : cases) {
    SCOPED_TRACE("\"" + c.bytes + "\"");
    const Number n = decode_numeric(c.bytes, c.decimals);
    EXPECT_EQ(n.is_integer(), c.integer);
    EXPECT_DOUBLE_EQ(n.as_double(), c.value);
  }
  // A negative zero reads as plain zero.
  EXPECT_FALSE(std::signbit(decode_numeric(" -0.00", 2).as_double()));
  EXPECT_EQ(decode_numeric("-9223372036854775807", 0).integer(), -9223372036854775807LL);
}

// The bits of a number and its kind, so that -0.0 and 0.0, or 5 and 5.0, count as different.
std::string exactly(const Number& n) {
  if (n.is_integer()) return "integer " + std::to_string(n.integer());
  const double d = n.as_double();
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return "double " + std::to_string(d) + " bits " + std::to_string(bits);
}

// A numeric field without decimals and VAL read the same bytes to the same number, bit for bit.
TEST(NumericFieldAndVal, ReadTheSameBytesAlike) {
  for (const std::string bytes : {"   12",
                                  "  -42",
                                  "   +7",
                                  "     ",
                                  "",
                                  "  12.50",
                                  "  -0.05",
                                  "   -.5",
                                  "1,234",
                                  "****",
                                  "- 5",
                                  "5-",
                                  "\t\r\n 9",
                                  "1.2.3",
                                  ".",
                                  "-",
                                  "9223372036854775807",
                                  "-9223372036854775807",
                                  "9223372036854775808",
                                  "99999999999999999999",
                                  "123456789012345678901234.5",
                                  "0.000000000000001",
                                  "1.5e3",
                                  "007"}) {
    SCOPED_TRACE("\"" + bytes + "\"");
    EXPECT_EQ(exactly(decode_numeric(bytes, 0)), exactly(VAL(Value(bytes))));
  }
}

// Where the two readers part, each keeps the reading its callers have always had.
TEST(NumericFieldAndVal, DifferOnlyWhereTheirCallersDo) {
  // Declared decimals make a field's whole number a double; VAL keeps it whole.
  EXPECT_EQ(exactly(decode_numeric("12", 2)), exactly(Number(12.0)));
  EXPECT_EQ(exactly(VAL(Value("12"))), exactly(Number(int64_t{12})));
  // A field's negative zero is plain zero; VAL keeps the sign.
  EXPECT_FALSE(std::signbit(decode_numeric("-0.0", 0).as_double()));
  EXPECT_TRUE(std::signbit(VAL(Value("-0.0")).as_double()));
  // Beyond 22 decimals the field divides once by pow(), VAL in exact steps; both stay close.
  const std::string tiny = "0." + std::string(25, '0') + "7";
  EXPECT_NEAR(decode_numeric(tiny, 0).as_double(), 7e-26, 1e-40);
  EXPECT_NEAR(VAL(Value(tiny)).as_double(), 7e-26, 1e-40);
}

TEST(DecodeLogical, TrueOnlyForTAndY) {
  for (const char* t : {"T", "t", "Y", "y"}) EXPECT_TRUE(decode_logical(t)) << t;
  for (const char* f : {"F", "f", "N", "n", " ", "?", "1", ""})
    EXPECT_FALSE(decode_logical(f)) << f;
}

TEST(DecodeDate, ValidDatesBecomeJulianDaysEverythingElseEmpty) {
  EXPECT_EQ(decode_date("20000101").day, 2451545);
  EXPECT_EQ(decode_date("19700101").day, 2440588);
  EXPECT_EQ(decode_date("20240229").day, make_date(2024, 2, 29).day);
  EXPECT_EQ(decode_date("00000101").day, make_date(0, 1, 1).day);  // year 0 exists
  // Bytes are not checked to be digits: ":" counts as ten.
  EXPECT_EQ(decode_date("2024010:").day, make_date(2024, 1, 10).day);
  for (const char* empty : {"        ", "00000000", "20230229", "21000229", "20241301", "20240431",
                            "2024 1 1", "2024"}) {
    EXPECT_TRUE(decode_date(empty).empty()) << empty;
  }
  EXPECT_EQ(decode_date("20000229").day, make_date(2000, 2, 29).day);  // a leap century
}

TEST(JulianDay, CountsDaysAcrossMonthsAndYears) {
  EXPECT_EQ(make_date(2001, 1, 1).day - make_date(2000, 12, 31).day, 1);
  EXPECT_EQ(make_date(2001, 3, 1).day - make_date(2001, 2, 28).day, 1);
  EXPECT_EQ(make_date(2000, 3, 1).day - make_date(2000, 2, 28).day, 2);
  EXPECT_EQ(make_date(2024, 1, 1).day - make_date(2023, 1, 1).day, 365);
  EXPECT_EQ(make_date(9999, 12, 31).day, 5373484);
}

}  // namespace
}  // namespace vx::dbfntx
