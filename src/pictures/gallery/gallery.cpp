// The report as a photo catalogue to look at, a static site:
//   index.html            the totals, then one line per supplier folder with the supplier's name
//   supplier-<f>.html     a supplier folder's page: its found pictures, its near misses (each with
//                         its fix), its items to photograph and its unused pictures, numbered
//                         pages (supplier-<f>.p2.html, ...) when there are many
//   to-photograph.html    the items with no picture and no near miss, across all suppliers
//   blank-references.html the items of a blank reference, which belong to no folder
//   thumbs/<f>/...        a thumbnail of every picture shown (thumbnails.h)
//
// Plain HTML and CSS with every table value escaped; a few lines of script add a filter box, and
// the pages work without it. A card links to the picture itself, relatively from the output folder
// to the database's images folder, so that the site opens from a share as files.
//
// Items come in table order while a page lists one supplier's. Each item's part of the site is
// kept compact and put in page order by an external sort (part_sorter.h); once the report is
// complete the parts are read back in that order, their thumbnails asked for a window ahead of
// the page being written, and each page written as it is made. Memory holds a run of the sort,
// the window and a page's buffer, and does not grow with the tables.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "pictures/gallery/gallery.h"
#include "pictures/gallery/gallery_folder.h"
#include "pictures/gallery/part_sorter.h"
#include "pictures/gallery/thumbnails.h"
#include "report/files.h"
#include "report/html.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

using report::append_html;
using report::html_text;

// A page's bytes go to its file in runs of about this size.
constexpr size_t kFlushBytes = size_t{64} << 10;

// The tables' texts come decoded into UTF-8, and names are made valid UTF-8 as they are escaped.
constexpr char kHead[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
// Narrow screens (a phone's 400 px) get the tables as stacked blocks and the cards two abreast:
// nothing is wider than the screen.
constexpr char kStyle[] =
    "</title>\n<style>\n"
    "*{box-sizing:border-box}\n"
    "body{font:14px/1.4 sans-serif;margin:0;padding:8px 16px;color:#222;overflow-wrap:anywhere}\n"
    "h1{font-size:1.4em;margin:.3em 0}h1 small{font-size:.65em;color:#555;font-weight:normal}\n"
    "th .desc{font-weight:normal}\n"
    "h2{font-size:1.15em;margin:1.2em 0 .4em}\n"
    "nav a,.pager>*{margin-right:1em}.pager{margin:.6em 0}\n"
    "table{border-collapse:collapse;max-width:100%}\n"
    "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}\n"
    "td.n{text-align:right}\n"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(150px,1fr));gap:8px}\n"
    ".grid.wide{grid-template-columns:repeat(auto-fill,minmax(min(100%,330px),1fr))}\n"
    ".card{margin:0;border:1px solid #ccc;padding:4px;min-width:0}\n"
    ".pic{display:block}\n"
    ".pic img{display:block;width:100%;aspect-ratio:1;object-fit:contain;background:#f4f4f4}\n"
    ".pic.bad{aspect-ratio:1;display:flex;flex-direction:column;justify-content:center;"
    "text-align:center;padding:6px;background:#fbeaea;color:#900;text-decoration:none}\n"
    ".pic.bad small{color:#555}\n"
    ".card figcaption,.card p{font-size:12px;margin:4px 0 0}\n"
    ".card figcaption>*{display:block}\n"
    ".misses{list-style:none;margin:0;padding:0}\n"
    ".misses li{display:flex;gap:8px;margin-top:6px;font-size:12px}\n"
    ".misses .pic{flex:0 0 96px}.misses li>div{min-width:0}\n"
    ".note{color:#8a4b00}.deleted{color:#a00;font-weight:normal}.none{color:#555}\n"
    ".muted{color:#555}\n"
    "#filter{width:100%;max-width:26em;font:inherit;padding:4px;margin:.4em 0}\n"
    "[hidden]{display:none!important}\n"
    "footer{margin-top:2em;color:#555;font-size:12px}\n"
    "@media (max-width:640px){\n"
    "body{padding:6px 8px}\n"
    "table.rows,table.rows tbody,table.rows tr,table.rows td,table.rows th,table.counts,"
    "table.counts tbody,table.counts tr,table.counts th{display:block;border:0}\n"
    "table.rows tr,table.counts tr{border:1px solid #ccc;margin-bottom:6px;padding:2px 4px}\n"
    "tr.head{display:none!important}\n"
    "table.counts td{display:inline-block;border:0;padding:0 10px 0 0}\n"
    "table.counts td:empty{display:none}\n"
    "table.counts td.n::after{content:\" \" attr(data-l)}\n"
    "}\n"
    "</style>\n</head>\n<body>\n";
// The filter box is shown by the script that makes it work: without script, no dead box.
constexpr char kFilter[] =
    "<input type=\"search\" id=\"filter\" placeholder=\"Filter by code, description or "
    "reference\" aria-label=\"Filter\" hidden>\n";
constexpr char kScript[] =
    "<script>\n"
    "(function(){var f=document.getElementById('filter');if(!f)return;f.hidden=false;\n"
    "var all=document.querySelectorAll('[data-f]');\n"
    "f.addEventListener('input',function(){var q=f.value.trim().toLowerCase();\n"
    "for(var i=0;i<all.length;i++){var t='',p=all[i].querySelectorAll('.code,.desc,.ref,.name');\n"
    "for(var j=0;j<p.length;j++)t+=' '+p[j].textContent;\n"
    "all[i].hidden=q!==''&&t.toLowerCase().indexOf(q)<0;}});})();\n"
    "</script>\n";

// The lists of a supplier's items, in the order its page shows them.
enum List : uint8_t {
  kFoundList,  // a picture found
  kNearList,   // no picture, a near miss
  kPhotoList,  // no picture and no near miss: to photograph
};

// The sections of a supplier's page, in order.
enum class Section { kFound, kNear, kPhoto, kUnused };

struct Counts {
  uint64_t items = 0, found = 0, near = 0, unused = 0, other = 0, leftovers = 0;
  uint64_t near_files = 0;     // near misses shown with a thumbnail
  uint64_t unused_beside = 0;  // unused pictures that are near misses, shown beside their items
  uint64_t unnameable = 0;     // unused pictures named outside the code page: no thumbnail
  // The entries of the folder's page: its items and the unused pictures shown apart.
  uint64_t entries() const { return items + unused - unused_beside; }
  uint64_t photo() const { return items - found - near; }
};

const char kCountHeads[] =
    "<th>items</th><th>found</th><th>no picture</th><th>near misses</th><th>unused "
    "pictures</th><th>other files</th><th>leftover copies</th>";

// The count cells of a row; the files no item uses belong to folders, not to tables. Each says
// what it counts, for narrow screens where the heads are not shown.
std::string number_cells(const Counts& c, bool with_unused) {
  const auto cell = [](const char* what, const char* label, uint64_t n) {
    return std::string("<td class=\"n\" data-l=\"") + label + "\" data-count=\"" + what + "\">" +
           std::to_string(n) + "</td>";
  };
  std::string cells = cell("items", "items", c.items) + cell("found", "found", c.found) +
                      cell("without", "without", c.items - c.found) +
                      cell("near", "near misses", c.near);
  if (!with_unused) return cells + "<td></td><td></td><td></td>";
  return cells + cell("unused", "unused", c.unused) + cell("other", "other files", c.other) +
         cell("leftovers", "leftover copies", c.leftovers);
}

// The link to a file below images\ssr from a page: each part spelled for a URL, a "\" that a
// POSIX name holds too (url_path would take it for a separator). `utf8_name`: the file's name is
// in UTF-8 already (Unused::unnameable).
std::string picture_url(std::string_view db_url, std::string_view path, bool utf8_name = false) {
  const std::optional<SsrPath> split = split_ssr_path(path);
  if (!split) return std::string(db_url) + report::url_path(path);
  return std::string(db_url) + "images/ssr/" + report::url_part(split->folder) + "/" +
         (utf8_name ? report::url_part_utf8(split->name) : report::url_part(split->name));
}

// The name of a file below images\ssr in its folder.
std::string name_in_folder(std::string_view path) {
  const std::optional<SsrPath> split = split_ssr_path(path);
  return split ? split->name : std::string(path);
}

// A folder's name for a file name: any byte but letters, digits and "-" as _XX, and bounded as
// a thumbnail's name is, so that a folder of any name gets a page.
std::string spelled_folder(std::string_view name) {
  return report::spelled_name(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// The file of a document's page `number` (from 1): "<stem>.html", then "<stem>.p2.html", ...
// A folder's spelling holds no ".", so no folder's stem meets another's numbered page.
std::string page_file(std::string_view stem, size_t number) {
  return std::string(stem) + (number == 1 ? "" : ".p" + std::to_string(number)) + ".html";
}

std::string supplier_stem(std::string_view folder) { return "supplier-" + spelled_folder(folder); }

constexpr char kBlankStem[] = "blank-references";
constexpr char kPhotoStem[] = "to-photograph";

std::string fix_words(const Fix& fix) {
  switch (fix.kind) {
    case FixKind::kRename:
      return "fix: rename to " + fix.to;
    case FixKind::kCopy:
      return "fix: copy to " + fix.to;
    case FixKind::kConvert:
      return "fix: convert to " + fix.to;
    case FixKind::kLeft:
      break;
  }
  return "left for a person: " + fix.why;
}

// Near misses that are files a thumbnail can be made of.
bool near_miss_file(NearMiss kind) {
  return kind != NearMiss::kFolder && kind != NearMiss::kNotPlainFile && kind != NearMiss::kNone;
}

void put_byte(std::string& out, uint8_t b) { out += static_cast<char>(b); }

void put_count(std::string& out, size_t count) {
  const auto n = static_cast<uint32_t>(count);
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
}

void put_text(std::string& out, std::string_view text) {
  put_count(out, text.size());
  out += text;
}

// Reads back what put_byte and put_text wrote.
class PartReader {
 public:
  explicit PartReader(std::string_view part) : part_(part) {}
  uint8_t byte() { return static_cast<uint8_t>(part_[at_++]); }
  uint32_t count() {
    uint32_t n;
    std::memcpy(&n, part_.data() + at_, sizeof n);
    at_ += sizeof n;
    return n;
  }
  std::string_view text() {
    const uint32_t size = count();
    const std::string_view text = part_.substr(at_, size);
    at_ += size;
    return text;
  }

 private:
  std::string_view part_;
  size_t at_ = 0;
};

// An item as its part holds it.
struct ItemView {
  std::string_view table;
  std::string_view record;
  bool deleted = false;
  Outcome outcome = Outcome::kNoFile;
  std::string_view supplier;
  std::string_view code;
  std::string_view description;
  std::string_view reference;
  std::string_view file;  // the picture, or where it is expected
  std::string_view matched;
  struct Near {
    NearMiss kind;
    std::string_view file;
    std::string_view fix;
  };
  std::vector<Near> near;
};

std::string item_part(const Item& item) {
  std::string out;
  put_byte(out, item.table == kTables[0] ? 0 : 1);
  put_text(out, std::to_string(item.record));
  put_byte(out, item.deleted);
  put_byte(out, static_cast<uint8_t>(item.outcome));
  put_text(out, item.supplier);
  put_text(out, item.code);
  put_text(out, item.description);
  put_text(out, item.reference);
  put_text(out, item.outcome == Outcome::kFound ? item.picture : item.expected);
  put_text(out, item.matched);
  put_count(out, item.near_misses.size());
  for (const NearMissFile& n : item.near_misses) {
    put_byte(out, static_cast<uint8_t>(n.kind));
    put_text(out, n.file);
    put_text(out, fix_words(n.fix));
  }
  return out;
}

ItemView read_item(std::string_view part) {
  PartReader in(part);
  ItemView v;
  v.table = kTables[in.byte()];
  v.record = in.text();
  v.deleted = in.byte() != 0;
  v.outcome = static_cast<Outcome>(in.byte());
  v.supplier = in.text();
  v.code = in.text();
  v.description = in.text();
  v.reference = in.text();
  v.file = in.text();
  v.matched = in.text();
  const uint32_t near = in.count();
  for (uint32_t k = 0; k < near; ++k) {
    const auto kind = static_cast<NearMiss>(in.byte());
    const std::string_view file = in.text();
    v.near.push_back({kind, file, in.text()});
  }
  return v;
}

// The thumbnails an item's card shows, in the order they are asked for.
std::vector<std::string_view> pictures_of(const ItemView& v) {
  std::vector<std::string_view> shown;
  if (v.outcome == Outcome::kFound) shown.push_back(v.matched.empty() ? v.file : v.matched);
  for (const ItemView::Near& n : v.near) {
    if (near_miss_file(n.kind)) shown.push_back(n.file);
  }
  return shown;
}

// The picture area of a card: the thumbnail, or why the picture cannot be shown; a link to the
// picture itself (`url`) either way.
void picture_link_to(std::string& out, std::string_view url, const Thumbnail& t) {
  out += "<a class=\"pic";
  out += t.shown ? "" : " bad";
  out += "\" href=\"";
  append_html(out, url);
  out += "\">";
  if (t.shown) {
    out += "<img src=\"";
    append_html(out, t.file);
    out += "\" alt=\"\" loading=\"lazy\">";
  } else {
    out += "<span>cannot be shown</span><small class=\"why\">";
    append_html(out, t.why);
    out += "</small>";
  }
  out += "</a>";
}

void picture_link(std::string& out, std::string_view db_url, std::string_view path,
                  const Thumbnail& t) {
  picture_link_to(out, picture_url(db_url, path), t);
}

void item_words(std::string& out, const ItemView& v, const char* tag) {
  out += std::string("<") + tag + " class=\"code\">";
  append_html(out, v.code);
  if (v.deleted) out += " <span class=\"deleted\">(deleted)</span>";
  // Blanks between the parts, for where they run on in a line.
  out += std::string("</") + tag + "> <span class=\"desc\">";
  append_html(out, v.description);
  out += "</span> <span class=\"ref\">";
  append_html(out, v.reference);
  out += "</span>";
}

std::string record_words(const ItemView& v) {
  return std::string(v.table) + " " + std::string(v.record);
}

// A found picture's card.
void found_card(std::string& out, const ItemView& v, const Thumbnail& t, std::string_view db_url) {
  const bool wild = !v.matched.empty();
  const std::string_view file = wild ? v.matched : v.file;
  out += wild ? "<figure class=\"card wild\" data-f>" : "<figure class=\"card\" data-f>";
  picture_link(out, db_url, file, t);
  out += "<figcaption>";
  item_words(out, v, "b");
  out += "<span class=\"name\">";
  append_html(out, name_in_folder(file));
  out += "</span>";
  if (wild) {
    out += "<span class=\"note\">The caller is given ";
    append_html(out, name_in_folder(v.file));
    out +=
        ", a name with a wildcard in it, which it may not open: left for a person (the "
        "reference to correct)</span>";
  }
  out += "<span class=\"muted\">" + record_words(v) + "</span></figcaption></figure>\n";
}

// An item with near misses: each shown beside it with its fix.
void near_card(std::string& out, const ItemView& v, const std::vector<Thumbnail>& thumbs,
               std::string_view db_url) {
  out += "<div class=\"card near\" data-f><p>";
  item_words(out, v, "b");
  out += "<br>";
  out += outcome_text(v.outcome);
  if (!v.file.empty()) {
    out += ": ";
    append_html(out, name_in_folder(v.file));
  }
  out += " <span class=\"muted\">" + record_words(v) + "</span></p><ul class=\"misses\">";
  size_t next = 0;
  for (const ItemView::Near& n : v.near) {
    out += "<li>";
    if (near_miss_file(n.kind) && next < thumbs.size()) {
      picture_link(out, db_url, n.file, thumbs[next++]);
    }
    out += "<div><b>";
    out += near_miss_text(n.kind);
    out += "</b><br><span class=\"name\">";
    append_html(out, n.file);
    out += "</span><br>";
    append_html(out, n.fix);
    out += "</div></li>";
  }
  out += "</ul></div>\n";
}

// A row of an item to photograph; `supplier` adds its supplier (the items of a blank reference).
void photo_row(std::string& out, const ItemView& v, bool supplier,
               const std::function<std::string(std::string_view)>& supplier_name) {
  out += "<tr data-f><td class=\"muted\">" + record_words(v) + "</td><td>";
  item_words(out, v, "b");
  out += "</td><td>";
  if (supplier) {
    append_html(out, v.supplier);
    const std::string name = supplier_name(v.supplier);
    if (!name.empty()) {
      out += " ";
      append_html(out, name);
    }
  } else {
    out += outcome_text(v.outcome);
    if (!v.file.empty()) {
      out += ": ";
      append_html(out, name_in_folder(v.file));
    }
  }
  out += "</td></tr>\n";
}

// An unused picture's card.
void unused_card(std::string& out, std::string_view path, const Thumbnail& t,
                 std::string_view db_url) {
  out += "<figure class=\"card\" data-f>";
  picture_link(out, db_url, path, t);
  out += "<figcaption><span class=\"name\">";
  append_html(out, name_in_folder(path));
  out += "</span></figcaption></figure>\n";
}

// The card of an unused picture whose name the code page cannot spell (Unused::unnameable): no
// thumbnail, as the program cannot open it, but a link to the file by its own name, in UTF-8.
void unnameable_card(std::string& out, std::string_view path, std::string_view db_url) {
  out += "<figure class=\"card\" data-f>";
  picture_link_to(out, picture_url(db_url, path, true), Thumbnail{"", kUnnameableWords, false});
  out += "<figcaption><span class=\"name\">";
  append_html(out, name_in_folder(path));
  out += "</span></figcaption></figure>\n";
}

// How a section lays out its entries.
struct Layout {
  const char* open;
  const char* close;
};
constexpr Layout kCards = {"<div class=\"grid\">\n", "</div>\n"};
constexpr Layout kWideCards = {"<div class=\"grid wide\">\n", "</div>\n"};
constexpr Layout kRows = {
    "<table class=\"rows\">\n<tr class=\"head\"><th>record</th><th>item</th><th>why</th></tr>\n",
    "</table>\n"};
constexpr Layout kSupplierRows = {
    "<table class=\"rows\">\n<tr class=\"head\"><th>record</th><th>item</th><th>supplier</th>"
    "</tr>\n",
    "</table>\n"};

// A document of numbered pages of at most kGalleryPageEntries entries each, written as it is
// made: sections of entries, a section's heading again on each page it goes on to, and "none"
// under a section without any.
class PagedWriter {
 public:
  // `head` makes the top of page `number` of `pages`; `foot` ends every page.
  using Head = std::function<std::string(size_t number, size_t pages)>;
  PagedWriter(GalleryFolder& out, std::string stem, uint64_t entries, Head head, std::string foot,
              std::string* failure)
      : out_(out),
        stem_(std::move(stem)),
        pages_(std::max<uint64_t>(1, (entries + kGalleryPageEntries - 1) / kGalleryPageEntries)),
        head_(std::move(head)),
        foot_(std::move(foot)),
        failure_(failure) {}

  // The entries that follow belong to a section of this heading.
  void section(std::string heading, const Layout& layout) {
    close_layout();
    heading_ = std::move(heading);
    layout_ = &layout;
    shown_ = false;
    continued_ = false;
  }

  // A section without entries: its heading, and "none" or why there are none.
  void none(const std::string& heading, const std::string& words) {
    if (!ready()) return;
    close_layout();
    layout_ = nullptr;
    html_ += "<h2>" + heading + "</h2>\n<p class=\"none\">" + html_text(words) + "</p>\n";
  }

  // Words after the current section's entries.
  void text(std::string_view html) {
    if (!ready()) return;
    close_layout();
    layout_ = nullptr;
    html_ += html;
  }

  // An entry of the current section, `html` made by `render`.
  void entry(const std::function<void(std::string&)>& render) {
    if (!failure_->empty()) return;
    if (page_.is_open() && on_page_ == kGalleryPageEntries) {
      close_layout();
      end_page();
      shown_ = false;
      continued_ = true;
    }
    if (!ready()) return;
    if (!shown_ && layout_ != nullptr) {
      html_ += "<h2>" + heading_ + (continued_ ? " <small>(continued)</small>" : "") + "</h2>\n";
      html_ += layout_->open;
      shown_ = true;
    }
    render(html_);
    ++on_page_;
    if (html_.size() >= kFlushBytes) flush();
  }

  // Ends the document with `tail` after its last entry.
  void finish(std::string_view tail) {
    if (!ready()) return;
    close_layout();
    html_ += tail;
    end_page();
  }

 private:
  // The current page, begun when none is.
  bool ready() {
    if (!failure_->empty()) return false;
    if (page_.is_open()) return true;
    ++number_;
    page_ = out_.begin(page_file(stem_, number_), failure_);
    if (!page_.is_open()) return false;
    on_page_ = 0;
    html_ = head_(number_, std::max(pages_, number_)) + pager();
    return true;
  }

  void close_layout() {
    if (shown_ && layout_ != nullptr) html_ += layout_->close;
    shown_ = false;
  }

  std::string pager() const {
    const size_t pages = std::max(pages_, number_);
    if (pages == 1) return std::string();
    std::string html = "<p class=\"pager\">";
    if (number_ > 1) {
      html += "<a rel=\"prev\" href=\"" +
              html_text(report::url_part(page_file(stem_, number_ - 1))) + "\">previous</a>";
    }
    html += "<span>page " + std::to_string(number_) + " of " + std::to_string(pages) + "</span>";
    if (number_ < pages) {
      html += "<a rel=\"next\" href=\"" +
              html_text(report::url_part(page_file(stem_, number_ + 1))) + "\">next</a>";
    }
    return html + "</p>\n";
  }

  void flush() {
    if (page_.add(html_, failure_)) html_.clear();
  }

  void end_page() {
    html_ += pager() + foot_;
    if (page_.add(html_, failure_)) page_.end(failure_);
    html_.clear();
    page_ = GalleryPage();
  }

  GalleryFolder& out_;
  std::string stem_;
  size_t pages_;
  Head head_;
  std::string foot_;
  std::string* failure_;
  GalleryPage page_;
  std::string html_;  // of the current page, not yet written
  size_t number_ = 0;
  size_t on_page_ = 0;
  std::string heading_;
  const Layout* layout_ = nullptr;
  bool shown_ = false;      // the section's heading is on this page
  bool continued_ = false;  // the section began on an earlier page
};

// One page of the site per supplier folder (and one for the items of a blank reference).
struct Page {
  std::string name;  // the supplier number text, as its folder is named; "" for blank references
  Counts counts;
};

// What goes through the window between asking for thumbnails and writing the page.
struct Entry {
  uint32_t page = 0;
  Section section = Section::kFound;
  std::string part;  // the item's part, or the unused picture's path
  size_t thumbnails = 0;
  bool unnameable = false;  // an unused picture of Unused::unnameable
};

class GalleryReport : public Sink {
 public:
  GalleryReport(std::string_view db, GallerySite site, imaging::Codec& codec,
                report::Progress* progress)
      : db_(db),
        site_(std::move(site)),
        codec_(codec),
        progress_(progress),
        sorter_([this](uint32_t a, uint32_t b) { return pages_[a].name < pages_[b].name; }) {
    pages_.push_back({"", {}});  // kBlankPage
  }

  bool wants_suppliers() const override { return true; }
  void suppliers(const std::vector<std::string>& names) override { names_ = names; }

  Status item(const Item& item) override {
    const bool blank = item.outcome == Outcome::kBlankReference;
    const uint32_t id = blank ? kBlankPage : page(item.supplier);
    Counts& c = pages_[id].counts;
    Counts& t = tables_[item.table == kTables[0] ? 0 : 1];
    const bool found = item.outcome == Outcome::kFound;
    const bool near = !item.near_misses.empty();
    ++c.items;
    ++t.items;
    c.found += found;
    t.found += found;
    c.near += near;
    t.near += near;
    for (const NearMissFile& n : item.near_misses) {
      if (!near_miss_file(n.kind)) continue;
      ++c.near_files;
      near_files_.push_back(path_hash(n.file));
    }
    // A file that is the near miss of many items is kept once.
    if (near_files_.size() >= 2 * near_files_unique_ + 4096) keep_near_files_unique();
    const List list = found ? kFoundList : near ? kNearList : kPhotoList;
    sorter_.add(id, list, item_part(item));
    return Status::ok();
  }

  Status finish(const Summary& s, const Unused& unused) override {
    make_site(s, unused);
    return failure_->empty() ? Status::ok() : Status::failed(*failure_);
  }

 private:
  void make_site(const Summary& s, const Unused& unused) {
    if (!sorter_.failure().empty()) {
      *failure_ = sorter_.failure();
      return;
    }
    // The files no item uses, each on its folder's page; those that are near misses are shown
    // beside their items instead.
    keep_near_files_unique();
    for (const std::string& path : unused.pictures) {
      Counts& c = pages_[page(folder_of(path))].counts;
      ++c.unused;
      c.unused_beside += beside_an_item(path);
    }
    for (const std::string& path : unused.unnameable) {
      Counts& c = pages_[page(folder_of(path))].counts;
      ++c.unused;
      ++c.unnameable;
    }
    for (const std::string& path : unused.leftovers) {
      const uint32_t id = page(folder_of(path));
      ++pages_[id].counts.leftovers;
      leftovers_[id].push_back(path);
    }
    for (const FolderCount& c : unused.other_files) pages_[page(c.folder)].counts.other = c.files;
    for (uint32_t id = 0; id < pages_.size(); ++id) order_.push_back(id);
    std::sort(order_.begin(), order_.end(),
              [&](uint32_t a, uint32_t b) { return pages_[a].name < pages_[b].name; });

    if (!out_.open(site_.output, failure_)) return;
    Thumbnails thumbnails(db_, out_.handle(), site_.output, codec_, site_.threads);
    if (!thumbnails.open(failure_)) return;
    write_pages(thumbnails, unused);
    if (failure_->empty()) *failure_ = thumbnails.failure();
    if (!failure_->empty()) return;
    write_index(s);
    if (!failure_->empty()) return;
    thumbnails.remove_unasked();
    out_.remove_stale();
    report::write_output(report::visible_text(out_.in_output("index.html")) + "\n", failure_);
  }

  static constexpr uint32_t kBlankPage = 0;

  void keep_near_files_unique() {
    std::sort(near_files_.begin(), near_files_.end());
    near_files_.erase(std::unique(near_files_.begin(), near_files_.end()), near_files_.end());
    near_files_unique_ = near_files_.size();
  }

  static uint64_t path_hash(std::string_view path) { return std::hash<std::string_view>()(path); }

  bool beside_an_item(const std::string& path) const {
    return std::binary_search(near_files_.begin(), near_files_.end(), path_hash(path));
  }

  static std::string folder_of(const std::string& path) {
    return split_ssr_path(path).value_or(SsrPath{}).folder;
  }

  uint32_t page(const std::string& name) {
    const int slot = supplier_slot(name);
    if (slot >= 0 && by_slot_[slot] >= 0) return static_cast<uint32_t>(by_slot_[slot]);
    if (slot < 0) {
      const auto known = by_name_.find(name);
      if (known != by_name_.end()) return known->second;
    }
    const auto id = static_cast<uint32_t>(pages_.size());
    pages_.push_back({name, {}});
    if (slot >= 0) {
      by_slot_[slot] = static_cast<int32_t>(id);
    } else {
      by_name_.emplace(name, id);
    }
    return id;
  }

  // The supplier's name for its folder's name, from the suppliers table; empty when unknown.
  std::string supplier_name(std::string_view folder) const {
    const int slot = supplier_slot(folder);
    if (slot < 0 || static_cast<size_t>(slot) >= names_.size()) return std::string();
    return names_[slot];
  }

  // "images\ssr\1234 Widget Company" as a heading's HTML.
  std::string folder_heading(const Page& p) const {
    std::string html = html_text("images\\ssr\\" + p.name);
    const std::string name = supplier_name(p.name);
    if (!name.empty())
      html = "<span class=\"name\">" + html_text(name) + "</span> <small>" + html + "</small>";
    return html;
  }

  std::string page_top(const std::string& title, size_t number, size_t pages) const {
    std::string html = kHead + title;
    if (pages > 1)
      html += " (page " + std::to_string(number) + " of " + std::to_string(pages) + ")";
    html += kStyle;
    html +=
        "<nav><a href=\"index.html\">All suppliers</a><a href=\"to-photograph.html\">To "
        "photograph</a></nav>\n";
    return html;
  }

  // The end of every page. When it was made is said on the index alone, so that a page whose
  // content did not change is written with the same bytes.
  std::string foot() const {
    return "<footer>Made by vorlix-pictures from " + html_text(site_.db_shown) + "</footer>\n" +
           kScript + "</body>\n</html>\n";
  }

  // Every page but the index: parts in page order, their thumbnails asked for a window ahead.
  void write_pages(Thumbnails& thumbnails, const Unused& unused) {
    uint64_t total = 0;
    for (const Page& p : pages_) {
      total += p.counts.found + p.counts.near_files + p.counts.unused - p.counts.unused_beside -
               p.counts.unnameable;
    }
    if (progress_) progress_->begin_count("thumbnails", total);
    uint64_t taken = 0;

    // Entries in page order: a page's items by list, then its unused pictures.
    size_t at = 0;                 // in order_
    size_t unused_at = 0;          // in unused.pictures
    size_t unnameable_at = 0;      // in unused.unnameable
    std::optional<Entry> pending;  // an item read from the sorter, for a page further on
    bool sorted_end = false;
    const auto next_entry = [&](Entry* e) {
      for (;;) {
        if (!pending && !sorted_end) {
          PartSorter::Part part;
          if (sorter_.next(&part)) {
            pending = Entry{part.page,
                            part.list == kFoundList  ? Section::kFound
                            : part.list == kNearList ? Section::kNear
                                                     : Section::kPhoto,
                            std::string(part.bytes), 0};
          } else {
            sorted_end = true;
          }
        }
        if (at >= order_.size()) return false;
        const uint32_t id = order_[at];
        if (pending && pending->page == id) {
          *e = std::move(*pending);
          pending.reset();
          return true;
        }
        if (unused_at < unused.pictures.size() &&
            folder_of(unused.pictures[unused_at]) == pages_[id].name) {
          const std::string& path = unused.pictures[unused_at++];
          if (beside_an_item(path)) continue;
          *e = Entry{id, Section::kUnused, path, 0};
          return true;
        }
        if (unnameable_at < unused.unnameable.size() &&
            folder_of(unused.unnameable[unnameable_at]) == pages_[id].name) {
          *e = Entry{id, Section::kUnused, unused.unnameable[unnameable_at++], 0, true};
          return true;
        }
        ++at;
      }
    };

    // The window: entries whose thumbnails are asked for, oldest first.
    std::deque<Entry> window;
    const size_t ahead = 8 * Thumbnails::default_threads() + 16;
    bool more = true;
    size_t writing = 0;  // in order_: the page being written
    begin_photo();
    begin_page(order_[0]);
    while (failure_->empty()) {
      // Bounded by thumbnails and by entries alike: an item to photograph asks for none.
      while (more && thumbnails.waiting() < ahead && window.size() < ahead) {
        Entry e;
        if (!(more = next_entry(&e))) break;
        if (e.section == Section::kUnused) {
          // An unnameable file is never opened: its name in the code page names no file.
          if (!e.unnameable) thumbnails.ask(e.part);
          e.thumbnails = e.unnameable ? 0 : 1;
        } else {
          for (std::string_view path : pictures_of(read_item(e.part))) {
            thumbnails.ask(std::string(path));
            ++e.thumbnails;
          }
        }
        window.push_back(std::move(e));
      }
      if (window.empty()) break;
      Entry e = std::move(window.front());
      window.pop_front();
      std::vector<Thumbnail> thumbs;
      for (size_t k = 0; k < e.thumbnails; ++k) thumbs.push_back(thumbnails.take());
      taken += e.thumbnails;
      if (progress_ && e.thumbnails > 0) progress_->count(taken);
      while (order_[writing] != e.page) {
        end_page(order_[writing]);
        begin_page(order_[++writing]);
      }
      write_entry(e, thumbs);
    }
    if (!sorter_.failure().empty() && failure_->empty()) *failure_ = sorter_.failure();
    if (failure_->empty()) {
      end_page(order_[writing]);
      while (failure_->empty() && ++writing < order_.size()) {
        begin_page(order_[writing]);
        end_page(order_[writing]);
      }
    }
    if (failure_->empty()) photo_->finish(photo_total_ == 0 ? "<p class=\"none\">none</p>\n" : "");
    if (progress_) progress_->end();
  }

  // Starts the page of a supplier folder (or of the blank references).
  void begin_page(uint32_t id) {
    const Page& p = pages_[id];
    section_ = -1;
    unused_beside_ = p.counts.unused_beside;
    if (id == kBlankPage) {
      if (p.counts.items == 0) return;  // no page then
      page_ = std::make_unique<PagedWriter>(
          out_, kBlankStem, p.counts.items,
          [this, &p](size_t number, size_t pages) {
            return page_top("Items with a blank reference", number, pages) +
                   "<h1>Items with a blank reference</h1>\n<p>No picture is looked for while an "
                   "item's supplier stock reference is blank: " +
                   std::to_string(p.counts.items) + (p.counts.items == 1 ? " item" : " items") +
                   ", in no supplier's folder.</p>\n" + kFilter;
          },
          foot(), failure_);
      page_->section("Items", kSupplierRows);
      return;
    }
    const std::string stem = supplier_stem(p.name);
    page_ = std::make_unique<PagedWriter>(
        out_, stem, p.counts.entries(),
        [this, &p](size_t number, size_t pages) {
          std::string title = html_text("images\\ssr\\" + p.name);
          const std::string name = supplier_name(p.name);
          if (!name.empty()) title = html_text(name) + " - " + title;
          return page_top(title, number, pages) + "<h1>" + folder_heading(p) +
                 "</h1>\n<table class=\"counts\"><tr class=\"head\">" + kCountHeads +
                 "</tr>\n<tr>" + number_cells(p.counts, true) + "</tr></table>\n" + kFilter;
        },
        foot(), failure_);
    if (p.counts.photo() > 0) {
      photo_->section("<a href=\"" + html_text(report::url_part(page_file(stem, 1))) + "\">" +
                          folder_heading(p) + "</a> <small>(" + std::to_string(p.counts.photo()) +
                          ")</small>",
                      kRows);
    }
  }

  // The items to photograph across the suppliers, written beside the supplier pages.
  void begin_photo() {
    for (uint32_t k = 1; k < pages_.size(); ++k) photo_total_ += pages_[k].counts.photo();
    photo_ = std::make_unique<PagedWriter>(
        out_, kPhotoStem, photo_total_,
        [this](size_t number, size_t pages) {
          std::string html = page_top("To photograph", number, pages) +
                             "<h1>To photograph</h1>\n<p>" + std::to_string(photo_total_) +
                             (photo_total_ == 1 ? " item has" : " items have") +
                             " no picture and no near miss, by supplier folder.";
          const uint64_t blank = pages_[kBlankPage].counts.items;
          if (blank > 0) {
            html += " The " + std::to_string(blank) + (blank == 1 ? " item" : " items") +
                    " of a blank reference are counted apart: <a href=\"" +
                    std::string(kBlankStem) + ".html\">items with a blank reference</a>.";
          }
          return html + "</p>\n" + kFilter;
        },
        foot(), failure_);
  }

  static const char* section_heading(Section s) {
    switch (s) {
      case Section::kFound:
        return "Pictures";
      case Section::kNear:
        return "Near misses: a fix away";
      case Section::kPhoto:
        return "To photograph";
      case Section::kUnused:
        break;
    }
    return "Unused pictures";
  }

  static const Layout& section_layout(Section s) {
    switch (s) {
      case Section::kNear:
        return kWideCards;
      case Section::kPhoto:
        return kRows;
      default:
        return kCards;
    }
  }

  // Enters the section `to` of the supplier page, "none" under each section passed without
  // entries.
  void enter(int to) {
    while (section_ < to) {
      ++section_;
      const auto s = static_cast<Section>(section_);
      if (section_ < to) {
        page_->none(section_heading(s), s == Section::kUnused && unused_beside_ > 0
                                            ? beside_words(unused_beside_)
                                            : std::string("none"));
      } else {
        page_->section(section_heading(s), section_layout(s));
      }
    }
  }

  void write_entry(const Entry& e, const std::vector<Thumbnail>& thumbs) {
    if (!page_) return;
    const std::function<std::string(std::string_view)> name_of = [this](std::string_view folder) {
      return supplier_name(folder);
    };
    if (e.page == kBlankPage) {
      const ItemView v = read_item(e.part);
      page_->entry([&](std::string& out) { photo_row(out, v, true, name_of); });
      return;
    }
    enter(static_cast<int>(e.section));
    if (e.unnameable) {
      page_->entry([&](std::string& out) { unnameable_card(out, e.part, site_.db_url); });
      return;
    }
    if (e.section == Section::kUnused) {
      page_->entry([&](std::string& out) { unused_card(out, e.part, thumbs[0], site_.db_url); });
      return;
    }
    const ItemView v = read_item(e.part);
    switch (e.section) {
      case Section::kFound:
        page_->entry([&](std::string& out) { found_card(out, v, thumbs[0], site_.db_url); });
        break;
      case Section::kNear:
        page_->entry([&](std::string& out) { near_card(out, v, thumbs, site_.db_url); });
        break;
      default:
        page_->entry([&](std::string& out) { photo_row(out, v, false, name_of); });
        photo_->entry([&](std::string& out) { photo_row(out, v, false, name_of); });
        break;
    }
  }

  // Why some unused pictures are not in their section.
  static std::string beside_words(uint64_t n) {
    return std::to_string(n) +
           (n == 1 ? " unused picture is a near miss, shown beside the item it would be the "
                     "picture of"
                   : " unused pictures are near misses, shown beside the items they would be the "
                     "pictures of");
  }

  void end_page(uint32_t id) {
    if (!page_) return;
    std::string tail;
    if (id != kBlankPage) {
      const bool shown = section_ >= static_cast<int>(Section::kUnused);
      enter(static_cast<int>(Section::kUnused) + 1);
      if (shown && unused_beside_ > 0)
        page_->text("<p class=\"muted\">" + beside_words(unused_beside_) + ".</p>\n");
      if (const auto left = leftovers_.find(id); left != leftovers_.end()) {
        // Named, not shown: a copy cut short may hold half a picture.
        tail += "<h2>Leftover temporary files</h2>\n<ul class=\"leftovers\">\n";
        for (const std::string& path : left->second) {
          tail += "<li>" + html_text(name_in_folder(path)) + "</li>\n";
        }
        tail += "</ul>\n";
      }
    }
    page_->finish(tail);
    page_.reset();
  }

  // index.html, written as it is made: with a line per supplier folder it would be megabytes.
  void write_index(const Summary& s) {
    GalleryPage index = out_.begin("index.html", failure_);
    if (!index.is_open()) return;
    std::string html = kHead + html_text("Pictures: " + site_.db_shown) + kStyle;
    html += "<h1>Supplier pictures</h1>\n<p>" + html_text(site_.db_shown) +
            "<br><span class=\"muted\">made " + html_text(site_.made) + "</span></p>\n";
    uint64_t photo = 0;
    for (uint32_t k = 1; k < pages_.size(); ++k) photo += pages_[k].counts.photo();
    html += "<nav><a href=\"to-photograph.html\">To photograph: " + std::to_string(photo) + "</a>";
    const uint64_t blank = pages_[kBlankPage].counts.items;
    if (blank > 0) {
      html += "<a href=\"" + std::string(kBlankStem) +
              ".html\">Blank reference: " + std::to_string(blank) + "</a>";
    }
    html += "</nav>\n";
    html += "<table class=\"counts totals\">\n<tr class=\"head\"><th></th>" +
            std::string(kCountHeads) + "</tr>\n";
    const Counts all{s.items, s.with_picture, s.near_misses, s.unused, s.other_files, s.leftovers,
                     0};
    html += "<tr id=\"all\"><th>all</th>" + number_cells(all, true) + "</tr>\n";
    for (size_t t = 0; t < std::size(kTables); ++t) {
      html += "<tr><th>" + std::string(kTables[t]) + ".dbf</th>" + number_cells(tables_[t], false) +
              "</tr>\n";
    }
    html += "</table>\n<h2>Suppliers</h2>\n";
    if (order_.size() == 1 && blank == 0) {
      // No supplier folder and no item: the blank references' page alone, and it is empty.
      html += "<p class=\"none\">none</p>\n" + foot();
      if (index.add(html, failure_)) index.end(failure_);
      return;
    }
    html += std::string(kFilter) +
            "<table class=\"counts suppliers\">\n<tr class=\"head\"><th>folder</th>" +
            std::string(kCountHeads) + "</tr>\n";
    if (blank > 0) {
      html += "<tr data-f class=\"blank\"><th><a href=\"" + std::string(kBlankStem) +
              ".html\">blank reference</a></th>" + number_cells(pages_[kBlankPage].counts, true) +
              "</tr>\n";
    }
    for (const uint32_t id : order_) {
      if (id == kBlankPage) continue;
      const Page& p = pages_[id];
      html += "<tr data-f><th><a class=\"code\" href=\"" +
              html_text(report::url_part(page_file(supplier_stem(p.name), 1))) + "\">" +
              html_text(p.name) + "</a>";
      const std::string name = supplier_name(p.name);
      if (!name.empty()) html += " <span class=\"desc\">" + html_text(name) + "</span>";
      html += "</th>" + number_cells(p.counts, true) + "</tr>\n";
      if (html.size() >= kFlushBytes) {
        if (!index.add(html, failure_)) return;
        html.clear();
      }
    }
    html += "</table>\n" + foot();
    if (index.add(html, failure_)) index.end(failure_);
  }

  std::string db_;
  GallerySite site_;
  imaging::Codec& codec_;
  report::Progress* progress_;
  std::string failure_storage_;
  std::string* failure_ = &failure_storage_;
  std::vector<std::string> names_;  // the suppliers' names by supplier_slot
  std::vector<Page> pages_;
  std::vector<uint32_t> order_;  // the pages by name
  // Temporary copies a stopped fix left, by page: few or none, so kept apart from the pages.
  std::map<uint32_t, std::vector<std::string>> leftovers_;
  std::vector<int32_t> by_slot_ = std::vector<int32_t>(kSupplierSlots, -1);
  std::unordered_map<std::string, uint32_t> by_name_;
  Counts tables_[std::size(kTables)];
  PartSorter sorter_;
  GalleryFolder out_;
  std::unique_ptr<PagedWriter> page_;   // the supplier page being written
  std::unique_ptr<PagedWriter> photo_;  // the items to photograph, across the suppliers
  uint64_t photo_total_ = 0;
  int section_ = -1;            // of the supplier page being written, as a Section
  uint64_t unused_beside_ = 0;  // of the supplier page being written
  // The near misses that are files, by their paths' hashes: a picture no item uses is shown
  // beside the items it is a near miss of, not again apart. Eight bytes a near miss; an unused
  // picture whose hash another's shares is only left out of its section.
  std::vector<uint64_t> near_files_;
  size_t near_files_unique_ = 0;  // of near_files_ when it was last made unique
};

}  // namespace

std::unique_ptr<Sink> gallery_report(std::string_view folder, const GallerySite& site,
                                     imaging::Codec& codec, report::Progress* progress) {
  return std::make_unique<GalleryReport>(folder, site, codec, progress);
}

}  // namespace vx::pictures
