// The check's two forms with names from the folder that no one vetted: one line per file in the
// text form, a document strict JSON readers take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check/check.h"
#include "strict_json.h"

namespace vx::testing {
namespace {

check::Report hostile_report() {
  check::Report report;
  report.folder = "/shop/caf\xE9\\db\n";
  check::FileReport lines;
  lines.file = "parts\n.dbf";
  lines.facts = "6 records";
  check::FileReport escape;
  escape.file = "\x1B[2Jparts\x07\r.ntx";
  escape.outcome = check::FileReport::Outcome::kNotChecked;
  escape.not_checked = "held exclusively by another program";
  check::FileReport bytes;
  bytes.file = std::string("caf\xE9\"\\\x7F\0\xE2\x80\xA8.dbf", 15);
  bytes.add(check::Problem::At::kRecord, 3, "field NAME holds \"\\xE9\"");
  report.files = {lines, escape, bytes};
  return report;
}

TEST(CheckReport, TheTextFormShowsNamesOnTheirOwnLine) {
  const std::string text = check::report_text(hostile_report());
  EXPECT_EQ(text,
            "parts\\x0A.dbf: ok, 6 records\n"
            "\\x1B[2Jparts\\x07\\x0D.ntx: not checked: held exclusively by another program\n"
            "caf\\xE9\"\\\\x7F\\x00\xE2\x80\xA8.dbf: field NAME holds \"\\xE9\"\n"
            "3 files: 1 ok, 1 with problems, 1 not checked\n");
}

TEST(CheckReport, JsonIsTakenByStrictReaders) {
  const std::string json = check::report_json(hostile_report());
  EXPECT_THAT(json,
              ::testing::HasSubstr("{\"file\": \"caf\\\\xE9\\\"\\\\\\u007f\\u0000\\u2028.dbf\", "));
  EXPECT_THAT(json, ::testing::HasSubstr("\"folder\": \"/shop/caf\\\\xE9\\\\db\\n\""));
  // The check's own sentence quotes the bytes already: its escapes stay as they read.
  EXPECT_THAT(json, ::testing::HasSubstr("\"text\": \"field NAME holds \\\"\\\\xE9\\\"\"}"));
  int readers = 0;
  EXPECT_EQ(strict_json_refusal(json, &readers), "") << json;
  if (readers == 0) GTEST_SKIP() << "neither /usr/bin/python3 nor /usr/bin/jq is installed";
}

}  // namespace
}  // namespace vx::testing
