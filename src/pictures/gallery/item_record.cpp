/*
 * Packs an item and its thumbnail into one string of bytes, and unpacks that string into an
 * ItemView. Nothing in the bytes names a field: writer and reader walk the same fixed order, so a
 * field added, moved or widened in item_record needs the same change in read_item_record. The
 * texts read back are views, not copies, so the record's bytes must outlive the ItemView.
 */
#include "pictures/gallery/item_record.h"

#include <cstring>

namespace vx::pictures {

std::string fix_words(const Fix& fix) {
  switch (fix.kind) {
    case FixKind::kRename:
      return "vorlix-pictures --fix renames it to " + fix.to;
    case FixKind::kCopy:
      return "vorlix-pictures --fix copies it to " + fix.to;
    case FixKind::kConvert:
      return "vorlix-pictures --fix saves it as the PNG " + fix.to;
    case FixKind::kLeft:
      break;
  }
  return "--fix leaves it for a person: " + fix.why;
}

// Told by exclusion: a kind not named here counts as a file, so a new kind that is none has to be
// added.
bool near_miss_file(NearMiss kind) {
  return kind != NearMiss::kFolder && kind != NearMiss::kNotPlainFile && kind != NearMiss::kNone;
}

namespace {

void put_byte(std::string& out, uint8_t b) { out += static_cast<char>(b); }

void put_count(std::string& out, size_t count) {
  const auto n = static_cast<uint32_t>(count);
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
}

// The length goes first, so a text may hold any byte or be empty: "AB" takes six bytes, a count of
// 2 and then the two letters.
void put_text(std::string& out, std::string_view text) {
  put_count(out, text.size());
  out += text;
}

// Reads back what put_byte and put_text wrote.
class RecordReader {
 public:
  explicit RecordReader(std::string_view record) : part_(record) {}
  uint8_t byte() { return static_cast<uint8_t>(part_[at_++]); }
  uint32_t count() {
    uint32_t n;
    // Copied out rather than read through a pointer, as texts of any length before it can leave
    // the number unaligned.
    std::memcpy(&n, part_.data() + at_, sizeof n);
    at_ += sizeof n;
    return n;
  }
  uint64_t number() {
    uint64_t n;
    std::memcpy(&n, part_.data() + at_, sizeof n);
    at_ += sizeof n;
    return n;
  }
  std::string_view text() {
    const uint32_t size = count();
    const std::string_view text = part_.substr(at_, size);
    at_ += size;
    return text;
  }

 private:
  std::string_view part_;
  size_t at_ = 0;
};

}  // namespace

std::string item_record(const Item& item, const Thumbnail& found) {
  std::string out;
  // The table is kept as its index in kTables, which the reader looks up again.
  put_byte(out, item.table == kTables[0] ? 0 : 1);
  put_text(out, std::to_string(item.record));
  put_byte(out, item.deleted);
  put_byte(out, static_cast<uint8_t>(item.outcome));
  put_text(out, item.supplier);
  put_text(out, item.code);
  put_text(out, item.description);
  put_text(out, item.reference);
  // One field serves both cases; the outcome written earlier tells which path it is.
  put_text(out, item.outcome == Outcome::kFound ? item.picture : item.expected);
  put_text(out, item.matched);
  put_count(out, item.near_misses.size());
  for (const NearMissFile& n : item.near_misses) {
    put_byte(out, static_cast<uint8_t>(n.kind));
    put_text(out, n.file);
    put_text(out, fix_words(n.fix));
    put_byte(out, static_cast<uint8_t>(n.fix.kind));
  }
  put_byte(out, found.shown);
  put_text(out, found.file);
  put_text(out, found.why);
  put_byte(out, found.judged);
  // Whether there is a size is a byte of its own, so that a size of 0 differs from none; the eight
  // bytes follow either way, and the reader always takes them.
  put_byte(out, found.size.has_value());
  const uint64_t size = found.size.value_or(0);
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  return out;
}

ItemView read_item_record(std::string_view record) {
  RecordReader in(record);
  ItemView v;
  v.table = kTables[in.byte()];
  v.record = in.text();
  v.deleted = in.byte() != 0;
  v.outcome = static_cast<Outcome>(in.byte());
  v.supplier = in.text();
  v.code = in.text();
  v.description = in.text();
  v.reference = in.text();
  v.file = in.text();
  v.matched = in.text();
  const uint32_t near = in.count();
  for (uint32_t k = 0; k < near; ++k) {
    // Read into locals to keep the record's order: kind, file, words, and the fix's kind last.
    const auto kind = static_cast<NearMiss>(in.byte());
    const std::string_view file = in.text();
    const std::string_view fix = in.text();
    v.near.push_back({kind, file, fix, static_cast<FixKind>(in.byte())});
  }
  v.shown = in.byte() != 0;
  v.thumbnail = in.text();
  v.why = in.text();
  v.judged = in.byte() != 0;
  const bool sized = in.byte() != 0;
  const uint64_t size = in.number();
  if (sized) v.size = size;
  return v;
}

}  // namespace vx::pictures
