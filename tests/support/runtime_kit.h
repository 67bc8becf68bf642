// The runtime's error path made testable: a handler that answers from a script and records what
// it was asked, and Quit turned into an exception a test can catch instead of the process ending.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "runtime/error.h"

namespace vx::testing {

// Thrown by the test Quit action, so that a test sees Quit without the process ending.
struct QuitCalled {
  RuntimeError error;
  std::string report;
};

// Answers errors from a script (Quit once the script is used up) and records what it was asked.
class ScriptedHandler : public ErrorHandler {
 public:
  ScriptedHandler() = default;
  explicit ScriptedHandler(std::deque<Answer> script) : answers(std::move(script)) {}

  Answer choose(const RuntimeError& e) override {
    asked.push_back(e);
    if (on_ask) on_ask();
    if (answers.empty()) return Answer::kQuit;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<Answer> answers;
  std::vector<RuntimeError> asked;
  std::function<void()> on_ask;  // runs before each answer, to change the world between tries
};

// While it lives, errors go to `handler` and Quit throws QuitCalled; the network-error flag starts
// and ends false.
class ErrorScope {
 public:
  ErrorScope() {
    previous_handler_ = install_error_handler(&handler);
    previous_quit_ = set_quit_action([](const RuntimeError& e, const std::string& report) {
      throw QuitCalled{e, report};
    });
    set_net_error(false);
  }
  ~ErrorScope() {
    set_quit_action(previous_quit_);
    install_error_handler(previous_handler_);
    set_net_error(false);
  }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;

  ScriptedHandler handler;

 private:
  ErrorHandler* previous_handler_ = nullptr;
  QuitAction previous_quit_ = nullptr;
};

// Runs `body` and returns what made it Quit; fails the test when it did not.
template <typename Body>
QuitCalled quit_of(Body body) {
  try {
    body();
  } catch (const QuitCalled& q) {
    return q;
  }
  ADD_FAILURE() << "expected Quit";
  return {};
}

// A test with the error path in its hands: handler_ answers, and Quit is caught.
class RuntimeTest : public ::testing::Test {
 protected:
  // Runs `body` and returns the error that made it Quit; fails the test when it did not.
  template <typename Body>
  RuntimeError expect_quit(Body body) {
    return quit_of(body).error;
  }

  ErrorScope errors_;
  ScriptedHandler& handler_ = errors_.handler;
};

}  // namespace vx::testing
