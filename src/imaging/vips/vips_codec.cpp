// The codec on POSIX: libvips, Debian's, through its C interface. Built as the module
// vorlix-imaging.so, which the program loads on its first decode (imaging/module.h); the pure
// parts it calls (sniff, structure, budget, BMP) are the program's own, exported to it.
//
// Files are strangers' files, so libvips is held on a short lead:
//  - the loader is ours to choose, from the first bytes (sniff()), one of the five libvips has
//    of its own (libjpeg, libpng, libnsgif, libwebp, libtiff); every other loader is blocked for
//    the whole process, ImageMagick's and the other modules' among them, so that no bytes ever
//    reach one. BMP, which libvips reads only through ImageMagick, is decoded by bmp.cpp.
//  - loaders fail on errors and truncation (fail_on): by default libvips fills a cut-off JPEG
//    with grey and only warns. A file whose structure ends past its bytes is cut off whatever
//    the decoder said (cut_off()).
//  - each call holds what its picture is charged of the process's decoding budget, from the
//    picture's headers before the loader starts, and more if the loader finds a larger frame; a
//    picture that could never fit is refused before any pixel is decoded.
//  - the operation cache is off: it would keep decoded pictures, and the memory they hold, for
//    the next call, which is never for the same picture.
//  - libvips' own thread pool is one thread a picture: the callers make thumbnails with a worker
//    per core already, and the decoding (libjpeg's) is one thread's work anyway. Measured by hand
//    on 60 camera pictures (3000x2000) on two cores, the best of seven: one worker 1.97 s wall
//    and 1.9 s of processor with one thread, 2.33 s and 2.5 s with libvips' default; two workers
//    1.27 s against 1.82 s (vipsthumbnail: 2.15 s and 2.1 s).
//  - no run-time generated vector code (liborc): the liborc of Debian 12 frees its code memory
//    without a lock, and pictures decoded on several threads at once crashed in orc_code_free
//    (about one run in a hundred of the thread test). Thumbnails cost 10 to 15% more without it.
//  - no libvips module is loaded: vips_init loads every one in <libdir>/vips-modules-8.14
//    (ImageMagick's, poppler's, libheif's, ...), each with its libraries, even though they are
//    blocked. Its libdir is VIPSHOME's, where that is set (libvips 8.14, init.c:
//    vips_guess_libdir), so VIPSHOME is set to the module's own folder first, which holds no
//    libvips modules. libvips would set VIPSHOME itself there (vips_guess_prefix stores what it
//    guessed), so this puts our setenv in place of libvips' own rather than adding one. It runs
//    once, under the program's once-only load, while the other decoding threads wait there;
//    glibc changes a variable already set in place, and adds one by filling a new array before
//    putting it in place, so a getenv on another thread meanwhile sees the old or the new.
// libvips' warnings (a cut-off file, a tile that failed) would go to standard error, into the
// report: they are kept instead for the words of the call that failed.
#include <vips/vips.h>
// Not among vips.h's own, and needs them first.
#include <vips/vector.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "imaging/bmp.h"
#include "imaging/common.h"
#include "imaging/module.h"

namespace vx::imaging {

namespace {

// A reference to a libvips image, let go when it goes.
struct Unref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// libvips' warnings, numbered, the latest few kept: a decoder's own words often come as one
// (libpng's "not enough data" beside the error "libpng read error").
class Warnings {
 public:
  static Warnings& get() {
    static Warnings warnings;
    return warnings;
  }
  // From libvips' log handler, on any thread.
  void add(const char* text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    kept_.push_back({++count_, text != nullptr ? text : ""});
    if (kept_.size() > kKept) kept_.pop_front();
  }
  uint64_t mark() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // The first warning after `mark` that is the decoder's, not libvips' note that a part failed.
  std::string first_since(uint64_t mark) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [number, text] : kept_) {
      if (number > mark && !text.starts_with("error in tile") && !text.starts_with("read gave")) {
        return text;
      }
    }
    return "";
  }

 private:
  static constexpr size_t kKept = 16;
  std::mutex mutex_;
  uint64_t count_ = 0;
  std::deque<std::pair<uint64_t, std::string>> kept_;
};

// libvips started once for the process, by the module's entry (the program calls it once, from
// whichever thread decodes first).
class Vips {
 public:
  static const Vips& get(const char* home = nullptr) {
    static const Vips vips(home);
    return vips;
  }
  bool started() const { return started_; }

 private:
  explicit Vips(const char* home) {
    // Replacing a value a user set as well: the environment must not choose what loads here.
    if (home == nullptr || !g_setenv("VIPSHOME", home, TRUE)) return;
    if (VIPS_INIT("vorlix") != 0) return;
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
        [](const gchar*, GLogLevelFlags, const gchar* text, gpointer) {
          // No exception may leave for glib's C frames (that ends the process): a warning that
          // could not be kept is let go.
          try {
            Warnings::get().add(text);
          } catch (...) {
          }
        },
        nullptr);
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    vips_vector_set_enabled(FALSE);
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* ours : {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadNsgif",
                             "VipsForeignLoadWebp", "VipsForeignLoadTiff"}) {
      vips_operation_block_set(ours, FALSE);
    }
    vips_error_clear();
    started_ = true;
  }

  bool started_ = false;
};

// libvips' error buffer is one for the whole process, and its worker threads write to it as well
// as the callers': the words in it at a failure may be another call's. So calls run together
// under a shared hold of this gate, and a call that failed does its work again holding the gate
// alone: whatever libvips says then is that call's own. Failures are few (damaged files), and
// only they wait.
std::shared_mutex& gate() {
  static std::shared_mutex mutex;
  return mutex;
}

// The loader's name at the head of libvips' messages (the JPEG library's own, for JPEG).
std::string_view loader_name(Format format) {
  switch (format) {
    case Format::kJpeg:
      return "VipsJpeg";
    case Format::kPng:
      return "pngload";
    case Format::kGif:
      return "gifload";
    case Format::kWebp:
      return "webpload";
    case Format::kTiff:
      return "tiff";
    default:
      return "";
  }
}

// The decoder's words in libvips' error text: the first line from the loader (else the first
// line), without libvips' name for it.
std::string decoder_words(std::string_view all, std::string_view loader) {
  std::string_view chosen;
  while (!all.empty()) {
    const size_t end = std::min(all.find('\n'), all.size());
    const std::string_view line = all.substr(0, end);
    if (chosen.empty() || (!loader.empty() && line.starts_with(loader))) chosen = line;
    if (!loader.empty() && line.starts_with(loader)) break;
    all.remove_prefix(std::min(end + 1, all.size()));
  }
  return std::string(chosen);
}

Size size_of(const VipsImage* image) {
  return {static_cast<uint32_t>(image->Xsize), static_cast<uint32_t>(image->Ysize)};
}

// One call on one picture: its bytes and their format, what it holds of the budget, and a BMP's
// decoded pixels, which the image made of them reads in place.
struct Call {
  explicit Call(std::string_view b) : bytes(b), format(sniff(b)) {}
  std::string_view bytes;
  Format format;
  Hold* hold = nullptr;
  // What the hold must grow to before the work is done again: a frame larger than its headers
  // claimed, found under the gate, where no thread may wait for the budget.
  mutable uint64_t wanted = 0;
  mutable std::string pixels;
};

// The bytes of the frame a loader opened, as it will hold them decoded.
uint64_t frame_bytes(const VipsImage* image) {
  return uint64_t{static_cast<uint32_t>(image->Xsize)} * static_cast<uint32_t>(image->Ysize) *
         static_cast<uint32_t>(image->Bands) * vips_format_sizeof(image->BandFmt);
}

// The picture of a call, opened by its own loader: its header is read, its pixels are decoded as
// they are asked for, in order. `shrink` (JPEG alone) decodes at 1/2, 1/4 or 1/8 of the size,
// at a fraction of the cost. The call must outlive the image. A frame larger than the headers
// claimed grows the call's hold when there is room now, else sets call.wanted (run() waits for
// it outside the gate), or is refused when it could never fit. On a failure of libvips', *why is
// left empty.
bool open(const Call& call, int shrink, Image* image, std::string* why) {
  void* data = const_cast<char*>(call.bytes.data());
  const size_t length = call.bytes.size();
  VipsImage* out = nullptr;
  int status = -1;
  switch (call.format) {
    case Format::kJpeg:
      status = vips_jpegload_buffer(data, length, &out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                    VIPS_ACCESS_SEQUENTIAL, "shrink", shrink, nullptr);
      break;
    case Format::kPng:
      status = vips_pngload_buffer(data, length, &out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                   VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case Format::kGif:
      status = vips_gifload_buffer(data, length, &out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                   VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case Format::kWebp:
      status = vips_webpload_buffer(data, length, &out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                    VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case Format::kTiff:
      status = vips_tiffload_buffer(data, length, &out, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                    VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case Format::kBmp: {
      bmp::Header header;
      const uint64_t room = call.hold->bytes() - std::min(call.hold->bytes(), call.bytes.size());
      if (!bmp::decode(call.bytes, room, &header, &call.pixels, why)) return false;
      out = vips_image_new_from_memory(
          call.pixels.data(), call.pixels.size(), static_cast<int>(header.size.width),
          static_cast<int>(header.size.height), header.alpha ? 4 : 3, VIPS_FORMAT_UCHAR);
      if (out == nullptr) return false;
      out->Type = VIPS_INTERPRETATION_sRGB;
      status = 0;
      break;
    }
    case Format::kEmpty:
    case Format::kUnknown:
      *why = std::string("unsupported: ") + format_name(call.format);
      return false;
  }
  if (status != 0) return false;
  image->reset(out);
  const uint64_t decoded = frame_bytes(out);
  const uint64_t charge = picture_charge(call.bytes.size(), decoded);
  if (charge > call.hold->budget().total()) {
    *why = too_large_to_show(size_of(out), decoded);
    return false;
  }
  if (charge > call.hold->budget().room()) {
    *why = no_room_to_decode(charge, call.hold->budget().room());
    return false;
  }
  if (call.hold->at_least_now(charge)) return true;
  image->reset();
  call.wanted = charge;
  return false;
}

// libvips' output buffer, copied into ours and let go.
std::string take_buffer(void* buffer, size_t length) {
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

// The largest JPEG shrink-on-load that leaves the final resize at least a factor of two, the
// rule vipsthumbnail follows: the block shrink in the decoder is crude, the resize after it good.
int jpeg_shrink(Size size, uint32_t long_side) {
  const double shrink = static_cast<double>(std::max(size.width, size.height)) / long_side;
  if (shrink >= 16) return 8;
  if (shrink >= 8) return 4;
  if (shrink >= 4) return 2;
  return 1;
}

// The three kinds of work. Each returns false on a failure, with *why set when the failure is
// ours to name (a format we do not read, the pixel cap, a BMP's fault) and empty when libvips
// failed.
bool decode_pixels(const Call& call, Size* size, std::string* why) {
  Image image;
  if (!open(call, 1, &image, why)) return false;
  // Every pixel decoded, none kept: the average reads them all in one pass.
  double average = 0;
  if (vips_avg(image.get(), &average, nullptr) != 0) return false;
  *size = size_of(image.get());
  return true;
}

bool make_thumbnail(const Call& call, uint32_t long_side, Encoded* out, std::string* why) {
  Image image;
  if (!open(call, 1, &image, why)) return false;
  if (call.format == Format::kJpeg) {
    const int shrink = jpeg_shrink(size_of(image.get()), long_side);
    if (shrink > 1 && !open(call, shrink, &image, why)) return false;
  }
  // Turned as its EXIF orientation says, then made to fit a square of long_side, never larger.
  const int side = static_cast<int>(long_side);
  VipsImage* made = nullptr;
  if (vips_thumbnail_image(image.get(), &made, side, "height", side, "size", VIPS_SIZE_DOWN,
                           nullptr) != 0) {
    return false;
  }
  const Image thumbnail(made);
  // The pixels are decoded while the thumbnail is encoded: a failure here is the picture's.
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_image_hasalpha(thumbnail.get())) {
    out->format = Format::kPng;
    if (vips_pngsave_buffer(thumbnail.get(), &buffer, &length, "strip", TRUE, "bitdepth", 8,
                            nullptr) != 0) {
      return false;
    }
  } else {
    out->format = Format::kJpeg;
    if (vips_jpegsave_buffer(thumbnail.get(), &buffer, &length, "Q", 80, "strip", TRUE, nullptr) !=
        0) {
      return false;
    }
  }
  out->bytes = take_buffer(buffer, length);
  out->size = size_of(thumbnail.get());
  return true;
}

bool make_png(const Call& call, Encoded* out, std::string* why) {
  Image image;
  if (!open(call, 1, &image, why)) return false;
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_pngsave_buffer(image.get(), &buffer, &length, nullptr) != 0) return false;
  out->bytes = take_buffer(buffer, length);
  out->size = size_of(image.get());
  out->format = Format::kPng;
  return true;
}

// Why libvips failed on a call's picture: "cut off" when the file ends before its structure does
// (or the decoder says it ended early), else "damaged: <decoder's words>". The words come from
// doing the work again holding the gate alone.
template <typename Work>
std::string failure(const Call& call, Work work) {
  if (cut_off(call.format, call.bytes)) return "cut off";
  std::string words;
  {
    const std::unique_lock<std::shared_mutex> alone(gate());
    vips_error_clear();
    const uint64_t mark = Warnings::get().mark();
    std::string ignored;
    work(&ignored);
    char* text = vips_error_buffer_copy();
    words = decoder_words(text != nullptr ? text : "", loader_name(call.format));
    g_free(text);
    if (words.empty() || words.ends_with("read error")) {
      std::string warning = Warnings::get().first_since(mark);
      if (!warning.empty()) words = std::move(warning);
    }
  }
  std::string lower = words;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The decoders' and libvips' words when an allocation failed: this machine's failure.
  for (std::string_view sign : {"out of memory", "cannot allocate", "unable to allocate",
                                "insufficient memory", "memory allocation failed"}) {
    if (lower.find(sign) != std::string::npos) return not_decoded_here("out of memory");
  }
  for (std::string_view sign : {"premature end", "truncated", "unexpected end", "end of file",
                                "not enough data", "not enough image data", "out of data"}) {
    if (lower.find(sign) != std::string::npos) return "cut off";
  }
  // "<libvips' name>: <the decoder's words>"; a PNG chunk's name stays.
  const size_t colon = words.find(": ");
  if (colon != std::string::npos && words.compare(0, colon, "IDAT") != 0) {
    words.erase(0, colon + 2);
  }
  while (!words.empty() && (words.back() == '.' || words.back() == ' ')) words.pop_back();
  if (words.size() > 80) words.resize(80);
  return "damaged: " + (words.empty() ? std::string("the decoder gave up") : words);
}

// A call's work, with its failure named: our own refusal as it was, libvips' by failure(). A
// file cut off is so whatever the decoder made of it, so that every platform says the same.
//
// The call holds its picture's charge of the budget throughout (within the hold its thread has
// already made, if any), and an allocation of ours that fails is this machine's failure.
template <typename Work>
bool run(Call& call, std::string* why, Work work) {
  if (!Vips::get().started()) {
    *why = "unsupported: the picture library did not start";
    return false;
  }
  why->clear();
  Hold own(decode_budget());
  call.hold = Hold::on_this_thread();
  if (!hold_picture(*call.hold, call.format, call.bytes, call.bytes.size(), why)) return false;
  bool done = false;
  try {
    for (bool again = true; again;) {
      {
        const std::shared_lock<std::shared_mutex> together(gate());
        done = work(why);
      }
      again = call.wanted != 0;
      if (again) call.hold->at_least(call.wanted);
      call.wanted = 0;
    }
    if (!done && why->empty()) *why = failure(call, work);
  } catch (const std::bad_alloc&) {
    *why = not_decoded_here("out of memory");
    return false;
  }
  if (!done) return false;
  if (cut_off(call.format, call.bytes)) {
    *why = "cut off";
    return false;
  }
  return true;
}

// A long side no thumbnail needs, and far from int's end.
constexpr uint32_t kMaxThumbnail = 1u << 16;

class VipsCodec final : public Codec {
 public:
  bool decode(std::string_view bytes, Size* size, std::string* why) override {
    Call call(bytes);
    Size decoded;
    if (!run(call, why, [&](std::string* w) { return decode_pixels(call, &decoded, w); })) {
      return false;
    }
    *size = decoded;
    return true;
  }

  bool thumbnail(std::string_view bytes, uint32_t long_side, Encoded* out,
                 std::string* why) override {
    if (long_side == 0 || long_side > kMaxThumbnail) {
      *why = "unsupported: a thumbnail's long side of " + std::to_string(long_side) + " pixels";
      return false;
    }
    Call call(bytes);
    Encoded made;
    if (!run(call, why,
             [&](std::string* w) { return make_thumbnail(call, long_side, &made, w); })) {
      return false;
    }
    *out = std::move(made);
    return true;
  }

  bool to_png(std::string_view bytes, Encoded* out, std::string* why) override {
    Call call(bytes);
    Encoded made;
    if (!run(call, why, [&](std::string* w) { return make_png(call, &made, w); })) return false;
    *out = std::move(made);
    return true;
  }
};

}  // namespace

}  // namespace vx::imaging

// The module's two exports (imaging/module.h); everything else in it is hidden.
extern "C" {

__attribute__((visibility("default"))) extern const char vx_imaging_build[];
const char vx_imaging_build[] = VX_IMAGING_MODULE_BUILD;

__attribute__((visibility("default"))) vx::imaging::Codec* vx_imaging_codec(
    const char* module_folder) {
  if (!vx::imaging::Vips::get(module_folder).started()) return nullptr;
  static vx::imaging::VipsCodec codec;
  return &codec;
}
}
