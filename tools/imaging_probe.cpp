// The imaging seam of the Windows programs (the Windows Imaging Component), tried on the test
// pictures (under Wine in scripts/test-windows, where the native test suite cannot run):
//   imaging_probe FOLDER
// reads the pictures of tests/data/imaging from FOLDER and checks what the native suite checks of
// the POSIX codec: sizes decoded, why hostile files fail, thumbnail sizes at the bound and their
// turning, PNG conversion, several threads at once. Prints a PASS or FAIL line per check, a SKIP
// line for a format the system has no decoder for, and INFO lines on how the system's own
// decoders behave; exits 1 when a check failed.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "imaging/imaging.h"

namespace {

using namespace vx::imaging;

// Raised only by report(), which runs on the main thread; the workers in threads() count in slots
// of their own, so this needs no lock. main() turns it into the exit code.
int failures = 0;
// Set once by main() before the first fixture() call and not changed afterwards, which is why the
// worker threads can read it at the same time without a lock.
std::string folder;

// The detail is printed only with a FAIL line, so callers pass it without first asking whether the
// check passed.
void report(bool ok, const std::string& what, const std::string& detail = {}) {
  std::printf("%s %s", ok ? "PASS" : "FAIL", what.c_str());
  if (!ok && !detail.empty()) std::printf(" (%s)", detail.c_str());
  std::printf("\n");
  if (!ok) ++failures;
}

// A file that cannot be opened gives an empty string, not an error; main() relies on this to
// notice a wrong folder.
std::string fixture(const std::string& name) {
  std::ifstream in(folder + "\\" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives "640x480" for 640 by 480. The checks compare sizes through this text, and the same text
// serves as the failure detail.
std::string text(Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// WebP has a decoder only where a WebP codec is installed.
bool skipped(const std::string& name, const std::string& why) {
  // Only this exact reason is excused: another unsupported format still counts as a failure. The
  // SKIP line is printed here, so a caller just moves on to its next picture.
  if (why != "unsupported: WebP") return false;
  std::printf("SKIP %s: no WebP decoder on this system\n", name.c_str());
  return true;
}

// The expected sizes are those of the stored pixels: rotated.jpg is 64x48 here, while thumbnails()
// expects it turned, 48x64.
void decodes() {
  const struct {
    const char* name;
    Size size;
  } cases[] = {
      {"photo.jpg", {640, 480}}, {"rotated.jpg", {64, 48}}, {"photo.png", {64, 48}},
      {"alpha.png", {64, 48}},   {"photo.gif", {64, 48}},   {"alpha.gif", {64, 48}},
      {"anim.gif", {64, 48}},    {"bmp24.bmp", {41, 30}},   {"bmp8.bmp", {40, 30}},
      {"photo.webp", {64, 48}},  {"photo.tif", {64, 48}},
  };
  for (const auto& c : cases) {
    Size size;
    std::string why;
    const bool done = system_codec().decode(fixture(c.name), &size, &why);
    if (!done && skipped(c.name, why)) continue;
    report(done && text(size) == text(c.size), std::string("decode: ") + c.name,
           done ? text(size) : why);
  }
}

void hostile() {
  const struct {
    const char* name;
    std::string why;  // a prefix of the answer: the decoder's own words follow "damaged: "
  } cases[] = {
      {"empty.jpg", "unsupported: empty"},
      {"random.bin", "unsupported: unknown"},
      {"cut.jpg", "cut off"},
      {"cut.png", "cut off"},
      {"bomb.png", "too large to show: 100000 x 100000, 30000 MB decoded"},
      {"damaged.jpg", "damaged: "},
      {"damaged.png", "damaged: "},
  };
  // Each file must be refused by all three entry points, and each must give the expected reason.
  // For bomb.png the figure in that reason fits three bytes a pixel: 100000 x 100000 x 3 is 30000
  // million bytes.
  for (const auto& c : cases) {
    const std::string bytes = fixture(c.name);
    Size size;
    Encoded encoded;
    std::string why[3];
    // The calls are joined with ||, so the next one runs only while the earlier ones refuse. When
    // done is false all three have run and each slot of why belongs to its own call; when it is
    // true, later slots may still be empty, and the detail says just "done".
    const bool done = system_codec().decode(bytes, &size, &why[0]) ||
                      system_codec().thumbnail(bytes, 160, &encoded, &why[1]) ||
                      system_codec().to_png(bytes, &encoded, &why[2]);
    bool same = !done;
    for (const std::string& w : why) same = same && w.starts_with(c.why);
    report(same, std::string("refused with why: ") + c.name,
           done ? "done" : why[0] + " / " + why[1] + " / " + why[2]);
  }
  // Here the reason must be exactly "cut off", at each of three lengths, whichever format the
  // picture has.
  for (const char* name : {"photo.jpg", "photo.png", "alpha.png", "photo.gif", "bmp24.bmp",
                           "bmp8.bmp", "photo.webp", "photo.tif"}) {
    const std::string whole = fixture(name);
    for (size_t part : {1, 2, 3}) {
      // Multiplied before dividing, so the cuts fall at one, two and three quarters rounded down:
      // 1001 bytes would be cut to 250, 500 and 750.
      const size_t length = whole.size() * part / 4;
      Size size;
      std::string why;
      const bool done = system_codec().decode(whole.substr(0, length), &size, &why);
      // Leaves the loop over the lengths, not just this length, so a picture without a decoder
      // gives one SKIP line instead of three.
      if (!done && skipped(name, why)) break;
      report(!done && why == "cut off",
             std::string("cut off: ") + name + " at " + std::to_string(length),
             done ? "done" : why);
    }
  }
}

void thumbnails() {
  const struct {
    const char* name;
    uint32_t long_side;
    Size size;
    Format format;
  } cases[] = {
      {"wide320.jpg", 320, {320, 200}, Format::kJpeg},
      {"wide320.jpg", 319, {319, 199}, Format::kJpeg},
      {"wide321.jpg", 320, {320, 199}, Format::kJpeg},
      {"tall321.jpg", 320, {199, 320}, Format::kJpeg},
      {"photo.jpg", 641, {640, 480}, Format::kJpeg},
      {"photo.jpg", 640, {640, 480}, Format::kJpeg},
      {"photo.jpg", 160, {160, 120}, Format::kJpeg},
      {"photo.jpg", 40, {40, 30}, Format::kJpeg},
      {"rotated.jpg", 32, {24, 32}, Format::kJpeg},
      {"rotated.jpg", 320, {48, 64}, Format::kJpeg},
      {"photo.png", 32, {32, 24}, Format::kJpeg},
      {"alpha.png", 32, {32, 24}, Format::kPng},
      {"photo.gif", 32, {32, 24}, Format::kJpeg},
      {"alpha.gif", 32, {32, 24}, Format::kPng},
      {"bmp24.bmp", 32, {32, 23}, Format::kJpeg},
      {"bmp8.bmp", 20, {20, 15}, Format::kJpeg},
      {"photo.webp", 16, {16, 12}, Format::kJpeg},
      {"photo.tif", 16, {16, 12}, Format::kJpeg},
  };
  for (const auto& c : cases) {
    const std::string what =
        std::string("thumbnail: ") + c.name + " at " + std::to_string(c.long_side);
    Encoded thumbnail;
    std::string why;
    const bool done = system_codec().thumbnail(fixture(c.name), c.long_side, &thumbnail, &why);
    if (!done && skipped(c.name, why)) continue;
    Size decoded;
    // The thumbnail is decoded again, so the size the codec claims is checked against the size its
    // bytes really have. The && keeps this from running on a thumbnail that was not made, which
    // leaves the first reason in why.
    const bool decodes = done && system_codec().decode(thumbnail.bytes, &decoded, &why);
    // The format is checked twice, as the field the codec filled in and as what sniff() finds in
    // the bytes, because either could be wrong alone.
    report(done && decodes && text(thumbnail.size) == text(c.size) &&
               text(decoded) == text(c.size) && thumbnail.format == c.format &&
               sniff(thumbnail.bytes) == c.format,
           what,
           done ? text(thumbnail.size) + " " + format_name(sniff(thumbnail.bytes)) + ", decoded " +
                      text(decoded) + " " + why
                : why);
  }
}

// Unlike a thumbnail, the PNG must keep the decoded size as it is, so rotated.jpg is not expected
// to swap its sides here.
void pngs() {
  for (const char* name :
       {"photo.jpg", "rotated.jpg", "photo.png", "alpha.png", "photo.gif", "alpha.gif", "anim.gif",
        "bmp24.bmp", "bmp8.bmp", "photo.webp", "photo.tif"}) {
    const std::string bytes = fixture(name);
    Size size;
    Encoded png;
    Size decoded;
    std::string why;
    // Decode, convert, decode the result: the chain stops at the first step that fails, so why
    // tells the reason of that step.
    const bool done = system_codec().decode(bytes, &size, &why) &&
                      system_codec().to_png(bytes, &png, &why) &&
                      system_codec().decode(png.bytes, &decoded, &why);
    if (!done && skipped(name, why)) continue;
    report(done && sniff(png.bytes) == Format::kPng && text(png.size) == text(size) &&
               text(decoded) == text(size),
           std::string("to_png keeps the size: ") + name, done ? text(decoded) : why);
  }
}

void threads() {
  // cut.jpg and bomb.png are in the list so that refusals also run beside successful work.
  const std::vector<std::string> names = {"photo.jpg", "rotated.jpg", "alpha.png", "anim.gif",
                                          "bmp8.bmp",  "photo.tif",   "cut.jpg",   "bomb.png"};
  const auto make = [&](const std::string& name) {
    const std::string bytes = fixture(name);
    Encoded thumbnail;
    Encoded png;
    std::string why;
    const bool made = system_codec().thumbnail(bytes, 48, &thumbnail, &why) &&
                      system_codec().to_png(bytes, &png, &why);
    // Success flag, reason and both outputs are joined into one string, so a single comparison
    // catches a changed byte as well as a changed refusal.
    return std::to_string(made) + why + thumbnail.bytes + png.bytes;
  };
  // The reference results are made before any worker starts; after that the workers only read
  // them.
  std::vector<std::string> alone;
  for (const std::string& name : names) alone.push_back(make(name));
  // One counter for each worker, so no two threads write the same element. They are added up only
  // after every join.
  std::vector<int> different(4, 0);
  std::vector<std::thread> workers;
  for (size_t t = 0; t < different.size(); ++t) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the workers, which are joined below.
    workers.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < names.size(); ++i) {
          // Each worker starts one picture further on, so different pictures tend to be in work
          // together: worker 0 begins with photo.jpg, worker 3 with anim.gif, and its last step is
          // (7 + 3) % 8 = 2, alpha.png.
          const size_t k = (i + t) % names.size();
          if (make(names[k]) != alone[k]) ++different[t];
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  int total = 0;
  for (int d : different) total += d;
  report(total == 0, "four threads at once give the bytes of one",
         std::to_string(total) + " different");
}

// How the system's own JPEG decoder behaves, for the record: whether it decodes at a reduced
// scale, and whether it fails on a cut-off file or fills it in (the codec says "cut off" either
// way, from the file's structure).
void system_decoder() {
  ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IWICImagingFactory* factory = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory)))) {
    std::printf("INFO no imaging factory\n");
    return;
  }
  // Nothing in this loop calls report(), so whatever the system's decoders do, the exit code stays
  // the same.
  for (const char* name : {"photo.jpg", "cut.jpg", "cut.png"}) {
    // The stream reads straight from this buffer without copying it, so the string has to live
    // until the stream is released at the end of the loop body.
    std::string bytes = fixture(name);
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    // From here each step runs only if the one before succeeded. result therefore keeps the first
    // error, and objects not reached stay null for the release loop.
    HRESULT result = factory->CreateStream(&stream);
    if (SUCCEEDED(result)) {
      result = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size()));
    }
    if (SUCCEEDED(result))
      result = factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                &decoder);
    if (SUCCEEDED(result)) result = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(result) && std::string_view(name) == "photo.jpg") {
      IUnknown* transform = nullptr;
      static const GUID kSourceTransform = {
          0x3b16811b, 0x6a43, 0x4ec9, {0xb7, 0x13, 0x3d, 0x5a, 0x0c, 0x13, 0xb9, 0x40}};
      // Only the presence of the interface is tested; no reduced decode is run. A successful query
      // adds a reference, which is given back at once.
      const bool reduces =
          SUCCEEDED(frame->QueryInterface(kSourceTransform, reinterpret_cast<void**>(&transform)));
      if (transform != nullptr) transform->Release();
      std::printf("INFO the JPEG decoder %s at a reduced scale\n",
                  reduces ? "decodes" : "does not decode");
    }
    UINT width = 0;
    UINT height = 0;
    if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
    if (SUCCEEDED(result)) result = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(result)) {
      // Converting to four bytes a pixel fixes the row length at width * 4, whatever pixel format
      // the frame has.
      result = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom);
    }
    if (SUCCEEDED(result)) {
      // size_t{width} makes the whole product size_t instead of UINT; 640x480 needs 1,228,800
      // bytes.
      std::vector<BYTE> pixels(size_t{width} * height * 4);
      // Decoding can be put off until pixels are asked for, so the opening steps may succeed on a
      // cut-off file and the copy is what shows how the decoder treats the missing part.
      result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()),
                                     pixels.data());
    }
    if (std::string_view(name) != "photo.jpg") {
      std::printf("INFO the system's decoder %s %s (0x%08lX)\n",
                  SUCCEEDED(result) ? "fills in the cut-off" : "fails on the cut-off", name,
                  static_cast<unsigned long>(result));
    }
    // Released in the reverse order of creation, users before what they read from; this also runs
    // after a failed step, hence the null test.
    for (IUnknown* object : std::initializer_list<IUnknown*>{converter, frame, decoder, stream}) {
      if (object != nullptr) object->Release();
    }
  }
  factory->Release();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: imaging_probe FOLDER\n");
    return 2;
  }
  folder = argv[1];
  // photo.jpg stands for the whole folder: without it the run ends with code 2, apart from the 1
  // that means failed checks.
  if (fixture("photo.jpg").empty()) {
    std::fprintf(stderr, "imaging_probe: no pictures in %s\n", folder.c_str());
    return 2;
  }
  decodes();
  hostile();
  thumbnails();
  pngs();
  threads();
  // Comes last, so the codec checks above run before this program sets up COM on the main thread
  // itself.
  system_decoder();
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
