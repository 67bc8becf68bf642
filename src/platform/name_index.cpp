// The index a folder's listing is matched through. It only narrows down: every name it hands on
// is put to name_matches itself, so an answer is always the file test's; the index must merely
// never leave out a name that could match.
#include <algorithm>
#include <optional>
#include <span>

#include "platform/names.h"
#include "platform/platform.h"

namespace vx::platform {
namespace {

// A name range this small is checked name by name without looking for a narrower one.
constexpr size_t kFew = 64;

// The runs of three bytes of names up to this long are indexed; a longer name is a candidate for
// every run, so that the index stays within a few times the listing's size.
constexpr size_t kGramSpan = 64;

unsigned char key_byte(char c, bool fold) {
  return static_cast<unsigned char>(fold ? fold_ascii(c) : c);
}

// Compares the first `fixed.size()` bytes of the name (all of it when shorter) with `fixed`, both
// as keys: bytes unsigned, A-Z folded when `fold`.
int compare_start(std::string_view name, std::string_view fixed, bool fold) {
  const size_t n = std::min(name.size(), fixed.size());
  for (size_t k = 0; k < n; ++k) {
    const unsigned char a = key_byte(name[k], fold);
    const unsigned char b = key_byte(fixed[k], fold);
    if (a != b) return a < b ? -1 : 1;
  }
  return name.size() < fixed.size() ? -1 : 0;
}

bool key_less(std::string_view a, std::string_view b, bool fold) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    const unsigned char x = key_byte(a[k], fold);
    const unsigned char y = key_byte(b[k], fold);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

uint64_t gram(std::string_view three, bool fold) {
  return (uint64_t{key_byte(three[0], fold)} << 16) | (uint64_t{key_byte(three[1], fold)} << 8) |
         key_byte(three[2], fold);
}

}  // namespace

// One way of comparing letters (case heeded or ignored): the plain files by name, and the runs of
// three bytes in their names.
struct NameIndex::Orders {
  bool sorted = false;
  std::vector<uint32_t> by_name;  // positions of the plain files, by name as a key
  bool grams_made = false;
  std::vector<uint64_t> grams;       // run << 32 | position, each pair once, ascending
  std::vector<uint32_t> long_names;  // names longer than kGramSpan, ascending

  void sort(const std::vector<FolderEntry>& entries, bool fold) {
    for (uint32_t k = 0; k < entries.size(); ++k) {
      if (entries[k].plain_file) by_name.push_back(k);
    }
    std::sort(by_name.begin(), by_name.end(), [&](uint32_t a, uint32_t b) {
      const std::string_view x = entries[a].name;
      const std::string_view y = entries[b].name;
      return key_less(x, y, fold) || (!key_less(y, x, fold) && a < b);
    });
    sorted = true;
  }

  void make_grams(const std::vector<FolderEntry>& entries, bool fold) {
    for (uint32_t e : by_name) {
      const std::string_view n = entries[e].name;
      if (n.size() > kGramSpan) {
        long_names.push_back(e);
        continue;
      }
      for (size_t j = 0; j + 3 <= n.size(); ++j)
        grams.push_back((gram(n.substr(j, 3), fold) << 32) | e);
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    std::sort(long_names.begin(), long_names.end());
    grams_made = true;
  }

  // The names that hold the run, those too long to be indexed aside.
  std::span<const uint64_t> holding(std::string_view three, bool fold) const {
    const uint64_t g = gram(three, fold);
    const auto from = std::lower_bound(grams.begin(), grams.end(), g << 32);
    const auto to = std::lower_bound(from, grams.end(), (g + 1) << 32);
    return {from, to};
  }
};

NameIndex::NameIndex(const std::vector<FolderEntry>& entries) : entries_(entries), orders_(2) {}

NameIndex::~NameIndex() = default;

std::vector<uint32_t> NameIndex::matches(std::string_view last_part, bool ignores_case) {
  std::vector<uint32_t> found;
  if (last_part.empty() || last_part.find('\0') != std::string_view::npos) return found;
  const bool fold = has_wildcard(last_part) ? wildcards_ignore_case(ignores_case) : ignores_case;
  Orders& o = orders_[fold ? 1 : 0];
  if (!o.sorted) o.sort(entries_, fold);
  const auto check = [&](uint32_t k) {
    if (name_matches(last_part, entries_[k].name, ignores_case)) found.push_back(k);
  };

  // The names that begin with the bytes before the first wildcard.
  const std::string_view start = last_part.substr(0, last_part.find_first_of("*?"));
  const auto starting = [&](uint32_t k) { return compare_start(entries_[k].name, start, fold); };
  const auto from = std::partition_point(o.by_name.begin(), o.by_name.end(),
                                         [&](uint32_t k) { return starting(k) < 0; });
  const auto to =
      std::partition_point(from, o.by_name.end(), [&](uint32_t k) { return starting(k) == 0; });

  // When they are many: the names that hold the rarest run of three fixed bytes, if fewer.
  std::optional<std::span<const uint64_t>> rarest;
  if (static_cast<size_t>(to - from) > kFew) {
    size_t fewest = static_cast<size_t>(to - from);
    for (size_t k = 0; k + 3 <= last_part.size(); ++k) {
      const std::string_view three = last_part.substr(k, 3);
      if (has_wildcard(three)) continue;
      if (!o.grams_made) o.make_grams(entries_, fold);
      const std::span<const uint64_t> holding = o.holding(three, fold);
      if (holding.size() + o.long_names.size() < fewest) {
        fewest = holding.size() + o.long_names.size();
        rarest = holding;
      }
    }
  }

  if (rarest) {
    for (uint64_t g : *rarest) check(static_cast<uint32_t>(g));
    for (uint32_t k : o.long_names) check(k);
  } else {
    for (auto it = from; it != to; ++it) check(*it);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace vx::platform
