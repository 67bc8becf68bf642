// The gallery's thumbnails: one per picture a page shows, made through the imaging seam by a pool
// of threads (one per core) into the output folder's thumbs\<supplier folder>\, and kept between
// runs.
//
// A thumbnail's name holds its picture's size, modification time and change time beside the
// picture's own name (the change time too, since anyone may set a file's modification time back
// over other bytes, and no one its change time), so that a run finds a thumbnail still good by one
// look-up of the picture and one of that name, and a picture changed since gets a name of its own:
// the old thumbnail, no longer asked for, is removed at the end. A picture that cannot be shown
// keeps why in a small text file named the same way, so that it is not decoded again either.
//
// Pictures are read through folder handles (no link followed, never waiting on a pipe), and
// thumbnails written like pages: under a temporary name of the thread's (report::PartFile), then
// renamed into place.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "imaging/imaging.h"
#include "pictures/catalogue/status.h"
#include "platform/platform.h"

namespace vx::pictures {

// The long side of a thumbnail, in pixels.
inline constexpr uint32_t kThumbnailSide = 320;
// Pictures larger than this are linked without a thumbnail: reading one whole for each core
// would take memory no catalogue picture needs.
inline constexpr uint64_t kThumbnailMaxBytes = uint64_t{64} << 20;
// Why there is a thumbnail of a picture that could be shown.
inline constexpr char kNoThumbnailCame[] = "no thumbnail came of it";

// A picture's thumbnail, or why there is none.
struct Thumbnail {
  std::string file;    // relative to the output folder ("thumbs/1234/..."), a URL path; or empty
  std::string why;     // why the picture cannot be shown (or has no thumbnail); empty when `file`
  bool shown = false;  // the picture can be shown: `file` is its thumbnail
  // The picture file's size in bytes, when it was found a plain file. Its size in pixels is not
  // kept: a thumbnail kept from an earlier run would need the picture read again to tell it.
  std::optional<uint64_t> size;
  // Not shown, whether `why` is said of the picture (it cannot be shown), or only of its thumbnail
  // (none is made of a picture that large): the shop's program may show it all the same.
  bool judged = true;
};

// The name of a picture's thumbnail (or of why it has none) in its folder's thumbnail folder,
// without the ending: "<size>-<modified>-<changed>-<name>" of the picture as `seen`, the name with
// every byte but a-z, 0-9, "." and
// "-" as _XX, so that no two names meet, not even where letter case is ignored; a name too long
// for a file system is cut and its SHA-256 put after a "~".
std::string thumbnail_key(std::string_view name, const platform::EntryInfo& seen);
// A folder's name in thumbs\, spelled as thumbnail_key spells a name.
std::string thumbnail_folder(std::string_view folder);

class Thumbnails {
 public:
  // `db` is the database folder, `output` the gallery's open folder (`output_path` as the user
  // gave it, for messages); `threads` 0 takes one per core.
  Thumbnails(std::string_view db, const platform::FolderHandle& output, std::string output_path,
             imaging::Codec& codec, unsigned threads = 0);
  ~Thumbnails();
  Thumbnails(const Thumbnails&) = delete;
  Thumbnails& operator=(const Thumbnails&) = delete;

  // Makes (or opens) the thumbnails' folder; failed when that cannot be had. The threads start
  // here.
  Status open();

  // Asks for the thumbnail of a picture (images\ssr\<folder>\<name>, relative to the database
  // folder); take() gives them back in the order asked.
  void ask(std::string path);
  // How many are asked for and not yet taken: the caller keeps it small (the queue is bounded by
  // the asking).
  size_t waiting() const { return asked_ - taken_; }
  // The oldest thumbnail asked for, when it is ready.
  Thumbnail take();

  // One a core.
  static unsigned default_threads();
  // How many to keep asked for ahead of the one taken, so that every thread has work: worked out
  // once (asking the system for its cores reads a file).
  static size_t window();

  // The first failure to make or write a thumbnail that is this machine's, not the picture's:
  // the site is then not whole.
  Status status();

  // Stops the threads, then removes the thumbnails that no page asked for in this run (and the
  // folders left empty). Only after every thumbnail has been taken, and the run succeeded.
  void remove_unasked();

 private:
  struct Job {
    std::string path;
    Thumbnail thumbnail;
    bool done = false;
  };
  class Worker;

  void work(unsigned index);
  void stop();
  void kept(std::string_view folder, std::string_view file);
  void failed(const std::string& why);
  // A file or folder below the thumbnails' folder ("" for itself), for messages.
  std::string output_path(std::string_view below) const;

  std::string db_;
  const platform::FolderHandle& output_;
  std::string output_path_;
  imaging::Codec& codec_;
  unsigned threads_;
  platform::FolderHandle thumbs_;  // the output's thumbnails' folder

  std::mutex mutex_;
  std::condition_variable work_;  // a job was asked for, or the threads are to stop
  std::condition_variable done_;  // a job is done
  std::deque<Job> jobs_;          // asked and not yet taken; the first is number taken_
  uint64_t asked_ = 0;
  uint64_t taken_ = 0;
  uint64_t started_ = 0;  // jobs begun by a thread
  unsigned idle_ = 0;     // threads waiting for a job
  bool taking_ = false;   // take() waits for the oldest job
  bool stopping_ = false;
  Status status_ = Status::ok();
  // Memory ran out where not even the failure's words could be made.
  std::atomic<bool> short_of_memory_{false};
  // Every thumbnail file asked for in this run, by the hash of "<folder>/<file>": eight bytes a
  // picture. A stale file sharing a hash is only left where it was.
  std::vector<uint64_t> kept_;
  std::vector<std::thread> pool_;
  std::unique_ptr<Worker> own_;  // take()'s, for the jobs it makes itself
};

}  // namespace vx::pictures
