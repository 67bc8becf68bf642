#include "runtime/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/frame.h"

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

// Answers from a script and counts the questions.
class Scripted : public ErrorHandler {
 public:
  explicit Scripted(std::vector<Answer> answers) : answers_(std::move(answers)) {}
  Answer choose(const RuntimeError&) override {
    ++asked;
    return answers_.at(asked - 1);
  }
  size_t asked = 0;

 private:
  std::vector<Answer> answers_;
};

struct QuitCalled : std::runtime_error {
  QuitCalled() : std::runtime_error("quit") {}
};

class RaiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_quit_ = set_quit_action([](const RuntimeError&, const std::string&) {
      throw QuitCalled();
    });
    set_net_error(false);
  }
  void TearDown() override {
    set_quit_action(previous_quit_);
    install_error_handler(nullptr);
    set_net_error(false);
  }
  QuitAction previous_quit_ = nullptr;
};

TEST_F(RaiseTest, PassesAllowedAnswersThrough) {
  Scripted handler({Answer::kRetry, Answer::kDefault});
  install_error_handler(&handler);
  EXPECT_EQ(raise(open_error("x.dbf", 2)), Answer::kRetry);
  EXPECT_EQ(raise(open_error("x.dbf", 2)), Answer::kDefault);
  EXPECT_FALSE(net_error());
}

TEST_F(RaiseTest, AnswerTheErrorDoesNotAllowQuits) {
  Scripted handler({Answer::kRetry});
  install_error_handler(&handler);
  EXPECT_THROW(raise(argument_error(1111, "LEN")), QuitCalled);
}

TEST_F(RaiseTest, SharingViolationOnOpenIsSilentAndSetsNetworkError) {
  Scripted handler({});
  install_error_handler(&handler);
  EXPECT_EQ(raise(open_error("supplrs.dbf", 32)), Answer::kDefault);
  EXPECT_EQ(handler.asked, 0u);
  EXPECT_TRUE(net_error());
}

TEST_F(RaiseTest, SharingViolationWithoutDefaultIsAskedLikeAnyOther) {
  Scripted handler({Answer::kQuit});
  install_error_handler(&handler);
  RuntimeError e = open_error("supplrs.dbf", 32);
  e.can_default = false;
  EXPECT_THROW(raise(e), QuitCalled);
  EXPECT_EQ(handler.asked, 1u);
  EXPECT_FALSE(net_error());
}

TEST_F(RaiseTest, FatalErrorsOfferOnlyQuit) {
  Scripted handler({Answer::kDefault});
  install_error_handler(&handler);
  RuntimeError e = open_error("x.dbf", 2);  // would allow Default if raised normally
  EXPECT_THROW(raise_fatal(e), QuitCalled);
}

}  // namespace
}  // namespace vx
