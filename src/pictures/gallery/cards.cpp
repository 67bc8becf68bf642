#include "pictures/gallery/cards.h"

#include <algorithm>
#include <optional>

#include "picture_rule/picture_rule.h"
#include "report/files.h"
#include "report/html.h"

namespace vx::pictures {

using report::append_html;

namespace {

// The count columns: the cell's key (data-count), its head, and what it means.
struct CountColumn {
  const char* key;
  const char* head;
  const char* meaning;
};
constexpr CountColumn kCountColumns[] = {
    {"items", "items", "in the merchandise and standard stock tables"},
    {"with", "with a picture", "a picture the shop's program can show"},
    {"cannot", "cannot be shown",
     "a file under the item's name that the shop's program cannot show: the picture to replace"},
    {"without", "no picture", "no file under the item's name"},
    {"near", "a fix away",
     "of those without, a file under a slightly different name that vorlix-pictures --fix can "
     "rename, copy or convert"},
    {"unused", "pictures no item uses", "in a supplier's folder, under no item's name"},
    {"other", "other files", "files in the folders that are not pictures"},
    {"leftovers", "left-over copies", "temporary files of a fix that was stopped"},
};
constexpr size_t kTableColumns = 5;  // the rest belong to folders, not to tables

}  // namespace

std::string count_heads() {
  std::string html;
  for (const CountColumn& c : kCountColumns) html += std::string("<th>") + c.head + "</th>";
  return html;
}

// The count cells of a row. Each says what it counts, in its head's words, for narrow screens
// where the heads are not shown.
std::string number_cells(const Counts& c, bool with_unused) {
  const uint64_t values[] = {c.items, c.found - c.cannot, c.cannot, c.items - c.found,
                             c.near,  c.unused,           c.other,  c.leftovers};
  static_assert(std::size(values) == std::size(kCountColumns));
  std::string cells;
  for (size_t k = 0; k < std::size(values); ++k) {
    if (k >= kTableColumns && !with_unused) {
      cells += "<td></td>";
      continue;
    }
    cells += std::string("<td class=\"n\" data-l=\"") + kCountColumns[k].head + "\" data-count=\"" +
             kCountColumns[k].key + "\">" + std::to_string(values[k]) + "</td>";
  }
  return cells;
}

std::string count_legend() {
  std::string html = "<dl class=\"legend\">";
  for (const CountColumn& c : kCountColumns) {
    html += std::string("<dt>") + c.head + "</dt><dd>" + c.meaning + "</dd>";
  }
  return html + "</dl>\n";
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
  if (v.outcome == Outcome::kFound) return shown;
  for (const ItemView::Near& n : v.near) {
    if (near_miss_file(n.kind)) shown.push_back(n.file);
  }
  return shown;
}

namespace {

// The picture area of a card: the thumbnail, or why the picture cannot be shown; a link to the
// picture's view (`view`, kept in `views`), or without them to the picture itself.
void picture_link_to(std::string& out, PictureView view, const Thumbnail& t, PictureViews* views) {
  out += "<a class=\"pic";
  out += t.shown ? "" : " bad";
  out += "\" href=\"";
  if (views != nullptr) {
    view.thumbnail = &t;
    views->add(view);
    out += "#" + view.id;
  } else {
    append_html(out, view.url);
  }
  out += "\">";
  if (t.shown) {
    out += "<img src=\"";
    append_html(out, t.file);
    out += "\" alt=\"";
    append_html(out, view.description.empty() ? view.name : view.description);
    out += "\" loading=\"lazy\">";
  } else {
    out += t.judged ? "<span>cannot be shown</span>" : "<span>no thumbnail</span>";
    out += "<small class=\"why\">";
    append_html(out, t.why);
    out += "</small>";
  }
  out += "</a>";
}

// What a view of the item's picture shows of the item.
PictureView item_view(const ItemView& v, std::string id) {
  PictureView view;
  view.id = std::move(id);
  view.back = item_anchor(v);
  view.code = v.code;
  view.description = v.description;
  view.reference = v.reference;
  return view;
}

// The anchor of an unused picture's card: its name in its folder, spelled for an id (`n-` for a
// name in UTF-8 already, which may spell another's bytes).
std::string unused_anchor(std::string_view name, bool utf8_name) {
  return (utf8_name ? "n-" : "u-") + report::spelled_name(name, ".");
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

// Where an administrator finds the item: "imerch.dbf record 17".
std::string record_words(const ItemView& v) {
  return std::string(v.table) + ".dbf record " + std::string(v.record);
}

// Why an item has no picture: "no file: AB12.jpg".
void missing_why(std::string& out, const ItemView& v) {
  out += "<span class=\"why\">";
  out += outcome_text(v.outcome);
  if (!v.file.empty()) {
    out += ": ";
    append_html(out, name_in_folder(v.file));
  }
  out += "</span>";
}

// What is wrong with an item without a picture, and what to do about it.
void missing_words(std::string& out, const ItemView& v) {
  missing_why(out, v);
  out += " <span class=\"todo\">";
  switch (v.outcome) {
    case Outcome::kNoFile:
      out += "Save its picture under this name.";
      break;
    case Outcome::kNoSupplierFolder:
      out += "Make the supplier's folder, then save its picture there under this name.";
      break;
    case Outcome::kSupplierTooWide:
      out += "Correct its supplier number: the shop's program takes four digits at most.";
      break;
    default:
      break;
  }
  out += "</span>";
}

// The attributes every item's card or row opens with: its anchor, and what kind of entry it is
// for the filter (found, cannot, near, photo, blank, unused).
void entry_attributes(std::string& out, const ItemView& v, const char* kind) {
  out += " id=\"" + item_anchor(v) + "\" data-f data-k=\"";
  out += kind;
  out += "\">";
}

}  // namespace

std::string cannot_show_words(std::string_view why) {
  static constexpr std::string_view kUnder = " content under a ";
  if (why == kWildcardWhy) {
    return "The shop's program is given a name with a wildcard (* or ?) in it, which it cannot "
           "open. Correct the item's supplier stock reference.";
  }
  if (why.find(kUnder) != std::string_view::npos) {
    return "The shop's program reads a picture by the ending of its name, and this file holds " +
           std::string(why) +
           " (a browser may show it all the same). Replace the picture with one saved under its "
           "own ending, or rename the file.";
  }
  if (why == "empty file") return "The file is empty. Replace the picture.";
  if (why == "not a picture") return "The file holds no picture. Replace the picture.";
  if (why.starts_with("cut off") || why.starts_with("damaged")) {
    return "The picture is cut off or damaged. Replace the picture.";
  }
  return "The shop's program cannot show this picture. Replace the picture.";
}

bool counts_as_cannot(const Thumbnail& t, bool wild) { return wild || (!t.shown && t.judged); }

// A found picture's card; one that cannot be shown says what to do.
void found_card(std::string& out, const ItemView& v, const Thumbnail& t, std::string_view db_url,
                PictureViews* views) {
  const bool wild = !v.matched.empty();
  const bool cannot = counts_as_cannot(t, wild);
  const std::string_view file = wild ? v.matched : v.file;
  out += wild ? "<figure class=\"card wild\"" : "<figure class=\"card\"";
  entry_attributes(out, v, cannot ? "cannot" : "found");
  PictureView view = item_view(v, "v-" + item_anchor(v));
  view.url = picture_url(db_url, file);
  const std::string name = name_in_folder(file);
  view.name = name;
  picture_link_to(out, std::move(view), t, views);
  out += "<figcaption>";
  item_words(out, v, "b");
  out += "<span class=\"name\">";
  append_html(out, name);
  out += "</span>";
  if (wild) {
    out += "<span class=\"note\">Given as ";
    append_html(out, name_in_folder(v.file));
    out += "</span>";
  }
  if (cannot) {
    out += "<span class=\"todo\">";
    append_html(out, cannot_show_words(wild ? std::string_view(kWildcardWhy) : t.why));
    out += "</span>";
  }
  out += "<small class=\"tech\">" + record_words(v) + "</small></figcaption></figure>\n";
}

// An item with near misses: each shown beside it with its fix.
void near_card(std::string& out, const ItemView& v, const std::vector<Thumbnail>& thumbs,
               std::string_view db_url, PictureViews* views) {
  out += "<div class=\"card near\"";
  entry_attributes(out, v, "near");
  out += "<p>";
  item_words(out, v, "b");
  out += "<br>";
  missing_why(out, v);
  const bool fixed = std::any_of(v.near.begin(), v.near.end(), [](const ItemView::Near& n) {
    return n.fix_kind != FixKind::kLeft;
  });
  out += " <span class=\"todo\">";
  out += fixed ? "A file below is nearly its picture: run vorlix-pictures --fix to make it so."
               : "A file below is nearly its picture, but needs a person: see why.";
  out += "</span> <small class=\"tech\">" + record_words(v) + "</small></p><ul class=\"misses\">";
  size_t next = 0;
  for (const ItemView::Near& n : v.near) {
    out += "<li>";
    if (near_miss_file(n.kind) && next < thumbs.size()) {
      PictureView view = item_view(v, "v-" + item_anchor(v) + "-" + std::to_string(next + 1));
      view.url = picture_url(db_url, n.file);
      const std::string name = name_in_folder(n.file);
      view.name = name;
      const std::string note = std::string("near miss: ") + near_miss_text(n.kind);
      view.note = note;
      picture_link_to(out, std::move(view), thumbs[next++], views);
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
  out += "<td class=\"tech\">" + record_words(v) + "</td><td>";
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
    missing_words(out, v);
  }
  out += "</td></tr>\n";
}

void cannot_row(std::string& out, const ItemView& v) {
  out += "<tr";
  entry_attributes(out, v, "cannot");
  out += "<td class=\"tech\">" + record_words(v) + "</td><td>";
  item_words(out, v, "b");
  out += " <span class=\"name\">";
  append_html(out, name_in_folder(v.matched.empty() ? v.file : v.matched));
  out += "</span></td><td><span class=\"why\">";
  append_html(out, v.why);
  out += "</span> <span class=\"todo\">";
  append_html(out, cannot_show_words(v.why));
  out += "</span></td></tr>\n";
}

namespace {

// The card of a picture no item uses, `url` its link; `utf8_name`: its name is in UTF-8 already.
void unused_figure(std::string& out, std::string_view path, std::string url, bool utf8_name,
                   const Thumbnail& t, PictureViews* views) {
  const std::string name = name_in_folder(path);
  PictureView view;
  view.back = unused_anchor(name, utf8_name);
  view.id = "v-" + view.back;
  view.url = std::move(url);
  view.name = name;
  out += "<figure class=\"card\" id=\"" + view.back + "\" data-f data-k=\"unused\">";
  picture_link_to(out, std::move(view), t, views);
  out += "<figcaption><span class=\"name\">";
  append_html(out, name);
  out += "</span></figcaption></figure>\n";
}

}  // namespace

// An unused picture's card.
void unused_card(std::string& out, std::string_view path, const Thumbnail& t,
                 std::string_view db_url, PictureViews* views) {
  unused_figure(out, path, picture_url(db_url, path), false, t, views);
}

// The card of an unused picture whose name the code page cannot spell (Unused::unnameable): no
// thumbnail, as the program cannot open it, but a link to the file by its own name, in UTF-8.
void unnameable_card(std::string& out, std::string_view path, std::string_view db_url,
                     PictureViews* views) {
  const Thumbnail none{"", kUnnameableWords, false, std::nullopt};
  unused_figure(out, path, picture_url(db_url, path, true), true, none, views);
}

}  // namespace vx::pictures
