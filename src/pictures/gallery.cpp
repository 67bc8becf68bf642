// The report as a static site to look at: index.html with the totals and one line per supplier
// folder, and a page per supplier folder with its found pictures as thumbnails, its items without
// a picture with every near miss and its fix, and its unused pictures.
//
// Plain HTML and CSS, no script, every value from a table escaped, and the thumbnails the picture
// files themselves, by relative links from the output folder to the database's images folder, so
// that the site opens from a share as files and without a network.
//
// The items come in table order while a page lists one supplier's: each page's parts are kept in
// memory up to kKeptBytes over all pages, then moved to a temporary file in runs and read back,
// page by page, at the end; memory does not grow with the tables.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>

#include "pictures/pictures.h"
#include "platform/platform.h"
#include "report/files.h"
#include "report/html.h"

namespace vx::pictures {
namespace {

using report::html_text;

constexpr size_t kKeptBytes = size_t{16} << 20;

// The tables' texts are in the system's ANSI code page; western Windows has this one.
constexpr char kHead[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"windows-1252\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
constexpr char kStyle[] =
    "</title>\n<style>\n"
    "body{font:14px/1.4 sans-serif;margin:1em 2em;color:#222}\n"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em}\n"
    "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 8px;"
    "text-align:left;vertical-align:top}\n"
    "td.n{text-align:right}\n"
    ".grid{display:flex;flex-wrap:wrap;gap:8px}\n"
    ".cell{width:168px;height:236px;margin:0;border:1px solid #ccc;padding:4px;"
    "overflow:hidden;box-sizing:border-box}\n"
    ".cell img{width:158px;height:158px;object-fit:contain;background:#f4f4f4;display:block}\n"
    ".cell figcaption{font-size:12px;overflow:hidden}\n"
    ".cell figcaption span{display:block;white-space:nowrap;overflow:hidden;"
    "text-overflow:ellipsis}\n"
    ".code{font-weight:bold}.deleted{color:#a00}\n"
    "ul{margin:0;padding-left:1.2em}\n"
    "</style>\n</head>\n<body>\n";
constexpr char kFoot[] = "</body>\n</html>\n";

struct Counts {
  uint64_t items = 0, found = 0, near = 0, unused = 0;
};

std::string number_cells(const Counts& c, bool with_unused) {
  const auto cell = [](const char* what, uint64_t n) {
    return std::string("<td class=\"n\" data-count=\"") + what + "\">" + std::to_string(n) +
           "</td>";
  };
  return cell("items", c.items) + cell("found", c.found) + cell("without", c.items - c.found) +
         cell("near", c.near) + (with_unused ? cell("unused", c.unused) : "<td></td>");
}

const char kCountHeads[] =
    "<th>items</th><th>found</th><th>no picture</th><th>near misses</th><th>unused "
    "pictures</th>";

// One supplier folder's page, as its parts come.
struct Page {
  std::string name;  // the supplier number text, as its folder is named
  Counts counts;
  std::string kept[2];  // found cells; rows of the items without a picture
  struct Run {
    std::fpos_t at;
    size_t size;
  };
  std::vector<Run> spilled[2];
};

// The page's file name: the folder's name with any byte but letters, digits and "-" as _XX.
std::string page_file(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file = "supplier-";
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-') {
      file += c;
    } else {
      file += '_';
      file += kHex[b >> 4];
      file += kHex[b & 15];
    }
  }
  return file + ".html";
}

std::string fix_words(const Fix& fix) {
  switch (fix.kind) {
    case FixKind::kRename:
      return "fix: rename to " + fix.to;
    case FixKind::kCopy:
      return "fix: copy to " + fix.to;
    case FixKind::kLeft:
      break;
  }
  return "left for a person: " + fix.why;
}

class GalleryReport : public Sink {
 public:
  GalleryReport(std::string_view db, std::string_view output, std::string db_url,
                report::Progress* progress, std::string* failure)
      : db_(db),
        output_(output),
        db_url_(std::move(db_url)),
        progress_(progress),
        failure_(failure) {}
  ~GalleryReport() override {
    if (spill_ != nullptr) std::fclose(spill_);
  }
  GalleryReport(const GalleryReport&) = delete;
  GalleryReport& operator=(const GalleryReport&) = delete;

  void item(const Item& item) override {
    Page& p = page(item.supplier);
    Counts& t = tables_[std::string(item.table)];
    ++p.counts.items;
    ++t.items;
    const bool found = item.outcome == Outcome::kFound;
    if (found) {
      ++p.counts.found;
      ++t.found;
    }
    if (!item.near_misses.empty()) {
      ++p.counts.near;
      ++t.near;
    }
    std::string& out = p.kept[found ? 0 : 1];
    const size_t before = out.size();
    if (found) {
      out += "<figure class=\"cell\"><img src=\"" + html_text(db_url_ + url(item.picture)) +
             "\" loading=\"lazy\" width=\"158\" height=\"158\" alt=\"\"><figcaption>"
             "<span class=\"code\">" +
             html_text(item.code) + deleted(item) + "</span><span class=\"desc\">" +
             html_text(item.description) + "</span><span class=\"ref\">" +
             html_text(item.reference) + "</span></figcaption></figure>\n";
    } else {
      out += "<tr><td>" + std::string(item.table) + " " + std::to_string(item.record) +
             "</td><td class=\"code\">" + html_text(item.code) + deleted(item) +
             "</td><td class=\"desc\">" + html_text(item.description) + "</td><td class=\"ref\">" +
             html_text(item.reference) + "</td><td>" + html_text(outcome_text(item.outcome)) +
             (item.expected.empty() ? "" : "<br>" + html_text(item.expected)) + "</td><td>";
      if (!item.near_misses.empty()) {
        out += "<ul>";
        for (const NearMissFile& n : item.near_misses) {
          out += "<li>" + html_text(near_miss_text(n.kind)) + ": " + html_text(n.file) + "<br>" +
                 html_text(fix_words(n.fix)) + "</li>";
        }
        out += "</ul>";
      }
      out += "</td></tr>\n";
    }
    kept_ += out.size() - before;
    if (kept_ >= kKeptBytes) spill();
  }

  void finish(const Summary& s, const std::vector<std::string>& unused) override {
    // The unused pictures by folder: each path is images\ssr\<folder>\<name>.
    std::map<std::string, std::vector<std::string>> unused_by_page;
    for (const std::string& path : unused) {
      const size_t name_at = path.rfind('\\');
      const std::string folder = path.substr(11, name_at - 11);
      unused_by_page[folder].push_back(path);
      ++page(folder).counts.unused;
    }
    std::vector<Page*> order;
    for (Page& p : pages_) order.push_back(&p);
    std::sort(order.begin(), order.end(),
              [](const Page* a, const Page* b) { return a->name < b->name; });

    if (!platform::folder_exists(output_)) platform::make_folders(output_);
    write("index.html", index(s, order));
    if (progress_) progress_->begin("pages", order.size());
    uint64_t done = 0;
    for (Page* p : order) {
      if (!failure_->empty()) break;
      write(page_file(p->name), supplier_page(*p, unused_by_page[p->name]));
      if (progress_ && ++done % 64 == 0) progress_->advance(done);
    }
    if (progress_) progress_->end();
    if (failure_->empty()) platform::write_stdout(in_output("index.html") + "\n");
  }

 private:
  static std::string deleted(const Item& item) {
    return item.deleted ? " <span class=\"deleted\">(deleted)</span>" : "";
  }

  static std::string url(std::string_view path) { return report::url_path(path); }

  Page& page(const std::string& name) {
    const auto [at, added] = by_name_.try_emplace(name, pages_.size());
    if (added) pages_.emplace_back().name = name;
    return pages_[at->second];
  }

  // Moves every page's kept parts to the temporary file (they stay in memory where none can be
  // made or written).
  void spill() {
    kept_ = 0;
    if (spill_ == nullptr && !spill_failed_) spill_ = std::tmpfile();
    if (spill_ == nullptr || spill_failed_) {
      spill_failed_ = true;
      return;
    }
    for (Page& p : pages_) {
      for (int part = 0; part < 2; ++part) {
        std::string& text = p.kept[part];
        if (text.empty()) continue;
        Page::Run run;
        if (std::fgetpos(spill_, &run.at) != 0 ||
            std::fwrite(text.data(), 1, text.size(), spill_) != text.size()) {
          spill_failed_ = true;
          return;  // what was written of this run is never read: it has no Run
        }
        run.size = text.size();
        p.spilled[part].push_back(run);
        text.clear();
        text.shrink_to_fit();
      }
    }
  }

  // The page's part: what was moved to the temporary file, in order, then what was kept.
  std::string part(Page& p, int which) {
    std::string text;
    for (const Page::Run& run : p.spilled[which]) {
      const size_t at = text.size();
      text.resize(at + run.size);
      if (std::fsetpos(spill_, &run.at) != 0 ||
          std::fread(text.data() + at, 1, run.size, spill_) != run.size) {
        *failure_ = "the temporary file could not be read back";
      }
    }
    return text + p.kept[which];
  }

  std::string index(const Summary& s, const std::vector<Page*>& order) {
    std::string html = kHead + html_text("Pictures: " + db_) + kStyle;
    html += "<h1>Supplier pictures</h1>\n<p>" + html_text(db_) + "</p>\n";
    html += "<table class=\"totals\">\n<tr><th></th>" + std::string(kCountHeads) + "</tr>\n";
    const Counts all{s.items, s.with_picture, s.near_misses, s.unused};
    html += "<tr id=\"all\"><th>all</th>" + number_cells(all, true) + "</tr>\n";
    for (std::string_view table : kTables) {
      html += "<tr><th>" + std::string(table) + ".dbf</th>" +
              number_cells(tables_[std::string(table)], false) + "</tr>\n";
    }
    html +=
        "</table>\n<h2>Supplier folders</h2>\n<table class=\"suppliers\">\n<tr><th>folder</th>" +
        std::string(kCountHeads) + "</tr>\n";
    for (const Page* p : order) {
      html += "<tr><th><a href=\"" + html_text(report::url_part(page_file(p->name))) + "\">" +
              html_text(p->name) + "</a></th>" + number_cells(p->counts, true) + "</tr>\n";
    }
    return html + "</table>\n" + kFoot;
  }

  std::string supplier_page(Page& p, const std::vector<std::string>& unused) {
    const std::string folder = "images\\ssr\\" + p.name;
    std::string html = kHead + html_text(folder) + kStyle;
    html += "<p><a href=\"index.html\">All supplier folders</a></p>\n<h1>" + html_text(folder) +
            "</h1>\n<table class=\"totals\"><tr>" + kCountHeads + "</tr>\n<tr>" +
            number_cells(p.counts, true) + "</tr></table>\n";
    html += "<h2>Found pictures</h2>\n<div class=\"grid\">\n" + part(p, 0) + "</div>\n";
    html +=
        "<h2>Items without a picture</h2>\n<table class=\"missing\">\n<tr><th>record</th>"
        "<th>code</th><th>description</th><th>reference</th><th>why</th><th>near misses and "
        "fixes</th></tr>\n" +
        part(p, 1) + "</table>\n";
    html += "<h2>Unused pictures</h2>\n<div class=\"grid\">\n";
    for (const std::string& path : unused) {
      html += "<figure class=\"cell\"><img src=\"" + html_text(db_url_ + url(path)) +
              "\" loading=\"lazy\" width=\"158\" height=\"158\" alt=\"\"><figcaption><span>" +
              html_text(path.substr(path.rfind('\\') + 1)) + "</span></figcaption></figure>\n";
    }
    return html + "</div>\n" + kFoot;
  }

  // A file of the output folder, spelt with the separator the folder was given with.
  std::string in_output(const std::string& name) const {
    const bool backslashes = output_.find('\\') != std::string::npos;
    const bool ends = !output_.empty() && (output_.back() == '/' || output_.back() == '\\');
    return output_ + (ends ? "" : backslashes ? "\\" : "/") + name;
  }

  void write(const std::string& name, const std::string& html) {
    const std::string path = in_output(name);
    int os_error = 0;
    if (!platform::write_to_file(path, html, platform::WriteAt::kEmptied, &os_error)) {
      *failure_ = path + ": cannot be written (" + report::open_failure(os_error) + ")";
    }
  }

  std::string db_;
  std::string output_;
  std::string db_url_;
  report::Progress* progress_;
  std::string* failure_;
  std::deque<Page> pages_;
  std::unordered_map<std::string, size_t> by_name_;
  std::map<std::string, Counts> tables_;
  size_t kept_ = 0;
  std::FILE* spill_ = nullptr;
  bool spill_failed_ = false;
};

}  // namespace

std::unique_ptr<Sink> gallery_report(std::string_view folder, std::string_view output,
                                     const std::string& db_url, report::Progress* progress,
                                     std::string* failure) {
  return std::make_unique<GalleryReport>(folder, output, db_url, progress, failure);
}

}  // namespace vx::pictures
