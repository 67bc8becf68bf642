// The picture state of the whole catalogue: for every merchandise and standard-stock item the
// supplier picture vorlix gives for it, why an item has none, and the pictures no item uses.
//
// It reads each table once from start to end (shared, no index), lists each supplier picture
// folder once, and decides each item's picture from the listings by the same rule and the same
// file test as the item lookup: the listing stands in for the file test, name by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/progress.h"

namespace vx::imaging {
class Codec;
}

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

// A path below images\ssr\ split at the first "\" after images\ssr\: a supplier folder's name
// never holds one, while a file name listed on POSIX may, and it stays a byte of the name.
struct SsrPath {
  std::string folder;
  std::string name;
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
  uint64_t with_picture = 0;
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

// What a report says of an unused picture in Unused::unnameable.
inline constexpr char kUnnameableWords[] =
    "a name outside the code page: the shop's program cannot name this file";

// Takes the report as it is made: items in table order, then the files no item uses.
class Sink {
 public:
  virtual ~Sink() = default;
  // The suppliers' names, by supplier_slot of their folder's name, once before the first item:
  // the suppliers table's LAST_NAME in reading order (in UTF-8, decoded by that table's code
  // page), empty for a number it does not hold.
  // Only a sink that shows them asks for them: the suppliers table is read for it alone.
  virtual bool wants_suppliers() const { return false; }
  virtual void suppliers(const std::vector<std::string>& names) { (void)names; }
  virtual void item(const Item& item) = 0;
  virtual void finish(const Summary& summary, const Unused& unused) = 0;
};

// The tables read, in this order.
inline constexpr std::string_view kTables[] = {"imerch", "istock"};

// Makes the report for the database folder into the sink `make_sink` gives once every table is
// open. False, with *failure saying why (a table missing, held exclusively, unreadable, or
// without the fields the lookup reads), when it could not be made: nothing has been written
// then, unless a table could not be read to its end.
using SinkMaker = std::function<std::unique_ptr<Sink>()>;
// With `verify`, every found picture is read (no link followed, never waiting) and decoded, and
// the item says whether it can be shown; without it no found picture's bytes are read. A near
// miss of another picture format is given a conversion only when `converter` decodes it (read
// then, as a conversion would read it); without a converter it is left for a person. The tables'
// texts (and the suppliers' names) are decoded by `code_page` when it is one of
// report::kCodePages, else by the code page each table's header names, else by
// report::kDefaultCodePage.
bool report_pictures(std::string_view folder, const SinkMaker& make_sink,
                     report::Progress* progress, std::string* failure,
                     imaging::Codec* verify = nullptr, imaging::Codec* converter = nullptr,
                     int code_page = 0);

// A file in a supplier picture folder, relative to the database folder:
// images\ssr\<folder>\<name>.
std::string ssr_path(std::string_view folder, std::string_view name);

// Such a path split again (SsrPath, above); nullopt for a path of another shape.
std::optional<SsrPath> split_ssr_path(std::string_view path);

// Supplier number texts run from "-999" to "9999": each has a slot in a table of kSupplierSlots;
// supplier_slot gives it, and -1 for any other name.
inline constexpr int kSupplierSlots = 11000;
int supplier_slot(std::string_view name);

// Plain words for the report.
const char* outcome_text(Outcome outcome);
const char* near_miss_text(NearMiss near_miss);
const char* fix_text(FixKind kind);  // "rename", "copy", "convert", "left for a person"

// The three forms of the report, written to standard output as they are made. With `verify` the
// text form lists the found pictures that cannot be shown and counts them, the CSV form has the
// columns viewable (yes, no; empty when not found) and viewable_why; the JSON form says
// "viewable" and "viewable_why" of every item that has them. The JSON form names a wildcard's
// match ("matched") whatever the options. When the report cannot be written whole (standard
// output or the text form's temporary file failing) *failure says why, and nothing more is
// written after the failure; the text form then writes nothing at all where it can.
std::unique_ptr<Sink> text_report(std::string_view folder, bool verify, std::string* failure);
std::unique_ptr<Sink> csv_report(bool verify, std::string* failure);
std::unique_ptr<Sink> json_report(std::string_view folder, std::string* failure);

// The static site, a photo catalogue: index.html with the suppliers, a page per supplier folder
// (its pictures, near misses, items to photograph and unused pictures, with thumbnails), the
// items to photograph across all suppliers, and the items of a blank reference apart.
struct GallerySite {
  std::string output;    // the folder it is written into (made when missing, not its parents)
  std::string db_url;    // the database folder's URL from there, ending in "/"
  std::string db_shown;  // the database folder's full path, as a person reads it
  std::string made;      // when the site is made, as a person reads it
  unsigned threads = 0;  // that make thumbnails; 0: one per core
};

// A page shows at most this many items and pictures; a supplier with more gets numbered pages,
// linked to the next and the previous.
inline constexpr size_t kGalleryPageEntries = 250;

// Writes the site once the report is complete, thumbnails made through `codec`. A page or
// thumbnail that cannot be written sets *failure.
std::unique_ptr<Sink> gallery_report(std::string_view folder, const GallerySite& site,
                                     imaging::Codec& codec, report::Progress* progress,
                                     std::string* failure);

}  // namespace vx::pictures
