// The outcome of reading a table or index file: ok, damage found in the bytes, or a failure of
// the file itself (a read or a lock the system refused), which carries the system's error code.
#pragma once

#include <string>
#include <utility>

namespace vx::dbfntx {

class Status {
 public:
  enum class Kind { kOk, kCorrupt, kIoError };

  static Status ok() { return Status(); }
  // `why` says what was found wrong, in a few plain words: for tests, debugging and the check
  // program's report; the driver never shows it.
  static Status corrupt(std::string why) { return Status(Kind::kCorrupt, 0, std::move(why)); }
  // A read or lock the system refused, with its error code.
  static Status io_error(int os_code, std::string why) {
    return Status(Kind::kIoError, os_code, std::move(why));
  }

  bool is_ok() const { return kind_ == Kind::kOk; }
  bool is_corrupt() const { return kind_ == Kind::kCorrupt; }
  bool is_io_error() const { return kind_ == Kind::kIoError; }
  Kind kind() const { return kind_; }
  int os_code() const { return os_code_; }
  const std::string& why() const { return why_; }

 private:
  Status() = default;
  Status(Kind kind, int os_code, std::string why)
      : kind_(kind), os_code_(os_code), why_(std::move(why)) {}

  Kind kind_ = Kind::kOk;
  int os_code_ = 0;
  std::string why_;
};

}  // namespace vx::dbfntx
