#include "pictures/gallery/gallery_folder.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "report/files.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

// The mark of a folder that holds a gallery of ours.
constexpr char kMarker[] = ".vorlix-gallery";
constexpr char kMarkerText[] =
    "This folder holds a gallery of supplier pictures made by vorlix-pictures --html.\n"
    "Its pages and thumbnails are replaced, and those no longer made removed, by the next run.\n";

// The folder of the search's parts, the one folder of pages below the gallery's.
constexpr std::string_view kSearchFolder = "search";

size_t name_hash(std::string_view name) { return std::hash<std::string_view>()(name); }

// The gallery's folder is made, its parent is not: the parent is named, as the one to mend.
Status missing_parent(const std::string& path, std::string parent) {
  if (parent.size() > 1 && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
  const std::string shown = report::visible_text(parent);
  return Status::failed(report::visible_text(path) + ": cannot be made: " +
                        (report::names_a_file(parent) ? shown + " is not a folder"
                                                      : "its folder " + shown + " does not exist"));
}

}  // namespace

bool gallery_page_name(std::string_view name) {
  if (name.starts_with(kSearchFolder) && name.substr(kSearchFolder.size()).starts_with("/")) {
    const std::string_view leaf = name.substr(kSearchFolder.size() + 1);
    const std::string_view number = leaf.substr(0, leaf.find('.'));
    return report::is_part_name(leaf) ||
           (!number.empty() && number.size() <= 20 && leaf.substr(number.size()) == ".js" &&
            number.find_first_not_of("0123456789") == std::string_view::npos);
  }
  const auto paged = [&](std::string_view stem) {
    return name.starts_with(stem) && name.ends_with(".html");
  };
  return name == "index.html" || paged("supplier-") || paged("to-photograph") ||
         paged("blank-references") || report::is_part_name(name);
}

Status GalleryPage::failed(const std::string& why) {
  file_.drop();
  return Status::failed(folder_->in_output(name_) + ": cannot be written (" + why + ")");
}

Status GalleryPage::add(std::string_view bytes) {
  if (!file_.is_open()) return Status::failed(folder_->in_output(name_) + ": not open");
  int os_error = 0;
  if (file_.write(bytes, &os_error)) return Status::ok();
  return failed(report::write_failure(os_error));
}

Status GalleryPage::end() {
  if (!file_.is_open()) return Status::failed(folder_->in_output(name_) + ": not open");
  int os_error = 0;
  report::PartFile::Failed where = report::PartFile::Failed::kNone;
  // A page is made again by the next run: it is not flushed to the disk on its own.
  if (!file_.place(report::Placing::kReplaceOwn, false, &os_error, &where)) {
    return failed(where == report::PartFile::Failed::kPlace ? report::open_failure(os_error)
                                                            : report::write_failure(os_error));
  }
  folder_->written_.insert(name_hash(name_));
  return Status::ok();
}

Status GalleryFolder::open(const std::string& path) {
  path_ = path;
  int os_error = 0;
  folder_ = platform::FolderHandle::open(path, &os_error);
  if (!folder_.is_open()) {
    if (os_error != platform::kPathNotFound && os_error != platform::kFileNotFound) {
      return Status::failed(path + ": " + report::open_failure(os_error));
    }
    // Made here, not its parents: a mistyped parent is better said than made.
    const auto [parent, name] = report::folder_and_name(path);
    const platform::FolderHandle above = platform::FolderHandle::open(parent, &os_error);
    if (!above.is_open()) return missing_parent(path, parent);
    folder_ = above.make_folder(name, &os_error);
    if (!folder_.is_open()) {
      return Status::failed(path + ": cannot be made (" + report::open_failure(os_error) + ")");
    }
  }
  const std::optional<std::vector<std::string>> names = folder_.names();
  if (!names) return Status::failed(path + ": cannot be listed");
  // Held straight away, not looked at first: on Windows a held file cannot even be looked at.
  if (std::find(names->begin(), names->end(), kMarker) != names->end()) return hold();
  if (!names->empty()) {
    return Status::failed(path +
                          ": holds files and is no gallery of vorlix-pictures: nothing was "
                          "written (give a new or empty folder)");
  }
  platform::NewFile marker = folder_.create(kMarker, &os_error);
  // Another run made it first, into the same new folder: whichever holds it goes on.
  if (!marker.is_open() && os_error == platform::kFileExists) return hold();
  if (!marker.is_open() || !marker.write(kMarkerText, &os_error) || !marker.close(&os_error)) {
    return Status::failed(in_output(kMarker) + ": cannot be written (" +
                          report::write_failure(os_error) + ")");
  }
  return hold();
}

// Two runs at once into one gallery would take each other's pages and parts for stale ones: the
// marker is held for the run, and a second run is refused before it writes anything.
Status GalleryFolder::hold() {
  int os_error = 0;
  held_ = folder_.open_file(kMarker, &os_error, true);
  if (held_.is_open()) return Status::ok();
  if (os_error == platform::kSharingViolation) {
    return Status::failed(path_ +
                          ": another run of vorlix-pictures is writing this gallery: nothing was "
                          "written (run it again once that one is done)");
  }
  return Status::failed(in_output(kMarker) + ": cannot be opened (" +
                        report::open_failure(os_error) + ")");
}

Status GalleryFolder::begin(const std::string& name, GalleryPage* page) {
  *page = GalleryPage();
  page->folder_ = this;
  page->name_ = name;
  int os_error = 0;
  const platform::FolderHandle* in = &folder_;
  std::string_view leaf = name;
  if (const size_t slash = name.find('/'); slash != std::string::npos) {
    const std::string folder = name.substr(0, slash);
    in = below(folder, &os_error);
    // Said of the folder, which is what is in the way.
    if (in == nullptr) {
      return Status::failed(in_output(folder) + ": cannot be opened as a folder (" +
                            report::open_failure(os_error) + ")");
    }
    leaf.remove_prefix(slash + 1);
  }
  // A part left by a run that stopped is ours, in our folder: removed.
  page->file_ = report::PartFile::begin(*in, leaf, "", report::Leftover::kRemove, &os_error);
  if (page->file_.is_open()) return Status::ok();
  return Status::failed(in_output(name) + ": cannot be written (" + report::open_failure(os_error) +
                        ")");
}

const platform::FolderHandle* GalleryFolder::below(const std::string& name, int* os_error) {
  if (const auto known = below_.find(name); known != below_.end()) return &known->second;
  platform::FolderHandle opened = folder_.folder(name, os_error);
  if (!opened.is_open() && *os_error == platform::kPathNotFound) {
    opened = folder_.make_folder(name, os_error);
  }
  if (!opened.is_open()) return nullptr;
  return &below_.emplace(name, std::move(opened)).first->second;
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
  // A larger earlier run's parts go too; the folder itself when none is left in it.
  const std::string search(kSearchFolder);
  int os_error = 0;
  below_.erase(search);
  {
    const platform::FolderHandle in = folder_.folder(search, &os_error);
    if (!in.is_open()) return;
    if (const auto below_names = in.names()) {
      for (const std::string& name : *below_names) {
        const std::string page = search + "/" + name;
        if (gallery_page_name(page) && !written_.contains(name_hash(page)))
          in.remove(name, &os_error);
      }
    }
  }
  // Closed first: an open folder cannot be removed everywhere.
  folder_.remove_folder(search, &os_error);
}

std::string GalleryFolder::in_output(std::string_view name) const {
  return report::join_as_given(path_, name);
}

}  // namespace vx::pictures
