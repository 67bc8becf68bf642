// Process entry: the error handler goes in place, then the run.
#include "platform/platform.h"
#include "run/command_line.h"
#include "run/main_routine.h"
#include "runtime/console_handler.h"

int main(int argc, char** argv) {
  vx::ConsoleHandler handler;
  vx::install_error_handler(&handler);
  const auto args = vx::positional_arguments(vx::platform::arguments(argc, argv));
  vx::MAIN(args[0], args[1], args[2]);
  return 0;
}
