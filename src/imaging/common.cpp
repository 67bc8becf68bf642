/*
 * Prices a picture before it is decoded and makes the calling thread wait until that price fits a
 * shared budget. hold_picture turns what the headers claim into a charge, refuses one that can
 * never fit, and otherwise grows a Hold, which draws on its Budget and gives the bytes back when
 * destroyed. The Budget's count changes only under its mutex, while a thread-local pointer lets
 * nested code find the thread's outer Hold.
 */
#include "imaging/common.h"

#include <algorithm>
#include <limits>

#include "platform/platform.h"

namespace vx::imaging {

namespace {

constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();

// Dividing first detects overflow without multiplying; the zero test keeps the division defined.
uint64_t times(uint64_t a, uint64_t b) { return b != 0 && a > kAll / b ? kAll : a * b; }
uint64_t plus(uint64_t a, uint64_t b) { return a > kAll - b ? kAll : a + b; }
std::string megabytes(uint64_t bytes) {
  return std::to_string(bytes / 1'000'000 + (bytes % 1'000'000 != 0 ? 1 : 0));
}

// The hold each thread made first, if it still has it.
thread_local Hold* t_outermost = nullptr;

}  // namespace

uint64_t decoded_bytes(const Layout& layout) {
  return times(times(times(times(layout.size.width, layout.size.height), layout.samples),
                     layout.sample_bytes),
               layout.frames);
}

uint64_t picture_charge(uint64_t file_bytes, uint64_t decoded) {
  if (decoded > (kAll - 15) / kPeakSixteenths) return kAll;
  // Adding 15 rounds the division up. A 6000 x 6000 RGB frame is 108,000,000 bytes, so it adds
  // 135,000,000 to the file's bytes.
  return plus(file_bytes, (decoded * kPeakSixteenths + 15) / 16);
}

std::string too_large_to_show(Size size, uint64_t decoded) {
  return "too large to show: " + std::to_string(size.width) + " x " + std::to_string(size.height) +
         ", " + megabytes(decoded) + " MB decoded";
}

std::string too_large_to_read(uint64_t file_bytes) {
  const auto mib = [](uint64_t bytes) {
    return std::to_string((bytes >> 20) + ((bytes & 0xFFFFF) != 0));
  };
  return "too large to read: " + mib(file_bytes) + " MiB, more than the " + mib(kDecodeBudget) +
         " MiB decoding may take";
}

std::string no_room_to_decode(uint64_t charge, uint64_t room) {
  return not_decoded_here("out of memory (" + megabytes(charge) +
                          " MB to decode it, the address space limit leaves room for " +
                          std::to_string(room / 1'000'000) + " MB)");
}

uint64_t budget_room(uint64_t total, std::optional<uint64_t> left) {
  if (!left) return total;
  // Measured with --html and --verify on a 6000 x 6000 PNG (charged 135 MB) under ulimit -v of
  // 450 to 550 MB: libvips' libraries, its threads' stacks and their malloc arenas took 176 to
  // 199 MB beyond the charge and what the process held when the budget was made. So 256 MB is
  // kept for them, and half of the rest for what a decoder holds past its charge.
  constexpr uint64_t kLibvipsReserve = uint64_t{256} << 20;
  // Also keeps the unsigned subtraction below from wrapping. With 1 GiB left the room is (1024 -
  // 256) / 2 = 384 MiB.
  if (*left <= kLibvipsReserve) return 0;
  return std::min(total, (*left - kLibvipsReserve) / 2);
}

bool machine_failure(std::string_view why) { return why.starts_with("not decoded here: "); }

std::string not_decoded_here(std::string_view what) {
  return "not decoded here: " + std::string(what);
}

uint64_t Budget::held() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

bool Budget::acquire(uint64_t bytes) {
  // Without this test a request above the room would wait forever, since no release could make it
  // fit.
  if (bytes > room_) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  // held_ never exceeds room_, so the subtraction cannot wrap, as held_ + bytes could for a huge
  // request.
  freed_.wait(lock, [&] { return bytes <= room_ - held_; });
  held_ += bytes;
  return true;
}

bool Budget::try_acquire(uint64_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (bytes > room_ - held_) return false;
  held_ += bytes;
  return true;
}

void Budget::release(uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ -= std::min(bytes, held_);
  }
  // Waiters want different amounts, so all are woken: a single one might still not fit while
  // another would.
  freed_.notify_all();
}

Budget& decode_budget() {
  static Budget budget(kDecodeBudget, budget_room(kDecodeBudget, platform::address_space_left()));
  return budget;
}

Hold::Hold(Budget& budget) : budget_(budget) {
  if (t_outermost == nullptr) {
    t_outermost = this;
    outermost_ = true;
  }
}

Hold::~Hold() {
  if (bytes_ != 0) budget_.release(bytes_);
  // The pointer is thread-local, so a hold must be destroyed on the thread that made it.
  if (outermost_) t_outermost = nullptr;
}

Hold* Hold::on_this_thread() { return t_outermost; }

bool Hold::at_least(uint64_t bytes) {
  if (bytes <= bytes_) return true;
  // Refusing before the release keeps the old bytes on failure, and means the acquire below cannot
  // return false.
  if (bytes > budget_.room()) return false;
  // Let go first: a thread never waits while holding bytes another waiter needs.
  budget_.release(bytes_);
  bytes_ = 0;
  budget_.acquire(bytes);
  bytes_ = bytes;
  return true;
}

bool Hold::at_least_now(uint64_t bytes) {
  if (bytes <= bytes_) return true;
  // Asks only for the difference and keeps the rest, which cannot deadlock because nothing waits
  // here.
  if (!budget_.try_acquire(bytes - bytes_)) return false;
  bytes_ = bytes;
  return true;
}

bool hold_picture(Hold& hold, Format format, std::string_view bytes, uint64_t file_bytes,
                  std::string* why) {
  // Stands alone when the headers give no layout.
  uint64_t charge = file_bytes;
  if (const std::optional<Layout> layout = claimed_layout(format, bytes)) {
    const uint64_t decoded = decoded_bytes(*layout);
    charge = picture_charge(file_bytes, decoded);
    if (charge > hold.budget().total()) {
      *why = too_large_to_show(layout->size, decoded);
      return false;
    }
  }
  if (charge > hold.budget().room() && charge <= hold.budget().total()) {
    *why = no_room_to_decode(charge, hold.budget().room());
    return false;
  }
  // Fails only for a charge above the total, which here means unreadable headers and a file that
  // is itself too big.
  if (!hold.at_least(charge)) {
    *why = too_large_to_read(file_bytes);
    return false;
  }
  return true;
}

Size fit_within(Size size, uint32_t long_side) {
  const uint32_t longest = std::max(size.width, size.height);
  if (long_side == 0 || longest <= long_side) return size;
  const auto scaled = [&](uint32_t side) {
    // Adding half the divisor rounds to nearest: 1000 x 335 brought to 100 gives 68000 / 2000 = 34
    // for the short side.
    const uint64_t v = (uint64_t{side} * long_side * 2 + longest) / (uint64_t{longest} * 2);
    return static_cast<uint32_t>(std::max<uint64_t>(v, 1));
  };
  return {scaled(size.width), scaled(size.height)};
}

}  // namespace vx::imaging
