// How a near miss is mended: the name its file would take, and which names a fix may build.
#pragma once

#include <string>
#include <string_view>

#include "imaging/imaging.h"
#include "picture_rule/picture_rule.h"
#include "pictures/catalogue/item.h"
#include "platform/platform.h"

namespace vx::pictures {

// Whether a name may be one part of a path a fix builds or follows: not empty, not "." or "..",
// no separator, drive colon or wildcard, no control byte, none of the bytes Windows refuses in a
// name (< > " |), no trailing dot or blank (which Windows drops), not a Windows device name
// (CON, NUL, COM1, ..., also with an extension: "nul.jpg"). Table values and names listed
// on POSIX may hold any of these; a fix built from one could leave the images tree or name
// another file than the one meant.
bool plain_name(std::string_view name);

// The name with ASCII letter case folded: two names a file system that ignores case takes for one
// fold alike.
std::string folded_name(std::string_view name);

// Why a picture is not converted when decoding refused it unread ("too large to read: ...",
// "too large to show: ..."): the same words in the plan and in --apply.
std::string not_converted(std::string_view refused);

// Whether a near miss of this kind may be mended by a new name or a conversion: its file is then
// read for its content.
bool fixable_kind(NearMiss kind);

// The name the file of a near miss (its name in its folder, holding `content`) takes to be one of
// the item's picture names; empty, with *why saying why, when it cannot be. The extension follows
// the content: JPEG ".jpg", PNG ".png". Content of another picture format is converted to a PNG
// of the item's reference (*convert set), the file itself kept.
std::string fixed_name(NearMiss kind, std::string_view file_name, imaging::Format content,
                       const PictureNames& names, std::string* why, char* convert);

// The key under which a name and its near misses meet: letter case folded, blanks and leading
// dots removed, picture extensions taken off the end.
std::string near_key(std::string_view name);

// Whether a file's name is a picture's, as a near miss would take it: a picture extension in any
// letter case, blanks aside ("AB12.JPG", "AB12.jpg "), where Thumbs.db or notes.txt is not.
bool picture_file_name(std::string name);

// What a folder's entry is to an item's six picture names (of its cleaned `reference`), as a near
// miss; kNone when nothing.
NearMiss classify(const platform::FolderEntry& e, const std::string& reference,
                  const PictureNames& names);

}  // namespace vx::pictures
