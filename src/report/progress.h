// How far a long reading job has come, and the bar that shows it to a person watching.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::report {

// Told how far the job has come through a large file, to draw a progress bar.
class Progress {
 public:
  virtual ~Progress() = default;
  // A file of `total` steps (records or keys) begins; `done` steps of it are over.
  virtual void begin(std::string_view file, uint64_t total) = 0;
  virtual void advance(uint64_t done) = 0;
  virtual void end() = 0;
  // A job whose every step may take long (a picture decoded), however few: `total` steps of
  // `what` begin, then `done` are over; end() ends it too. Shown as a count and a rate.
  virtual void begin_count(std::string_view what, uint64_t total) { (void)what, (void)total; }
  virtual void count(uint64_t done) { (void)done; }
};

// A progress bar redrawn in place on standard error, for files large enough that a person would
// wonder; only to be used when a person watches (platform::output_on_terminal).
class TerminalProgress : public Progress {
 public:
  void begin(std::string_view file, uint64_t total) override;
  void advance(uint64_t done) override;
  void end() override;
  void begin_count(std::string_view what, uint64_t total) override;
  void count(uint64_t done) override;

 private:
  void draw(uint64_t done);

  std::string file_;
  uint64_t total_ = 0;
  int shown_ = -1;
  // The count being shown: since when, when it was last drawn, and the width of its line.
  bool counting_ = false;
  std::chrono::steady_clock::time_point began_;
  std::chrono::steady_clock::time_point drawn_;
  size_t line_ = 0;
};

}  // namespace vx::report
