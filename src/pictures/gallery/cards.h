// The HTML of the gallery's cards and rows, each table value escaped: a found picture's card,
// an item's near misses beside it with their fixes, an item to photograph as a row, an unused
// picture's card, and the rows of counts. A card's picture opens its view (view.h), which shows
// the picture itself, linked relatively from the output folder (`db_url`, the database folder's
// URL from there).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/gallery/item_record.h"
#include "pictures/gallery/thumbnails.h"
#include "pictures/gallery/view.h"

namespace vx::pictures {

// Of the items, `found` have a picture, `cannot` of those one the shop's program cannot show.
struct Counts {
  uint64_t items = 0, found = 0, near = 0, unused = 0, other = 0, leftovers = 0;
  uint64_t cannot = 0;
  uint64_t near_files = 0;     // near misses shown with a thumbnail
  uint64_t unused_beside = 0;  // unused pictures that are near misses, shown beside their items
  uint64_t unnameable = 0;     // unused pictures named outside the code page: no thumbnail
  // The entries of the folder's page: its items and the unused pictures shown apart.
  uint64_t entries() const { return items + unused - unused_beside; }
  uint64_t photo() const { return items - found - near; }
};

// The heads of the count cells, the words each cell says of itself where heads are not shown.
std::string count_heads();
// The count cells of a row (`with_unused`: also the files no item uses).
std::string number_cells(const Counts& c, bool with_unused);
// What the counts' words mean, in a line each.
std::string count_legend();

// How a section lays out its entries.
struct Layout {
  const char* open;
  const char* close;
};
inline constexpr Layout kCards = {"<div class=\"grid\">\n", "</div>\n"};
inline constexpr Layout kWideCards = {"<div class=\"grid wide\">\n", "</div>\n"};
inline constexpr Layout kRows = {
    "<table class=\"rows\">\n<tr class=\"head\"><th>record</th><th>item</th><th>why, and what to "
    "do</th></tr>\n",
    "</table>\n"};
inline constexpr Layout kCannotRows = {
    "<table class=\"rows\">\n<tr class=\"head\"><th>record</th><th>item</th><th>why it cannot be "
    "shown, and what to do</th></tr>\n",
    "</table>\n"};
inline constexpr Layout kSupplierRows = {
    "<table class=\"rows\">\n<tr class=\"head\"><th>record</th><th>item</th><th>supplier</th>"
    "</tr>\n",
    "</table>\n"};

// The anchor of an item's card or row on its page: "i-<table>-<record>".
std::string item_anchor(const ItemView& v);

// The name of a file below images\ssr in its folder.
std::string name_in_folder(std::string_view path);

// The thumbnails an item's card asks for while its page is written, in order: its near misses'
// (a found picture's comes with its record).
std::vector<std::string_view> pictures_of(const ItemView& v);

// The cards' pictures open their views, kept in `views` for the page's end (view.h); without
// `views` they link to the pictures themselves.

// Whether a found picture counts as one that cannot be shown: its thumbnail says so, or it was
// found through a wildcard (`wild`), a name the caller cannot open.
bool counts_as_cannot(const Thumbnail& t, bool wild);

// A found picture's card, its thumbnail `t`.
void found_card(std::string& out, const ItemView& v, const Thumbnail& t, std::string_view db_url,
                PictureViews* views = nullptr);
// An item with near misses, a thumbnail of each that is a file in `thumbs`, in order.
void near_card(std::string& out, const ItemView& v, const std::vector<Thumbnail>& thumbs,
               std::string_view db_url, PictureViews* views = nullptr);
// A row of an item to photograph; `supplier` adds its supplier, named by `supplier_name`.
void photo_row(std::string& out, const ItemView& v, bool supplier,
               const std::function<std::string(std::string_view)>& supplier_name);
// What an owner is told of a picture that cannot be shown, for its why (Thumbnail::why or
// kWildcardWhy): who cannot show it, and what to do.
std::string cannot_show_words(std::string_view why);
// A row of an item whose picture cannot be shown, with why.
void cannot_row(std::string& out, const ItemView& v);
// An unused picture's card.
void unused_card(std::string& out, std::string_view path, const Thumbnail& t,
                 std::string_view db_url, PictureViews* views = nullptr);
// An unused picture whose name the code page cannot spell: a link, no thumbnail.
void unnameable_card(std::string& out, std::string_view path, std::string_view db_url,
                     PictureViews* views = nullptr);

}  // namespace vx::pictures
