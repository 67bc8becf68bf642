// The gallery's output folder: written into only when it is new, empty, or marked by an earlier
// run as a gallery of ours, never a folder of someone else's files. Each page is written under a
// temporary name and put in place of its earlier self when whole, so that a run that fails leaves
// the earlier page whole; pages of an earlier run that this one did not write go at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/platform.h"

namespace vx::pictures {

class GalleryFolder;

// A page being written: begun under a temporary name, its bytes added in runs, and put in place
// when whole. A page dropped before its end (or failing) leaves no part of itself behind.
class GalleryPage {
 public:
  GalleryPage() = default;
  ~GalleryPage() { drop(); }
  GalleryPage(GalleryPage&& other) noexcept { *this = std::move(other); }
  GalleryPage& operator=(GalleryPage&& other) noexcept;
  GalleryPage(const GalleryPage&) = delete;
  GalleryPage& operator=(const GalleryPage&) = delete;

  bool is_open() const { return folder_ != nullptr; }
  // False, with *failure, when the bytes cannot be written: the page is dropped then.
  bool add(std::string_view bytes, std::string* failure);
  // Puts the page in place; false, with *failure, when it cannot be.
  bool end(std::string* failure);

 private:
  friend class GalleryFolder;
  void drop();

  const GalleryFolder* folder_ = nullptr;
  platform::NewFile file_;
  std::string name_;
  std::string part_;
};

class GalleryFolder {
 public:
  // Opens the folder `path` (made when missing, not its parents) and marks it as ours; false,
  // with *failure, when it cannot be, or holds someone else's files.
  bool open(const std::string& path, std::string* failure);

  // Begins the page `name`; a closed page, with *failure, when it cannot be.
  GalleryPage begin(const std::string& name, std::string* failure);
  // A whole page at once.
  bool write(const std::string& name, std::string_view html, std::string* failure);

  // The pages of an earlier run that this one did not write.
  void remove_stale();

  const platform::FolderHandle& handle() const { return folder_; }
  // A file of the folder, for messages.
  std::string in_output(std::string_view name) const;

 private:
  friend class GalleryPage;

  platform::FolderHandle folder_;
  std::string path_;
  // The pages written, by their names' hashes: ten thousand names would cost a megabyte, and a
  // stale page whose name shares a hash is only left where it was.
  mutable std::unordered_set<size_t> written_;
};

// Whether a name is one of the gallery's own pages, or a page of its own being written.
bool gallery_page_name(std::string_view name);

}  // namespace vx::pictures
