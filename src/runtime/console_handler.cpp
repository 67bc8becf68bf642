/*
 * Puts a runtime error to the user and returns the answer. ConsoleHandler::choose builds a Dialog
 * from the error, then runs take_choice with a drawing function: render_box on a terminal,
 * render_lines otherwise. take_choice holds the highlighted index and knows nothing of the screen,
 * while the renderers only build strings, so keys and drawing can be changed apart.
 */
#include "runtime/console_handler.h"

#include <algorithm>
#include <cctype>

namespace vx {
namespace {

// Splits text at blanks into lines of at most `width` characters (longer words stand alone).
std::vector<std::string> wrap(const std::string& text, size_t width) {
  // Two blanks in a row give an empty word, which adds one blank to a started line, so the double
  // gap in error messages survives unless the line breaks there. Empty text yields one empty line.
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += line.empty() ? word : " " + word;
    pos = end + 1;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

std::string at(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

constexpr const char* kBoxColour = "\x1b[0;1;37;41m";     // bright white on red
constexpr const char* kChosenColour = "\x1b[0;1;37;44m";  // bright white on blue
constexpr const char* kLineDrawing = "\x1b(0";            // DEC line-drawing characters on
constexpr const char* kText = "\x1b(B";                   // and off again

}  // namespace

// Each choice is pushed together with its answer, because take_choice uses one index for both
// lists. Quit is always added, and first, so the lists are never empty and Enter takes it unless
// the highlight was moved.
Dialog dialog_for(const RuntimeError& e) {
  Dialog d;
  d.lines.push_back(error_message(e));
  if (e.os_code != 0) d.lines.push_back(os_error_text(e));
  d.choices.push_back("Quit");
  d.answers.push_back(Answer::kQuit);
  if (e.can_retry) {
    d.choices.push_back("Retry");
    d.answers.push_back(Answer::kRetry);
  }
  if (e.can_default) {
    d.choices.push_back("Default");
    d.answers.push_back(Answer::kDefault);
  }
  return d;
}

Answer take_choice(const Dialog& dialog, const std::function<platform::Key()>& read_key,
                   const std::function<void(const Dialog&, size_t selected)>& show) {
  using platform::KeyKind;
  const size_t count = dialog.choices.size();
  size_t selected = 0;
  show(dialog, selected);
  for (;;) {
    const platform::Key key = read_key();
    switch (key.kind) {
      case KeyKind::kEnd:
        return Answer::kQuit;
      case KeyKind::kEnter:
        return dialog.answers[selected];
      case KeyKind::kEscape:
        break;  // no choice taken: the box again
      case KeyKind::kRight:
      case KeyKind::kTab:
        selected = (selected + 1) % count;
        break;
      case KeyKind::kLeft:
      case KeyKind::kBackTab:
        // Adding count first keeps the unsigned value from going below zero: with 3 choices, 0
        // moves to (0 + 3 - 1) % 3 = 2.
        selected = (selected + count - 1) % count;
        break;
      case KeyKind::kChar: {
        const int letter = std::toupper(static_cast<unsigned char>(key.ch));
        for (size_t i = 0; i < count; ++i) {
          // The first choice with that initial wins; Quit, Retry and Default all begin
          // differently.
          if (std::toupper(static_cast<unsigned char>(dialog.choices[i][0])) == letter) {
            return dialog.answers[i];
          }
        }
        continue;  // not a choice: nothing to redraw
      }
      case KeyKind::kOther:
        continue;
    }
    show(dialog, selected);
  }
}

std::string render_box(const Dialog& dialog, size_t selected, platform::ConsoleSize screen) {
  // Message lines wrap at three quarters of the screen; the buttons sit above the bottom frame.
  const size_t wrap_width = std::max(20, screen.columns * 3 / 4 - 4);
  std::vector<std::string> lines;
  for (const std::string& line : dialog.lines) {
    for (std::string& part : wrap(line, wrap_width)) lines.push_back(std::move(part));
  }
  size_t buttons_width = 0;
  for (const std::string& choice : dialog.choices) buttons_width += choice.size() + 2;
  // Two blanks go between neighbouring buttons. The dialog must hold at least one choice, or the
  // unsigned subtraction would wrap round.
  buttons_width += 2 * (dialog.choices.size() - 1);
  size_t inner = buttons_width;
  for (const std::string& line : lines) inner = std::max(inner, line.size());
  inner += 2;

  // Two columns for the frame's sides; four rows for its top and bottom, the blank row and the
  // buttons. On 80 by 25, one 30-character line with Quit and Retry gives inner 32, width 34,
  // height 5, top 11 and left 24.
  const int width = static_cast<int>(inner) + 2;
  const int height = static_cast<int>(lines.size()) + 4;
  const int top = std::max(1, (screen.rows - height) / 2 + 1);
  const int left = std::max(1, (screen.columns - width) / 2 + 1);

  std::string out = kBoxColour;
  const std::string bar(inner, 'q');
  // In line-drawing mode l, k, m and j are corners, q and x straight lines; content must come
  // after kText, or its lower-case letters would turn into line pieces.
  out += at(top, left) + kLineDrawing + "l" + bar + "k" + kText;
  auto row = [&](int r, const std::string& content) {
    // inner is at least two more than the longest content, so this cannot wrap; an odd blank goes
    // to the right.
    const size_t pad = inner - content.size();
    out += at(r, left) + kLineDrawing + "x" + kText + std::string(pad / 2, ' ') + content +
           std::string(pad - pad / 2, ' ') + kLineDrawing + "x" + kText;
  };
  int r = top + 1;
  for (const std::string& line : lines) row(r++, line);
  row(r++, "");
  // The button row, with the highlighted choice in its own colour.
  const size_t pad = inner - buttons_width;
  out += at(r, left) + kLineDrawing + "x" + kText + std::string(pad / 2, ' ');
  for (size_t i = 0; i < dialog.choices.size(); ++i) {
    if (i > 0) out += "  ";
    out += (i == selected ? kChosenColour : "") + (" " + dialog.choices[i] + " ") + kBoxColour;
  }
  out += std::string(pad - pad / 2, ' ') + kLineDrawing + "x" + kText;
  out += at(r + 1, left) + kLineDrawing + "m" + bar + "j" + kText + "\x1b[0m";
  return out;
}

std::string render_lines(const Dialog& dialog) {
  std::string out;
  for (size_t i = 0; i < dialog.lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += dialog.lines[i];
  }
  out += " (";
  for (size_t i = 0; i < dialog.choices.size(); ++i) {
    if (i > 0) out += ", ";
    out += dialog.choices[i];
  }
  return out + ") ";
}

Answer ConsoleHandler::choose(const RuntimeError& e) {
  const Dialog dialog = dialog_for(e);
  if (!platform::console_interactive()) {
    // Nobody at a terminal: the answer comes from standard input, and its end means Quit.
    return take_choice(dialog, platform::read_key, [](const Dialog& d, size_t) {
      platform::write_stdout("\r\n" + render_lines(d));
    });
  }
  // The alternate screen keeps what was on the console and gives it back afterwards.
  platform::begin_dialog();
  // Switches to the alternate screen, hides the cursor and clears; the string written after the
  // choice shows the cursor and switches back.
  platform::write_stdout("\x1b[?1049h\x1b[?25l\x1b[2J");
  const Answer answer = take_choice(dialog, platform::read_key, [](const Dialog& d, size_t s) {
    platform::write_stdout(render_box(d, s, platform::console_size()));
  });
  platform::write_stdout("\x1b[0m\x1b[?25h\x1b[?1049l");
  platform::end_dialog();
  return answer;
}

}  // namespace vx
