// Whether the caller can show a picture file: it opens a picture by its name's extension, so the
// content must be what the name says, whole, and decodable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "imaging/common.h"
#include "imaging/imaging.h"
#include "platform/platform.h"

namespace vx::pictures {

struct Viewing {
  bool viewable = false;
  std::string why;  // when not: "empty file", "not a picture", "PNG content under a .jpg name",
                    // "cut off", "damaged: ..."
};

// Why the caller cannot show a file `name` holding `bytes`, told before any pixel is decoded:
// "empty file", "not a picture", "PNG content under a .jpg name"; empty when the content is what
// the name's extension promises.
std::string content_mismatch(std::string_view name, std::string_view bytes);

// The file `name` (its extension tells what the caller expects: .jpg JPEG, .png PNG, any letter
// case; another extension expects what its format_extension names) holding `bytes`.
Viewing judge_picture(std::string_view name, std::string_view bytes, imaging::Codec& codec);

// The picture file `name` of `folder`, read whole for decoding within the budget `hold` is of: a
// file larger than the whole budget is refused before a byte is read; its first bytes are read
// for its headers, and the rest once `hold` holds what it is charged (a picture that could never
// fit is refused without the rest read). Nothing when it is refused, *why then saying so ("too
// large to read: ...", "too large to show: ..."), or when it cannot be read (*os_error; *why
// empty). *info, when given, is the file's as read. `seen`, when given, is what a look at the
// file found just before, so that it is not looked at again.
std::optional<std::string> read_picture(const platform::FolderHandle& folder, std::string_view name,
                                        imaging::Hold& hold, int* os_error, std::string* why,
                                        platform::EntryInfo* info = nullptr,
                                        const platform::EntryInfo* seen = nullptr);

}  // namespace vx::pictures
