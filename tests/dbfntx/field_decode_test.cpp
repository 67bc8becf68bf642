// Stored field bytes to values, as the other xBase programs read them.
#include "dbfntx/field_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

TEST(DecodeLogical, TrueOnlyForTAndY) {
  for (const char* t : {"T", "t", "Y", "y"}) EXPECT_TRUE(decode_logical(t)) << t;
  for (const char* f : {"F", "f", "N", "n", " ", "?", "1", ""})
    EXPECT_FALSE(decode_logical(f)) << f;
}

TEST(DecodeDate, ValidDatesBecomeJulianDaysEverythingElseEmpty) {
  EXPECT_EQ(decode_date("20000101").day, 2451545);
  EXPECT_EQ(decode_date("19700101").day, 2440588);
  EXPECT_EQ(decode_date("20240229").day, julian_day(2024, 2, 29));
  EXPECT_EQ(decode_date("00000101").day, julian_day(0, 1, 1));  // year 0 exists
  // Bytes are not checked to be digits: ":" counts as ten.
  EXPECT_EQ(decode_date("2024010:").day, julian_day(2024, 1, 10));
  for (const char* empty : {"        ", "00000000", "20230229", "21000229", "20241301", "20240431",
                            "2024 1 1", "2024"}) {
    EXPECT_TRUE(decode_date(empty).empty()) << empty;
  }
  EXPECT_EQ(decode_date("20000229").day, julian_day(2000, 2, 29));  // a leap century
}

TEST(JulianDay, CountsDaysAcrossMonthsAndYears) {
  EXPECT_EQ(julian_day(2001, 1, 1) - julian_day(2000, 12, 31), 1);
  EXPECT_EQ(julian_day(2001, 3, 1) - julian_day(2001, 2, 28), 1);
  EXPECT_EQ(julian_day(2000, 3, 1) - julian_day(2000, 2, 28), 2);
  EXPECT_EQ(julian_day(2024, 1, 1) - julian_day(2023, 1, 1), 365);
  EXPECT_EQ(julian_day(9999, 12, 31), 5373484);
}

}  // namespace
}  // namespace vx::dbfntx
