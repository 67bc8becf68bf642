// Keys read as bytes from a standard input that is not a keyboard.
#pragma once

#include "platform/platform.h"

namespace vx::platform {

// The key a byte of standard input stands for; -1 is the end of input.
inline Key key_of_byte(int c) {
  switch (c) {
    case -1:
      return {KeyKind::kEnd, 0};
    case '\r':
    case '\n':
      return {KeyKind::kEnter, 0};
    case 0x1B:
      return {KeyKind::kEscape, 0};
    case '\t':
      return {KeyKind::kTab, 0};
    default:
      return {KeyKind::kChar, static_cast<char>(c)};
  }
}

}  // namespace vx::platform
