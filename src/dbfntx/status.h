// The outcome of an operation on a table or index file. The work-area layer turns a failed
// status into the runtime error the operation raises.
#pragma once

#include <string>
#include <utility>

namespace vx::dbfntx {

class Status {
 public:
  enum class Kind { kOk, kOpenFailed, kCorrupt };

  static Status ok() { return Status(); }
  static Status open_failed(int os_code) {
    Status s;
    s.kind_ = Kind::kOpenFailed;
    s.os_code_ = os_code;
    return s;
  }
  // `why` says what was found wrong; it is for tests and debugging, never shown to the user.
  static Status corrupt(std::string why) {
    Status s;
    s.kind_ = Kind::kCorrupt;
    s.why_ = std::move(why);
    return s;
  }

  bool is_ok() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  int os_code() const { return os_code_; }
  const std::string& why() const { return why_; }

 private:
  Kind kind_ = Kind::kOk;
  int os_code_ = 0;
  std::string why_;
};

}  // namespace vx::dbfntx
