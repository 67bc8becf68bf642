// The gallery's tests' ground: a small picture tree in a temporary folder, items made by hand,
// the gallery run over them through its sink with a codec that counts its calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "counting_codec.h"
#include "pictures/gallery/gallery.h"
#include "test_support.h"

namespace vx::pictures {

namespace fs = std::filesystem;
using testing::CountingCodec;
using testing::jpeg;
using testing::png;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class GalleryTest : public ::testing::Test {
 protected:
  fs::path db() const { return dir_ / "db"; }
  fs::path site() const { return dir_ / "site"; }
  fs::path ssr() const { return db() / "images" / "ssr"; }

  // A file below images/ssr: "1234/AB12.jpg".
  void picture(const std::string& file, const std::string& bytes) {
    write_file(ssr() / file, bytes);
  }

  // An item of supplier folder `supplier`: found at `file` (its name in the folder), or without.
  Item found(const std::string& supplier, const std::string& code, const std::string& file) {
    Item item = base(supplier, code);
    item.outcome = Outcome::kFound;
    item.picture = ssr_path(supplier, file);
    return item;
  }
  Item without(const std::string& supplier, const std::string& code) {
    Item item = base(supplier, code);
    item.outcome = Outcome::kNoFile;
    item.expected = ssr_path(supplier, item.reference + ".jpg");
    return item;
  }

  // Runs the gallery over the items; the failure, if any.
  std::string run(const std::vector<Item>& items, const Unused& unused = {},
                  const std::vector<std::string>& names = {}) {
    GallerySite where{site().string(), "../db/", "/srv/shop/db", "2025-03-14 09:05", 2};
    const std::unique_ptr<Sink> sink = gallery_report(db().string(), where, codec_, nullptr);
    sink->suppliers(names);
    Summary summary;
    for (const Item& item : items) {
      ++summary.items;
      summary.found += item.outcome == Outcome::kFound;
      summary.near_misses += !item.near_misses.empty();
      if (Status taken = sink->item(item); !taken.is_ok()) return taken.why();
    }
    summary.unused = unused.pictures.size();
    return sink->finish(summary, unused).why();
  }

  std::string page(const std::string& name) const { return read_file(site() / name); }

  // The thumbnails' files, by their paths below the site.
  std::set<std::string> thumbnail_files() const {
    std::set<std::string> files;
    if (!fs::exists(site() / "thumbs")) return files;
    for (const auto& e : fs::recursive_directory_iterator(site() / "thumbs")) {
      if (e.is_regular_file()) files.insert(fs::relative(e.path(), site()).generic_string());
    }
    return files;
  }

  TempDir dir_;
  CountingCodec codec_;
  uint64_t record_ = 0;

 private:
  Item base(const std::string& supplier, const std::string& code) {
    Item item;
    item.table = kTables[0];
    item.record = ++record_;
    item.code = code;
    item.description = "Item " + code;
    item.supplier = supplier;
    item.reference = "R" + code;
    return item;
  }
};

// Every match of the regex's first group in the text.
inline std::vector<std::string> all(const std::string& text, const std::string& regex) {
  std::vector<std::string> found;
  const std::regex re(regex);
  for (std::sregex_iterator m(text.begin(), text.end(), re), end; m != end; ++m) {
    found.push_back((*m)[1]);
  }
  return found;
}

}  // namespace vx::pictures
