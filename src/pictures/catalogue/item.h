// The catalogue's vocabulary: an item of the tables and what was found of its picture, the near
// misses beside it and the one fix each may have, the files no item uses, and the words shown for
// them. Every room of the picture report speaks it; it depends on nothing of theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture_rule/picture_rule.h"

namespace vx::pictures {

// The texts of outcome_text and near_miss_text follow these enumerations' order.
enum class Outcome {
  kFound,
  kBlankReference,    // the cleaned supplier stock reference is blank: no picture is looked for
  kSupplierTooWide,   // the supplier number does not fit four columns ("****")
  kNoSupplierFolder,  // images\ssr\<supplier> cannot be listed
  kNoFile,            // the folder holds none of the six names
};

// A file that would have been the picture but for a small difference.
enum class NearMiss {
  kNone,
  kLetterCase,        // on a file system that heeds letter case
  kExtension,         // .jpeg, .JPG, .gif, ... in place of .jpg or .png
  kDoubledExtension,  // AB12.jpg.jpg
  kBlanks,            // blanks around the name or before its extension
  kHidden,            // a hidden file of that name
  kFolder,            // a folder of that name
  kNotPlainFile,      // a device, pipe or broken link of that name
  kOtherSupplier,     // the same name in another supplier's folder
};

// The one file operation that makes an item's picture found, or why it is left for a person.
// Paths are relative to the database folder, each part of them a name the item's table values or
// a folder listing gave and checked to be a plain name, so that a fix stays inside images\ssr.
enum class FixKind {
  kLeft,     // left for a person: `why` says why
  kRename,   // rename `from` to `to` in the same folder
  kCopy,     // copy `from` (another supplier's folder) to `to` (the item's own): never a move
  kConvert,  // write `from` (a GIF, BMP, WebP or TIFF) as the PNG `to` beside it, keeping it
};

struct Fix {
  FixKind kind = FixKind::kLeft;
  std::string from;
  std::string to;
  std::string why;  // of kLeft
};

struct NearMissFile {
  NearMiss kind = NearMiss::kNone;
  std::string file;  // relative to the database path
  Fix fix;
};

struct Item {
  std::string_view table;  // "imerch" or "istock"
  uint64_t record = 0;     // record number
  bool deleted = false;
  // The table's texts are decoded by its code page into UTF-8 (report::decode_text); the names
  // and paths below are bytes, as the file system has them.
  std::string code;         // CODE without trailing blanks
  std::string description;  // DESC without trailing blanks
  std::string supplier;     // the supplier number text, as its folder is named
  std::string reference;    // the supplier stock reference, as cleaned
  std::string expected;     // where the picture would be: the first candidate's path
  std::string picture;      // what vorlix writes after "SSR_pic=": empty when none
  // Where `picture` holds a wildcard ("WILD*.jpg"), which the file test takes as a pattern: the
  // file it matched (the first in name order), relative to the database path. The caller is given
  // the name with the wildcard, which it cannot open.
  std::string matched;
  // Whether the caller can show the picture, and why not: looked at (found items only) when the
  // report is asked to decode the pictures, unknown otherwise.
  std::optional<bool> viewable;
  std::string viewable_why;
  // The file whose bytes are to be decoded for `viewable`, while they are yet to be.
  SsrPath looked_at;
  Outcome outcome = Outcome::kNoFile;
  // Every near miss: those in the item's own folder, nearest kind first, then the same names in
  // other suppliers' folders. The first is the one the CSV and text forms name.
  std::vector<NearMissFile> near_misses;
};

struct Summary {
  uint64_t items = 0;
  uint64_t found = 0;  // the caller is given a picture
  // Of those found, the pictures the caller cannot show: known of every found picture when the
  // report decodes them, and of a name with a wildcard always.
  uint64_t cannot_be_shown = 0;
  uint64_t with_picture() const { return found - cannot_be_shown; }  // that can be shown, known so
  uint64_t near_misses = 0;  // items without a picture that have a near miss
  uint64_t unused = 0;       // unused pictures
  uint64_t other_files = 0;  // files that are not pictures
  uint64_t leftovers = 0;    // temporary copies a fix left behind
};

// A supplier folder and how many files of a kind it holds.
struct FolderCount {
  std::string folder;  // as images\ssr names it
  uint64_t files = 0;
};

// The plain files in the supplier picture folders that no item's picture is, folders in name
// order and names in order within each. Only picture files (a picture extension, in any letter
// case and blanks aside) are unused pictures: a folder's other files (Thumbs.db, notes.txt) are
// counted, and the temporary copies a fix left behind named apart.
// A picture whose name the code page cannot spell (on Windows, a name listed with "?" in place of
// a character) is unused whatever the items name: its path holds the name in UTF-8, to be shown
// and linked to, never opened (the program holds no name that opens it).
struct Unused {
  std::vector<std::string> pictures;     // relative paths
  std::vector<std::string> unnameable;   // relative paths, the last part in UTF-8
  std::vector<std::string> leftovers;    // relative paths
  std::vector<FolderCount> other_files;  // the folders that hold any
};

// Why a picture found through a wildcard in its reference cannot be shown.
inline constexpr char kWildcardWhy[] =
    "the caller is given a name with a wildcard in it, which it cannot open: the reference is to "
    "be corrected";

// What a report says of an unused picture in Unused::unnameable.
inline constexpr char kUnnameableWords[] =
    "a name outside the code page: the shop's program cannot name this file";

// Supplier number texts run from "-999" to "9999": each has a slot in a table of kSupplierSlots;
// supplier_slot gives it, and -1 for any other name.
inline constexpr int kSupplierSlots = 11000;
int supplier_slot(std::string_view name);

// "1 item", "2 items": a count and its thing, its plural made with an "s".
std::string counted(uint64_t n, const std::string& thing);

// Plain words for the report.
const char* outcome_text(Outcome outcome);
const char* near_miss_text(NearMiss near_miss);
const char* fix_text(FixKind kind);  // "rename", "copy", "convert", "left for a person"

}  // namespace vx::pictures
