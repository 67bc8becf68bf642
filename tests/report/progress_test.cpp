// The progress shown to a person at a terminal: a count of steps that each take long ends on
// its whole count and its rate, and leaves the line blank when it ends.
#include "report/progress.h"

#include <gtest/gtest.h>

#include <regex>

namespace vx::report {
namespace {

TEST(TerminalProgress, ACountEndsOnItsWholeCountAndRateThenClearsItsLine) {
  ::testing::internal::CaptureStderr();
  TerminalProgress progress;
  progress.begin_count("thumbnails", 3);
  progress.count(1);
  progress.count(3);
  progress.end();
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::smatch last;
  ASSERT_TRUE(std::regex_search(err, last,
                                std::regex(R"(\rthumbnails: 3 of 3, (\d+) a second( *)\r( *)\r$)")))
      << err;
  // The blanks that clear the line are as wide as the longest line drawn.
  EXPECT_EQ(last[3].length(), std::string("thumbnails: 3 of 3, ").size() + last[1].length() +
                                  std::string(" a second").size() + last[2].length());
}

TEST(TerminalProgress, ACountNeverDrawnLeavesNothing) {
  ::testing::internal::CaptureStderr();
  TerminalProgress progress;
  progress.begin_count("thumbnails", 0);
  progress.end();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vx::report
