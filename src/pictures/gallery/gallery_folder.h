// The gallery's output folder: written into only when it is new, empty, or marked by an earlier
// run as a gallery of ours, never a folder of someone else's files. Each page is written under a
// temporary name (report::PartFile) and put in place of its earlier self when whole, so that a
// run that fails leaves the earlier page whole; pages of an earlier run that this one did not
// write go at its end. The search's parts are pages of a folder of its own, "search/<n>.js".
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "pictures/catalogue/status.h"
#include "platform/platform.h"
#include "report/part_file.h"

namespace vx::pictures {

class GalleryFolder;

// A page being written: begun under a temporary name, its bytes added in runs, and put in place
// when whole. A page dropped before its end (or failing) leaves no part of itself behind.
class GalleryPage {
 public:
  bool is_open() const { return file_.is_open(); }
  // Failed when the bytes cannot be written: the page is dropped then.
  Status add(std::string_view bytes);
  // Puts the page in place; failed when it cannot be, the earlier page left as it was.
  Status end();

 private:
  friend class GalleryFolder;
  Status failed(const std::string& why);

  GalleryFolder* folder_ = nullptr;
  report::PartFile file_;
  std::string name_;
};

class GalleryFolder {
 public:
  // Opens the folder `path` (made when missing, not its parents), marks it as ours and holds it
  // while this lives; failed when it cannot be, holds someone else's files, or another run holds
  // it.
  Status open(const std::string& path);

  // Begins the page `name` in *page, "search/<n>.js" in the search's folder (made when missing);
  // failed, *page closed, when it cannot be.
  Status begin(const std::string& name, GalleryPage* page);

  // The pages of an earlier run that this one did not write, and the parts of pages a stopped
  // run left.
  void remove_stale();

  const platform::FolderHandle& handle() const { return folder_; }
  // A file of the folder, for messages.
  std::string in_output(std::string_view name) const;

 private:
  friend class GalleryPage;

  // The folder `name` below this one, made when missing; nullptr with *os_error.
  const platform::FolderHandle* below(const std::string& name, int* os_error);

  Status hold();

  platform::FolderHandle folder_;
  platform::OpenedFile held_;                            // the marker, held against another run
  std::map<std::string, platform::FolderHandle> below_;  // by name, while pages are written there
  std::string path_;
  // The pages written, by their names' hashes: ten thousand names would cost a megabyte, and a
  // stale page whose name shares a hash is only left where it was.
  std::unordered_set<size_t> written_;
};

// Whether a name is one of the gallery's own pages, or a part of one being written (an earlier
// version's "~<page>.vorlix-page" too); "search/<n>.js" for a part of the search.
bool gallery_page_name(std::string_view name);

}  // namespace vx::pictures
