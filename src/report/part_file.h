// A file made whole under a temporary name beside its own, then put in its place by one rename,
// so that no reader, and no run that stops, ever meets half a file under the real name. Every
// file the report programs make in a folder (a gallery page, a thumbnail, a fix's copy) is made
// so, under one naming scheme and one rule for what a stopped run leaves.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vx::report {

// The temporary name of `name` for a writer `tag` (a run's random tag, a thread's number): tags
// keep writers of one name apart. "~<name>.<tag>.vorlix-part", or "~<name>.vorlix-part" without
// a tag.
std::string part_name(std::string_view name, std::string_view tag);

// Whether a name is a temporary one of ours, left behind only by a run that stopped: "~" first
// and ".vorlix-part" last, or an earlier version's ".vorlix-copy" (a fix's copy) or
// ".vorlix-page" (a gallery page) last.
bool is_part_name(std::string_view name);

// What begin does when the temporary name is taken: in a folder only the program writes (the
// gallery's), it is a stopped run's leftover and removed; elsewhere it is not ours to touch.
enum class Leftover { kRemove, kRefuse };

// How the whole file takes its name: never over another file, or over the program's own earlier
// file of that name (a gallery page over its earlier self).
enum class Placing { kNoReplace, kReplaceOwn };

class PartFile {
 public:
  // Where a failure came from, for the words: the making and writing, or the rename.
  enum class Failed { kNone, kWrite, kPlace };

  PartFile() = default;
  ~PartFile() { drop(); }
  PartFile(PartFile&& other) noexcept { *this = std::move(other); }
  PartFile& operator=(PartFile&& other) noexcept;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Makes part_name(name, tag) new in `folder`, which must outlive the file; not open, with
  // *os_error, when it cannot be made.
  static PartFile begin(const platform::FolderHandle& folder, std::string_view name,
                        std::string_view tag, Leftover leftover, int* os_error,
                        platform::NewFileAccess access = platform::NewFileAccess::kShared);

  bool is_open() const { return folder_ != nullptr; }
  const std::string& part() const { return part_; }

  // Appends the bytes; false with *os_error when they cannot be written, the file dropped then.
  bool write(std::string_view bytes, int* os_error);

  // Puts the file on the disk (with `flush`), closes it, and renames it to its name as `how`
  // says. False with *os_error and *failed when any of it fails: the temporary file is removed
  // then, and the name is as it was.
  bool place(Placing how, bool flush, int* os_error, Failed* failed);

  // Removes the temporary file, if it is still open; nothing is put in place.
  void drop();

 private:
  const platform::FolderHandle* folder_ = nullptr;
  platform::NewFile file_;
  std::string name_;
  std::string part_;
};

}  // namespace vx::report
