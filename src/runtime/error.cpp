/*
 * Carries a runtime error from the failed operation to an answer. raise notes the line, answers a
 * held file quietly, and otherwise runs the registered question actions and asks the handler; a
 * Quit goes through quit, which composes the report and hands it to the quit action. The handler,
 * the network-error flag, the quit action and both function lists are process-wide, with no
 * locking here.
 */
#include "runtime/error.h"

#include <vector>

#include "platform/platform.h"
#include "runtime/frame.h"

namespace vx {
namespace {

ErrorHandler* g_handler = nullptr;
bool g_net_error = false;

// A local static is made at first use, so functions can be registered even while other files'
// globals are being initialised.
std::vector<void (*)()>& closers() {
  static std::vector<void (*)()> list;
  return list;
}

std::vector<void (*)()>& question_actions() {
  static std::vector<void (*)()> list;
  return list;
}

[[noreturn]] void default_quit(const RuntimeError&, const std::string& report) {
  // Closers run in the order they were registered, before the report is written.
  for (auto closer : closers()) closer();
  platform::write_stderr(report);
  platform::exit_process(1);
}

QuitAction g_quit_action = default_quit;

}  // namespace

const char* description_of(GenCode code) {
  switch (code) {
    case GenCode::kArgument:
      return "Argument error";
    case GenCode::kNoVariable:
      return "Variable does not exist";
    case GenCode::kNoAlias:
      return "Alias does not exist";
    case GenCode::kOpen:
      return "Open error";
    case GenCode::kRead:
      return "Read error";
    case GenCode::kCorruption:
      return "Corruption detected";
    case GenCode::kWorkareaNotInUse:
      return "Workarea not in use";
    case GenCode::kNotIndexed:
      return "Workarea not indexed";
  }
  return "";
}

std::string error_message(const RuntimeError& e) {
  std::string text = "Error " + e.subsystem + "/" + std::to_string(e.sub_code) + "  ";
  text += e.description.empty() ? description_of(e.gen_code) : e.description;
  // A file name wins over the operation; without one, argument_error(1118, "DTOC") gives "Error
  // BASE/1118  Argument error: DTOC".
  if (!e.filename.empty()) {
    text += ": " + e.filename;
  } else if (!e.operation.empty()) {
    text += ": " + e.operation;
  }
  return text;
}

std::string os_error_text(const RuntimeError& e) {
  return e.os_code == 0 ? std::string() : "(DOS Error " + std::to_string(e.os_code) + ")";
}

RuntimeError argument_error(int sub_code, std::string operation) {
  RuntimeError e;
  e.subsystem = "BASE";
  e.gen_code = GenCode::kArgument;
  e.sub_code = sub_code;
  e.operation = std::move(operation);
  return e;
}

ErrorHandler* install_error_handler(ErrorHandler* handler) {
  ErrorHandler* previous = g_handler;
  g_handler = handler;
  return previous;
}

Answer raise(const RuntimeError& e, std::source_location at) {
  note_line(at);
  // A file another program holds: the open gives up quietly and the caller learns of it through
  // the network-error flag.
  if (e.gen_code == GenCode::kOpen && e.os_code == 32 && e.can_default) {
    g_net_error = true;
    return Answer::kDefault;
  }
  // The quiet return above skips these: nobody is asked there, so nothing need be let go.
  for (auto action : question_actions()) action();
  platform::expect_no_byte_locks("while the user is asked");
  Answer answer = g_handler ? g_handler->choose(e) : Answer::kQuit;
  // An answer the error does not allow becomes Quit, so a caller never gets a Retry or Default it
  // did not offer.
  if ((answer == Answer::kRetry && !e.can_retry) ||
      (answer == Answer::kDefault && !e.can_default)) {
    answer = Answer::kQuit;
  }
  if (answer == Answer::kQuit) quit(e);
  return answer;
}

void raise_fatal(const RuntimeError& e, std::source_location at) {
  RuntimeError fatal = e;
  // With Default off, even an open error with OS code 32 misses the quiet path in raise and ends
  // in Quit.
  fatal.can_retry = false;
  fatal.can_default = false;
  raise(fatal, at);
  quit(fatal);  // not reached: a Quit-only error cannot be answered otherwise
}

bool net_error() { return g_net_error; }
void set_net_error(bool on) { g_net_error = on; }

std::string quit_report(const RuntimeError& e) {
  std::string report = "\r\n";
  report += error_message(e);
  if (e.os_code != 0) {
    report += ' ';
    report += os_error_text(e);
  }
  for (const FrameInfo& frame : active_frames()) {
    report += "\r\nCalled from ";
    report += frame.name;
    report += '(';
    report += std::to_string(frame.line);
    report += ")  ";
  }
  return report;
}

QuitAction set_quit_action(QuitAction action) {
  QuitAction previous = g_quit_action;
  // A null action restores the default, so quit can call the pointer unchecked.
  g_quit_action = action ? action : default_quit;
  return previous;
}

void at_quit(void (*closer)()) { closers().push_back(closer); }

void before_question(void (*action)()) { question_actions().push_back(action); }

void quit(const RuntimeError& e) {
  g_quit_action(e, quit_report(e));
  // A replaced action that returns still must not let the failed operation go on.
  default_quit(e, quit_report(e));
}

}  // namespace vx
