// Process entry: a lone --help or --version is answered; otherwise the error handler goes in
// place, then the run.
#include "options/options.h"
#include "platform/platform.h"
#include "run/arguments.h"
#include "run/main_routine.h"
#include "runtime/console_handler.h"

namespace {

constexpr vx::options::About kAbout = {
    "vorlix",
    "usage: vorlix WORK-FOLDER CODE REQUEST-TAG\n"
    "       vorlix --help | --version\n"
    "Works out what CODE denotes (supplier, customer, merchandise, raw material, standard stock) "
    "in\n"
    "the database two folders above WORK-FOLDER, makes sure the record's image folder exists, "
    "finds\n"
    "its supplier picture and writes vorlix.tmp, headed by REQUEST-TAG, into WORK-FOLDER.\n"
    "Exit code 0: done; 1: an error, reported on standard error.\n"};

}  // namespace

int main(int argc, char** argv) {
  vx::platform::start_process();
  const std::vector<std::string> arguments = vx::platform::arguments(argc, argv);
  // Only alone: the caller always passes three arguments, and a work folder may look like an
  // option.
  if (vx::options::answer_options(arguments, vx::options::OptionsAt::kAlone, kAbout)) return 0;
  vx::ConsoleHandler handler;
  vx::install_error_handler(&handler);
  const auto args = vx::positional_arguments(arguments);
  vx::MAIN(args[0], args[1], args[2]);
  return 0;
}
