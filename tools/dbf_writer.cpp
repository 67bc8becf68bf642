/*
 * Turns a table description into the exact bytes of a DBF table and an NTX index, then writes them
 * to disk. Both image functions check the fields first and render values through field_bytes, so
 * an index key is byte for byte what the table stores. For the index, the key values are sorted
 * and handed to TreeBuilder, which cuts them into fixed-size pages; the header page is put in
 * front once the root's address is known. Nothing is written until the images are complete.
 */
#include "tools/dbf_writer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "dbfntx/format/coding.h"

namespace vx::tools {
namespace {

// The header and each tree page take exactly this many bytes, so every page address is a multiple
// of it.
constexpr size_t kPage = 1024;

// This and put32 overwrite bytes in place and never grow the string, so it must already reach past
// the last byte written.
void put16(std::string& out, size_t at, uint32_t v) { dbfntx::encode_fixed16(out.data() + at, v); }

void put32(std::string& out, size_t at, uint32_t v) { dbfntx::encode_fixed32(out.data() + at, v); }

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The width the field takes in the record.
uint32_t stored_width(const FieldSpec& f) {
  // L and D ignore the declared width, which is why check_fields does not test it for them.
  if (f.type == 'L') return 1;
  if (f.type == 'D') return 8;
  return static_cast<uint32_t>(f.width);
}

void check_fields(const TableSpec& spec) {
  if (spec.fields.empty()) throw std::invalid_argument(spec.name + ": a table needs a field");
  for (const FieldSpec& f : spec.fields) {
    if (f.name.empty() || f.name.size() > 10) {
      throw std::invalid_argument("field name must have 1 to 10 characters: " + f.name);
    }
    // A character width is spread over two descriptor bytes, while the other types have one byte
    // for the width and one for the decimals.
    const int limit = f.type == 'C' ? 65535 : 255;
    if ((f.type != 'L' && f.type != 'D') && (f.width < 1 || f.width > limit)) {
      throw std::invalid_argument("field width out of range: " + f.name);
    }
    if (f.decimals < 0 || f.decimals > 255 || (f.decimals > 0 && f.type != 'N')) {
      throw std::invalid_argument("decimals only for numeric fields: " + f.name);
    }
  }
}

// The stored bytes of one field value.
std::string field_bytes(const FieldSpec& f, const std::string& text) {
  const uint32_t width = stored_width(f);
  if (text.size() > width) {
    throw std::invalid_argument("text wider than field " + f.name + ": \"" + text + "\"");
  }
  // The check above keeps this subtraction from wrapping below zero. In a numeric field of width
  // 9, "12.50" gets four blanks in front.
  const std::string pad(width - text.size(), ' ');
  return f.type == 'N' ? pad + text : text + pad;
}

// Names are compared without regard to case and the first match wins. The position is set only on
// a match, so callers must test for null before using it.
const FieldSpec* key_field(const TableSpec& spec, size_t* position) {
  for (size_t k = 0; k < spec.fields.size(); ++k) {
    if (upper(spec.fields[k].name) == upper(spec.key)) {
      *position = k;
      return &spec.fields[k];
    }
  }
  return nullptr;
}

struct Entry {
  std::string key;
  uint32_t recno;
};

// Builds a B-tree bottom-up: all leaves at one depth, every page below the root at least half
// full. A page of height h holds at most (M+1)^h - 1 keys in its subtree.
class TreeBuilder {
 public:
  TreeBuilder(uint32_t key_length, uint32_t max_keys) : key_(key_length), max_(max_keys) {}

  // Writes the tree of `entries` and returns the byte address of its root page.
  uint32_t build(const std::vector<Entry>& entries) {
    // Takes the lowest tree that holds all entries. With 2 keys a page the capacities are 2, 8 and
    // 26, so 9 entries need height 3. No entries give height 1, a single empty leaf, so there is
    // still a root page.
    int height = 1;
    while (capacity(height) < entries.size()) ++height;
    return page(entries.data(), entries.size(), height);
  }

  // Page images, the first at byte 1024.
  const std::vector<std::string>& pages() const { return pages_; }

 private:
  uint64_t capacity(int height) const {
    uint64_t c = 1;
    for (int h = 0; h < height; ++h) {
      c *= max_ + 1;
      // Stopping here keeps the product far below the 64-bit limit, since one more factor is at
      // most 92.
      if (c > (uint64_t{1} << 40)) return c;  // more than any table
    }
    return c - 1;
  }

  // Children are built before their parent is stored, because the parent needs their addresses;
  // the root is therefore the last page.
  uint32_t page(const Entry* items, size_t n, int height) {
    std::vector<const Entry*> keys;
    std::vector<uint32_t> children;
    if (height == 1) {
      for (size_t k = 0; k < n; ++k) keys.push_back(items + k);
      // A leaf has one more child slot than keys as well, each holding address 0.
      children.assign(n + 1, 0);
    } else {
      const uint64_t child_capacity = capacity(height - 1);
      // The n entries must fill `count` subtrees plus the count - 1 separators between them, so
      // this is (n + 1) / (child_capacity + 1) rounded up. With 2 keys a page, 9 entries at height
      // 3 have child capacity 8: (9 + 1 + 8) / 9 = 2 children, 8 entries to spread, 4 in each, and
      // the fifth entry as separator.
      const size_t count = static_cast<size_t>((n + 1 + child_capacity) / (child_capacity + 1));
      const size_t spread = n - (count - 1);
      size_t at = 0;
      for (size_t c = 0; c < count; ++c) {
        // The remainder goes one by one to the first children, so sibling sizes differ by at most
        // one and no page is left nearly empty.
        const size_t size = spread / count + (c < spread % count ? 1 : 0);
        children.push_back(page(items + at, size, height - 1));
        at += size;
        // The separator is stored in this page alone and skipped in the children, so each record
        // appears once in the tree.
        if (c + 1 < count) keys.push_back(items + at++);
      }
    }
    std::string image(kPage, '\0');
    put16(image, 0, static_cast<uint32_t>(keys.size()));
    // A page is the key count (2 bytes), max_ + 1 slot offsets (2 bytes each), then the slots:
    // child address, record number, key. With 7-byte keys and 58 keys a page the slots start at 2
    // + 2 * 59 = 120 and end at 120 + 59 * 15 = 1005, within the page.
    const uint32_t items_start = 2 + 2 * (max_ + 1);
    // Unused slots get their offset too. The slot after the last key carries only the rightmost
    // child.
    for (uint32_t i = 0; i <= max_; ++i) {
      const uint32_t offset = items_start + i * (key_ + 8);
      put16(image, 2 + 2 * i, offset);
      if (i < children.size()) put32(image, offset, children[i]);
      if (i < keys.size()) {
        put32(image, offset + 4, keys[i]->recno);
        // Keys come padded to exactly key_ bytes, so this replacement leaves the page size
        // unchanged.
        image.replace(offset + 8, key_, keys[i]->key);
      }
    }
    pages_.push_back(std::move(image));
    // Counted after the push, this is the page's own address: the first page gives 1 * 1024, right
    // behind the header.
    return static_cast<uint32_t>(pages_.size() * kPage);
  }

  uint32_t key_;
  uint32_t max_;
  std::vector<std::string> pages_;
};

}  // namespace

std::string dbf_image(const TableSpec& spec) {
  check_fields(spec);
  // The descriptors end with 0x0D and one NUL, as the other xBase drivers write it.
  const uint32_t header_length = static_cast<uint32_t>(32 + 32 * spec.fields.size() + 2);
  // The length is stored in 16 bits, as is the record length below.
  if (header_length > 65535) throw std::invalid_argument("too many fields");
  // Starts at 1 for the deletion mark in front of each record.
  uint32_t record_length = 1;
  for (const FieldSpec& f : spec.fields) record_length += stored_width(f);
  if (record_length > 65535) throw std::invalid_argument("record longer than 65535 bytes");

  std::string out(header_length, '\0');
  out[0] = 0x03;
  // The year is kept as one byte counted from 1900, so 2024 is stored as 124.
  out[1] = static_cast<char>(spec.year - 1900);
  out[2] = static_cast<char>(spec.month);
  out[3] = static_cast<char>(spec.day);
  put32(out, 4, static_cast<uint32_t>(spec.records.size()));
  put16(out, 8, header_length);
  put16(out, 10, record_length);
  out[29] = static_cast<char>(spec.language_driver);
  for (size_t k = 0; k < spec.fields.size(); ++k) {
    const FieldSpec& f = spec.fields[k];
    const size_t d = 32 + 32 * k;
    const std::string name = upper(f.name);
    // The name has at most 10 characters and its slot 11 bytes, so a NUL from the zero-filled
    // header always ends it.
    out.replace(d, name.size(), name);
    out[d + 11] = f.type;
    const uint32_t width = stored_width(f);
    // A character width of 300 is stored as 44 here and 1 in the next byte, since 300 = 1 * 256 +
    // 44.
    out[d + 16] = static_cast<char>(width & 0xFF);
    // A character field keeps the high byte of its width where others keep decimals.
    out[d + 17] = static_cast<char>(f.type == 'C' ? width >> 8 : static_cast<uint32_t>(f.decimals));
  }
  out[header_length - 2] = 0x0D;

  for (size_t r = 0; r < spec.records.size(); ++r) {
    const auto& texts = spec.records[r];
    if (texts.size() > spec.fields.size()) {
      throw std::invalid_argument("record " + std::to_string(r + 1) + " has too many texts");
    }
    const bool deleted = r < spec.deleted.size() && spec.deleted[r];
    out += deleted ? '*' : ' ';
    for (size_t k = 0; k < spec.fields.size(); ++k) {
      out += field_bytes(spec.fields[k], k < texts.size() ? texts[k] : std::string());
    }
  }
  out += '\x1A';
  return out;
}

std::string ntx_image(const TableSpec& spec) {
  check_fields(spec);
  size_t position = 0;
  const FieldSpec* field = key_field(spec, &position);
  if (field == nullptr || field->type != 'C') {
    throw std::invalid_argument("the key must name a character field: " + spec.key);
  }
  if (spec.key.empty() || spec.key.size() > 255) throw std::invalid_argument("bad key");
  const uint32_t key_length = stored_width(*field);
  if (key_length > 256) throw std::invalid_argument("key longer than 256 characters");
  // Each key costs its own length, 8 bytes of addresses and a 2-byte offset, and one slot is kept
  // back for the last child. A 7-byte key gives 1022 / 17 - 1 = 59, made even below: 58. The
  // longest key allowed, 256 bytes, still gives 2.
  uint32_t max_keys = 1022 / (key_length + 10) - 1;
  // An even maximum lets the half-page figure in the header be exactly half.
  if (max_keys % 2 == 1 && max_keys > 2) --max_keys;

  std::vector<Entry> entries;
  for (size_t r = 0; r < spec.records.size(); ++r) {
    const auto& texts = spec.records[r];
    const std::string text = position < texts.size() ? texts[position] : std::string();
    // Record numbers start at 1.
    entries.push_back({field_bytes(*field, text), static_cast<uint32_t>(r + 1)});
  }
  // Equal keys stay in record order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });

  TreeBuilder builder(key_length, max_keys);
  const uint32_t root = builder.build(entries);

  std::string out(kPage, '\0');
  put16(out, 0, 0x0006);  // signature: a plain index
  put16(out, 2, 1);       // update counter
  put32(out, 4, root);    // root page
  put32(out, 8, 0);       // no free pages
  put16(out, 12, key_length + 8);
  put16(out, 14, key_length);
  put16(out, 16, 0);  // key decimals
  put16(out, 18, max_keys);
  put16(out, 20, max_keys / 2);
  out.replace(22, spec.key.size(), spec.key);
  for (const std::string& page : builder.pages()) out += page;
  return out;
}

void write_table(const std::filesystem::path& folder, const TableSpec& spec) {
  auto write = [&](const std::string& file, const std::string& bytes) {
    std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a late write error while it can still be thrown; the stream's
    // destructor would drop it.
    if (!out.flush()) throw std::runtime_error("cannot write " + (folder / file).string());
  };
  // Both images first, so that a bad description leaves no files behind.
  const std::string dbf = dbf_image(spec);
  const std::string ntx = spec.index.empty() ? std::string() : ntx_image(spec);
  write(spec.name + ".dbf", dbf);
  if (!spec.index.empty()) write(spec.index + ".ntx", ntx);
}

}  // namespace vx::tools
