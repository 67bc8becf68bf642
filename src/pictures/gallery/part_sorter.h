// The gallery's parts of pages put in page order, in memory that does not grow with the tables.
//
// Items come in table order while a page shows one supplier's, so each item's part is kept with
// its page, its list on the page and its place in the order it came. Parts are gathered up to a
// run's size, sorted and written to a temporary file (an external merge sort); when all are in,
// the runs are merged as they are read back, a small buffer each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/catalogue/status.h"

namespace vx::pictures {

class PartSorter {
 public:
  // Whether one page comes before another.
  using PageLess = std::function<bool(uint32_t, uint32_t)>;
  static constexpr size_t kRunBytes = size_t{2} << 20;

  explicit PartSorter(PageLess less, size_t run_bytes = kRunBytes);
  ~PartSorter();
  PartSorter(const PartSorter&) = delete;
  PartSorter& operator=(const PartSorter&) = delete;

  // Adds a part; false, with status(), when the temporary file cannot be written.
  bool add(uint32_t page, uint8_t list, std::string_view bytes);

  struct Part {
    uint32_t page = 0;
    uint8_t list = 0;
    std::string_view bytes;  // valid until the next call of next()
  };
  // After the last add: the parts by page, then list, then the order they came. False at the
  // end, and when the temporary file cannot be read back (status() says so then).
  bool next(Part* part);

  // Why the temporary file failed; ok while it has not.
  const Status& status() const { return status_; }

 private:
  struct Head {
    uint32_t page;
    uint8_t list;
    uint64_t order;
    uint32_t size;
  };
  struct Run {
    std::fpos_t at;  // where its next bytes are
    uint64_t left;   // bytes not yet read into `buffer`
    std::string buffer;
    size_t used = 0;  // bytes of `buffer` already given out
    Head head{};      // of the part at `used`, when `has`
    bool has = false;
  };

  bool before(const Head& a, const Head& b) const;
  Head head_at(size_t offset) const;
  void sort_memory();
  bool spill();
  bool start();
  bool fill(Run& run, size_t wanted);
  bool advance(size_t run);

  PageLess less_;
  size_t run_bytes_;
  uint64_t order_ = 0;
  std::string memory_;             // parts not yet written, each a Head and its bytes
  std::vector<uint32_t> offsets_;  // of the parts in memory_
  std::FILE* file_ = nullptr;
  std::vector<Run> runs_;
  bool started_ = false;
  size_t next_memory_ = 0;    // the next of offsets_, when nothing was written to the file
  std::vector<size_t> heap_;  // runs by their next part, the first part on top
  size_t given_ = SIZE_MAX;   // the run whose part next() gave last
  Status status_ = Status::ok();
};

}  // namespace vx::pictures
