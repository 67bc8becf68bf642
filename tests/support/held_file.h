// Another program holding a table, until the holder ends. For the native program: a child
// process that opens the file and takes the whole-file lock the other xBase programs on POSIX take
// for their share mode. For the Windows program under Wine: the Windows helper hold_file, which
// opens the file with the share mode itself.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace vx::testing {

class HeldFile {
 public:
  // Returns once the child holds the file, shared or exclusively.
  HeldFile(const std::filesystem::path& path, bool exclusive);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  pid_t child_ = -1;
  int release_ = -1;  // closing it lets the child end
};

}  // namespace vx::testing
