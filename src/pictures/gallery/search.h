// The search of the whole catalogue from the index: every item's code, description, reference,
// supplier and picture file name, with the page and anchor of its card, written beside the pages
// as script files "search/<n>.js" of a bounded size. Each calls vxSearchPart(n, pages,
// suppliers, items) with its entries; the index adds them as <script src> elements one after
// another while a search needs them, which a page opened from disk may do (it may not read them).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pictures/catalogue/status.h"

namespace vx::pictures {

// A part of the search holds at most this many bytes, or a single entry when that alone is more.
inline constexpr size_t kSearchPartBytes = size_t{96} << 10;

// The file of the search's part `number` (from 1), from the output folder: "search/<number>.js".
std::string search_part_file(size_t number);

// Text as a JavaScript string literal in a script file, quotes included: made valid UTF-8 with
// its control characters visible as the pages show them (visible_text), then the backslash,
// quotes, "<" and ">" (no "</script>" or "<!--" is ever seen), U+2028 and U+2029 as \u escapes.
std::string js_string(std::string_view text);

// An item as a search hit shows it; `page` is its page's file, `anchor` its card's id there.
struct SearchItem {
  std::string_view page, anchor, code, description, reference, supplier, supplier_name, file;
};

// The search's entries, in the order they come, cut into parts of at most `bound` bytes, each
// handed to `write` with its number when it is whole. The pages and suppliers a part names are
// listed once at its start, so that what it keeps lasts no longer than the part.
class SearchParts {
 public:
  using Write = std::function<Status(size_t number, std::string_view script)>;
  explicit SearchParts(Write write, size_t bound = kSearchPartBytes);

  void add(const SearchItem& item);
  // Writes the last part, if any entry is left.
  void finish();

  // The parts written.
  size_t parts() const { return number_; }
  // The first part that could not be written; after it, nothing more is.
  const Status& status() const { return status_; }

 private:
  size_t size() const;
  void flush();

  Write write_;
  size_t bound_;
  Status status_ = Status::ok();
  size_t number_ = 0;  // of the parts written
  size_t items_ = 0;   // in the part being made
  std::string pages_, suppliers_, entries_;
  std::map<std::string, size_t, std::less<>> page_at_, supplier_at_;
};

// The index's search box (narrowing its supplier rows too), with what it says where script is
// off; `parts` of search data were written.
std::string search_box(size_t parts);

// The search's script, after the box on the index.
extern const char kSearchScript[];

}  // namespace vx::pictures
