#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "runtime/numbers.h"

namespace vx {
namespace {

struct ValCase {
  const char* text;
  Number want;
  bool whole;  // the result is held as an exact whole number
};

TEST(Val, ReadsTheNumberAtTheStart) {
  const ValCase cases[] = {
      {"1234", 1234, true},
      {"  42abc", 42, true},
      {"abc", 0, true},
      {"", 0, true},
      {"-5", -5, true},
      {"- 5", 0, true},
      {"+7", 7, true},
      {"+-7", 0, true},
      {"12.5kg", 12.5, false},
      {".5", 0.5, false},
      {"-.5", -0.5, false},
      {"1.2.3", 1.2, false},
      {"1,500", 1, true},
      {"A1234", 0, true},
      {"0012", 12, true},
      {"12 34", 12, true},
      {"1E3", 1, true},
      {"0x1F", 0, true},
      {"\t9", 9, true},
      {"\r\n 3", 3, true},
      {"1000.5", 1000.5, false},
      {"0.10", 0.1, false},
      {"9223372036854775807", INT64_MAX, true},
      {"-9223372036854775807", -INT64_MAX, true},
  };
  for (const auto& c : cases) {
    const Number got = VAL(c.text);
    EXPECT_EQ(got, c.want) << '"' << c.text << '"';
    EXPECT_EQ(got.is_integer(), c.whole) << '"' << c.text << '"';
  }
}

TEST(Val, ComparesAsTheNumberItReads) {
  EXPECT_FALSE(VAL("1000") > Number(1000));
  EXPECT_TRUE(VAL("1000.5") > Number(1000));
}

TEST(Val, GoesOnInDoublePrecisionPastSixtyFourBits) {
  // The 20th digit would overflow; it and the rest are taken in double precision.
  const Number big = VAL("92233720368547758070");
  ASSERT_FALSE(big.is_integer());
  EXPECT_EQ(big.as_double(), 92233720368547758070.0);
  EXPECT_EQ(VAL("-9223372036854775808").as_double(), -9223372036854775808.0);
  // Digit by digit in double precision: within a few units in the last place.
  EXPECT_DOUBLE_EQ(VAL("123456789012345678901234567890").as_double(), 1.2345678901234568e29);
  // The whole number of all digits divided by the power of ten.
  EXPECT_EQ(VAL("1.23456789012").as_double(), 123456789012.0 / 1e11);
  EXPECT_EQ(VAL("0." + std::string(330, '0') + "1").as_double(), 0.0);
  EXPECT_DOUBLE_EQ(VAL("0." + std::string(300, '0') + "15").as_double(), 1.5e-301);
  EXPECT_DOUBLE_EQ(VAL("1." + std::string(400, '5')).as_double(), 1.5555555555555556);
  EXPECT_TRUE(std::isinf(VAL(std::string(400, '9')).as_double()));
}

struct StrCase {
  Number n;
  int w;
  int d;  // -1: no decimals given
  const char* want;
};

void check_str(const StrCase& c) {
  const std::string got = c.d < 0 ? STR(c.n, c.w) : STR(c.n, c.w, c.d);
  EXPECT_EQ(got, c.want) << "STR("
                         << (c.n.is_integer() ? std::to_string(c.n.integer())
                                              : std::to_string(c.n.as_double()))
                         << ", " << c.w << ", " << c.d << ")";
}

TEST(Str, ElevenColumnsTwoDecimals) {
  const StrCase cases[] = {
      {12.35, 11, 2, "      12.35"},       {0, 11, 2, "       0.00"},
      {0.0, 11, 2, "       0.00"},         {12345678, 11, 2, "12345678.00"},
      {12345678.0, 11, 2, "12345678.00"},  {-1234567, 11, 2, "-1234567.00"},
      {-1234567.0, 11, 2, "-1234567.00"},  {-12345678, 11, 2, "***********"},
      {-12345678.0, 11, 2, "***********"}, {123456789, 11, 2, "***********"},
      {9.996, 11, 2, "      10.00"},       {99999999.995, 11, 2, "***********"},
      {-0.004, 11, 2, "       0.00"},      {-0.005, 11, 2, "      -0.01"},
      {1.005, 11, 2, "       1.01"},       {2.675, 11, 2, "       2.68"},
      {8.165, 11, 2, "       8.16"},       {0.815, 11, 2, "       0.81"},
      {8.995, 11, 2, "       9.00"},       {1234.5, 12, 2, "     1234.50"},
      {-0.996, 11, 2, "      -1.00"},      {-0.0, 11, 2, "       0.00"},
  };
  for (const auto& c : cases) check_str(c);
}

TEST(Str, FourColumnsWithoutDecimals) {
  const StrCase cases[] = {
      {1234, 4, -1, "1234"},   {999, 4, -1, " 999"},  {0, 4, -1, "   0"},
      {-5, 4, -1, "  -5"},     {-123, 4, -1, "-123"}, {-1234, 4, -1, "****"},
      {12345, 4, -1, "****"},  {12.5, 4, -1, "  13"}, {12.4999, 4, -1, "  12"},
      {-2.5, 4, -1, "  -3"},   {-0.4, 4, -1, "   0"}, {-1234.0, 4, -1, "****"},
      {9999.5, 4, -1, "****"}, {0.5, 4, 0, "   1"},   {7, 4, -3, "   7"},
  };
  for (const auto& c : cases) check_str(c);
}

TEST(Str, ColumnsAndDecimalsAtTheEdges) {
  const StrCase cases[] = {
      // No place left of the point.
      {5, 3, 2, "***"},
      {5.0, 3, 2, "***"},
      {0.5, 3, 2, "***"},
      {5, 2, 9, "**"},
      // One column ignores the decimals.
      {5, 1, 2, "5"},
      {5.4, 1, 2, "5"},
      // Below one column means ten.
      {5, 0, -1, "         5"},
      {5, -3, -1, "         5"},
      {1.5, 0, 2, "      1.50"},
      // A sign needs a column of its own, left of "0." for values below 1.
      {-0.5, 5, 1, " -0.5"},
      {-0.5, 3, 1, "***"},
      {-12.0, 2, -1, "**"},
      {99.96, 4, 1, "****"},
      {2.5, 3, -1, "  3"},
      {-2.5, 3, -1, " -3"},
      {-0.004, 6, 2, "  0.00"},
      {INT64_MIN, 20, -1, "-9223372036854775808"},
      {INT64_MAX, 21, 0, "  9223372036854775807"},
      {int64_t{1234567890123}, 16, 2, "1234567890123.00"},
  };
  for (const auto& c : cases) check_str(c);
}

TEST(Str, FourCountsAsFiveOnlyBeforeARunOfNines) {
  const StrCase cases[] = {
      {8.995, 10, 2, "      9.00"},
      {1.005, 10, 2, "      1.01"},
      {2.675, 10, 2, "      2.68"},
      // 17th significant digit 2, then 0.
      {1.0449999999999999, 10, 2, "      1.05"},
      {1.044999999999999, 10, 2, "      1.04"},
      {2.4999999999999996, 5, -1, "    3"},
      {0.125, 10, 2, "      0.13"},
      {0.124, 10, 2, "      0.12"},
      {1234567.845, 12, 2, "  1234567.85"},
      {-1234567.845, 12, 2, " -1234567.85"},
      // No non-zero digit shown: a 4 stays a 4.
      {0.0049999999999999, 10, 2, "      0.00"},
  };
  for (const auto& c : cases) check_str(c);
}

// What a numeric field with two decimals yields: the double nearest a number of cents, or one a
// few units in the last place away from it, is written as exactly that number of cents.
TEST(Str, DoublesNearCentsAreWrittenAsThoseCents) {
  for (int64_t cents = 0; cents <= 100000; ++cents) {
    const double nearest = static_cast<double>(cents) / 100;
    std::string want = std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) +
                       std::to_string(cents % 10);
    want.insert(0, 12 - want.size(), ' ');
    double below = nearest;
    double above = nearest;
    for (int ulps = 0; ulps <= 3; ++ulps) {
      ASSERT_EQ(STR(below, 12, 2), want) << "below " << cents << " by " << ulps;
      ASSERT_EQ(STR(above, 12, 2), want) << "above " << cents << " by " << ulps;
      below = std::nextafter(below, -1.0);
      above = std::nextafter(above, 1e9);
    }
  }
}

TEST(Str, NonFiniteValuesAreAsterisks) {
  const StrCase cases[] = {
      {INFINITY, 6, -1, "******"},
      {-INFINITY, 6, 2, "******"},
      {NAN, 4, 1, "****"},
  };
  for (const auto& c : cases) check_str(c);
}

TEST(Str, DefaultWidthFollowsTheMagnitude) {
  EXPECT_EQ(STR(5), "         5");
  EXPECT_EQ(STR(int64_t{12345678901}), "         12345678901");
  EXPECT_EQ(STR(-1000000000), "         -1000000000");
}

TEST(Str, WholeNumbersOfDoublesAreWrittenExactly) {
  // Beyond 16 significant digits the whole part's exact digits are written.
  EXPECT_EQ(STR(12345678901234567890.0, 25, 2), "  12345678901234567168.00");
}

}  // namespace
}  // namespace vx
