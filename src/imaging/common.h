// What the codecs of every platform share: the pixel cap's words, a thumbnail's size, and where
// a file's structure says it ends.
#pragma once

#include <string>
#include <string_view>

#include "imaging/imaging.h"

namespace vx::imaging {

// Whether a picture of `size` may be decoded (kMaxPixels); when not, *why says so.
bool within_cap(Size size, std::string* why);
// "too large: <width>x<height> pixels".
std::string too_large(Size size);

// The size of a thumbnail of a picture of `size` whose long side is at most `long_side`: the
// long side brought to `long_side`, the other in proportion, rounded to the nearest pixel and at
// least one; a picture that fits already keeps its size.
Size fit_within(Size size, uint32_t long_side);

// Whether the file ends before its format's own structure does: a JPEG before its end-of-image
// marker, a PNG before its IEND chunk, a GIF before its trailer, a WebP before its RIFF length, a
// TIFF before its first directory's strips and values, a BMP before its rows. A structure broken
// otherwise is not called cut off (the decoder says what is wrong); bytes after the end are
// allowed. The codecs ask it whatever their decoder said, so that a decoder that fills in what
// is missing, or stops early without a word, cannot call a cut-off file whole.
bool cut_off(Format format, std::string_view bytes);

}  // namespace vx::imaging
