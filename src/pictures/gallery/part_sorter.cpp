/*
 * Sorts parts of varying length by an external merge, or wholly in memory when no run was ever
 * written. add() appends a Head and its bytes to memory_, and spill() turns a full memory_ into
 * one sorted run of the temporary file. The first next() calls start(), which puts each run's
 * first part in a heap; from then on next() takes the earliest part and advances the run it came
 * from. A file failure stays in status_, after which add() and next() only return false.
 */
#include "pictures/gallery/part_sorter.h"

#include <algorithm>
#include <cstring>

namespace vx::pictures {
namespace {

// What the runs' read buffers may take together, and the least each gets.
constexpr size_t kMergeBytes = size_t{2} << 20;
constexpr size_t kLeastBuffer = size_t{16} << 10;

}  // namespace

PartSorter::PartSorter(PageLess less, size_t run_bytes)
    : less_(std::move(less)), run_bytes_(run_bytes) {}

PartSorter::~PartSorter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool PartSorter::before(const Head& a, const Head& b) const {
  // Different pages that less_ ranks equal go by number, so that one page's parts stay together:
  // with 7 and 3 tied, all of 3 comes first. As each part has its own order, no two parts tie and
  // std::sort need not be stable.
  if (a.page != b.page) {
    if (less_(a.page, b.page)) return true;
    if (less_(b.page, a.page)) return false;
    return a.page < b.page;
  }
  if (a.list != b.list) return a.list < b.list;
  return a.order < b.order;
}

PartSorter::Head PartSorter::head_at(size_t offset) const {
  Head head;
  // Parts have any length, so a Head may start at an unaligned offset: it is copied out, not read
  // through a cast pointer.
  std::memcpy(&head, memory_.data() + offset, sizeof head);
  return head;
}

bool PartSorter::add(uint32_t page, uint8_t list, std::string_view bytes) {
  if (!status_.is_ok()) return false;
  // Room for a whole run and one more part, so that the buffer does not double beyond it.
  if (memory_.capacity() < run_bytes_) memory_.reserve(run_bytes_ + run_bytes_ / 4);
  const Head head{page, list, order_++, static_cast<uint32_t>(bytes.size())};
  offsets_.push_back(static_cast<uint32_t>(memory_.size()));
  memory_.append(reinterpret_cast<const char*>(&head), sizeof head);
  memory_.append(bytes);
  return memory_.size() < run_bytes_ || spill();
}

void PartSorter::sort_memory() {
  std::sort(offsets_.begin(), offsets_.end(),
            [&](uint32_t a, uint32_t b) { return before(head_at(a), head_at(b)); });
}

bool PartSorter::spill() {
  if (file_ == nullptr) file_ = std::tmpfile();
  if (file_ == nullptr) {
    status_ = Status::failed("a temporary file cannot be made");
    return false;
  }
  sort_memory();
  Run run;
  if (std::fgetpos(file_, &run.at) != 0) {
    status_ = Status::failed("the temporary file cannot be written");
    return false;
  }
  for (const uint32_t offset : offsets_) {
    const size_t size = sizeof(Head) + head_at(offset).size;
    if (std::fwrite(memory_.data() + offset, 1, size, file_) != size) {
      status_ = Status::failed("the temporary file cannot be written: the disk may be full");
      return false;
    }
  }
  // The file has the parts in sorted order and memory_ in the order they came, but the bytes are
  // the same ones, so the length holds.
  run.left = memory_.size();
  runs_.push_back(std::move(run));
  memory_.clear();
  offsets_.clear();
  return true;
}

bool PartSorter::fill(Run& run, size_t wanted) {
  if (run.buffer.size() - run.used >= wanted) return true;
  // What is left moves to the front only when more must be read: a move for each part would
  // cost the buffer's length each time.
  run.buffer.erase(0, run.used);
  run.used = 0;
  // With 4 runs a chunk is 512 KiB; from 128 runs on it is 16 KiB. A part longer than the chunk
  // gets all it still lacks.
  const size_t chunk = std::max(kLeastBuffer, kMergeBytes / runs_.size());
  const size_t more = std::min<uint64_t>(run.left, std::max(chunk, wanted - run.buffer.size()));
  const size_t at = run.buffer.size();
  run.buffer.resize(at + more);
  // The runs take turns on one file_, so each read first goes to its own run's place and then
  // saves where it stopped.
  if (std::fsetpos(file_, &run.at) != 0 ||
      std::fread(run.buffer.data() + at, 1, more, file_) != more ||
      std::fgetpos(file_, &run.at) != 0) {
    status_ = Status::failed("the temporary file cannot be read back");
    return false;
  }
  run.left -= more;
  if (run.buffer.size() >= wanted) return true;
  status_ = Status::failed("the temporary file ends early");
  return false;
}

bool PartSorter::advance(size_t index) {
  Run& run = runs_[index];
  run.has = false;
  if (run.used == run.buffer.size() && run.left == 0) return true;
  if (!fill(run, sizeof(Head))) return false;
  std::memcpy(&run.head, run.buffer.data() + run.used, sizeof(Head));
  // The part's length is known only from its Head. This second fill may shift the buffer and reset
  // used, which the copy in run.head outlives.
  if (!fill(run, sizeof(Head) + run.head.size)) return false;
  run.has = true;
  return true;
}

bool PartSorter::start() {
  started_ = true;
  if (runs_.empty()) {
    sort_memory();
    return true;
  }
  if (!memory_.empty() && !spill()) return false;
  std::string().swap(memory_);
  std::vector<uint32_t>().swap(offsets_);
  // Buffered writes may fail only here; flushing before the first read reports a full disk as a
  // write failure.
  if (std::fflush(file_) != 0) {
    status_ = Status::failed("the temporary file cannot be written: the disk may be full");
    return false;
  }
  for (size_t k = 0; k < runs_.size(); ++k) {
    if (!advance(k)) return false;
    if (runs_[k].has) heap_.push_back(k);
  }
  // The standard heap keeps the greatest on top, so the comparison is turned round to bring up the
  // earliest part.
  std::make_heap(heap_.begin(), heap_.end(),
                 [&](size_t a, size_t b) { return before(runs_[b].head, runs_[a].head); });
  return true;
}

bool PartSorter::next(Part* part) {
  if (!status_.is_ok()) return false;
  if (!started_ && !start()) return false;
  if (runs_.empty()) {
    if (next_memory_ >= offsets_.size()) return false;
    const uint32_t offset = offsets_[next_memory_++];
    const Head head = head_at(offset);
    *part = {head.page, head.list,
             std::string_view(memory_).substr(offset + sizeof head, head.size)};
    return true;
  }
  const auto later = [&](size_t a, size_t b) { return before(runs_[b].head, runs_[a].head); };
  // The run whose part was given last moves on only now: the part's bytes lay in its buffer.
  if (given_ < runs_.size()) {
    Run& run = runs_[given_];
    run.used += sizeof(Head) + run.head.size;
    if (!advance(given_)) return false;
    if (run.has) {
      heap_.push_back(given_);
      std::push_heap(heap_.begin(), heap_.end(), later);
    }
    given_ = runs_.size();
  }
  if (heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), later);
  given_ = heap_.back();
  heap_.pop_back();
  const Run& run = runs_[given_];
  *part = {run.head.page, run.head.list,
           std::string_view(run.buffer).substr(run.used + sizeof(Head), run.head.size)};
  return true;
}

}  // namespace vx::pictures
