// The report as a photo catalogue to look at, a static site:
//   index.html            the totals, then one line per supplier folder with the supplier's name
//   supplier-<f>.html     a supplier folder's page: its found pictures, its near misses (each with
//                         its fix), its items to photograph and its unused pictures, numbered
//                         pages (supplier-<f>.p2.html, ...) when there are many
//   to-photograph.html    the items with no picture and no near miss, across all suppliers
//   blank-references.html the items of a blank reference, which belong to no folder
//   thumbs/<f>/...        a thumbnail of every picture shown (thumbnails.h)
//   search/<n>.js         every item for the index's search of the catalogue (search.h)
//
// Plain HTML and CSS with every table value escaped; a few lines of script add a filter box, and
// the pages work without it. A card's picture opens its view on the page (view.h), which shows the
// picture itself, linked relatively from the output folder to the database's images folder, so
// that the site opens from a share as files.
//
// Items come in table order while a page lists one supplier's. Each item's part of the site is
// kept compact (item_record.h) and put in page order by an external sort (part_sorter.h); once
// the report is complete the parts are read back in that order, their thumbnails asked for a
// window ahead of the page being written, and each page written as it is made (paged_writer.h,
// its cards from cards.h). Memory holds a run of the sort, the window, a page's buffer and the
// views of its pictures (view.h, written at the page's end), and does not grow with the tables.
#include <algorithm>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "picture_rule/picture_rule.h"
#include "pictures/catalogue/by_folder.h"
#include "pictures/gallery/cards.h"
#include "pictures/gallery/filter.h"
#include "pictures/gallery/gallery.h"
#include "pictures/gallery/gallery_folder.h"
#include "pictures/gallery/item_record.h"
#include "pictures/gallery/paged_writer.h"
#include "pictures/gallery/part_sorter.h"
#include "pictures/gallery/search.h"
#include "pictures/gallery/style.h"
#include "pictures/gallery/thumbnails.h"
#include "pictures/gallery/view.h"
#include "report/files.h"
#include "report/html.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

using report::html_text;

// The lists of a supplier's items, in the order its page shows them.
enum List : uint8_t {
  kFoundList,   // a picture found that can be shown
  kCannotList,  // a picture found that cannot be shown
  kNearList,    // no picture, a near miss
  kPhotoList,   // no picture and no near miss: to photograph
};

// The sections of a supplier's page, in order: a section an item list, then the unused pictures.
enum class Section { kFound, kCannot, kNear, kPhoto, kUnused };

// A folder's name for a file name: any byte but letters, digits and "-" as _XX, and bounded as
// a thumbnail's name is, so that a folder of any name gets a page.
std::string spelled_folder(std::string_view name) {
  return report::spelled_name(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

std::string supplier_stem(std::string_view folder) { return "supplier-" + spelled_folder(folder); }

constexpr char kBlankStem[] = "blank-references";
constexpr char kPhotoStem[] = "to-photograph";

// The links at the top of every page but the index, and again at its foot.
constexpr char kPagesNav[] =
    "<nav><a href=\"index.html\">All suppliers</a><a href=\"to-photograph.html\">To "
    "photograph</a></nav>\n";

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
    if (Status started = start(); !started.is_ok()) return started;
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
    if (found) {
      // Whether it can be shown decides its section: its thumbnail is made before it is sorted.
      thumbnails_->ask(item.matched.empty() ? item.picture : item.matched);
      found_.emplace_back(id, item);
      sort_found(false);
    } else {
      sorter_.add(id, near ? kNearList : kPhotoList, item_record(item));
    }
    return Status::ok();
  }

  Status finish(const Summary& s, const Unused& unused) override {
    make_site(s, unused);
    return failed_;
  }

 private:
  // The output folder and the thumbnails' makers, from the first item on.
  Status start() {
    if (thumbnails_ || !failed_.is_ok()) return failed_;
    failed_ = out_.open(site_.output);
    if (!failed_.is_ok()) return failed_;
    thumbnails_ =
        std::make_unique<Thumbnails>(db_, out_.handle(), site_.output, codec_, site_.threads);
    failed_ = thumbnails_->open();
    return failed_;
  }

  // Found items whose thumbnails are ready to the sort, a window behind the asking (all of them
  // at the end); one whose picture cannot be shown, or whose name the caller cannot open (a
  // wildcard's), goes to its page's pictures that cannot be shown.
  void sort_found(bool all) {
    const size_t ahead = Thumbnails::window();
    while (!found_.empty() && (all || thumbnails_->waiting() >= ahead)) {
      Thumbnail t = thumbnails_->take();
      const auto& [id, item] = found_.front();
      // A wildcard's match has a thumbnail, but the caller is given a name it cannot open.
      const bool wild = !item.matched.empty();
      const bool cannot = counts_as_cannot(t, wild);
      if (wild && t.shown) t.why = kWildcardWhy;
      pages_[id].counts.cannot += cannot;
      tables_[item.table == kTables[0] ? 0 : 1].cannot += cannot;
      sorter_.add(id, cannot ? kCannotList : kFoundList, item_record(item, t));
      found_.pop_front();
    }
  }

  void make_site(const Summary& s, const Unused& unused) {
    if (!start().is_ok()) return;
    sort_found(true);
    failed_.keep_first(thumbnails_->status());
    if (!failed_.is_ok()) return;
    if (!sorter_.status().is_ok()) {
      failed_ = sorter_.status();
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

    Thumbnails& thumbnails = *thumbnails_;
    write_pages(thumbnails, unused);
    failed_.keep_first(thumbnails.status());
    if (!failed_.is_ok()) return;
    failed_ = write_index(s);
    if (!failed_.is_ok()) return;
    thumbnails.remove_unasked();
    out_.remove_stale();
    std::string why;
    if (!report::write_output(report::visible_text(out_.in_output("index.html")) + "\n", &why)) {
      failed_ = Status::failed(why);
    }
  }

  // Whether the site is still whole: the first failure of the pages being written is kept.
  bool going() {
    if (page_) failed_.keep_first(page_->status());
    if (photo_) failed_.keep_first(photo_->status());
    failed_.keep_first(search_.status());
    return failed_.is_ok();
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
    if (const uint32_t* known = page_of_.find(name)) return *known;
    const auto id = static_cast<uint32_t>(pages_.size());
    pages_.push_back({name, {}});
    page_of_.keep(name, id);
    return id;
  }

  // The supplier's name for its folder's name, from the suppliers table; empty when unknown.
  std::string supplier_name(std::string_view folder) const {
    const int slot = supplier_slot(folder);
    if (slot < 0 || static_cast<size_t>(slot) >= names_.size()) return std::string();
    return names_[slot];
  }

  // A supplier's page heading: its name where the suppliers table has it, its number, and the
  // folder smaller, for whoever looks after the files.
  std::string folder_heading(const Page& p) const {
    const std::string folder =
        "<small>folder " + html_text(std::string(kSupplierPictures) + "\\" + p.name) + "</small>";
    const std::string name = supplier_name(p.name);
    if (name.empty()) return "Supplier " + html_text(p.name) + " " + folder;
    return "<span class=\"name\">" + html_text(name) + "</span> <small>supplier " +
           html_text(p.name) + "</small> " + folder;
  }

  // The page's title: "Widget Company (supplier 1234)", or "Supplier 1234".
  std::string supplier_title(const Page& p) const {
    const std::string name = supplier_name(p.name);
    if (name.empty()) return html_text("Supplier " + p.name);
    return html_text(name + " (supplier " + p.name + ")");
  }

  // The counts of a page, with what their words mean a click away.
  // `totals`: the index's, whose rows are headed.
  static std::string counts_table(const std::string& rows, bool totals = false) {
    return std::string(totals ? "<table class=\"counts totals\"><tr class=\"head\"><th></th>"
                              : "<table class=\"counts\"><tr class=\"head\">") +
           count_heads() + "</tr>\n" + rows +
           "</table>\n<details class=\"legend\"><summary>What the counts mean</summary>" +
           count_legend() + "</details>\n";
  }

  std::string page_top(const std::string& title, size_t number, size_t pages) const {
    std::string html = kPageHead + title;
    if (pages > 1)
      html += " (page " + std::to_string(number) + " of " + std::to_string(pages) + ")";
    html += kPageStyle;
    return html + kPagesNav;
  }

  // The last line of every page. When it was made is said on the index alone, so that a page
  // whose content did not change is written with the same bytes.
  std::string footer() const {
    return "<footer>Made by vorlix-pictures from " + html_text(site_.db_shown) + "</footer>\n";
  }
  // The end of the index.
  std::string foot() const { return footer() + kFilterScript + "</body>\n</html>\n"; }
  // The end of every page but the index: its top's links again, under a long page's last entry.
  std::string pages_foot() const {
    return kPagesNav + footer() + kPageFilterScript + kViewScript + "</body>\n</html>\n";
  }

  // Every page but the index: parts in page order, their thumbnails asked for a window ahead.
  void write_pages(Thumbnails& thumbnails, const Unused& unused) {
    uint64_t total = 0;
    for (const Page& p : pages_) {
      total += p.counts.near_files + p.counts.unused - p.counts.unused_beside - p.counts.unnameable;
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
            // The first sections are the lists'.
            pending = Entry{part.page, static_cast<Section>(part.list), std::string(part.bytes), 0};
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
    const size_t ahead = Thumbnails::window();
    bool more = true;
    size_t writing = 0;  // in order_: the page being written
    begin_photo();
    begin_page(order_[0]);
    while (going()) {
      // Bounded by thumbnails and by entries alike: an item to photograph asks for none.
      while (more && thumbnails.waiting() < ahead && window.size() < ahead) {
        Entry e;
        if (!(more = next_entry(&e))) break;
        if (e.section == Section::kUnused) {
          // An unnameable file is never opened: its name in the code page names no file.
          if (!e.unnameable) thumbnails.ask(e.part);
          e.thumbnails = e.unnameable ? 0 : 1;
        } else {
          for (std::string_view path : pictures_of(read_item_record(e.part))) {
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
    if (going()) failed_ = sorter_.status();
    if (going()) {
      end_page(order_[writing]);
      while (going() && ++writing < order_.size()) {
        begin_page(order_[writing]);
        end_page(order_[writing]);
      }
    }
    if (going()) photo_->finish(photo_total_ == 0 ? "<p class=\"none\">none</p>\n" : "");
    if (going()) search_.finish();
    going();
    if (progress_) progress_->end();
  }

  // Starts the page of a supplier folder (or of the blank references).
  void begin_page(uint32_t id) {
    const Page& p = pages_[id];
    // After a failure no page is begun: the earlier run's stays whole.
    if (!going()) return;
    section_ = -1;
    unused_beside_ = p.counts.unused_beside;
    if (id == kBlankPage) {
      if (p.counts.items == 0) return;  // no page then
      page_ = std::make_unique<PagedWriter>(
          out_, kBlankStem, p.counts.items,
          [this, &p](size_t number, size_t pages) {
            return page_top("Items without a reference", number, pages) +
                   "<h1>Items without a reference</h1>\n<p>" + counted(p.counts.items, "item") +
                   (p.counts.items == 1 ? " has" : " have") +
                   " no supplier stock reference, and the shop's program looks for no picture "
                   "without one: give " +
                   (p.counts.items == 1 ? "it one" : "each one") + " first.</p>\n" +
                   page_filter(pages);
          },
          pages_foot());
      page_->section("Items", kSupplierRows);
      return;
    }
    const std::string stem = supplier_stem(p.name);
    page_ = std::make_unique<PagedWriter>(
        out_, stem, p.counts.entries(),
        [this, &p](size_t number, size_t pages) {
          return page_top(supplier_title(p), number, pages) + "<h1>" + folder_heading(p) +
                 "</h1>\n" + counts_table("<tr>" + number_cells(p.counts, true) + "</tr>\n") +
                 page_filter(pages);
        },
        pages_foot());
    views_ = PictureViews();
    page_->at_page_end([this](std::string& out) { views_.end_page(out); });
    photo_list_ = -1;
  }

  // Enters the list of the supplier's items on the to-photograph pages that `s` goes to: the
  // pictures that cannot be shown, then the items without one.
  void enter_photo(uint32_t id, Section s) {
    if (photo_list_ == static_cast<int>(s)) return;
    photo_list_ = static_cast<int>(s);
    const Page& p = pages_[id];
    const bool cannot = s == Section::kCannot;
    const uint64_t n = cannot ? p.counts.cannot : p.counts.photo();
    photo_->section("<a href=\"" +
                        html_text(report::url_part(page_file(supplier_stem(p.name), 1))) + "\">" +
                        folder_heading(p) + "</a>: " +
                        (cannot ? counted(n, "picture") + " that cannot be shown"
                                : counted(n, "item") + " without a picture"),
                    cannot ? kCannotRows : kRows);
  }

  // The items to photograph across the suppliers, written beside the supplier pages.
  void begin_photo() {
    uint64_t photo = 0, cannot = 0;
    for (uint32_t k = 1; k < pages_.size(); ++k) {
      photo += pages_[k].counts.photo();
      cannot += pages_[k].counts.cannot;
    }
    photo_total_ = photo + cannot;
    photo_ = std::make_unique<PagedWriter>(
        out_, kPhotoStem, photo_total_,
        [this, photo, cannot](size_t number, size_t pages) {
          std::string html =
              page_top("To photograph", number, pages) +
              "<h1>To photograph</h1>\n<p>Supplier by supplier: " + counted(cannot, "picture") +
              " that the shop's program cannot show, " + "each with why, and " +
              counted(photo, "item") + " with no picture at all (not even one a fix away).";
          const uint64_t blank = pages_[kBlankPage].counts.items;
          if (blank > 0) {
            html += " Not here: " + counted(blank, "item") +
                    " without a supplier stock reference, listed on <a href=\"" +
                    std::string(kBlankStem) + ".html\">items without a reference</a>.";
          }
          return html + "</p>\n" + page_filter(pages);
        },
        pages_foot());
  }

  static const char* section_heading(Section s) {
    switch (s) {
      case Section::kFound:
        return "Pictures";
      case Section::kCannot:
        return "Pictures that cannot be shown";
      case Section::kNear:
        return "A fix away";
      case Section::kPhoto:
        return "To photograph";
      case Section::kUnused:
        break;
    }
    return "Pictures no item uses";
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
      const ItemView v = read_item_record(e.part);
      page_->entry([&](std::string& out) { photo_row(out, v, true, name_of); });
      search_entry(v);
      return;
    }
    enter(static_cast<int>(e.section));
    if (e.unnameable) {
      page_->entry([&](std::string& out) { unnameable_card(out, e.part, site_.db_url, &views_); });
      return;
    }
    if (e.section == Section::kUnused) {
      page_->entry(
          [&](std::string& out) { unused_card(out, e.part, thumbs[0], site_.db_url, &views_); });
      return;
    }
    const ItemView v = read_item_record(e.part);
    switch (e.section) {
      case Section::kFound:
        page_->entry([&](std::string& out) {
          found_card(out, v, v.found_thumbnail(), site_.db_url, &views_);
        });
        break;
      case Section::kCannot:
        page_->entry([&](std::string& out) {
          found_card(out, v, v.found_thumbnail(), site_.db_url, &views_);
        });
        enter_photo(e.page, Section::kCannot);
        if (going()) photo_->entry([&](std::string& out) { cannot_row(out, v); });
        break;
      case Section::kNear:
        page_->entry([&](std::string& out) { near_card(out, v, thumbs, site_.db_url, &views_); });
        break;
      default:
        page_->entry([&](std::string& out) { photo_row(out, v, false, name_of); });
        enter_photo(e.page, Section::kPhoto);
        if (going()) photo_->entry([&](std::string& out) { photo_row(out, v, false, name_of); });
        break;
    }
    search_entry(v);
  }

  // The item for the index's search, linked to its card on the page just written.
  void search_entry(const ItemView& v) {
    const std::string page = report::url_part(page_->file());
    const std::string anchor = item_anchor(v);
    const std::string supplier = supplier_name(v.supplier);
    const std::string file = name_in_folder(v.matched.empty() ? v.file : v.matched);
    search_.add({page, anchor, v.code, v.description, v.reference, v.supplier, supplier, file});
  }

  Status write_search_part(size_t number, std::string_view script) {
    GalleryPage part;
    if (Status begun = out_.begin(search_part_file(number), &part); !begun.is_ok()) return begun;
    if (Status added = part.add(script); !added.is_ok()) return added;
    return part.end();
  }

  // Why some unused pictures are not in their section.
  static std::string beside_words(uint64_t n) {
    return n == 1 ? "1 picture no item uses is shown under A fix away, beside the item it is "
                    "nearly the picture of"
                  : std::to_string(n) +
                        " pictures no item uses are shown under A fix away, beside the items "
                        "they are nearly the pictures of";
  }

  void end_page(uint32_t id) {
    if (!page_) return;
    std::string tail;
    if (id != kBlankPage) {
      const bool shown = section_ >= static_cast<int>(Section::kUnused);
      enter(static_cast<int>(Section::kUnused) + 1);
      if (shown && unused_beside_ > 0)
        page_->text("<p class=\"muted\" data-unfiltered>" + beside_words(unused_beside_) +
                    ".</p>\n");
      if (const auto left = leftovers_.find(id); left != leftovers_.end()) {
        // Named, not shown: a copy cut short may hold half a picture.
        tail += "<section><h2>Left-over copies of a stopped fix</h2>\n<ul class=\"leftovers\">\n";
        for (const std::string& path : left->second) {
          tail += "<li>" + html_text(name_in_folder(path)) + "</li>\n";
        }
        tail += "</ul></section>\n";
      }
    }
    page_->finish(tail);
    going();
    page_.reset();
  }

  // index.html, written as it is made: with a line per supplier folder it would be megabytes.
  Status write_index(const Summary& s) {
    GalleryPage index;
    if (Status begun = out_.begin("index.html", &index); !begun.is_ok()) return begun;
    Counts all{s.items, s.found, s.near_misses, s.unused, s.other_files, s.leftovers};
    for (const Counts& t : tables_) all.cannot += t.cannot;
    std::string html = kPageHead + html_text("Pictures: " + site_.db_shown) + kPageStyle;
    // The owner's question first: which items have a picture people can see, and which not.
    const auto have = [](uint64_t n) {
      return "<b>" + std::to_string(n) + "</b> " + (n == 1 ? "has" : "have");
    };
    html += "<h1>Catalogue pictures</h1>\n<p class=\"answer\">Of " + counted(all.items, "item") +
            ", " + have(all.found - all.cannot) + " a picture the shop's program can show, " +
            have(all.cannot) + " one it cannot show, and " + have(all.items - all.found) + " none";
    if (all.near > 0) html += " (" + std::to_string(all.near) + " of them a fix away)";
    html += ".</p>\n<p class=\"muted\"><small>" + html_text(site_.db_shown) + ", made " +
            html_text(site_.made) + "</small></p>\n";
    html += "<nav><a href=\"to-photograph.html\">To photograph: " + std::to_string(photo_total_) +
            "</a>";
    const uint64_t blank = pages_[kBlankPage].counts.items;
    if (blank > 0) {
      html += "<a href=\"" + std::string(kBlankStem) +
              ".html\">Without a reference: " + std::to_string(blank) + "</a>";
    }
    html += "</nav>\n";
    std::string rows = "<tr id=\"all\"><th>all items</th>" + number_cells(all, true) + "</tr>\n";
    static constexpr const char* kTableWords[] = {"merchandise", "standard stock"};
    static_assert(std::size(kTableWords) == std::size(kTables));
    for (size_t t = 0; t < std::size(kTables); ++t) {
      rows += std::string("<tr><th>") + kTableWords[t] + " <small>" + std::string(kTables[t]) +
              ".dbf</small></th>" + number_cells(tables_[t], false) + "</tr>\n";
    }
    html += counts_table(rows, true);
    html += "<h2>Suppliers</h2>\n";

    if (order_.size() == 1 && blank == 0) {
      // No supplier folder and no item: the blank references' page alone, and it is empty.
      html += "<p class=\"none\">none</p>\n" + foot();
      Status added = index.add(html);
      return added.is_ok() ? index.end() : added;
    }
    html += search_box(search_.parts()) +
            "<table class=\"counts suppliers\">\n<tr class=\"head\"><th>supplier</th>" +
            count_heads() + "</tr>\n";
    if (blank > 0) {
      html += "<tr data-f class=\"blank\"><th><a href=\"" + std::string(kBlankStem) +
              ".html\">without a reference</a></th>" +
              number_cells(pages_[kBlankPage].counts, true) + "</tr>\n";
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
        if (Status added = index.add(html); !added.is_ok()) return added;
        html.clear();
      }
    }
    html += "</table>\n" + std::string(kSearchScript) + foot();
    Status added = index.add(html);
    return added.is_ok() ? index.end() : added;
  }

  std::string db_;
  GallerySite site_;
  imaging::Codec& codec_;
  report::Progress* progress_;
  Status failed_ = Status::ok();    // the site's first failure
  std::vector<std::string> names_;  // the suppliers' names by supplier_slot
  std::vector<Page> pages_;
  std::vector<uint32_t> order_;  // the pages by name
  // Temporary copies a stopped fix left, by page: few or none, so kept apart from the pages.
  std::map<uint32_t, std::vector<std::string>> leftovers_;
  ByFolder<uint32_t> page_of_;  // each folder's page, by its name
  Counts tables_[std::size(kTables)];
  PartSorter sorter_;
  GalleryFolder out_;
  std::unique_ptr<Thumbnails> thumbnails_;  // writes into out_
  // Found items whose thumbnails are asked for, by page, oldest first.
  std::deque<std::pair<uint32_t, Item>> found_;
  SearchParts search_{
      [this](size_t number, std::string_view script) { return write_search_part(number, script); }};
  std::unique_ptr<PagedWriter> page_;   // the supplier page being written
  std::unique_ptr<PagedWriter> photo_;  // the items to photograph, across the suppliers
  PictureViews views_;                  // of the supplier page being written
  uint64_t photo_total_ = 0;
  int section_ = -1;            // of the supplier page being written, as a Section
  int photo_list_ = -1;         // its list on the to-photograph pages, as a Section
  uint64_t unused_beside_ = 0;  // of the supplier page being written
  // The near misses that are files, by their paths' hashes: a picture no item uses is shown
  // beside the items it is a near miss of, not again apart. Eight bytes a near miss; an unused
  // picture whose hash another's shares is only left out of its section.
  std::vector<uint64_t> near_files_;
  size_t near_files_unique_ = 0;  // of near_files_ when it was last made unique
};

// This minute in the local time, as a person reads it: "2025-03-14 09:05".
std::string now_shown() {
  const std::time_t now = std::time(nullptr);
  char text[32] = "";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
  }
  return text;
}

}  // namespace

GallerySite gallery_site(std::string_view output, std::string_view db_folder) {
  const platform::CurrentDir here = platform::current_dir();
  const report::AbsolutePath db = report::absolute_path(db_folder, here);
  GallerySite site;
  site.output = output;
  site.db_url = report::folder_url(report::absolute_path(output, here), db);
  site.db_shown = report::shown_path(db);
  site.made = now_shown();
  return site;
}

std::unique_ptr<Sink> gallery_report(std::string_view folder, const GallerySite& site,
                                     imaging::Codec& codec, report::Progress* progress) {
  return std::make_unique<GalleryReport>(folder, site, codec, progress);
}

Status write_gallery(std::string_view folder, std::string_view output, int code_page,
                     report::Progress* progress, imaging::Codec& codec) {
  const GallerySite site = gallery_site(output, folder);
  return report_pictures(
      folder, [&] { return gallery_report(folder, site, codec, progress); }, progress, nullptr,
      &codec, code_page);
}

}  // namespace vx::pictures
