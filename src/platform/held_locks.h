// The byte-range locks each open file holds, counted where the systems' files take and let go of
// them, so that a call which may wait can tell whether one is held (platform.h,
// expect_no_byte_locks).
#pragma once

#include <cstdint>
#include <string_view>

namespace vx::platform::held_locks {

// The file behind `handle` was opened as `name` (a second open of the same handle keeps the
// first name).
void opened(intptr_t handle, std::string_view name);
// A lock on the range was granted, or let go.
void locked(intptr_t handle, uint64_t offset, uint64_t length);
void unlocked(intptr_t handle, uint64_t offset, uint64_t length);
// The handle is closed, and its locks with it.
void closed(intptr_t handle);

}  // namespace vx::platform::held_locks
