/*
 * Checks how a RuntimeError becomes text and how raising one turns into an Answer. The first two
 * tests build errors by hand and compare the message, the DOS error suffix and the quit report
 * with literal strings. The RaiseTest cases queue replies in handler_.answers, raise an error, and
 * then look at the returned Answer or the thrown QuitCalled, at what the handler was asked and at
 * net_error().
 */
#include "runtime/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/frame.h"
#include "runtime_kit.h"

namespace vx {
namespace {

RuntimeError open_error(const char* file, int os_code) {
  RuntimeError e;
  e.subsystem = "DBFNTX";
  e.gen_code = GenCode::kOpen;
  e.sub_code = 1001;
  e.filename = file;
  e.os_code = os_code;
  e.can_retry = true;
  e.can_default = true;
  return e;
}

TEST(ErrorMessage, NamesFileBeforeOperation) {
  RuntimeError named = open_error("supplrs.dbf", 2);
  named.operation = "DBUSEAREA";
  RuntimeError no_alias;
  no_alias.subsystem = "BASE";
  no_alias.gen_code = GenCode::kNoAlias;
  no_alias.sub_code = 1002;
  no_alias.operation = "ILOOKUP";
  RuntimeError bare;
  bare.subsystem = "DBFNTX";
  bare.gen_code = GenCode::kNotIndexed;
  bare.sub_code = 1201;
  RuntimeError own_text = bare;
  own_text.description = "Something else";

  // A file name wins over the operation: named has both and shows only the file. With no file the
  // operation takes its place, and bare, having neither, ends after the description.
  EXPECT_EQ(error_message(named), "Error DBFNTX/1001  Open error: supplrs.dbf");
  EXPECT_EQ(os_error_text(named), "(DOS Error 2)");
  EXPECT_EQ(error_message(argument_error(1081, "+")), "Error BASE/1081  Argument error: +");
  EXPECT_EQ(error_message(no_alias), "Error BASE/1002  Alias does not exist: ILOOKUP");
  EXPECT_EQ(error_message(bare), "Error DBFNTX/1201  Workarea not indexed");
  EXPECT_EQ(os_error_text(bare), "");
  EXPECT_EQ(error_message(own_text), "Error DBFNTX/1201  Something else");
}

TEST(QuitReport, ListsRoutinesInnermostFirstWithoutFinalBreak) {
  Frame main_frame("MAIN");
  // A call's location is handed to the frame it enters but printed beside the frame that made it,
  // so this line number appears after MAIN. DBUSEAREA has called nothing and shows 0.
  const auto main_call = std::source_location::current();
  Frame routine("NETUSEPUT", main_call);
  const auto routine_call = std::source_location::current();
  Frame builtin("DBUSEAREA", routine_call);

  EXPECT_EQ(quit_report(open_error("supplrs.dbf", 2)),
            "\r\nError DBFNTX/1001  Open error: supplrs.dbf (DOS Error 2)"
            "\r\nCalled from DBUSEAREA(0)  "
            "\r\nCalled from NETUSEPUT(" + std::to_string(routine_call.line()) + ")  "
            "\r\nCalled from MAIN(" + std::to_string(main_call.line()) + ")  ");
}

class RaiseTest : public testing::RuntimeTest {};

TEST_F(RaiseTest, PassesAllowedAnswersThrough) {
  handler_.answers = {Answer::kRetry, Answer::kDefault};
  EXPECT_EQ(raise(open_error("x.dbf", 2)), Answer::kRetry);
  EXPECT_EQ(raise(open_error("x.dbf", 2)), Answer::kDefault);
  EXPECT_FALSE(net_error());
}

TEST_F(RaiseTest, AnswerTheErrorDoesNotAllowQuits) {
  handler_.answers = {Answer::kRetry};
  EXPECT_THROW(raise(argument_error(1111, "LEN")), testing::QuitCalled);
}

TEST_F(RaiseTest, SharingViolationOnOpenIsSilentAndSetsNetworkError) {
  // No answer is queued here, so the Default comes from raise itself.
  EXPECT_EQ(raise(open_error("supplrs.dbf", 32)), Answer::kDefault);
  EXPECT_TRUE(handler_.asked.empty());
  EXPECT_TRUE(net_error());
}

TEST_F(RaiseTest, SharingViolationWithoutDefaultIsAskedLikeAnyOther) {
  handler_.answers = {Answer::kQuit};
  RuntimeError e = open_error("supplrs.dbf", 32);
  e.can_default = false;
  EXPECT_THROW(raise(e), testing::QuitCalled);
  EXPECT_EQ(handler_.asked.size(), 1u);
  EXPECT_FALSE(net_error());
}

TEST_F(RaiseTest, FatalErrorsOfferOnlyQuit) {
  handler_.answers = {Answer::kDefault};
  RuntimeError e = open_error("x.dbf", 2);  // would allow Default if raised normally
  EXPECT_THROW(raise_fatal(e), testing::QuitCalled);
}

}  // namespace
}  // namespace vx
