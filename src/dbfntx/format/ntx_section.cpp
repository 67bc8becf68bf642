#include "dbfntx/format/ntx_section.h"

#include <algorithm>
#include <string>

namespace vx::dbfntx {

Status read_ntx_header(ReadableFile& file, NtxHeader* header, uint64_t* size, std::string* next) {
  std::string bytes((next != nullptr ? 2 : 1) * kNtxPageSize, '\0');
  size_t got = 0;
  Status status = file.read(0, bytes.size(), bytes.data(), &got);
  if (!status.is_ok()) return status;
  bytes.resize(got);
  if (next != nullptr) {
    next->assign(bytes, std::min<size_t>(got, kNtxPageSize));
    bytes.resize(std::min<size_t>(got, kNtxPageSize));
  }
  status = header->decode(bytes);
  if (!status.is_ok() || size == nullptr) return status;
  return file.size(size);
}

Status begin_read_section(ReadableFile& file, NtxReadLock& lock, bool large_file,
                          const NtxHeader* known, NtxHeader* now, uint64_t* size, bool* changed,
                          bool* locked, std::string* next) {
  *changed = true;
  *locked = false;
  Status status = lock.acquire(file, large_file);
  if (!status.is_ok()) return status;
  *locked = true;
  status = read_ntx_header(file, now, nullptr, next);
  if (!status.is_ok()) return status;
  if (now->large_file != large_file) {
    // The header names the other scheme (the first section of an index, before its header was
    // known): let this lock go, take that one, and read the header again under it. Only a
    // rebuild changes the signature, and it needs the file to itself, so one switch settles it.
    lock.release(file);
    *locked = false;
    status = lock.acquire(file, now->large_file);
    if (!status.is_ok()) return status;
    *locked = true;
    status = read_ntx_header(file, now, nullptr, next);
    if (!status.is_ok()) return status;
  }
  *changed = known == nullptr || !now->same_stamp(*known);
  // A writer changes the file's size only under its lock, and the stamp with it.
  return *changed && size != nullptr ? file.size(size) : Status::ok();
}

}  // namespace vx::dbfntx
