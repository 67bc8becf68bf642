/*
 * Gathers bytes until 65536 or more are held, then writes them all at once. A failed write sticks:
 * later adds are dropped and return that status.
 */
#include "pictures/forms/output.h"

#include "report/files.h"

namespace vx::pictures {

const Status& Output::add(std::string_view bytes) {
  if (!status_.is_ok()) return status_;
  text_ += bytes;
  if (text_.size() >= kOutputRun) return flush();
  return status_;
}

const Status& Output::flush() {
  if (status_.is_ok() && !text_.empty()) {
    std::string why;
    if (!report::write_output(text_, &why)) status_ = Status::failed(why);
  }
  text_.clear();
  return status_;
}

}  // namespace vx::pictures
