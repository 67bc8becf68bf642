// Bytes of unknown encoding (names a folder listing gives, text a table holds) as valid UTF-8
// that a strict reader takes, without losing a byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::report {

// The length (1 to 4) of the valid UTF-8 sequence `text` starts with; 0 when its first byte
// starts none: a stray continuation byte, an overlong form, a surrogate, a character past
// U+10FFFF, a sequence cut short, or no byte at all.
size_t utf8_length(std::string_view text);

// What a backslash that would read as \xHH becomes: kGuarded writes it \x5C, so that a name reads
// back to its bytes; kAsIs leaves it, for a sentence of our own that quotes bytes in that very
// form already (the check's "holds \"\xE9\"").
enum class Backslash { kGuarded, kAsIs };

// The bytes as valid UTF-8, reversibly: a byte outside a valid sequence is written \xHH (two
// upper-case hex digits), and so is a backslash that would read as such an escape (\x5C before
// "x" and two upper-case hex digits). Read back, each \xHH is the byte HH and any other backslash
// itself: paths keep their "\" separators as they are.
std::string utf8_text(std::string_view bytes, Backslash backslash = Backslash::kGuarded);

// The same, with the control characters also written \xHH, so that no byte moves a terminal's
// cursor or reads as markup's control: C0 (tab and line breaks included), DEL, and U+0080 to
// U+009F byte by byte (\xC2\x9B).
std::string visible_text(std::string_view bytes);

}  // namespace vx::report
