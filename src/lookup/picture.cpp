#include "lookup/picture.h"

#include "runtime/numbers.h"
#include "runtime/text.h"
#include "runtime/files.h"

namespace vx {

std::string resolve_picture(const Value& supplier, const std::string& reference) {
  if (EMPTY(reference)) return std::string();
  // A supplier too wide for four columns gives "****", which no folder matches.
  const std::string folder = "images\\ssr\\" + LTRIM(STR(supplier, 4)) + "\\";
  const std::string forms[] = {reference, LOWER(reference), UPPER(reference)};
  std::string picture;
  for (const char* extension : {".jpg", ".png"}) {
    for (const std::string& form : forms) {
      const std::string candidate = folder + form + extension;
      if (file_exists(candidate)) {
        picture = candidate;  // a ".png" found later replaces a ".jpg"
        break;
      }
    }
  }
  return picture;
}

}  // namespace vx
