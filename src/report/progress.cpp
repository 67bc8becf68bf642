/*
 * Draws progress on one line of standard error, going back to its start with a carriage return. A
 * task runs either as begin, advance, end, with a bar by percent, or as begin_count, count, end,
 * with a running count and rate. Both share the label and the total, and counting_ tells end which
 * kind of line to blank out.
 */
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
  // No percent equals -1, so the first draw is not skipped as unchanged.
  shown_ = -1;
  if (total_ >= kBarFrom) draw(0);
}

void TerminalProgress::advance(uint64_t done) {
  if (total_ >= kBarFrom) draw(done);
}

void TerminalProgress::end() {
  if (counting_) {
    if (line_ > 0) platform::write_stderr("\r" + std::string(line_, ' ') + "\r");
    counting_ = false;
    line_ = 0;
    total_ = 0;
    return;
  }
  if (total_ >= kBarFrom) {
    // Beside the label and the bar, a line holds at most eight characters ("[", "]", two blanks
    // and "100%"), so ten more cover it.
    platform::write_stderr("\r" + std::string(file_.size() + kBarWidth + 10, ' ') + "\r");
  }
  total_ = 0;
}

void TerminalProgress::begin_count(std::string_view what, uint64_t total) {
  file_ = std::string(what);
  total_ = total;
  counting_ = true;
  began_ = drawn_ = std::chrono::steady_clock::now();
  line_ = 0;
}

void TerminalProgress::count(uint64_t done) {
  if (!counting_) return;
  // Redrawn a few times a second: more would only cost the terminal's time.
  const auto now = std::chrono::steady_clock::now();
  // The last count is drawn however soon it comes, so the line does not stop short of the total.
  if (now - drawn_ < std::chrono::milliseconds(200) && done < total_) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - began_).count();
  const auto rate = static_cast<uint64_t>(seconds > 0 ? static_cast<double>(done) / seconds : 0);
  std::string line = file_ + ": " + std::to_string(done) + " of " + std::to_string(total_) + ", " +
                     std::to_string(rate) + " a second";
  const size_t width = line.size();
  // Blanks cover what a longer line before left behind; line_ keeps the width without them.
  if (line.size() < line_) line.append(line_ - line.size(), ' ');
  line_ = width;
  platform::write_stderr("\r" + line);
}

// Callers check the total against kBarFrom first, so it is not zero in the division. 90000 of
// 200000 is 45 percent: 13 marks and 17 dots.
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
