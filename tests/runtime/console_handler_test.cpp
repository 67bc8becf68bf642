/*
 * Follows a runtime error from its dialog to the user's answer. dialog_for turns the error into
 * message lines and choices, which render_lines writes as plain text, render_box draws for a
 * terminal, and take_choice settles from keys. Keys and drawing are passed in as functions, so the
 * choice logic runs here without a console.
 */
#include "runtime/console_handler.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using platform::Key;
using platform::KeyKind;

// Only the two flags vary, because they decide which choices join Quit. The other fields feed the
// message: subsystem and sub_code give "DBFNTX/1001", and os_code 2 gives the "(DOS Error 2)"
// line.
RuntimeError error_with(bool retry, bool fallback) {
  RuntimeError e;
  e.subsystem = "DBFNTX";
  e.gen_code = GenCode::kOpen;
  e.sub_code = 1001;
  e.filename = "supplrs.dbf";
  e.os_code = 2;
  e.can_retry = retry;
  e.can_default = fallback;
  return e;
}

TEST(Dialog, OffersQuitFirstThenWhatTheErrorAllows) {
  EXPECT_EQ(dialog_for(error_with(true, true)).choices,
            (std::vector<std::string>{"Quit", "Retry", "Default"}));
  EXPECT_EQ(dialog_for(error_with(true, false)).choices,
            (std::vector<std::string>{"Quit", "Retry"}));
  EXPECT_EQ(dialog_for(argument_error(1081, "+")).choices, (std::vector<std::string>{"Quit"}));
  EXPECT_EQ(
      dialog_for(error_with(true, true)).lines,
      (std::vector<std::string>{"Error DBFNTX/1001  Open error: supplrs.dbf", "(DOS Error 2)"}));
}

// Message lines are joined by CR LF, and the choices follow the last one in parentheses, with a
// blank after them.
TEST(Dialog, LineFormListsTheChoices) {
  EXPECT_EQ(render_lines(dialog_for(argument_error(1081, "+"))),
            "Error BASE/1081  Argument error: + (Quit) ");
  EXPECT_EQ(render_lines(dialog_for(error_with(true, true))),
            "Error DBFNTX/1001  Open error: supplrs.dbf\r\n(DOS Error 2) (Quit, Retry, Default) ");
}

Key ch(char c) { return {KeyKind::kChar, c}; }
Key kind(KeyKind k) { return {k, 0}; }

struct ChoiceCase {
  const char* name;
  bool retry;
  bool fallback;
  std::vector<Key> keys;
  Answer expected;
  // One for the first drawing, plus one for each highlight move or Escape; an ignored letter draws
  // nothing.
  int shown;  // how often the box is drawn
};

TEST(TakeChoice, KeysPickTheAnswer) {
  // The highlight starts at Quit, index 0, and wraps at both ends. With three choices Right,
  // Right, Left goes 0, 1, 2, 1 and Enter takes Retry; with two, Tab twice returns to 0; Back-tab
  // from 0 lands on 2, Default.
  const ChoiceCase cases[] = {
      {"enter takes the highlighted first choice",
       true,
       true,
       {kind(KeyKind::kEnter)},
       Answer::kQuit,
       1},
      {"first letter, any case", true, true, {ch('r')}, Answer::kRetry, 1},
      {"first letter of the last choice", true, true, {ch('D')}, Answer::kDefault, 1},
      {"letter of a choice not offered is ignored",
       false,
       false,
       {ch('r'), ch('d')},
       Answer::kQuit,
       1},
      {"escape shows the box again",
       true,
       true,
       {kind(KeyKind::kEscape), ch('r')},
       Answer::kRetry,
       2},
      {"arrows move the highlight",
       true,
       true,
       {kind(KeyKind::kRight), kind(KeyKind::kRight), kind(KeyKind::kLeft), kind(KeyKind::kEnter)},
       Answer::kRetry,
       4},
      {"tab wraps around",
       true,
       false,
       {kind(KeyKind::kTab), kind(KeyKind::kTab), kind(KeyKind::kEnter)},
       Answer::kQuit,
       3},
      {"back-tab from the first goes to the last",
       true,
       true,
       {kind(KeyKind::kBackTab), kind(KeyKind::kEnter)},
       Answer::kDefault,
       2},
      {"end of input quits", true, true, {ch('x')}, Answer::kQuit, 1},
      {"end of input quits even with a choice highlighted",
       true,
       true,
       {kind(KeyKind::kRight)},
       Answer::kQuit,
       2},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    size_t next = 0;
    int shown = 0;
    const Answer answer = take_choice(
        dialog_for(error_with(c.retry, c.fallback)),
        [&] { return next < c.keys.size() ? c.keys[next++] : kind(KeyKind::kEnd); },
        [&](const Dialog&, size_t) { ++shown; });
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(RenderBox, DrawsEveryLineAndChoiceWithTheHighlight) {
  const Dialog d = dialog_for(error_with(true, true));
  const std::string box = render_box(d, 1, {80, 25});
  EXPECT_NE(box.find("Error DBFNTX/1001  Open error: supplrs.dbf"), std::string::npos);
  EXPECT_NE(box.find("(DOS Error 2)"), std::string::npos);
  // Index 1 is Retry, so its label, blanks included, must directly follow the escape sequence that
  // sets bold white on blue.
  EXPECT_NE(box.find("\x1b[0;1;37;44m Retry "), std::string::npos);
  EXPECT_NE(box.find(" Quit "), std::string::npos);
  EXPECT_NE(box.find(" Default "), std::string::npos);
}

TEST(RenderBox, WrapsLongMessagesOnNarrowScreens) {
  RuntimeError e = error_with(false, false);
  // The two words and their blank take 61 columns, too many for a 40-column screen, so the text
  // must break between them. The second word with its extension is 34 wide and has to stay whole
  // on one line.
  e.filename = std::string(30, 'a') + " " + std::string(30, 'b') + ".dbf";
  const std::string box = render_box(dialog_for(e), 0, {40, 25});
  EXPECT_NE(box.find(std::string(30, 'b') + ".dbf"), std::string::npos);
  EXPECT_EQ(box.find(std::string(30, 'a') + " " + std::string(30, 'b')), std::string::npos);
}

}  // namespace
}  // namespace vx
