// The outcome of a part of the picture report: ok, or why it failed in a line a person reads (a
// table that cannot be read, standard output or a page that cannot be written, a picture this
// machine could not decode). The first failure is kept and handed up; nothing after it is taken
// for whole.
#pragma once

#include <string>
#include <utility>

namespace vx::pictures {

class [[nodiscard]] Status {
 public:
  static Status ok() { return Status(); }
  // `why` is not empty: it is what the program says.
  static Status failed(std::string why) { return Status(std::move(why)); }

  bool is_ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

  // Keeps the first failure: `other` counts only while this is ok.
  Status& keep_first(const Status& other) {
    if (is_ok()) why_ = other.why_;
    return *this;
  }

 private:
  Status() = default;
  explicit Status(std::string why) : why_(why.empty() ? "failed" : std::move(why)) {}

  std::string why_;
};

}  // namespace vx::pictures
