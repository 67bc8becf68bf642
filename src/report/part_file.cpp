/*
 * Builds a file under a temporary name and renames it to its real one once whole. The calls run
 * begin, write as often as needed, then place, which closes the file before renaming it. A failure
 * in write or place goes through drop, which removes the temporary file. A non-null folder_ marks
 * that this object still has such a file to remove.
 */
#include "report/part_file.h"

namespace vx::report {
namespace {

constexpr std::string_view kPartEnd = ".vorlix-part";
// What earlier versions ended their temporary names with, by job.
constexpr std::string_view kEarlierEnds[] = {".vorlix-copy", ".vorlix-page"};

}  // namespace

std::string part_name(std::string_view name, std::string_view tag) {
  std::string part = "~";
  part.append(name);
  if (!tag.empty()) part.append(1, '.').append(tag);
  return part.append(kPartEnd);
}

bool is_part_name(std::string_view name) {
  if (!name.starts_with('~')) return false;
  if (name.ends_with(kPartEnd)) return true;
  for (std::string_view end : kEarlierEnds) {
    if (name.ends_with(end)) return true;
  }
  return false;
}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
  if (this != &other) {
    // Any unfinished file held here is removed first; clearing other.folder_ below keeps the
    // moved-from object from removing the one taken over.
    drop();
    folder_ = other.folder_;
    file_ = std::move(other.file_);
    name_ = std::move(other.name_);
    part_ = std::move(other.part_);
    other.folder_ = nullptr;
  }
  return *this;
}

PartFile PartFile::begin(const platform::FolderHandle& folder, std::string_view name,
                         std::string_view tag, Leftover leftover, int* os_error,
                         platform::NewFileAccess access) {
  PartFile made;
  made.name_ = name;
  made.part_ = part_name(name, tag);
  made.file_ = folder.create(made.part_, os_error, access);
  // Tried once more only when the name is taken and kRemove allows it; under kRefuse the existing
  // file stays.
  if (!made.file_.is_open() && *os_error == platform::kFileExists &&
      leftover == Leftover::kRemove) {
    int ignored = 0;
    folder.remove(made.part_, &ignored);
    made.file_ = folder.create(made.part_, os_error, access);
  }
  // Set only on success, so drop never removes a file that this object failed to create.
  if (made.file_.is_open()) made.folder_ = &folder;
  return made;
}

bool PartFile::write(std::string_view bytes, int* os_error) {
  if (folder_ == nullptr) return false;
  if (file_.write(bytes, os_error)) return true;
  drop();
  return false;
}

bool PartFile::place(Placing how, bool flush, int* os_error, Failed* failed) {
  *failed = Failed::kWrite;
  if (folder_ == nullptr) return false;
  if ((flush && !file_.flush(os_error)) || !file_.close(os_error)) {
    drop();
    return false;
  }
  const bool placed = how == Placing::kNoReplace
                          ? folder_->rename_no_replace(part_, name_, os_error)
                          : folder_->replace_own(part_, name_, os_error);
  if (!placed) {
    *failed = Failed::kPlace;
    drop();
    return false;
  }
  *failed = Failed::kNone;
  // After the rename nothing is left under part_, so the destructor must find no folder.
  folder_ = nullptr;
  return true;
}

void PartFile::drop() {
  if (folder_ == nullptr) return;
  file_.close();
  int ignored = 0;
  folder_->remove(part_, &ignored);
  folder_ = nullptr;
}

}  // namespace vx::report
