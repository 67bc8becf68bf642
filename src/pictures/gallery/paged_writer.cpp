/*
 * Splits a stream of entries into numbered HTML pages. A page is begun only when something has to
 * go on it, and its HTML gathers in html_, which is written out in runs and at the page's end. The
 * first failure stays in status_ and turns the later calls that write into no-ops. A document is
 * complete only after finish, which ends the last page.
 */
#include "pictures/gallery/paged_writer.h"

#include <algorithm>

#include "pictures/gallery/gallery.h"
#include "report/html.h"

namespace vx::pictures {

using report::html_text;

// A folder's spelling holds no ".", so no folder's stem meets another's numbered page.
std::string page_file(std::string_view stem, size_t number) {
  return std::string(stem) + (number == 1 ? "" : ".p" + std::to_string(number)) + ".html";
}

// The page count is fixed here, rounded up and at least 1: 0 or 250 entries give one page, 251
// give two. The links to next pages rest on it, so `entries` has to match the calls of entry.
PagedWriter::PagedWriter(GalleryFolder& out, std::string stem, uint64_t entries, Head head,
                         std::string foot)
    : out_(out),
      stem_(std::move(stem)),
      pages_(std::max<uint64_t>(1, (entries + kGalleryPageEntries - 1) / kGalleryPageEntries)),
      head_(std::move(head)),
      foot_(std::move(foot)) {}

void PagedWriter::section(std::string heading, const Layout& layout) {
  close_layout();
  heading_ = std::move(heading);
  // Kept by address: the layout must live until its section is closed.
  layout_ = &layout;
  shown_ = false;
  continued_ = false;
}

void PagedWriter::none(const std::string& heading, const std::string& words) {
  // Comes before any HTML is added, since beginning a page replaces html_.
  if (!ready()) return;
  close_layout();
  layout_ = nullptr;
  html_ += "<section class=\"empty\"><h2>" + heading + "</h2>\n<p class=\"none\">" +
           html_text(words) + "</p></section>\n";
}

void PagedWriter::text(std::string_view html) {
  if (!ready()) return;
  close_layout();
  layout_ = nullptr;
  html_ += html;
}

void PagedWriter::entry(const std::function<void(std::string&)>& render) {
  if (!status_.is_ok()) return;
  // Checked before an entry is added, not after, so a document of exactly 250 entries ends on its
  // first page with no empty second one.
  if (page_.is_open() && on_page_ == kGalleryPageEntries) {
    close_layout();
    end_page();
    shown_ = false;
    continued_ = true;
  }
  if (!ready()) return;
  if (!shown_ && layout_ != nullptr) {
    html_ +=
        "<section><h2>" + heading_ + (continued_ ? " <small>(continued)</small>" : "") + "</h2>\n";
    html_ += layout_->open;
    shown_ = true;
  }
  render(html_);
  ++on_page_;
  if (html_.size() >= kFlushBytes) flush();
}

void PagedWriter::finish(std::string_view tail) {
  // Begins the first page when there was no entry, so even an empty document gets its file.
  if (!ready()) return;
  close_layout();
  html_ += tail;
  end_page();
}

std::string PagedWriter::file() const { return page_file(stem_, std::max<size_t>(number_, 1)); }

// The current page, begun when none is.
bool PagedWriter::ready() {
  if (!status_.is_ok()) return false;
  if (page_.is_open()) return true;
  ++number_;
  status_ = out_.begin(page_file(stem_, number_), &page_);
  if (!status_.is_ok()) return false;
  on_page_ = 0;
  html_ = head_(number_, std::max(pages_, number_)) + pager();
  return true;
}

void PagedWriter::close_layout() {
  // A section whose heading was not written on this page has nothing to close.
  if (shown_ && layout_ != nullptr) html_ += std::string(layout_->close) + "</section>\n";
  shown_ = false;
}

std::string PagedWriter::pager() const {
  // Never less than the current number, should more entries come than were announced.
  const size_t pages = std::max(pages_, number_);
  if (pages == 1) return std::string();
  std::string html = "<p class=\"pager\">";
  if (number_ > 1) {
    html += "<a rel=\"prev\" href=\"" + html_text(report::url_part(page_file(stem_, number_ - 1))) +
            "\">previous</a>";
  }
  html += "<span>page " + std::to_string(number_) + " of " + std::to_string(pages) + "</span>";
  if (number_ < pages) {
    html += "<a rel=\"next\" href=\"" + html_text(report::url_part(page_file(stem_, number_ + 1))) +
            "\">next</a>";
  }
  return html + "</p>\n";
}

void PagedWriter::flush() {
  status_ = page_.add(html_);
  if (status_.is_ok()) html_.clear();
}

void PagedWriter::end_page() {
  // Runs once the last section is closed, so what it adds stands outside the sections and above
  // the pager.
  if (at_page_end_) at_page_end_(html_);
  html_ += pager() + foot_;
  status_ = page_.add(html_);
  if (status_.is_ok()) status_ = page_.end();
  html_.clear();
  // A closed page makes the next ready() begin the following number.
  page_ = GalleryPage();
}

}  // namespace vx::pictures
