// How a near miss is mended: the name its file would take, and which names a fix may build.
#pragma once

#include <string>
#include <string_view>

#include "picture/picture.h"
#include "pictures/pictures.h"

namespace vx::pictures {

// Whether a name may be one part of a path a fix builds or follows: not empty, not "." or "..",
// no separator, drive colon or wildcard, no control byte, none of the bytes Windows refuses in a
// name (< > " |), no trailing dot or blank (which Windows drops), not a Windows device name
// (CON, NUL, COM1, ..., also with an extension: "nul.jpg"). Table values and names listed
// on POSIX may hold any of these; a fix built from one could leave the images tree or name
// another file than the one meant.
bool plain_name(std::string_view name);

// Whether a file name is that of a temporary copy a fix makes on its way to the picture's name
// ("~" first, ".vorlix-copy" last): left behind only when a run was cut short, and never a
// picture nor a near miss.
bool temporary_copy_name(std::string_view name);

// The temporary name of a copy on its way to `name`, of the run `run`: ~NAME.RUN.vorlix-copy.
std::string temporary_copy_for(std::string_view name, std::string_view run);

// The name the file of a near miss (its name in its folder) takes to be one of the item's picture
// names; empty, with *why saying why, when no new name alone can make it the picture.
std::string fixed_name(NearMiss kind, std::string_view file_name, const PictureNames& names,
                       std::string* why);

}  // namespace vx::pictures
