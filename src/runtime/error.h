// Runtime errors and the handler that answers them.
//
// A runtime error is a value. Raising it asks the installed handler for a choice: Retry (the
// operation runs again; the operation owns that loop), Default (the operation gives up and
// reports failure to its caller) or Quit (the message and the "Called from" lines go to standard
// error, every open table is closed and the process ends with exit code 1).
#pragma once

#include <source_location>
#include <string>

namespace vx {

// Generic codes and their descriptions.
enum class GenCode : int {
  kArgument = 1,           // "Argument error"
  kNoVariable = 14,        // "Variable does not exist"
  kNoAlias = 15,           // "Alias does not exist"
  kOpen = 21,              // "Open error"
  kRead = 23,              // "Read error"
  kCorruption = 32,        // "Corruption detected"
  kWorkareaNotInUse = 35,  // "Workarea not in use"
  kNotIndexed = 36,        // "Workarea not indexed"
};

// The English description of a generic code.
const char* description_of(GenCode code);

struct RuntimeError {
  std::string subsystem;  // "BASE", "DBFNTX", "DBCMD"
  GenCode gen_code = GenCode::kArgument;
  int sub_code = 0;
  std::string description;  // empty: the description of gen_code
  std::string filename;     // the file concerned, when there is one
  std::string operation;    // the failed operation, shown when no file is named
  int os_code = 0;          // the operating system's error code, 0 for none
  bool can_retry = false;
  bool can_default = false;
};

// "Error BASE/1081  Argument error: +"; the OS-error part is not included.
std::string error_message(const RuntimeError& e);
// "(DOS Error 2)", or empty when the error carries no OS code.
std::string os_error_text(const RuntimeError& e);

// The argument error of an operation: BASE/<sub_code> "Argument error" naming it; Quit only.
RuntimeError argument_error(int sub_code, std::string operation);

enum class Answer { kQuit, kRetry, kDefault };

// Chooses an answer for an error. Implementations offer only the answers the error allows.
class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  virtual Answer choose(const RuntimeError& e) = 0;
};

// Installs the handler that answers every later error; returns the previous one.
ErrorHandler* install_error_handler(ErrorHandler* handler);

// Reports an error raised by an operation at `at` (the line of the routine that called it) and
// returns Retry or Default. Quit never returns. An open that failed because another program holds
// the file (OS code 32, Default allowed) is answered Default silently, with the network-error flag
// set.
Answer raise(const RuntimeError& e, std::source_location at = std::source_location::current());

// Raises an error whose only answer is Quit.
[[noreturn]] void raise_fatal(const RuntimeError& e,
                              std::source_location at = std::source_location::current());

// The process-wide network-error flag: set when an open failed because another program held the
// file.
bool net_error();
void set_net_error(bool on);

// The text Quit writes to standard error: CR LF, the message (and " (DOS Error N)"), then for each
// active routine, innermost first, CR LF + "Called from NAME(LINE)  ". No final line break.
std::string quit_report(const RuntimeError& e);

// What Quit does after the report is composed. The default closes what the registered closers
// close, writes the report to standard error and ends the process with exit code 1. Tests replace
// it (for instance with one that throws) to observe Quit in-process.
using QuitAction = void (*)(const RuntimeError& e, const std::string& report);
QuitAction set_quit_action(QuitAction action);

// Registers a function run before the process ends through Quit (the table driver closes its
// tables with it).
void at_quit(void (*closer)());

// Registers a function run before an error is put to the handler, which may wait on the user
// (the table driver lets go of the index read locks it keeps, so that no writer waits on the
// answer).
void before_question(void (*action)());

// Runs Quit for `e`: never returns.
[[noreturn]] void quit(const RuntimeError& e);

}  // namespace vx
