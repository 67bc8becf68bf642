// Supplier pictures: the rule by which an item's picture is named, and its resolution. vorlix's
// lookups and the picture report both follow it from here; it needs the runtime's value rules and
// its file test, and nothing of the tables.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/value.h"

namespace vx {

// The supplier stock reference as picture files are named: blanks and "(L)" removed, "&" made
// "+", cut before the first "/" and then before the first "\".
std::string clean_stock_reference(const Value& supstkref);

// Whether a picture is looked for under a cleaned reference: not when it is blank, and then no
// file is tested.
bool looks_for_picture(const std::string& reference);

// The supplier number as its picture folder is named: four columns without decimals, leading
// blanks removed ("1234", "999", "-5"); "****" when it does not fit, which names no folder.
std::string supplier_folder_text(const Value& supplier);

// The folder of the supplier picture folders, relative to the database path.
inline constexpr std::string_view kSupplierPictures = "images\\ssr";

// The supplier picture folder of a supplier number text, relative to the database path, with its
// trailing separator: images\ssr\<text>\.
std::string supplier_picture_folder(std::string_view supplier_text);

// A file in a supplier picture folder, relative to the database path: images\ssr\<folder>\<name>.
std::string ssr_path(std::string_view folder, std::string_view name);

// A path below images\ssr\ split at the first "\" after images\ssr\: a supplier folder's name
// never holds one, while a file name listed on POSIX may, and it stays a byte of the name.
struct SsrPath {
  std::string folder;
  std::string name;
};

// Such a path split again; nullopt for a path of another shape.
std::optional<SsrPath> split_ssr_path(std::string_view path);

// The picture file names, in the order they are tried: the reference as given, lower-cased and
// upper-cased, each with ".jpg"; then the same three with ".png".
using PictureNames = std::array<std::string, 6>;
PictureNames picture_names(const std::string& reference);

// Which name is the picture, given the file test: the first ".jpg" form that passes, replaced by
// the first ".png" form that passes; names after the one that passed in each half are not tested,
// nor is a name spelt as one tested before it.
// -1 when none passes.
int choose_picture(const PictureNames& names,
                   const std::function<bool(const std::string&)>& passes);

// The path, relative to the database path, of the supplier's picture of an item, by the rule
// above and the file test. Empty when there is none or the reference is blank. Runs at the
// database path.
std::string resolve_picture(const Value& supplier, const std::string& reference);

}  // namespace vx
