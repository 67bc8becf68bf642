// CSV cells that a spreadsheet shows as the text they are.
#include "report/csv.h"

#include <gtest/gtest.h>

namespace vx::report {
namespace {

TEST(Csv, CellsThatWouldStartAFormulaAreGuarded) {
  const struct {
    const char* text;
    const char* cell;
  } cases[] = {
      // Each lead character alone, and before more.
      {"=", "'="},
      {"+", "'+"},
      {"-", "'-"},  // no number: a spreadsheet may take it for a formula's start
      {"@", "'@"},
      {"\t", "'\t"},
      {"\r", "\"'\r\""},
      {"=1+2", "'=1+2"},
      {"=HYPERLINK(1)", "'=HYPERLINK(1)"},
      {"+A1", "'+A1"},
      {"-A1", "'-A1"},
      {"@SUM(1)", "'@SUM(1)"},
      {"\tx", "'\tx"},
      {"=HYPERLINK(\"u\",\"t\")", "\"'=HYPERLINK(\"\"u\"\",\"\"t\"\")\""},
      {"=1,2", "\"'=1,2\""},
      // Plain numbers are shown as numbers already.
      {"-12.5", "-12.5"},
      {"+3", "+3"},
      {"-5", "-5"},
      {"-.5", "-.5"},
      {"-5.", "-5."},
      {"-1.2.3", "'-1.2.3"},
      {"-1e5", "'-1e5"},
      {"--5", "'--5"},
      {"-.", "'-."},
      // Anywhere but first, the characters are text.
      {"1+2", "1+2"},
      {"A=B", "A=B"},
      {" =1", " =1"},
      {"", ""},
      {"'=1", "'=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.cell) << c.text;
}

TEST(Csv, QuotedAsBeforeAndValidUtf8) {
  const struct {
    const char* text;
    const char* cell;
  } cases[] = {
      {"AB12", "AB12"},
      {"images\\ssr\\2001\\AB12.jpg", "images\\ssr\\2001\\AB12.jpg"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf\\xE9"},
      {"\xE9,", "\"\\xE9,\""},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.cell) << c.text;
}

}  // namespace
}  // namespace vx::report
