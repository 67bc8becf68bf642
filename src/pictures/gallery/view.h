// A picture's view on its page: the picture itself scaled to the screen, with its caption, the
// previous and the next view of the page, and the way back to its card. Plain HTML and CSS: a view
// is a block hidden until its id is the page's target (a card's picture links to it), and the few
// lines of kViewScript add the arrow keys and Escape. The original is the background the style
// sheet gives an open view's picture block, which a browser does not fetch until the view is
// opened; a picture that cannot be shown gets its card's words instead, and a small link to the
// file.
//
// Each view needs the id of the next one, known only when the next picture comes: a page's views
// are kept as they come and written together at the page's end, outside its sections (which the
// filter may hide), so that the last view of a page has no next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pictures/gallery/thumbnails.h"

namespace vx::pictures {

// What a view shows of its picture; the texts are a table's or a file's, escaped here.
struct PictureView {
  std::string id;    // the view's id on the page: "v-" and its card's anchor, and more
  std::string back;  // its card's anchor
  std::string url;   // the picture file, from the page (a URL already)
  const Thumbnail* thumbnail = nullptr;
  std::string_view code, description, reference;  // the item's; empty for an unused picture
  std::string_view name;                          // the file's name in its folder
  std::string_view note;                          // what the picture is to the item, or empty
};

// A file's size as a person reads it: "512 bytes", "3.4 KiB", "1.7 MiB".
std::string size_words(uint64_t bytes);

// The views of the page being written.
class PictureViews {
 public:
  // Adds the view of a picture on this page; the one added before it on the page is its previous,
  // and it is that one's next.
  void add(const PictureView& view);
  // Appends the page's views to `out` (none when it showed no picture) and begins the next page's:
  // the last has no next, the next page's first no previous.
  void end_page(std::string& out);

 private:
  std::string html_;  // the page's views; the last still open for its next
  std::string last_;  // the id of the last, or empty
};

// The script of the views, at the end of every page: left and right go to the previous and the
// next view, Escape back to the card.
extern const char kViewScript[];

}  // namespace vx::pictures
