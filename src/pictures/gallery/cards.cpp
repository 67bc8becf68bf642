#include "pictures/gallery/cards.h"

#include <optional>

#include "picture_rule/picture_rule.h"
#include "report/html.h"

namespace vx::pictures {

using report::append_html;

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

namespace {

// The link to a file below images\ssr from a page: each part spelled for a URL, a "\" that a
// POSIX name holds too (url_path would take it for a separator). `utf8_name`: the file's name is
// in UTF-8 already (Unused::unnameable).
std::string picture_url(std::string_view db_url, std::string_view path, bool utf8_name = false) {
  const std::optional<SsrPath> split = split_ssr_path(path);
  if (!split) return std::string(db_url) + report::url_path(path);
  static const std::string pictures = report::url_path(kSupplierPictures) + "/";
  return std::string(db_url) + pictures + report::url_part(split->folder) + "/" +
         (utf8_name ? report::url_part_utf8(split->name) : report::url_part(split->name));
}

}  // namespace

std::string item_anchor(const ItemView& v) {
  return "i-" + std::string(v.table) + "-" + std::string(v.record);
}

std::string name_in_folder(std::string_view path) {
  const std::optional<SsrPath> split = split_ssr_path(path);
  return split ? split->name : std::string(path);
}

std::vector<std::string_view> pictures_of(const ItemView& v) {
  std::vector<std::string_view> shown;
  if (v.outcome == Outcome::kFound) shown.push_back(v.matched.empty() ? v.file : v.matched);
  for (const ItemView::Near& n : v.near) {
    if (near_miss_file(n.kind)) shown.push_back(n.file);
  }
  return shown;
}

namespace {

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

// The attributes every item's card or row opens with: its anchor, and what kind of entry it is
// for the filter (found, cannot, near, photo, blank, unused).
void entry_attributes(std::string& out, const ItemView& v, const char* kind) {
  out += " id=\"" + item_anchor(v) + "\" data-f data-k=\"";
  out += kind;
  out += "\">";
}

}  // namespace

// A found picture's card.
void found_card(std::string& out, const ItemView& v, const Thumbnail& t, std::string_view db_url) {
  const bool wild = !v.matched.empty();
  const std::string_view file = wild ? v.matched : v.file;
  out += wild ? "<figure class=\"card wild\"" : "<figure class=\"card\"";
  entry_attributes(out, v, t.shown ? "found" : "cannot");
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
  out += "<div class=\"card near\"";
  entry_attributes(out, v, "near");
  out += "<p>";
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
  out += "<tr";
  entry_attributes(out, v, supplier ? "blank" : "photo");
  out += "<td class=\"muted\">" + record_words(v) + "</td><td>";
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
  out += "<figure class=\"card\" data-f data-k=\"unused\">";
  picture_link(out, db_url, path, t);
  out += "<figcaption><span class=\"name\">";
  append_html(out, name_in_folder(path));
  out += "</span></figcaption></figure>\n";
}

// The card of an unused picture whose name the code page cannot spell (Unused::unnameable): no
// thumbnail, as the program cannot open it, but a link to the file by its own name, in UTF-8.
void unnameable_card(std::string& out, std::string_view path, std::string_view db_url) {
  out += "<figure class=\"card\" data-f data-k=\"unused\">";
  picture_link_to(out, picture_url(db_url, path, true), Thumbnail{"", kUnnameableWords, false});
  out += "<figcaption><span class=\"name\">";
  append_html(out, name_in_folder(path));
  out += "</span></figcaption></figure>\n";
}

}  // namespace vx::pictures
