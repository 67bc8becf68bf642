// A simulated network share (tools/share_sim over FUSE) serving a folder, mounted for the life of
// the object: for tests of how the programs behave on a file server and what they cost there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace vx::testing {

class SimulatedShare {
 public:
  struct Options {
    bool ignore_case = false;  // names match in any letter case, as on a Windows server
    double cache_s = 0;        // how long the client keeps names and attributes
  };

  // Mounts the share over `folder` at a mount point of its own. When that cannot be done here
  // (the simulator was not built, no FUSE, no right to mount), mounted() is false and why_not()
  // says why, for a test to skip with.
  SimulatedShare(const std::filesystem::path& folder, const Options& options);
  ~SimulatedShare();
  SimulatedShare(const SimulatedShare&) = delete;
  SimulatedShare& operator=(const SimulatedShare&) = delete;

  bool mounted() const { return pid_ > 0; }
  const std::string& why_not() const { return why_not_; }
  // The folder as the share serves it.
  const std::filesystem::path& path() const { return mount_point_; }

  // The operations the share served since it was mounted or last asked, by kind, with their
  // "total".
  std::map<std::string, unsigned long> take_counts();

 private:
  std::filesystem::path scratch_;
  std::filesystem::path mount_point_;
  std::filesystem::path counts_file_;
  pid_t pid_ = -1;
  std::string why_not_;
};

}  // namespace vx::testing
