// A document of the gallery (a supplier's pictures, the items to photograph) as numbered pages of
// at most kGalleryPageEntries entries each, written as it is made: sections of entries, a
// section's heading again on each page it goes on to, and "none" under a section without any.
// Each section is a <section> of its heading and entries, for the filter to hide as a whole.
// Pages after the first are linked to the next and the previous.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pictures/catalogue/status.h"
#include "pictures/gallery/cards.h"
#include "pictures/gallery/gallery_folder.h"

namespace vx::pictures {

// A page's bytes go to its file in runs of about this size.
inline constexpr size_t kFlushBytes = size_t{64} << 10;

// The file of a document's page `number` (from 1): "<stem>.html", then "<stem>.p2.html", ...
std::string page_file(std::string_view stem, size_t number);

class PagedWriter {
 public:
  // `head` makes the top of page `number` of `pages` (its HTML up to its content); `foot` ends
  // every page. `entries` is how many there will be, for the pages' count.
  using Head = std::function<std::string(size_t number, size_t pages)>;
  PagedWriter(GalleryFolder& out, std::string stem, uint64_t entries, Head head, std::string foot);

  // The entries that follow belong to a section of this heading (HTML).
  void section(std::string heading, const Layout& layout);
  // A section without entries: its heading (HTML), and `words` (text) under it.
  void none(const std::string& heading, const std::string& words);
  // HTML after the current section's entries.
  void text(std::string_view html);
  // An entry of the current section, its HTML appended by `render`.
  void entry(const std::function<void(std::string&)>& render);
  // Ends the document with the HTML `tail` after its last entry.
  void finish(std::string_view tail);
  // HTML that `add` appends at the end of each page, after its sections: what the page's entries
  // left for it (their pictures' views).
  void at_page_end(std::function<void(std::string&)> add) { at_page_end_ = std::move(add); }

  // The file of the page being written (of the last entry), or of the first before any.
  std::string file() const;

  // The first page that could not be written; after it, nothing more is.
  const Status& status() const { return status_; }

 private:
  bool ready();
  void close_layout();
  std::string pager() const;
  void flush();
  void end_page();

  GalleryFolder& out_;
  std::string stem_;
  size_t pages_;
  Head head_;
  std::string foot_;
  std::function<void(std::string&)> at_page_end_;
  Status status_ = Status::ok();
  GalleryPage page_;
  std::string html_;  // of the current page, not yet written
  size_t number_ = 0;
  size_t on_page_ = 0;
  std::string heading_;
  const Layout* layout_ = nullptr;
  bool shown_ = false;      // the section's heading is on this page
  bool continued_ = false;  // the section began on an earlier page
};

}  // namespace vx::pictures
