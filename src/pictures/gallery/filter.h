// The filter of a page of entries (every page but the index, whose box is its own): a box for a
// code, description, reference or file name, a choice of only what needs work, how many are
// shown, and a line when nothing is. The script makes them all, so that a page read without
// script shows every entry and no control that does nothing. While it narrows the page, the
// sections without a match are hidden, and so is what is marked data-unfiltered: words about the
// whole page.
#pragma once

#include <cstddef>
#include <string>

namespace vx::pictures {

// Where the script puts the filter: an empty block, hidden until then. `pages`: how many pages
// the document has; a numbered page's filter says that it looks at that page alone.
std::string page_filter(size_t pages);

// The filter's script (and its few lines of style), at the end of the page.
extern const char kPageFilterScript[];

}  // namespace vx::pictures
