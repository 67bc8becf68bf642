// How far a long reading job has come, and the bar that shows it to a person watching.
#pragma once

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
};

// A progress bar redrawn in place on standard error, for files large enough that a person would
// wonder; only to be used when a person watches (platform::output_on_terminal).
class TerminalProgress : public Progress {
 public:
  void begin(std::string_view file, uint64_t total) override;
  void advance(uint64_t done) override;
  void end() override;

 private:
  void draw(uint64_t done);

  std::string file_;
  uint64_t total_ = 0;
  int shown_ = -1;
};

}  // namespace vx::report
