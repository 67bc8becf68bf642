// What the codecs of every platform share: what a picture takes while decoded and the budget
// it is decoded within, a thumbnail's size, and where a file's structure says it ends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/imaging.h"

namespace vx::imaging {

// What a picture's headers say its decoder will hold: its size, samples a pixel and bytes a
// sample, as the decoder holds them (bits rounded up to bytes; a palette or 1-bit picture as the
// colours it expands to; transparency as a sample of its own).
struct Layout {
  Size size;
  uint32_t samples = 0;
  uint32_t sample_bytes = 0;
  // Frame-sized buffers the decoder holds at its peak: two for a progressive JPEG (a 16-bit
  // coefficient a sample, kept for the whole picture until its last scan) and for a lossless
  // WebP (its transformed pixels beside the frame), one for the others.
  uint32_t frames = 1;
};

// Width x height x samples x bytes a sample x frames, saturating at the largest uint64_t.
uint64_t decoded_bytes(const Layout& layout);

// The bytes one picture is charged while it is decoded: its file's bytes (held in memory
// throughout) and its decoded frame times kPeakSixteenths / 16, saturating.
uint64_t picture_charge(uint64_t file_bytes, uint64_t decoded);

// "too large to show: <width> x <height>, <N> MB decoded" (N rounded up).
std::string too_large_to_show(Size size, uint64_t decoded);
// "too large to read: <N> MiB, more than the <budget> MiB decoding may take" (N rounded up).
std::string too_large_to_read(uint64_t file_bytes);

// "not decoded here: out of memory (<N> MB to decode it, the address space limit leaves room for
// <M> MB)" (N rounded up, M down): a picture that fits the whole budget but not its room here.
std::string no_room_to_decode(uint64_t charge, uint64_t room);

// What decoding may hold at once where the address space has `left` bytes still free (nothing:
// no limit): `total`, or less, half of what `left` has past 256 MiB kept for what libvips takes
// beyond the pictures' charges. libvips and glib end the process when an allocation fails, so they
// must never meet the limit.
uint64_t budget_room(uint64_t total, std::optional<uint64_t> left);

// Bytes that decoding may hold at once, shared by every thread that decodes: a thread asks for
// what its picture is charged and waits while others hold too much of it; a picture that could
// never fit is refused at once. Its room is what it lets be held in this process, at most its
// total: less where the address space is limited. Thread-safe.
class Budget {
 public:
  explicit Budget(uint64_t total) : Budget(total, total) {}
  Budget(uint64_t total, uint64_t room) : total_(total), room_(room < total ? room : total) {}
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  // A charge past the total is the picture's own fault; past the room, this machine's.
  uint64_t total() const { return total_; }
  uint64_t room() const { return room_; }
  uint64_t held() const;
  // Holds `bytes` more: true once they fit beside what others hold (waiting until then), false
  // at once, holding nothing more, when they exceed the room.
  bool acquire(uint64_t bytes);
  // Holds `bytes` more when they fit now; false, holding nothing more, when they do not.
  bool try_acquire(uint64_t bytes);
  // Lets go of `bytes` held, and wakes the threads waiting for room.
  void release(uint64_t bytes);

 private:
  const uint64_t total_;
  const uint64_t room_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  uint64_t held_ = 0;
};

// The budget of every decode in this process: kDecodeBudget, its room cut by the address space
// left when it is first asked for.
Budget& decode_budget();

// What one picture holds of a budget, let go when it goes. The first hold made on a thread is
// that thread's own until it goes: a codec called inside it grows it rather than asking the
// budget a second time, so that no thread ever waits while holding bytes of the budget.
class Hold {
 public:
  explicit Hold(Budget& budget);
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  // The outermost hold on this thread; nullptr when there is none.
  static Hold* on_this_thread();
  // Makes this hold at least `bytes`. A hold that must grow lets go of what it held and then
  // waits for the whole, so that two holders growing at once cannot wait on each other. False,
  // holding what it held, when `bytes` exceed the budget's room.
  bool at_least(uint64_t bytes);
  // The same without waiting: false, holding what it held, when there is no room now.
  bool at_least_now(uint64_t bytes);
  uint64_t bytes() const { return bytes_; }
  Budget& budget() const { return budget_; }

 private:
  Budget& budget_;
  uint64_t bytes_ = 0;
  bool outermost_ = false;
};

// Holds, on `hold`, what the picture in `bytes` (a file of `file_bytes`, `bytes` its first part
// or all of it) is charged, from its headers: false with "too large to show: ..." when that could
// never fit the budget, with no_room_to_decode() when it fits the total but not the room, nothing
// held. Headers that cannot be read hold the file's bytes alone
// (the codec, given the whole file, holds the rest, or the decoder says what is wrong).
bool hold_picture(Hold& hold, Format format, std::string_view bytes, uint64_t file_bytes,
                  std::string* why);

// The size of a thumbnail of a picture of `size` whose long side is at most `long_side`: the
// long side brought to `long_side`, the other in proportion, rounded to the nearest pixel and at
// least one; a picture that fits already keeps its size.
Size fit_within(Size size, uint32_t long_side);

// Whether the file ends before its format's own structure does: a JPEG before its end-of-image
// marker, a PNG before its IEND chunk, a GIF before its trailer, a WebP before its RIFF length, a
// TIFF before its first directory's strips and values, a BMP before its rows. A structure broken
// otherwise is not called cut off (the decoder says what is wrong); bytes after the end are
// allowed. The codecs ask it whatever their decoder said, so that a decoder that fills in what
// is missing, or stops early without a word, cannot call a cut-off file whole.
bool cut_off(Format format, std::string_view bytes);

// The size a file's headers claim, read before any decoder sees the file, so that the budget
// holds whatever a decoder allocates as it starts (some decode the whole picture at once): the
// larger of a GIF's screen and first frame, the size in a JPEG's frame header, and so on. Nothing
// when the headers cannot be read that far (the decoder then says what is wrong).
std::optional<Size> claimed_size(Format format, std::string_view bytes);
// The claimed size with the samples a pixel and the bytes a sample the decoder will hold.
std::optional<Layout> claimed_layout(Format format, std::string_view bytes);

// The EXIF orientation (1 to 8) of a JPEG (its APP1 Exif segment) or a TIFF (its first
// directory); 1 when it has none or the format keeps none.
uint32_t exif_orientation(Format format, std::string_view bytes);

}  // namespace vx::imaging
