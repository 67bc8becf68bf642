// The default error handler: the error box on the console and the keyboard choice.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/error.h"

namespace vx {

// What the box shows: the message lines (the OS-error text on a line of its own) and the choices
// the error allows, "Quit" first.
struct Dialog {
  std::vector<std::string> lines;
  std::vector<std::string> choices;
  std::vector<Answer> answers;  // parallel to choices
};

Dialog dialog_for(const RuntimeError& e);

// Takes keys until a choice is made: Enter takes the highlighted choice (the first at the start),
// a letter the choice it begins (any case), arrows and Tab move the highlight, Escape shows the box
// again, the end of input answers Quit. `show` draws the box with the highlighted choice.
Answer take_choice(const Dialog& dialog, const std::function<platform::Key()>& read_key,
                   const std::function<void(const Dialog&, size_t selected)>& show);

// The box drawn with terminal control sequences, centred on a screen of the given size.
std::string render_box(const Dialog& dialog, size_t selected, platform::ConsoleSize screen);

// The line form for a console that is not a terminal: the lines, then " (Quit, Retry) ".
std::string render_lines(const Dialog& dialog);

// Shows the box on the console (the line form when standard input is not a terminal) and reads
// the choice from the keyboard or standard input.
class ConsoleHandler : public ErrorHandler {
 public:
  Answer choose(const RuntimeError& e) override;
};

}  // namespace vx
