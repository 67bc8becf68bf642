// Whether the caller can show a picture file: it opens a picture by its name's extension, so the
// content must be what the name says, whole, and decodable.
#pragma once

#include <string>
#include <string_view>

#include "imaging/imaging.h"

namespace vx::pictures {

struct Viewing {
  bool viewable = false;
  std::string why;  // when not: "empty file", "not a picture", "PNG content under a .jpg name",
                    // "cut off", "damaged: ..."
  imaging::Format content = imaging::Format::kUnknown;
};

// The file `name` (its extension tells what the caller expects: .jpg JPEG, .png PNG, any letter
// case; another extension expects what its format_extension names) holding `bytes`.
Viewing judge_picture(std::string_view name, std::string_view bytes, imaging::Codec& codec);

// The format a file name's extension promises (letter case and trailing blanks aside; ".jpeg"
// and ".jpe" are JPEG, ".tiff" TIFF); kUnknown for any other extension.
imaging::Format format_by_name(std::string_view name);

}  // namespace vx::pictures
