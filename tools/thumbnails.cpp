// thumbnails: the imaging seam's thumbnails of picture files, as the gallery makes them, for
// scripts/bench to time beside vipsthumbnail on the same files:
//
//   thumbnails [-j THREADS] LONG_SIDE OUTPUT_FOLDER PICTURE...
//
// writes OUTPUT_FOLDER/<picture's name>.jpg (or .png, for a picture with transparency), one
// picture after another on one thread (as vipsthumbnail does), or on THREADS threads taking the
// next picture as each finishes. Says on standard error which pictures failed, and why, and exits
// 1 when any did.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "imaging/imaging.h"

namespace {

bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && in.is_open();
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  unsigned threads = 1;
  if (argc > 2 && std::string(argv[1]) == "-j") {
    threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
    first = 3;
  }
  if (argc - first < 3) {
    std::fprintf(stderr, "usage: thumbnails [-j THREADS] LONG_SIDE OUTPUT_FOLDER PICTURE...\n");
    return 2;
  }
  const auto long_side = static_cast<uint32_t>(std::strtoul(argv[first], nullptr, 10));
  const std::string folder = argv[first + 1];
  const std::vector<std::string> pictures(argv + first + 2, argv + argc);

  std::atomic<size_t> next = 0;
  std::atomic<bool> failed = false;
  const auto work = [&] {
    vx::imaging::Codec& codec = vx::imaging::system_codec();
    for (size_t i = next++; i < pictures.size(); i = next++) {
      const std::string& path = pictures[i];
      std::string bytes;
      vx::imaging::Encoded thumbnail;
      std::string why;
      if (!read_file(path, &bytes)) {
        why = "unreadable";
      } else if (codec.thumbnail(bytes, long_side, &thumbnail, &why)) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (write_file(folder + "/" + name + vx::imaging::format_extension(thumbnail.format),
                       thumbnail.bytes)) {
          continue;
        }
        why = "not written";
      }
      std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
      failed = true;
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread& w : workers) w.join();
  return failed ? 1 : 0;
}
