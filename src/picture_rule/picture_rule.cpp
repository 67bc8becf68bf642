/*
 * Works out where an item's supplier picture lies, from its stock reference and supplier number. A
 * raw reference is cleaned first; resolve_picture then joins the supplier's folder to six
 * candidate names and lets choose_picture pick one. The file test is passed in, so the choice
 * itself touches no disk and works with another test too.
 */
#include "picture_rule/picture_rule.h"

#include <algorithm>

#include "runtime/files.h"
#include "runtime/numbers.h"
#include "runtime/text.h"

namespace vx {

std::string clean_stock_reference(const Value& supstkref) {
  // Blanks go first, so that "( L )" is also caught as "(L)" below: "AB ( L )/2" becomes
  // "AB(L)/2", then "AB/2", then "AB".
  std::string ref = STRTRAN(supstkref, " ", "");
  ref = STRTRAN(ref, "&", "+");
  ref = STRTRAN(ref, "(L)", "");
  ref = TRIM(ref);
  // AT counts from 1, so "/12" is cut to an empty reference, for which no picture is looked for.
  if (contains("/", ref)) ref = LEFT(ref, AT("/", ref) - 1);
  if (contains("\\", ref)) ref = LEFT(ref, AT("\\", ref) - 1);
  return ref;
}

bool looks_for_picture(const std::string& reference) { return !EMPTY(reference); }

std::string supplier_folder_text(const Value& supplier) { return LTRIM(STR(supplier, 4)); }

std::string supplier_picture_folder(std::string_view supplier_text) {
  std::string folder(kSupplierPictures);
  folder.append(1, '\\').append(supplier_text).append(1, '\\');
  return folder;
}

std::string ssr_path(std::string_view folder, std::string_view name) {
  return supplier_picture_folder(folder).append(name);
}

std::optional<SsrPath> split_ssr_path(std::string_view path) {
  const std::string_view top = kSupplierPictures;
  // The size is tested before the index, and the separator test refuses a sibling such as
  // "images\ssr2\7\a.jpg".
  if (!path.starts_with(top) || path.size() == top.size() || path[top.size()] != '\\') {
    return std::nullopt;
  }
  const std::string_view rest = path.substr(top.size() + 1);
  const size_t cut = rest.find('\\');
  if (cut == std::string_view::npos) return std::nullopt;
  return SsrPath{std::string(rest.substr(0, cut)), std::string(rest.substr(cut + 1))};
}

PictureNames picture_names(const std::string& reference) {
  const std::string forms[] = {reference, LOWER(reference), UPPER(reference)};
  PictureNames names;
  size_t k = 0;
  // choose_picture relies on this layout: 0 to 2 are ".jpg", 3 to 5 ".png".
  for (const char* extension : {".jpg", ".png"}) {
    for (const std::string& form : forms) names[k++] = form + extension;
  }
  return names;
}

int choose_picture(const PictureNames& names,
                   const std::function<bool(const std::string&)>& passes) {
  int chosen = -1;
  for (int half = 0; half < 2; ++half) {
    const auto first = names.begin() + half * 3;
    for (int k = half * 3; k < half * 3 + 3; ++k) {
      // A name spelt as one tried before in this half (a reference without lower-case letters,
      // say) has already failed: asking again would cost a round trip on a share.
      if (std::find(first, names.begin() + k, names[k]) != names.begin() + k) continue;
      if (passes(names[k])) {
        chosen = k;  // a ".png" found later replaces a ".jpg"
        // Leaves this half only: if names 1 and 4 pass, the result is 4.
        break;
      }
    }
  }
  return chosen;
}

std::string resolve_picture(const Value& supplier, const std::string& reference) {
  if (!looks_for_picture(reference)) return std::string();
  // A supplier too wide for four columns gives "****", which no folder matches.
  const std::string folder = supplier_picture_folder(supplier_folder_text(supplier));
  const PictureNames names = picture_names(reference);
  const int chosen =
      choose_picture(names, [&](const std::string& name) { return file_exists(folder + name); });
  // The name keeps the spelling that passed, which may differ from the file's own where letter
  // case is ignored.
  return chosen < 0 ? std::string() : folder + names[chosen];
}

}  // namespace vx
