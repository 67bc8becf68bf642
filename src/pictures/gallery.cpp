// The report as a static site to look at: index.html with the totals and one line per supplier
// folder, and a page per supplier folder with its found pictures as thumbnails, its items without
// a picture with every near miss and its fix, and its unused pictures.
//
// Plain HTML and CSS, no script, every value from a table escaped, and the thumbnails the picture
// files themselves, by relative links from the output folder to the database's images folder, so
// that the site opens from a share as files and without a network.
//
// The items come in table order while a page lists one supplier's. Each item's part of its page
// goes to one of kBuckets buffers (by page), each moved to a temporary file in runs when full; at
// the end each bucket is read back whole and its pages written. Memory holds the buffers and one
// bucket, and does not grow with the tables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "pictures/pictures.h"
#include "platform/platform.h"
#include "report/files.h"
#include "report/html.h"

namespace vx::pictures {
namespace {

using report::html_text;

constexpr size_t kBuckets = 128;

// The mark of a folder that holds a gallery of ours, and the ending of a page being written.
constexpr char kMarker[] = ".vorlix-gallery";
constexpr char kMarkerText[] =
    "This folder holds a gallery of supplier pictures made by vorlix-pictures --html.\n"
    "Its pages are replaced, and those no longer made removed, by the next run.\n";
constexpr std::string_view kPartSuffix = ".vorlix-page";
constexpr size_t kBucketBytes = size_t{16} << 10;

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
    ".cell figcaption span,.cell figcaption b{display:block;white-space:nowrap;overflow:hidden;"
    "text-overflow:ellipsis}\n"
    ".deleted{color:#a00;font-weight:normal}\n"
    "ul{margin:0;padding-left:1.2em}\n"
    "</style>\n</head>\n<body>\n";
constexpr char kFoot[] = "</body>\n</html>\n";

struct Counts {
  uint64_t items = 0, found = 0, near = 0, unused = 0, other = 0, leftovers = 0;
};

// The count cells of a row; the files no item uses belong to folders, not to tables.
std::string number_cells(const Counts& c, bool with_unused) {
  const auto cell = [](const char* what, uint64_t n) {
    return std::string("<td class=\"n\" data-count=\"") + what + "\">" + std::to_string(n) +
           "</td>";
  };
  std::string cells = cell("items", c.items) + cell("found", c.found) +
                      cell("without", c.items - c.found) + cell("near", c.near);
  if (!with_unused) return cells + "<td></td><td></td><td></td>";
  return cells + cell("unused", c.unused) + cell("other", c.other) + cell("leftovers", c.leftovers);
}

const char kCountHeads[] =
    "<th>items</th><th>found</th><th>no picture</th><th>near misses</th><th>unused "
    "pictures</th><th>other files</th><th>leftover copies</th>";

// The link to a file below images\ssr from a page: each part spelled for a URL, a "\" that a
// POSIX name holds too (url_path would take it for a separator).
std::string picture_url(std::string_view db_url, std::string_view path) {
  const std::optional<SsrPath> split = split_ssr_path(path);
  if (!split) return std::string(db_url) + report::url_path(path);
  return std::string(db_url) + "images/ssr/" + report::url_part(split->folder) + "/" +
         report::url_part(split->name);
}

// The name of a file below images\ssr in its folder.
std::string name_in_folder(std::string_view path) {
  const std::optional<SsrPath> split = split_ssr_path(path);
  return split ? split->name : std::string(path);
}

// One supplier folder's page.
struct Page {
  std::string name;  // the supplier number text, as its folder is named
  Counts counts;
};

// A part of a page in a bucket: the page, which list it belongs to, its length, then its bytes.
struct PartHead {
  uint32_t page;
  uint32_t list;  // 0 found cells, 1 rows of the items without a picture
  uint64_t size;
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
    case FixKind::kConvert:
      return "fix: convert to " + fix.to;
    case FixKind::kLeft:
      break;
  }
  return "left for a person: " + fix.why;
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

// An item of the page as HTML: a cell of the found pictures' grid, or a row of the table of the
// items without a picture.
void render(std::string& out, std::string_view part, bool found, std::string_view db_url) {
  PartReader in(part);
  const std::string_view table = kTables[in.byte()];
  const std::string_view record = in.text();
  const bool deleted = in.byte() != 0;
  const auto outcome = static_cast<Outcome>(in.byte());
  const std::string_view code = in.text();
  const std::string_view description = in.text();
  const std::string_view reference = in.text();
  const std::string_view file = in.text();  // the picture, or where it is expected
  const char* deleted_mark = deleted ? " <span class=\"deleted\">(deleted)</span>" : "";
  if (found) {
    out += "<figure class=\"cell\"><img src=\"";
    report::append_html(out, picture_url(db_url, file));
    out += "\" loading=\"lazy\" alt=\"\"><figcaption><b>";
    report::append_html(out, code);
    out += deleted_mark;
    out += "</b><span class=\"desc\">";
    report::append_html(out, description);
    out += "</span><span class=\"ref\">";
    report::append_html(out, reference);
    out += "</span></figcaption></figure>\n";
    return;
  }
  out += "<tr><td>";
  out += table;
  out += ' ';
  out += record;
  out += "</td><td><b>";
  report::append_html(out, code);
  out += deleted_mark;
  out += "</b></td><td class=\"desc\">";
  report::append_html(out, description);
  out += "</td><td class=\"ref\">";
  report::append_html(out, reference);
  out += "</td><td>";
  out += outcome_text(outcome);
  if (!file.empty()) {
    // The name it would have in this page's folder.
    out += "<br>";
    report::append_html(out, name_in_folder(file));
  }
  out += "</td><td>";
  const uint32_t near_misses = in.count();
  if (near_misses > 0) out += "<ul>";
  for (uint32_t k = 0; k < near_misses; ++k) {
    const auto kind = static_cast<NearMiss>(in.byte());
    out += "<li>";
    out += near_miss_text(kind);
    out += ": ";
    report::append_html(out, in.text());
    out += "<br>";
    report::append_html(out, in.text());
    out += "</li>";
  }
  if (near_misses > 0) out += "</ul>";
  out += "</td></tr>\n";
}

// Whether a name is one of the gallery's own pages, or a page of its own being written.
bool own_page(std::string_view name) {
  return name == "index.html" || (name.starts_with("supplier-") && name.ends_with(".html")) ||
         (name.starts_with('~') && name.ends_with(kPartSuffix));
}

// The output folder. Pages go only into a folder that is new, empty, or marked by an earlier run
// as a gallery of ours: a folder of someone else's files is never written into. A page is written
// under a temporary name and renamed into place, so that a run that fails leaves the earlier
// page whole; pages of an earlier run that this one did not write are removed at its end.
class GalleryFolder {
 public:
  bool open(const std::string& path, std::string* failure) {
    path_ = path;
    int os_error = 0;
    folder_ = platform::FolderHandle::open(path, &os_error);
    if (!folder_.is_open()) {
      if (os_error != platform::kPathNotFound && os_error != platform::kFileNotFound) {
        return fail(path + ": " + report::open_failure(os_error), failure);
      }
      // Made here, not its parents: a mistyped parent is better said than made.
      const auto [parent, name] = report::folder_and_name(path);
      const platform::FolderHandle above = platform::FolderHandle::open(parent, &os_error);
      if (above.is_open()) folder_ = above.make_folder(name, &os_error);
      if (!folder_.is_open()) {
        return fail(path + ": cannot be made (" + report::open_failure(os_error) + ")", failure);
      }
    }
    const std::optional<std::vector<std::string>> names = folder_.names();
    if (!names) return fail(path + ": cannot be listed", failure);
    if (folder_.look(kMarker).kind == platform::EntryKind::kPlainFile) return true;
    if (!names->empty()) {
      return fail(path +
                      ": holds files and is no gallery of vorlix-pictures: nothing was written "
                      "(give a new or empty folder)",
                  failure);
    }
    platform::NewFile marker = folder_.create(kMarker, &os_error);
    if (!marker.is_open() || !marker.write(kMarkerText, &os_error)) {
      return fail(
          in_output(kMarker) + ": cannot be written (" + report::write_failure(os_error) + ")",
          failure);
    }
    return true;
  }

  // A page in three calls: begun under a temporary name, its bytes added in runs, and put in
  // place of its earlier self when it is whole. False, with *failure, when it cannot be written:
  // its part is removed then, and the earlier page stays as it was.
  bool begin(const std::string& name, std::string* failure) {
    name_ = name;
    part_ = "~" + name + std::string(kPartSuffix);
    int os_error = 0;
    file_ = folder_.create(part_, &os_error);
    if (!file_.is_open() && os_error == platform::kFileExists) {
      // A part left by a run that stopped: ours, in our folder.
      folder_.remove(part_, &os_error);
      file_ = folder_.create(part_, &os_error);
    }
    if (file_.is_open()) return true;
    return fail(in_output(name) + ": cannot be written (" + report::open_failure(os_error) + ")",
                failure);
  }

  bool add(std::string_view bytes, std::string* failure) {
    int os_error = 0;
    if (file_.write(bytes, &os_error)) return true;
    drop_part();
    return fail(in_output(name_) + ": cannot be written (" + report::write_failure(os_error) + ")",
                failure);
  }

  bool end(std::string* failure) {
    file_.close();
    int os_error = 0;
    if (!folder_.replace_own(part_, name_, &os_error)) {
      const std::string why = report::open_failure(os_error);
      drop_part();
      return fail(in_output(name_) + ": cannot be written (" + why + ")", failure);
    }
    written_.insert(std::hash<std::string_view>()(name_));
    return true;
  }

  bool write(const std::string& name, std::string_view html, std::string* failure) {
    return begin(name, failure) && add(html, failure) && end(failure);
  }

  // The pages of an earlier run that this one did not write.
  void remove_stale() {
    const std::optional<std::vector<std::string>> names = folder_.names();
    if (!names) return;
    for (const std::string& name : *names) {
      if (own_page(name) && !written_.contains(std::hash<std::string_view>()(name))) {
        int os_error = 0;
        folder_.remove(name, &os_error);
      }
    }
  }

 private:
  static bool fail(const std::string& why, std::string* failure) {
    *failure = why;
    return false;
  }

  std::string in_output(std::string_view name) const { return report::join_as_given(path_, name); }

  void drop_part() {
    file_.close();
    int os_error = 0;
    folder_.remove(part_, &os_error);
  }

  platform::FolderHandle folder_;
  platform::NewFile file_;  // the page being written, under the name part_
  std::string name_;
  std::string part_;
  std::string path_;
  // The pages written, by their names' hashes: ten thousand names would cost a megabyte, and a
  // stale page whose name shares a hash is only left where it was.
  std::unordered_set<size_t> written_;
};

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
    const uint32_t id = page(item.supplier);
    Counts& c = pages_[id].counts;
    Counts& t = tables_[item.table == kTables[0] ? 0 : 1];
    const bool found = item.outcome == Outcome::kFound;
    ++c.items;
    ++t.items;
    c.found += found;
    t.found += found;
    c.near += !item.near_misses.empty();
    t.near += !item.near_misses.empty();

    Bucket& bucket = buckets_[id % kBuckets];
    std::string& out = bucket.text;
    // Room for a full run and one more part, so that the buffer does not grow beyond.
    if (out.capacity() < kBucketBytes) out.reserve(kBucketBytes + kBucketBytes / 4);
    const size_t head_at = out.size();
    out.append(sizeof(PartHead), '\0');
    // What the page shows of the item, kept compact: it is rendered when the page is written.
    put_byte(out, item.table == kTables[0] ? 0 : 1);
    put_text(out, std::to_string(item.record));
    put_byte(out, item.deleted);
    put_byte(out, static_cast<uint8_t>(item.outcome));
    put_text(out, item.code);
    put_text(out, item.description);
    put_text(out, item.reference);
    put_text(out, found ? item.picture : item.expected);
    put_count(out, item.near_misses.size());
    for (const NearMissFile& n : item.near_misses) {
      put_byte(out, static_cast<uint8_t>(n.kind));
      put_text(out, n.file);
      put_text(out, fix_words(n.fix));
    }
    const PartHead head{id, found ? 0u : 1u, out.size() - head_at - sizeof(PartHead)};
    std::memcpy(out.data() + head_at, &head, sizeof head);
    if (out.size() >= kBucketBytes) spill(bucket);
  }

  void finish(const Summary& s, const Unused& unused) override {
    // The files no item uses, each on its folder's page.
    std::vector<std::vector<std::string>> unused_by_page;
    for (const std::string& path : unused.pictures) {
      const uint32_t id = page(split_ssr_path(path).value_or(SsrPath{}).folder);
      ++pages_[id].counts.unused;
      if (unused_by_page.size() <= id) unused_by_page.resize(id + 1);
      unused_by_page[id].push_back(path);
    }
    for (const std::string& path : unused.leftovers) {
      const uint32_t id = page(split_ssr_path(path).value_or(SsrPath{}).folder);
      ++pages_[id].counts.leftovers;
      leftovers_[id].push_back(path);
    }
    for (const FolderCount& c : unused.other_files) pages_[page(c.folder)].counts.other = c.files;
    unused_by_page.resize(pages_.size());

    if (!out_.open(output_, failure_)) return;
    write_index(s);
    if (progress_) progress_->begin("pages", pages_.size());
    uint64_t done = 0;
    for (size_t b = 0; b < kBuckets && failure_->empty(); ++b) {
      // The bucket's parts, page by page in the order they came.
      const std::string text = bucket_text(buckets_[b]);
      std::map<uint32_t, std::vector<std::string_view>[2]> lists;
      for (size_t at = 0; at + sizeof(PartHead) <= text.size();) {
        PartHead head;
        std::memcpy(&head, text.data() + at, sizeof head);
        at += sizeof head;
        lists[head.page][head.list].push_back(std::string_view(text).substr(at, head.size));
        at += head.size;
      }
      for (uint32_t id = static_cast<uint32_t>(b); id < pages_.size(); id += kBuckets) {
        if (!failure_->empty()) break;
        const auto parts = lists.find(id);
        static const std::vector<std::string_view> kNone;
        write(page_file(pages_[id].name),
              supplier_page(id, parts == lists.end() ? kNone : parts->second[0],
                            parts == lists.end() ? kNone : parts->second[1], unused_by_page[id]));
        if (progress_ && ++done % 64 == 0) progress_->advance(done);
      }
    }
    if (progress_) progress_->end();
    if (!failure_->empty()) return;
    out_.remove_stale();
    platform::write_stdout(in_output("index.html") + "\n");
  }

 private:
  struct Bucket {
    std::string text;  // parts not yet moved to the temporary file
    struct Run {
      std::fpos_t at;
      size_t size;
    };
    std::vector<Run> runs;  // in the temporary file, in order
  };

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

  // Moves the bucket's parts to the temporary file (they stay in memory where none can be made
  // or written).
  void spill(Bucket& bucket) {
    if (spill_ == nullptr && !spill_failed_) spill_ = std::tmpfile();
    if (spill_ == nullptr || spill_failed_) {
      spill_failed_ = true;
      return;
    }
    Bucket::Run run;
    if (std::fgetpos(spill_, &run.at) != 0 ||
        std::fwrite(bucket.text.data(), 1, bucket.text.size(), spill_) != bucket.text.size()) {
      spill_failed_ = true;  // what was written of this run is never read: it has no Run
      return;
    }
    run.size = bucket.text.size();
    bucket.runs.push_back(run);
    bucket.text.clear();
  }

  // What went into the bucket, in order.
  std::string bucket_text(Bucket& bucket) {
    size_t size = bucket.text.size();
    for (const Bucket::Run& run : bucket.runs) size += run.size;
    std::string text;
    text.reserve(size);
    for (const Bucket::Run& run : bucket.runs) {
      const size_t at = text.size();
      text.resize(at + run.size);
      if (std::fsetpos(spill_, &run.at) != 0 ||
          std::fread(text.data() + at, 1, run.size, spill_) != run.size) {
        *failure_ = "the temporary file could not be read back";
        return std::string();
      }
    }
    text += bucket.text;
    std::string().swap(bucket.text);
    return text;
  }

  // index.html, written as it is made: with a line per supplier folder it would be megabytes.
  void write_index(const Summary& s) {
    if (!out_.begin("index.html", failure_)) return;
    std::vector<const Page*> order;
    for (const Page& p : pages_) order.push_back(&p);
    std::sort(order.begin(), order.end(),
              [](const Page* a, const Page* b) { return a->name < b->name; });
    std::string html = kHead + html_text("Pictures: " + db_) + kStyle;
    html += "<h1>Supplier pictures</h1>\n<p>" + html_text(db_) + "</p>\n";
    html += "<table class=\"totals\">\n<tr><th></th>" + std::string(kCountHeads) + "</tr>\n";
    const Counts all{s.items, s.with_picture, s.near_misses, s.unused, s.other_files, s.leftovers};
    html += "<tr id=\"all\"><th>all</th>" + number_cells(all, true) + "</tr>\n";
    for (size_t t = 0; t < std::size(kTables); ++t) {
      html += "<tr><th>" + std::string(kTables[t]) + ".dbf</th>" + number_cells(tables_[t], false) +
              "</tr>\n";
    }
    html +=
        "</table>\n<h2>Supplier folders</h2>\n<table class=\"suppliers\">\n<tr><th>folder</th>" +
        std::string(kCountHeads) + "</tr>\n";
    for (const Page* p : order) {
      html += "<tr><th><a href=\"" + html_text(report::url_part(page_file(p->name))) + "\">" +
              html_text(p->name) + "</a></th>" + number_cells(p->counts, true) + "</tr>\n";
      if (html.size() >= kBucketBytes * 4) {
        if (!out_.add(html, failure_)) return;
        html.clear();
      }
    }
    html += "</table>\n";
    html += kFoot;
    if (out_.add(html, failure_)) out_.end(failure_);
  }

  std::string supplier_page(uint32_t id, const std::vector<std::string_view>& found,
                            const std::vector<std::string_view>& without,
                            const std::vector<std::string>& unused) {
    const Page& p = pages_[id];
    const std::string folder = "images\\ssr\\" + p.name;
    std::string html = kHead + html_text(folder) + kStyle;
    html += "<p><a href=\"index.html\">All supplier folders</a></p>\n<h1>" + html_text(folder) +
            "</h1>\n<table class=\"totals\"><tr>" + kCountHeads + "</tr>\n<tr>" +
            number_cells(p.counts, true) + "</tr></table>\n";
    html += "<h2>Found pictures</h2>\n<div class=\"grid\">\n";
    for (std::string_view part : found) render(html, part, true, db_url_);
    html += "</div>\n";
    html +=
        "<h2>Items without a picture</h2>\n<table class=\"missing\">\n<tr><th>record</th>"
        "<th>code</th><th>description</th><th>reference</th><th>why</th><th>near misses and "
        "fixes</th></tr>\n";
    for (std::string_view part : without) render(html, part, false, db_url_);
    html += "</table>\n";
    html += "<h2>Unused pictures</h2>\n<div class=\"grid\">\n";
    for (const std::string& path : unused) {
      html += "<figure class=\"cell\"><img src=\"" + html_text(picture_url(db_url_, path)) +
              "\" loading=\"lazy\" alt=\"\"><figcaption><span>" + html_text(name_in_folder(path)) +
              "</span></figcaption></figure>\n";
    }
    html += "</div>\n";
    if (const auto left = leftovers_.find(id); left != leftovers_.end()) {
      // Named, not shown: a copy cut short may hold half a picture.
      html += "<h2>Leftover temporary files</h2>\n<ul class=\"leftovers\">\n";
      for (const std::string& path : left->second) {
        html += "<li>" + html_text(name_in_folder(path)) + "</li>\n";
      }
      html += "</ul>\n";
    }
    html += kFoot;
    return html;
  }

  std::string in_output(const std::string& name) const {
    return report::join_as_given(output_, name);
  }

  void write(const std::string& name, const std::string& html) {
    if (failure_->empty()) out_.write(name, html, failure_);
  }

  std::string db_;
  std::string output_;
  std::string db_url_;
  report::Progress* progress_;
  std::string* failure_;
  std::vector<Page> pages_;
  // Temporary copies a stopped fix left, by page: few or none, so kept apart from the pages.
  std::map<uint32_t, std::vector<std::string>> leftovers_;
  std::vector<int32_t> by_slot_ = std::vector<int32_t>(kSupplierSlots, -1);
  std::unordered_map<std::string, uint32_t> by_name_;
  Counts tables_[std::size(kTables)];
  std::vector<Bucket> buckets_ = std::vector<Bucket>(kBuckets);
  std::FILE* spill_ = nullptr;
  bool spill_failed_ = false;
  GalleryFolder out_;
};

}  // namespace

std::unique_ptr<Sink> gallery_report(std::string_view folder, std::string_view output,
                                     const std::string& db_url, report::Progress* progress,
                                     std::string* failure) {
  return std::make_unique<GalleryReport>(folder, output, db_url, progress, failure);
}

}  // namespace vx::pictures
