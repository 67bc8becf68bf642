// The picture report's end-to-end fixture: the database's tables written empty, supplier picture
// files put below images/ssr as a case needs them, and the built vorlix-pictures run.
#pragma once

#include "e2e.h"
#include "pictures_agreement.h"

namespace vx::testing {

// The address sanitizer reserves terabytes of address space as the program starts: under
// `ulimit -v` a run of that build cannot start at all.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kAddressSpaceCanBeLimited = false;
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif

class PicturesTest : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();  // first: the teardown looks at the database folder even after a skip
    if (windows_program()) GTEST_SKIP() << "the report is compared with the native program";
    for (const tools::TableSpec& t :
         {party_table(true, {}), party_table(false, {}), merch_table({}), raw_table({}),
          stock_table({}), ilookup_table({})}) {
      table(t);
    }
  }

  // Bytes that begin as a file of the name's extension begins (a JPEG for any extension but .png,
  // .gif, .bmp, .webp and .tif), then `tail`: a fix names a file by what it holds, and only
  // decoding finds these no whole picture.
  static std::string picture_bytes(const std::string& name, const std::string& tail) {
    std::string extension = name.substr(std::min(name.rfind('.'), name.size()));
    while (extension.ends_with(" ")) extension.pop_back();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png") return "\x89PNG\r\n\x1A\n" + tail;
    if (extension == ".gif") return "GIF89a" + tail;
    if (extension == ".bmp") return "BM" + std::string(12, '\0') + tail;
    if (extension == ".webp") return "RIFF\x10\0\0\0WEBP" + tail;
    if (extension == ".tif") return std::string("II*\0", 4) + tail;
    return "\xFF\xD8\xFF" + tail;
  }

  // Files below images/ssr: "2001/AB12.jpg"; a trailing "/" makes a folder, a trailing "->" a
  // link to nowhere.
  void picture_files(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
      const std::filesystem::path ssr = db() / "images" / "ssr";
      if (file.ends_with("/")) {
        std::filesystem::create_directories(ssr / file.substr(0, file.size() - 1));
      } else if (file.ends_with("->")) {
        const std::filesystem::path link = ssr / file.substr(0, file.size() - 2);
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_symlink("nowhere", link);
      } else {
        write_file(ssr / file, picture_bytes(file, "picture"));
      }
    }
  }

  // A real picture below images/ssr ("4001/AB12.png"): a small PNG, or for any other extension a
  // small JPEG, from tests/data/pictures.
  void real_picture(const std::string& file) {
    const std::filesystem::path to = db() / "images" / "ssr" / file;
    std::filesystem::create_directories(to.parent_path());
    const bool png = file.ends_with(".png") || file.ends_with(".PNG");
    write_file(to, read_file(std::filesystem::path(VX_FIXTURES_DIR) / "pictures" /
                             (png ? "small.png" : "small.jpg")));
  }

  ProgramRun pictures(const std::vector<std::string>& args) const {
    return run_program(pictures_program(), args);
  }
};

}  // namespace vx::testing
