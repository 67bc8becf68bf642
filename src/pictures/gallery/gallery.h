// The catalogue as a static site to look at, with thumbnails.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "imaging/imaging.h"
#include "pictures/catalogue/catalogue.h"
#include "report/progress.h"

namespace vx::pictures {

// The static site, a photo catalogue: index.html with the suppliers, a page per supplier folder
// (its pictures, near misses, items to photograph and unused pictures, with thumbnails), the
// items to photograph across all suppliers, and the items of a blank reference apart.
struct GallerySite {
  std::string output;    // the folder it is written into (made when missing, not its parents)
  std::string db_url;    // the database folder's URL from there, ending in "/"
  std::string db_shown;  // the database folder's full path, as a person reads it
  std::string made;      // when the site is made, as a person reads it
  unsigned threads = 0;  // that make thumbnails; 0: one per core
};

// The site of the database folder `db_folder` written into `output`, both as the user gave them
// (relative to the current directory or not): the database's URL from the output folder, its
// full path and this minute as a person reads them, a thread a core.
GallerySite gallery_site(std::string_view output, std::string_view db_folder);

// A page shows at most this many items and pictures; a supplier with more gets numbered pages,
// linked to the next and the previous.
inline constexpr size_t kGalleryPageEntries = 250;

// Writes the site once the report is complete, thumbnails made through `codec`. A page or
// thumbnail that cannot be written is the sink's failure.
std::unique_ptr<Sink> gallery_report(std::string_view folder, const GallerySite& site,
                                     imaging::Codec& codec, report::Progress* progress);

// The site of the database folder written into `output` (made when missing, not its parents),
// the tables' text read by `code_page`, every picture shown decoded through `codec`; the index's
// path said on standard output when the site is whole.
Status write_gallery(std::string_view folder, std::string_view output, int code_page,
                     report::Progress* progress, imaging::Codec& codec);

}  // namespace vx::pictures
