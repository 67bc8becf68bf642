// A codec for the gallery's tests: it takes bytes that begin with a format's signature for a
// picture, says "cut off" of one that ends in "CUT" and "damaged: <rest>" of one that holds
// "BAD:", and makes of the rest a thumbnail that names the picture's bytes; told this machine has
// no memory, it fails every call as the system's codec then does. It counts every call, from any
// thread, so that a test sees what was decoded.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/imaging.h"

namespace vx::testing {

class CountingCodec : public imaging::Codec {
 public:
  bool decode(std::string_view bytes, imaging::Size* size, std::string* why) override {
    ++decodes;
    if (!decodes_well(bytes, why)) return false;
    *size = {3000, 2000};
    return true;
  }
  bool thumbnail(std::string_view bytes, uint32_t long_side, imaging::Encoded* out,
                 std::string* why) override {
    ++thumbnails;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      long_sides.push_back(long_side);
    }
    if (!decodes_well(bytes, why)) return false;
    // A PNG keeps its transparency in a PNG.
    out->format = imaging::sniff(bytes) == imaging::Format::kPng ? imaging::Format::kPng
                                                                 : imaging::Format::kJpeg;
    out->size = {long_side, long_side * 2 / 3};
    out->bytes = "thumbnail of " + std::string(bytes);
    return true;
  }
  bool to_png(std::string_view, imaging::Encoded*, std::string* why) override {
    ++conversions;
    *why = "not in these tests";
    return false;
  }

  int calls() const { return decodes + thumbnails + conversions; }

  std::atomic<int> decodes = 0;
  std::atomic<int> thumbnails = 0;
  std::atomic<int> conversions = 0;
  std::vector<uint32_t> long_sides;  // asked of thumbnail()
  std::atomic<bool> out_of_memory = false;

 private:
  // True when the bytes decode; else false with why.
  bool decodes_well(std::string_view bytes, std::string* why) const {
    if (out_of_memory) {
      *why = imaging::not_decoded_here("out of memory");
      return false;
    }
    if (bytes.ends_with("CUT")) {
      *why = "cut off";
      return false;
    }
    if (const size_t bad = bytes.find("BAD:"); bad != std::string_view::npos) {
      *why = "damaged: " + std::string(bytes.substr(bad + 4));
      return false;
    }
    if (imaging::sniff(bytes) == imaging::Format::kUnknown ||
        imaging::sniff(bytes) == imaging::Format::kEmpty) {
      *why = "not a picture";
      return false;
    }
    return true;
  }

  std::mutex mutex_;
};

// Bytes that the codec takes for a picture of the format, `words` after the signature.
inline std::string jpeg(const std::string& words) { return "\xFF\xD8\xFF\xE0" + words; }
inline std::string png(const std::string& words) { return "\x89PNG\r\n\x1A\n" + words; }

}  // namespace vx::testing
