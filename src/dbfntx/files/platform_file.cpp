/*
 * Lets the table readers work on an operating system file through the ReadableFile interface.
 * open_platform_file opens the file and wraps it in a PlatformFile, which owns it from then on and
 * turns the platform's optional results and error codes into Status values.
 */
#include "dbfntx/files/platform_file.h"

#include <utility>

namespace vx::dbfntx {
namespace {

// A platform file seen through the readers' interface. Closing it releases its locks.
class PlatformFile : public ReadableFile {
 public:
  explicit PlatformFile(platform::File file) : file_(std::move(file)) {}

  // A read that ends early is still a success; the caller must compare *got with n. On failure
  // *got is 0.
  Status read(uint64_t offset, size_t n, void* buffer, size_t* got) override {
    int os_error = 0;
    const auto done = file_.read_at(offset, buffer, n, &os_error);
    *got = done.value_or(0);
    return done ? Status::ok() : Status::io_error(os_error, "read refused");
  }

  Status size(uint64_t* bytes) override {
    const auto size = file_.size();
    *bytes = size.value_or(0);
    // The size call gives no system code, so a fixed one stands in for it.
    return size ? Status::ok() : Status::io_error(platform::kReadFault, "size unknown");
  }

  Status lock(uint64_t offset, uint64_t length, LockKind kind) override {
    const auto mode =
        kind == LockKind::kShared ? platform::LockMode::kShared : platform::LockMode::kExclusive;
    int os_error = 0;
    // Asks the platform to wait for the range, so the call may block while another holder keeps
    // it.
    return file_.lock(offset, length, mode, /*wait=*/true, &os_error)
               ? Status::ok()
               : Status::io_error(os_error, "lock refused");
  }

  void unlock(uint64_t offset, uint64_t length) override { file_.unlock(offset, length); }

  bool close_lets_go_of_locks() const override { return file_.close_lets_go_of_locks(); }

 private:
  platform::File file_;
};

}  // namespace

std::unique_ptr<ReadableFile> open_platform_file(std::string_view path, platform::Share share,
                                                 int* os_error, bool read_only) {
  platform::File file = platform::File::open(path, share, os_error, read_only);
  if (!file.is_open()) return nullptr;
  return std::make_unique<PlatformFile>(std::move(file));
}

}  // namespace vx::dbfntx
