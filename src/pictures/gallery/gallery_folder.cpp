#include "pictures/gallery/gallery_folder.h"

#include <functional>
#include <optional>
#include <vector>

#include "report/files.h"

namespace vx::pictures {
namespace {

// The mark of a folder that holds a gallery of ours, and the ending of a page being written.
constexpr char kMarker[] = ".vorlix-gallery";
constexpr char kMarkerText[] =
    "This folder holds a gallery of supplier pictures made by vorlix-pictures --html.\n"
    "Its pages and thumbnails are replaced, and those no longer made removed, by the next run.\n";
constexpr std::string_view kPartSuffix = ".vorlix-page";

bool fail(const std::string& why, std::string* failure) {
  *failure = why;
  return false;
}

size_t name_hash(std::string_view name) { return std::hash<std::string_view>()(name); }

}  // namespace

bool gallery_page_name(std::string_view name) {
  const auto paged = [&](std::string_view stem) {
    return name.starts_with(stem) && name.ends_with(".html");
  };
  return name == "index.html" || paged("supplier-") || paged("to-photograph") ||
         paged("blank-references") || (name.starts_with('~') && name.ends_with(kPartSuffix));
}

GalleryPage& GalleryPage::operator=(GalleryPage&& other) noexcept {
  if (this != &other) {
    drop();
    folder_ = other.folder_;
    file_ = std::move(other.file_);
    name_ = std::move(other.name_);
    part_ = std::move(other.part_);
    other.folder_ = nullptr;
  }
  return *this;
}

void GalleryPage::drop() {
  if (folder_ == nullptr) return;
  file_.close();
  int os_error = 0;
  folder_->folder_.remove(part_, &os_error);
  folder_ = nullptr;
}

bool GalleryPage::add(std::string_view bytes, std::string* failure) {
  if (folder_ == nullptr) return false;
  int os_error = 0;
  if (file_.write(bytes, &os_error)) return true;
  const std::string page = folder_->in_output(name_);
  drop();
  return fail(page + ": cannot be written (" + report::write_failure(os_error) + ")", failure);
}

bool GalleryPage::end(std::string* failure) {
  if (folder_ == nullptr) return false;
  int os_error = 0;
  if (!file_.close(&os_error)) {
    const std::string page = folder_->in_output(name_);
    drop();
    return fail(page + ": cannot be written (" + report::write_failure(os_error) + ")", failure);
  }
  if (!folder_->folder_.replace_own(part_, name_, &os_error)) {
    const std::string why = report::open_failure(os_error);
    const std::string page = folder_->in_output(name_);
    drop();
    return fail(page + ": cannot be written (" + why + ")", failure);
  }
  folder_->written_.insert(name_hash(name_));
  folder_ = nullptr;
  return true;
}

bool GalleryFolder::open(const std::string& path, std::string* failure) {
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
  if (!marker.is_open() || !marker.write(kMarkerText, &os_error) || !marker.close(&os_error)) {
    return fail(
        in_output(kMarker) + ": cannot be written (" + report::write_failure(os_error) + ")",
        failure);
  }
  return true;
}

GalleryPage GalleryFolder::begin(const std::string& name, std::string* failure) {
  GalleryPage page;
  page.name_ = name;
  page.part_ = "~" + name + std::string(kPartSuffix);
  int os_error = 0;
  page.file_ = folder_.create(page.part_, &os_error);
  if (!page.file_.is_open() && os_error == platform::kFileExists) {
    // A part left by a run that stopped: ours, in our folder.
    folder_.remove(page.part_, &os_error);
    page.file_ = folder_.create(page.part_, &os_error);
  }
  if (page.file_.is_open()) {
    page.folder_ = this;
  } else {
    fail(in_output(name) + ": cannot be written (" + report::open_failure(os_error) + ")", failure);
  }
  return page;
}

bool GalleryFolder::write(const std::string& name, std::string_view html, std::string* failure) {
  GalleryPage page = begin(name, failure);
  return page.is_open() && page.add(html, failure) && page.end(failure);
}

void GalleryFolder::remove_stale() {
  const std::optional<std::vector<std::string>> names = folder_.names();
  if (!names) return;
  for (const std::string& name : *names) {
    if (gallery_page_name(name) && !written_.contains(name_hash(name))) {
      int os_error = 0;
      folder_.remove(name, &os_error);
    }
  }
}

std::string GalleryFolder::in_output(std::string_view name) const {
  return report::join_as_given(path_, name);
}

}  // namespace vx::pictures
