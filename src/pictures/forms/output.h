// Standard output as the report forms write it: in runs, and once a write fails, not at all.
#pragma once

#include <string>
#include <string_view>

#include "pictures/catalogue/status.h"

namespace vx::pictures {

// Output is handed to the system in runs of about this many bytes.
constexpr size_t kOutputRun = size_t{1} << 16;

// Standard output, written in runs. Once a write fails nothing more is written, and the status
// says why: a report cut short must not go on as if whole.
// Standard output, written in runs. Once a write fails nothing more is written, and the status
// says why: a report cut short must not go on as if whole.
class Output {
 public:
  Output() = default;
  ~Output() { (void)flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // The status so far: a run handed to the system may already have failed.
  const Status& add(std::string_view bytes);
  const Status& flush();

 private:
  std::string text_;
  Status status_ = Status::ok();
};

}  // namespace vx::pictures
