// An item's record as the external sort carries it: each field read back as it was written, in
// either table, found or not, with no near miss or several, texts empty or holding any byte.
#include "pictures/gallery/item_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::pictures {
namespace {

Item an_item() {
  Item item;
  item.table = kTables[0];
  item.record = 1;
  item.supplier = "1234";
  item.code = "AB12";
  item.description = "Widget";
  item.reference = "AB-12";
  item.outcome = Outcome::kNoFile;
  item.expected = ssr_path("1234", "AB-12.jpg");
  return item;
}

void expect_read_back(const Item& item, const Thumbnail& found = {}) {
  const std::string record = item_record(item, found);
  const ItemView v = read_item_record(record);
  EXPECT_EQ(v.table, item.table);
  EXPECT_EQ(v.record, std::to_string(item.record));
  EXPECT_EQ(v.deleted, item.deleted);
  EXPECT_EQ(v.outcome, item.outcome);
  EXPECT_EQ(v.supplier, item.supplier);
  EXPECT_EQ(v.code, item.code);
  EXPECT_EQ(v.description, item.description);
  EXPECT_EQ(v.reference, item.reference);
  // A found item's record keeps its picture, another's where the picture was looked for.
  EXPECT_EQ(v.file, item.outcome == Outcome::kFound ? item.picture : item.expected);
  EXPECT_EQ(v.matched, item.matched);
  ASSERT_EQ(v.near.size(), item.near_misses.size());
  for (size_t k = 0; k < v.near.size(); ++k) {
    EXPECT_EQ(v.near[k].kind, item.near_misses[k].kind);
    EXPECT_EQ(v.near[k].file, item.near_misses[k].file);
    EXPECT_EQ(v.near[k].fix, fix_words(item.near_misses[k].fix));
    EXPECT_EQ(v.near[k].fix_kind, item.near_misses[k].fix.kind);
  }
  EXPECT_EQ(v.shown, found.shown);
  EXPECT_EQ(v.thumbnail, found.file);
  EXPECT_EQ(v.why, found.why);
  EXPECT_EQ(v.size, found.size);
  EXPECT_EQ(v.judged, found.judged);
}

TEST(ItemRecord, EachFieldIsReadBackAsWritten) {
  const Fix rename{FixKind::kRename, ssr_path("1234", "ab-12.JPG"), ssr_path("1234", "AB-12.jpg"),
                   ""};
  const Fix left{FixKind::kLeft, ssr_path("1234", "AB-12"), "", "a folder"};
  const struct {
    const char* name;
    void (*change)(Item&);
  } cases[] = {
      {"as made", [](Item&) {}},
      {"second table", [](Item& i) { i.table = kTables[1]; }},
      {"deleted", [](Item& i) { i.deleted = true; }},
      {"largest record", [](Item& i) { i.record = UINT64_MAX; }},
      {"found",
       [](Item& i) {
         i.outcome = Outcome::kFound;
         i.picture = ssr_path("1234", "AB-12.jpg");
       }},
      {"wildcard matched",
       [](Item& i) {
         i.outcome = Outcome::kFound;
         i.picture = ssr_path("1234", "AB*.jpg");
         i.matched = ssr_path("1234", "ABX.jpg");
       }},
      {"empty texts",
       [](Item& i) { i.code = i.description = i.reference = i.supplier = i.expected = ""; }},
      {"any byte", [](Item& i) { i.description = std::string("a\0\xFF\x01\n<b>", 8); }},
      {"long text", [](Item& i) { i.description = std::string(70000, 'x'); }},
      {"blank reference", [](Item& i) { i.outcome = Outcome::kBlankReference; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Item item = an_item();
    c.change(item);
    expect_read_back(item);
    // And with near misses after the texts, the last field of the record.
    item.near_misses.push_back({NearMiss::kLetterCase, ssr_path("1234", "ab-12.JPG"), rename});
    expect_read_back(item);
    item.near_misses.push_back({NearMiss::kFolder, ssr_path("1234", "AB-12"), left});
    expect_read_back(item);
    // And with a found picture's thumbnail, or why there is none, after them.
    expect_read_back(item, {"thumbs/1234/9-1-ab-12.jpg", "", true, UINT64_MAX});
    expect_read_back(item, {"", "PNG content under a .jpg name", false, 0});
    expect_read_back(item, {"", "a link, which is not followed", false, std::nullopt});
    expect_read_back(item, {"", "larger than 64 MiB: no thumbnail is made", false, 1, false});
  }
}

// What a card says of each fix.
TEST(ItemRecord, AFixIsSaidAsItsCardSaysIt) {
  const struct {
    Fix fix;
    const char* words;
  } cases[] = {
      {{FixKind::kRename, "a", "b.jpg", ""}, "vorlix-pictures --fix renames it to b.jpg"},
      {{FixKind::kCopy, "a", "c.jpg", ""}, "vorlix-pictures --fix copies it to c.jpg"},
      {{FixKind::kConvert, "a", "d.png", ""}, "vorlix-pictures --fix saves it as the PNG d.png"},
      {{FixKind::kLeft, "a", "", "two candidates"}, "--fix leaves it for a person: two candidates"},
  };
  for (const auto& c : cases) EXPECT_EQ(fix_words(c.fix), c.words);
}

// A thumbnail is asked for of a near miss that is a file, and of no other.
TEST(ItemRecord, NearMissesThatAreFiles) {
  const struct {
    NearMiss kind;
    bool file;
  } cases[] = {
      {NearMiss::kNone, false},         {NearMiss::kLetterCase, true},
      {NearMiss::kExtension, true},     {NearMiss::kDoubledExtension, true},
      {NearMiss::kBlanks, true},        {NearMiss::kHidden, true},
      {NearMiss::kFolder, false},       {NearMiss::kNotPlainFile, false},
      {NearMiss::kOtherSupplier, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(near_miss_file(c.kind), c.file) << near_miss_text(c.kind);
  }
}

}  // namespace
}  // namespace vx::pictures
