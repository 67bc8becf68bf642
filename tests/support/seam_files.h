// The driver's files seen through its seam (dbfntx/table_files.h): every file the work areas open
// is the real one behind a wrapper that records each read and fails reads or locks when told.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbfntx/table_files.h"

namespace vx::testing {

class SeamFiles {
 public:
  struct Read {
    std::string file;  // the name the driver opened it by
    uint64_t offset;
    size_t size;
    bool under_read_lock;  // only looked at when `probe` is set
  };

  // Puts the wrapping opener in place until the object goes away.
  SeamFiles() {
    previous_ = dbfntx::set_file_opener(
        [this](std::string_view path, platform::Share share, int* os_error) {
          auto real = dbfntx::open_platform_file(path, share, os_error);
          if (real == nullptr) return std::unique_ptr<dbfntx::ReadableFile>();
          return std::unique_ptr<dbfntx::ReadableFile>(
              new Wrapped(*this, std::string(path), std::move(real)));
        });
  }
  ~SeamFiles() { dbfntx::set_file_opener(previous_); }
  SeamFiles(const SeamFiles&) = delete;
  SeamFiles& operator=(const SeamFiles&) = delete;

  bool recording = false;
  std::vector<Read> reads;
  // Called before each recorded read of a file: whether it runs under the index read lock.
  std::function<bool(const std::string& file)> probe;

  // Faults: the next `failing_reads` reads of `failing_file` fail with `os_code`, and so do the
  // next `failing_locks` locks and the next `failing_sizes` measures of its size.
  std::string failing_file;
  int failing_reads = 0;
  int failing_locks = 0;
  int failing_sizes = 0;
  int os_code = 30;
  // Successful reads and locks of each kind, counted whether recording or not.
  int locks_taken = 0;

 private:
  class Wrapped : public dbfntx::ReadableFile {
   public:
    Wrapped(SeamFiles& seam, std::string name, std::unique_ptr<dbfntx::ReadableFile> real)
        : seam_(seam), name_(std::move(name)), real_(std::move(real)) {}

    dbfntx::Status read(uint64_t offset, size_t n, void* buffer, size_t* got) override {
      if (name_ == seam_.failing_file && seam_.failing_reads > 0) {
        --seam_.failing_reads;
        *got = 0;
        return dbfntx::Status::io_error(seam_.os_code, "injected read failure");
      }
      if (seam_.recording) {
        const bool locked = seam_.probe ? seam_.probe(name_) : false;
        seam_.reads.push_back({name_, offset, n, locked});
      }
      return real_->read(offset, n, buffer, got);
    }
    dbfntx::Status size(uint64_t* bytes) override {
      if (name_ == seam_.failing_file && seam_.failing_sizes > 0) {
        --seam_.failing_sizes;
        *bytes = 0;
        return dbfntx::Status::io_error(seam_.os_code, "injected size failure");
      }
      return real_->size(bytes);
    }
    dbfntx::Status lock(uint64_t offset, uint64_t length, LockKind kind) override {
      if (name_ == seam_.failing_file && seam_.failing_locks > 0) {
        --seam_.failing_locks;
        return dbfntx::Status::io_error(seam_.os_code, "injected lock failure");
      }
      ++seam_.locks_taken;
      return real_->lock(offset, length, kind);
    }
    void unlock(uint64_t offset, uint64_t length) override { real_->unlock(offset, length); }
    bool close_lets_go_of_locks() const override { return real_->close_lets_go_of_locks(); }

   private:
    SeamFiles& seam_;
    std::string name_;
    std::unique_ptr<dbfntx::ReadableFile> real_;
  };

  dbfntx::FileOpener previous_;
};

}  // namespace vx::testing
