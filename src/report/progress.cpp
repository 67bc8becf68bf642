#include "report/progress.h"

#include <algorithm>

#include "platform/platform.h"

namespace vx::report {
namespace {

// Files with fewer steps than this are over too soon for a bar to help.
constexpr uint64_t kBarFrom = 100000;
constexpr int kBarWidth = 30;

}  // namespace

void TerminalProgress::begin(std::string_view file, uint64_t total) {
  file_ = std::string(file);
  total_ = total;
  shown_ = -1;
  if (total_ >= kBarFrom) draw(0);
}

void TerminalProgress::advance(uint64_t done) {
  if (total_ >= kBarFrom) draw(done);
}

void TerminalProgress::end() {
  if (total_ >= kBarFrom) {
    platform::write_stderr("\r" + std::string(file_.size() + kBarWidth + 10, ' ') + "\r");
  }
  total_ = 0;
}

void TerminalProgress::draw(uint64_t done) {
  const int percent = static_cast<int>(std::min<uint64_t>(done, total_) * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  const int filled = percent * kBarWidth / 100;
  platform::write_stderr("\r" + file_ + " [" + std::string(filled, '#') +
                         std::string(kBarWidth - filled, '.') + "] " + std::to_string(percent) +
                         "%");
}

}  // namespace vx::report
