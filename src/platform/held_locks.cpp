#include "platform/held_locks.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vx::platform {
namespace {

struct Tracked {
  intptr_t handle;
  std::string name;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;  // offset and length of each lock held
};

std::vector<Tracked>& tracked() {
  static std::vector<Tracked> files;
  return files;
}

Tracked* find(intptr_t handle) {
  auto& files = tracked();
  const auto it = std::find_if(files.begin(), files.end(),
                               [handle](const Tracked& t) { return t.handle == handle; });
  return it == files.end() ? nullptr : &*it;
}

}  // namespace

void held_locks::opened(intptr_t handle, std::string_view name) {
  if (find(handle) == nullptr) tracked().push_back({handle, std::string(name), {}});
}

void held_locks::locked(intptr_t handle, uint64_t offset, uint64_t length) {
  Tracked* t = find(handle);
  if (t == nullptr) return;
  const std::pair<uint64_t, uint64_t> range(offset, length);
  if (std::find(t->ranges.begin(), t->ranges.end(), range) == t->ranges.end()) {
    t->ranges.push_back(range);
  }
}

void held_locks::unlocked(intptr_t handle, uint64_t offset, uint64_t length) {
  Tracked* t = find(handle);
  if (t != nullptr) std::erase(t->ranges, std::pair<uint64_t, uint64_t>(offset, length));
}

void held_locks::closed(intptr_t handle) {
  std::erase_if(tracked(), [handle](const Tracked& t) { return t.handle == handle; });
}

std::vector<std::string> files_with_byte_locks() {
  std::vector<std::string> names;
  for (const Tracked& t : tracked()) {
    if (!t.ranges.empty()) names.push_back(t.name);
  }
  return names;
}

#ifdef VX_CHECK_LOCKS
// The check's report begins so. A program holds these bytes exactly when it has the check, and
// the packages refuse one that does (cmake/refuse_lock_checks.cmake): written on its own, so
// that the compiler keeps them whole.
constexpr std::string_view kCheckFailed = "internal check (VX_CHECK_LOCKS) failed: ";
#endif

void expect_no_byte_locks([[maybe_unused]] std::string_view while_what) {
#ifdef VX_CHECK_LOCKS
  const std::vector<std::string> held = files_with_byte_locks();
  if (held.empty()) return;
  write_stderr(kCheckFailed);
  write_stderr("a byte lock on " + held.front() + " is held " + std::string(while_what) + "\n");
  std::abort();
#endif
}

}  // namespace vx::platform
