#include "imaging/common.h"

#include <algorithm>

namespace vx::imaging {

std::string too_large(Size size) {
  return "too large: " + std::to_string(size.width) + "x" + std::to_string(size.height) + " pixels";
}

bool within_cap(Size size, std::string* why) {
  if (uint64_t{size.width} * size.height <= kMaxPixels) return true;
  *why = too_large(size);
  return false;
}

Size fit_within(Size size, uint32_t long_side) {
  const uint32_t longest = std::max(size.width, size.height);
  if (long_side == 0 || longest <= long_side) return size;
  const auto scaled = [&](uint32_t side) {
    const uint64_t v = (uint64_t{side} * long_side * 2 + longest) / (uint64_t{longest} * 2);
    return static_cast<uint32_t>(std::max<uint64_t>(v, 1));
  };
  return {scaled(size.width), scaled(size.height)};
}

}  // namespace vx::imaging
