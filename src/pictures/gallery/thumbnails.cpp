#include "pictures/gallery/thumbnails.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <system_error>

#include "imaging/common.h"
#include "picture_rule/picture_rule.h"
#include "pictures/catalogue/item.h"
#include "pictures/catalogue/tree.h"
#include "pictures/catalogue/viewing.h"
#include "report/files.h"
#include "report/part_file.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

constexpr char kThumbs[] = "thumbs";
// What follows a thumbnail's key: the thumbnail as JPEG or PNG, or why there is none.
constexpr std::string_view kEndings[] = {".jpg", ".png", ".txt"};
// Every byte but a-z, 0-9, "." and "-" as _XX: no letter whose case a file system could fold
// onto another name's.
std::string spelled(std::string_view name) { return report::spelled_name(name, "."); }

bool ends_with_any(std::string_view name) {
  return std::any_of(std::begin(kEndings), std::end(kEndings),
                     [&](std::string_view e) { return name.ends_with(e); });
}

// Why an entry that is not a plain file gives no thumbnail.
std::string not_a_picture_file(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::kMissing:
      return "no longer there";
    case platform::EntryKind::kLink:
      return "a link, which is not followed";
    case platform::EntryKind::kFolder:
      return "a folder";
    default:
      return "not a plain file";
  }
}

std::string megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// A thumbnail's temporary name as an earlier version spelled it, "~<file>.<thread>": still ours to
// remove when a stopped run left it.
bool earlier_part_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  return name.starts_with('~') && dot != std::string_view::npos && dot + 1 < name.size() &&
         name.find_first_not_of("0123456789", dot + 1) == std::string_view::npos;
}

}  // namespace

std::string thumbnail_key(std::string_view name, const platform::EntryInfo& seen) {
  return std::to_string(seen.size) + "-" + std::to_string(seen.modified) + "-" +
         std::to_string(seen.changed) + "-" + spelled(name);
}

std::string thumbnail_folder(std::string_view folder) { return spelled(folder); }

// What a thread keeps between jobs: its own handles of the pictures' folders, and of the last
// thumbnail folder (the pictures come folder by folder).
class Thumbnails::Worker {
 public:
  Worker(Thumbnails& owner, unsigned index) : owner_(owner), index_(index), tree_(owner.db_) {}

  // The thumbnail, or this machine's failure when memory runs out on the way: no thread of the
  // pool may end the process by it.
  Thumbnail make(const std::string& path) {
    try {
      return make_unguarded(path);
    } catch (const std::bad_alloc&) {
      Thumbnail t;
      try {
        t.why = imaging::not_decoded_here("out of memory");
        owner_.failed(report::visible_text(path) + ": " + t.why);
      } catch (const std::bad_alloc&) {
        owner_.short_of_memory_ = true;
      }
      return t;
    }
  }

 private:
  Thumbnail make_unguarded(const std::string& path) {
    Thumbnail t;
    const std::optional<SsrPath> split = split_ssr_path(path);
    if (!split) {
      t.why = "not below " + std::string(kSupplierPictures);
      return t;
    }
    tree_.let_go_now_and_then();
    const platform::FolderHandle* source = tree_.folder(split->folder, &t.why);
    if (source == nullptr) return t;
    const platform::EntryInfo seen = source->look(split->name);
    if (seen.kind != platform::EntryKind::kPlainFile) {
      t.why = not_a_picture_file(seen.kind);
      return t;
    }
    t.size = seen.size;
    if (seen.size > kThumbnailMaxBytes) {
      t.why = "larger than " + megabytes(kThumbnailMaxBytes) + ": no thumbnail is made";
      t.judged = false;
      return t;
    }
    if (seen.size == 0) {
      // Said without a read, and not kept: it costs nothing to say again.
      t.why = content_mismatch(split->name, "");
      return t;
    }
    const std::string folder = thumbnail_folder(split->folder);
    const platform::FolderHandle* out = output_folder(folder, &t.why);
    if (out == nullptr) return t;
    if (kept(*out, folder, thumbnail_key(split->name, seen), &t)) return t;

    int os_error = 0;
    platform::EntryInfo read;
    // The file's bytes and their charge, held until its thumbnail is made.
    imaging::Hold hold(imaging::decode_budget());
    std::string refused;
    const std::optional<std::string> bytes =
        read_picture(*source, split->name, hold, &os_error, &refused, &read, &seen);
    if (!bytes && refused.empty()) {
      t.why = "cannot be read: " + report::open_failure(os_error);
      return t;
    }
    // Named by what was read, should the picture have changed since it was looked at.
    if (bytes) t.size = read.size;
    const std::string key = thumbnail_key(split->name, bytes ? read : seen);
    // Whether the picture can be shown is judged by making its thumbnail, one decode for both: a
    // thumbnail is made from every pixel (a JPEG at a reduced scale), so a picture cut off or
    // damaged fails here as it would in a whole decode.
    Viewing viewing;
    viewing.why = refused;
    imaging::Encoded made;
    if (bytes) {
      viewing.why = content_mismatch(split->name, *bytes);
      if (viewing.why.empty()) {
        viewing.viewable = owner_.codec_.thumbnail(*bytes, kThumbnailSide, &made, &viewing.why);
      }
    }
    // This machine's failure is no verdict on the picture: the next run decodes it again.
    if (imaging::machine_failure(viewing.why)) {
      t.why = viewing.why;
      owner_.failed(report::visible_text(ssr_path(split->folder, split->name)) + ": " +
                    viewing.why);
      return t;
    }
    std::string file = key;
    std::string_view content;
    if (viewing.viewable && !made.bytes.empty()) {
      file += made.format == imaging::Format::kPng ? ".png" : ".jpg";
      content = made.bytes;
      t.shown = true;
    } else {
      t.why = viewing.viewable ? kNoThumbnailCame : viewing.why;
      t.judged = !viewing.viewable;
      file += ".txt";
      content = t.why;
    }
    if (!write(*out, file, content, &t.why)) {
      t.shown = false;
      return t;
    }
    t.file = std::string(kThumbs) + "/" + folder + "/" + file;
    owner_.kept(folder, file);
    return t;
  }

  // The folder's thumbnail folder, made when missing.
  const platform::FolderHandle* output_folder(const std::string& name, std::string* why) {
    if (!out_.is_open() || out_name_ != name) {
      int os_error = 0;
      out_name_ = name;
      out_ = owner_.thumbs_.folder(name, &os_error);
      if (!out_.is_open() && os_error == platform::kPathNotFound) {
        out_ = owner_.thumbs_.make_folder(name, &os_error);
        // Another thread made it first.
        if (!out_.is_open() && os_error == platform::kFileExists) {
          out_ = owner_.thumbs_.folder(name, &os_error);
        }
      }
      out_error_ = os_error;
    }
    if (out_.is_open()) return &out_;
    *why = "no thumbnail: " + owner_.output_path(name) + " cannot be made (" +
           report::open_failure(out_error_) + ")";
    owner_.failed(*why);
    return nullptr;
  }

  // A thumbnail (or why there is none) already made for this picture, as it is now.
  bool kept(const platform::FolderHandle& out, const std::string& folder, const std::string& key,
            Thumbnail* t) {
    for (std::string_view ending : kEndings) {
      const std::string file = key + std::string(ending);
      if (out.look(file).kind != platform::EntryKind::kPlainFile) continue;
      if (ending == ".txt") {
        int os_error = 0;
        const std::optional<std::string> why = out.read_file(file, &os_error);
        // A machine's failure kept by an earlier version is no verdict: decoded again.
        if (!why || why->empty() || imaging::machine_failure(*why) ||
            why->find("out of memory") != std::string::npos) {
          continue;
        }
        t->why = *why;
        t->judged = *why != kNoThumbnailCame;
      } else {
        t->shown = true;
        t->file = std::string(kThumbs) + "/" + folder + "/" + file;
      }
      owner_.kept(folder, file);
      return true;
    }
    return false;
  }

  // Writes the file under a temporary name of this thread's (its number the tag: two threads
  // may make one picture's thumbnail), then renames it into place.
  bool write(const platform::FolderHandle& out, const std::string& file, std::string_view bytes,
             std::string* why) {
    int os_error = 0;
    // A part left by a run that stopped is ours, in our folder: removed.
    report::PartFile written = report::PartFile::begin(out, file, std::to_string(index_),
                                                       report::Leftover::kRemove, &os_error);
    std::string failure;
    report::PartFile::Failed where = report::PartFile::Failed::kNone;
    if (!written.is_open()) {
      failure = report::open_failure(os_error);
    } else if (!written.write(bytes, &os_error)) {
      failure = report::write_failure(os_error);
    } else if (!written.place(report::Placing::kReplaceOwn, false, &os_error, &where)) {
      failure = where == report::PartFile::Failed::kPlace ? report::open_failure(os_error)
                                                          : report::write_failure(os_error);
    } else {
      return true;
    }
    *why = "no thumbnail: " + owner_.output_path(out_name_ + "/" + file) + " cannot be written (" +
           failure + ")";
    owner_.failed(*why);
    return false;
  }

  Thumbnails& owner_;
  unsigned index_;
  Tree tree_;  // the pictures' folders, reached without following a link
  platform::FolderHandle out_;
  std::string out_name_;
  int out_error_ = 0;
};

Thumbnails::Thumbnails(std::string_view db, const platform::FolderHandle& output,
                       std::string output_path, imaging::Codec& codec, unsigned threads)
    : db_(db),
      output_(output),
      output_path_(std::move(output_path)),
      codec_(codec),
      threads_(threads) {
  if (threads_ == 0) threads_ = default_threads();
}

Thumbnails::~Thumbnails() { stop(); }

unsigned Thumbnails::default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

size_t Thumbnails::window() {
  static const size_t ahead = 8 * size_t{default_threads()} + 16;
  return ahead;
}

Status Thumbnails::open() {
  int os_error = 0;
  thumbs_ = output_.folder(kThumbs, &os_error);
  if (!thumbs_.is_open() && os_error == platform::kPathNotFound) {
    thumbs_ = output_.make_folder(kThumbs, &os_error);
  }
  if (!thumbs_.is_open()) {
    return Status::failed(output_path("") + ": cannot be made (" + report::open_failure(os_error) +
                          ")");
  }
  for (unsigned k = 0; k < threads_; ++k) {
    try {
      pool_.emplace_back([this, k] { work(k); });
    } catch (const std::system_error&) {
      break;  // fewer threads; with none, take() makes each thumbnail itself
    }
  }
  return Status::ok();
}

std::string Thumbnails::output_path(std::string_view below) const {
  const std::string thumbs = report::join_as_given(output_path_, kThumbs);
  return below.empty() ? thumbs : report::join_as_given(thumbs, below);
}

void Thumbnails::ask(std::string path) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({std::move(path), {}, false});
    ++asked_;
    wake = idle_ > 0;
  }
  // Most pictures take a look-up or two: a thread woken for each would cost more than they do.
  if (wake) work_.notify_one();
}

Thumbnail Thumbnails::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  // While the oldest is not ready, this thread makes the next one not yet begun: it does not wait
  // while there is work (most pictures take a look-up or two, less than a wake-up costs), and
  // where no thread could be started it makes every one itself, in order.
  while (!jobs_.front().done && started_ < asked_) {
    Job& job = jobs_[started_ - taken_];
    ++started_;
    lock.unlock();
    if (!own_) own_ = std::make_unique<Worker>(*this, threads_);
    Thumbnail t = own_->make(job.path);
    lock.lock();
    job.thumbnail = std::move(t);
    job.done = true;
  }
  taking_ = true;
  done_.wait(lock, [&] { return jobs_.front().done; });
  taking_ = false;
  Thumbnail t = std::move(jobs_.front().thumbnail);
  jobs_.pop_front();
  ++taken_;
  return t;
}

void Thumbnails::work(unsigned index) {
  // A thread that cannot have its worker takes no job: the others, and take(), do them.
  std::optional<Worker> made;
  try {
    made.emplace(*this, index);
  } catch (const std::bad_alloc&) {
    short_of_memory_ = true;
    return;
  }
  Worker& worker = *made;
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      work_.wait(lock, [&] { return stopping_ || started_ < asked_; });
      --idle_;
      if (stopping_) return;
      // A job stays where it is until it is done and taken: the deque grows and shrinks only at
      // its ends.
      job = &jobs_[started_ - taken_];
      ++started_;
    }
    Thumbnail t = worker.make(job->path);
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job->thumbnail = std::move(t);
      job->done = true;
      wake = taking_ && job == &jobs_.front();
    }
    if (wake) done_.notify_one();
  }
}

void Thumbnails::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : pool_) t.join();
  pool_.clear();
}

void Thumbnails::failed(const std::string& why) {
  const std::lock_guard<std::mutex> lock(mutex_);
  status_.keep_first(Status::failed(why));
}

Status Thumbnails::status() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (short_of_memory_)
    status_.keep_first(Status::failed(imaging::not_decoded_here("out of memory")));
  return status_;
}

void Thumbnails::kept(std::string_view folder, std::string_view file) {
  const uint64_t hash = std::hash<std::string>()(std::string(folder) + "/" + std::string(file));
  const std::lock_guard<std::mutex> lock(mutex_);
  kept_.push_back(hash);
}

void Thumbnails::remove_unasked() {
  stop();
  std::sort(kept_.begin(), kept_.end());
  kept_.erase(std::unique(kept_.begin(), kept_.end()), kept_.end());
  const std::optional<std::vector<std::string>> folders = thumbs_.names();
  if (!folders) return;
  for (const std::string& folder : *folders) {
    int os_error = 0;
    const platform::FolderHandle sub = thumbs_.folder(folder, &os_error);
    if (!sub.is_open()) continue;
    const std::optional<std::vector<std::string>> files = sub.names();
    if (!files) continue;
    size_t left = files->size();
    for (const std::string& file : *files) {
      const bool ours =
          ends_with_any(file) || report::is_part_name(file) || earlier_part_name(file);
      const uint64_t hash = std::hash<std::string>()(folder + "/" + file);
      if (ours && !std::binary_search(kept_.begin(), kept_.end(), hash) &&
          sub.remove(file, &os_error)) {
        --left;
      }
    }
    if (left == 0) thumbs_.remove_folder(folder, &os_error);
  }
}

}  // namespace vx::pictures
