#include "pictures/catalogue/matcher.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "imaging/common.h"
#include "imaging/imaging.h"
#include "picture_rule/picture_rule.h"
#include "pictures/catalogue/by_folder.h"
#include "pictures/catalogue/near_miss.h"
#include "pictures/catalogue/tree.h"
#include "pictures/catalogue/viewing.h"
#include "platform/names.h"
#include "platform/platform.h"
#include "report/files.h"
#include "report/part_file.h"
#include "report/utf8.h"

namespace vx::pictures {
namespace {

using platform::ascii_iequal;
using platform::FolderEntry;

// Where names with the same near key lie: the key's hash, the folder and the entry. Names are
// compared again wherever a key leads, so two keys with one hash cost only a comparison.
struct Keyed {
  uint64_t key;
  uint32_t folder;
  uint32_t entry;
  bool operator<(const Keyed& other) const { return key < other.key; }
};

uint64_t near_hash(std::string_view name) { return std::hash<std::string>()(near_key(name)); }

// The run of a sorted vector under one key.
std::span<const Keyed> with_key(const std::vector<Keyed>& sorted, uint64_t key) {
  const auto [from, to] = std::equal_range(sorted.begin(), sorted.end(), Keyed{key, 0, 0});
  return {from, to};
}

// One supplier picture folder, listed once.
struct Folder {
  std::string name;  // as images\ssr names it
  std::string path;  // as it was listed: the database folder joined
  std::vector<FolderEntry> entries;
  std::vector<bool> used;   // by some item's picture
  std::vector<Keyed> near;  // the entries by near key
  int ignores_case = -1;    // not probed yet
  bool link = false;        // images\ssr holds a link of this name: no change goes through it
  // Names with wildcards: matched through an index, and each one's answer kept.
  std::unique_ptr<platform::NameIndex> by_name;
  struct Answer {
    int found = -1;
    bool known = false;
    bool marked = false;  // every file it takes noted as used
  };
  std::unordered_map<std::string, Answer> wild;
};

// The first bytes of a file tell its format: enough to name a near miss's content.
constexpr size_t kHeadBytes = 64;

}  // namespace

class Matcher::Folders {
 public:
  Folders(std::string_view db, bool verify, imaging::Codec* converter)
      : db_(db), tree_(db), verify_(verify), converter_(converter) {}

  // Lists images\ssr and every folder in it, so that a name in a folder no item names is known.
  void list_supplier_folders() {
    const std::optional<std::vector<FolderEntry>> ssr =
        platform::list_folder(report::join_path(db_, kSupplierPictures));
    if (!ssr) return;
    std::vector<std::string> names;
    for (const FolderEntry& e : *ssr) {
      if (e.link) linked_.insert(e.name);
      // A name holding "\" (POSIX allows it) would be read as two parts of the path to it; a
      // name the code page cannot spell names no folder (its "?" would be read as a wildcard).
      if (e.folder && !e.hidden && e.exact && e.name.find('\\') == std::string::npos) {
        names.push_back(e.name);
      }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) folder(name);
  }

  // Gives the item its picture, or says why it has none.
  void resolve(Item& item, const Value& supplier) {
    item.supplier = supplier_folder_text(supplier);
    if (!looks_for_picture(item.reference)) {
      item.outcome = Outcome::kBlankReference;
      return;
    }
    const std::string relative = supplier_picture_folder(item.supplier);
    const PictureNames names = picture_names(item.reference);
    item.expected = relative + names[0];
    const uint64_t key = near_hash(names[0]);
    // A folder part with a wildcard ("****") names no folder.
    Folder* f = platform::has_wildcard(item.supplier) ? nullptr : folder(item.supplier);
    if (f == nullptr) {
      item.outcome = platform::has_wildcard(item.supplier) ? Outcome::kSupplierTooWide
                                                           : Outcome::kNoSupplierFolder;
      elsewhere(item, names, key, f);
      plan_fixes(item, names, f);
      return;
    }
    const int chosen = choose_picture(
        names, [&](const std::string& name) { return passes(*f, name, key, false) >= 0; });
    if (chosen >= 0) {
      const FolderEntry& taken = f->entries[passes(*f, names[chosen], key, true)];
      item.picture = relative + names[chosen];
      item.outcome = Outcome::kFound;
      if (platform::has_wildcard(names[chosen])) item.matched = ssr_path(f->name, taken.name);
      if (verify_) view(item, *f, taken.name);
      return;
    }
    item.outcome = Outcome::kNoFile;
    nearby(item, names, key, *f);
    elsewhere(item, names, key, f);
    plan_fixes(item, names, f);
  }

  // The first near miss whose conversion this machine could not judge, and why; empty when none.
  const std::string& machine_failure() const { return machine_; }

  // The plain files that no item's picture is, folder by folder.
  Unused unused() const {
    std::vector<const Folder*> order;
    for (const Folder& f : folders_) order.push_back(&f);
    std::sort(order.begin(), order.end(),
              [](const Folder* a, const Folder* b) { return a->name < b->name; });
    Unused unused;
    for (const Folder* f : order) {
      uint64_t others = 0;
      for (size_t k = 0; k < f->entries.size(); ++k) {
        const FolderEntry& e = f->entries[k];
        if (!e.plain_file || f->used[k]) continue;
        if (!e.exact) {
          if (picture_file_name(e.utf8)) {
            unused.unnameable.push_back(ssr_path(f->name, e.utf8));
          } else {
            ++others;
          }
        } else if (report::is_part_name(e.name)) {
          unused.leftovers.push_back(ssr_path(f->name, e.name));
        } else if (picture_file_name(e.name)) {
          unused.pictures.push_back(ssr_path(f->name, e.name));
        } else {
          ++others;
        }
      }
      if (others > 0) unused.other_files.push_back({f->name, others});
    }
    return unused;
  }

 private:
  // The folder of that name, listed on first use; null when it cannot be listed.
  Folder* folder(const std::string& name) {
    // Supplier number texts ("-999" to "9999") find their folder in a table; other names by name.
    if (Folder* const* known = by_folder_.find(name)) return *known;
    Folder* f = nullptr;
    const std::string path = report::join_path(db_, supplier_picture_folder(name));
    if (std::optional<std::vector<FolderEntry>> entries = platform::list_folder(path)) {
      f = &folders_.emplace_back();
      f->name = name;
      f->path = path;
      f->link = linked_.contains(name);
      f->entries = std::move(*entries);
      std::sort(f->entries.begin(), f->entries.end(),
                [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
      f->used.assign(f->entries.size(), false);
      const uint32_t id = static_cast<uint32_t>(folders_.size() - 1);
      for (uint32_t k = 0; k < f->entries.size(); ++k) {
        // A name the code page cannot spell is no item's picture nor near miss: no name an item
        // gives, and no fix, reaches it.
        if (!f->entries[k].exact) continue;
        const Keyed keyed{near_hash(f->entries[k].name), id, k};
        f->near.push_back(keyed);
        if (f->entries[k].plain_file) everywhere_.push_back(keyed);
        everywhere_sorted_ = false;
      }
      std::stable_sort(f->near.begin(), f->near.end());
    }
    by_folder_.keep(name, f);
    return f;
  }

  bool ignores_case(Folder& f) {
    if (f.ignores_case < 0) f.ignores_case = platform::folder_ignores_case(f.path, f.entries);
    return f.ignores_case != 0;
  }

  // The file test for `name` in the folder, from its listing: the first entry it takes (in name
  // order), -1 for none. `mark` notes every entry it takes as used. The letter-case probe runs
  // only when an entry differs from the name in case alone.
  int passes(Folder& f, const std::string& name, uint64_t key, bool mark) {
    const auto takes = [&](uint32_t k) {
      const FolderEntry& e = f.entries[k];
      // A name the code page cannot spell is listed with "?" in place: neither a pattern's match
      // nor the name itself finds the file.
      if (!e.plain_file || !e.exact) return false;
      if (platform::name_matches(name, e.name, false)) return true;
      return platform::name_matches(name, e.name, true) && ignores_case(f);
    };
    int found = -1;
    const auto look = [&](uint32_t k) {
      if (found >= 0 && !mark) return;
      if (takes(k)) {
        if (found < 0 || k < static_cast<uint32_t>(found)) found = static_cast<int>(k);
        if (mark) f.used[k] = true;
      }
    };
    if (platform::has_wildcard(name)) {
      // Many items share a name with wildcards: each is looked for once, and marked once.
      Folder::Answer& answer = f.wild[name];
      if (answer.known && (answer.marked || !mark)) return answer.found;
      for (uint32_t k : wild_candidates(f, name)) look(k);
      answer = {found, true, mark};
    } else {
      for (const Keyed& keyed : with_key(f.near, key)) look(keyed.entry);
    }
    return found;
  }

  // The entries a name with wildcards may take, in name order: those the folder's index finds for
  // it with letter case heeded or ignored. The index is made on first need.
  std::vector<uint32_t> wild_candidates(Folder& f, const std::string& name) {
    if (!f.by_name) f.by_name = std::make_unique<platform::NameIndex>(f.entries);
    std::vector<uint32_t> heeding = f.by_name->matches(name, false);
    // Where wildcards heed letter case on any folder (POSIX), ignoring it finds the same.
    if (!platform::wildcards_ignore_case(true)) return heeding;
    const std::vector<uint32_t> ignoring = f.by_name->matches(name, true);
    std::vector<uint32_t> either;
    std::set_union(heeding.begin(), heeding.end(), ignoring.begin(), ignoring.end(),
                   std::back_inserter(either));
    return either;
  }

  // Whether the caller can show the item's picture: a name with a wildcard never; any other is
  // read and decoded later, many at once (looked_at names the file the test took).
  void view(Item& item, const Folder& f, const std::string& file) {
    if (!item.matched.empty()) {
      item.viewable = false;
      item.viewable_why = kWildcardWhy;
      return;
    }
    item.looked_at = {f.name, file};
  }

  // What the file of a near miss holds, by its first bytes; kUnknown with *why when it cannot be
  // read.
  imaging::Format content(const SsrPath& path, std::string* why) {
    const platform::FolderHandle* folder = tree_.folder(path.folder, why);
    int os_error = 0;
    std::optional<std::string> head;
    if (folder != nullptr) head = folder->read_file(path.name, &os_error, nullptr, kHeadBytes);
    tree_.let_go_now_and_then();
    if (folder != nullptr && !head) *why = report::open_failure(os_error);
    return head ? imaging::sniff(*head) : imaging::Format::kUnknown;
  }

  // Whether the converter decodes the file of a near miss; false with *why (the codec's words)
  // when it does not, or when it cannot be read. Read and decoded within the decoding budget, as
  // a picture to be shown is: one too large for it is left for a person, unread.
  bool decodes(const SsrPath& path, std::string* why) {
    if (converter_ == nullptr) {
      *why = "it needs converting, and no decoder is at hand";
      return false;
    }
    std::string unread;
    const platform::FolderHandle* folder = tree_.folder(path.folder, &unread);
    int os_error = 0;
    imaging::Hold hold(imaging::decode_budget());
    std::string refused;
    std::optional<std::string> bytes;
    if (folder != nullptr) bytes = read_picture(*folder, path.name, hold, &os_error, &refused);
    tree_.let_go_now_and_then();
    if (!bytes && !refused.empty()) {
      *why = not_converted(refused);
      note_machine_failure(path, refused);
      return false;
    }
    if (!bytes) {
      *why = "it cannot be read (" + (folder ? report::open_failure(os_error) : unread) + ")";
      return false;
    }
    imaging::Size size;
    std::string failure;
    if (converter_->decode(*bytes, &size, &failure)) return true;
    *why = "it cannot be decoded (" + failure + "): a conversion would fail";
    note_machine_failure(path, failure);
    return false;
  }

  // A picture this machine could not judge (no memory, no imaging module) is no verdict on it:
  // the first is named, and the run that planned around it fails.
  void note_machine_failure(const SsrPath& path, const std::string& why) {
    if (machine_.empty() && imaging::machine_failure(why)) {
      machine_ = report::visible_text(ssr_path(path.folder, path.name)) + ": " + why;
    }
  }

  // Every near miss in the item's own folder, the nearest kind first (names in order within a
  // kind): the first is the one the CSV and text forms name.
  void nearby(Item& item, const PictureNames& names, uint64_t key, const Folder& f) {
    for (const Keyed& keyed : with_key(f.near, key)) {
      const uint32_t k = keyed.entry;
      const NearMiss kind = classify(f.entries[k], item.reference, names);
      if (kind != NearMiss::kNone) {
        item.near_misses.push_back({kind, ssr_path(f.name, f.entries[k].name), {}});
      }
    }
    std::stable_sort(item.near_misses.begin(), item.near_misses.end(),
                     [](const NearMissFile& a, const NearMissFile& b) { return a.kind < b.kind; });
  }

  // Each of the six names in another supplier's folder, after those of the item's own folder.
  void elsewhere(Item& item, const PictureNames& names, uint64_t key, const Folder* own) {
    // No supplier folder holds a plain file (images\ssr missing or empty): nothing to look up.
    if (everywhere_.empty()) return;
    if (!everywhere_sorted_) {
      std::stable_sort(everywhere_.begin(), everywhere_.end());
      everywhere_sorted_ = true;
      anywhere_.assign(kAnywhereBits, false);
      for (const Keyed& keyed : everywhere_) anywhere_[keyed.key % kAnywhereBits] = true;
    }
    if (anywhere_[key % kAnywhereBits]) {
      for (const Keyed& keyed : with_key(everywhere_, key)) {
        const Folder& f = folders_[keyed.folder];
        const uint32_t k = keyed.entry;
        if (&f == own) continue;
        const std::string& name = f.entries[k].name;
        if (std::any_of(names.begin(), names.end(),
                        [&](const std::string& c) { return ascii_iequal(name, c); })) {
          item.near_misses.push_back({NearMiss::kOtherSupplier, ssr_path(f.name, name), {}});
        }
      }
    }
  }

  // The fix of each near miss: one file operation where exactly one file can be the picture, the
  // nearest first (one in the item's own folder; else one in another supplier's); the others are
  // left for a person, with why.
  void plan_fixes(Item& item, const PictureNames& names, Folder* own) {
    const auto own_folder = [&](const NearMissFile& n) {
      return n.kind != NearMiss::kOtherSupplier;
    };
    std::vector<SsrPath> sources(item.near_misses.size());
    std::vector<std::string> targets(item.near_misses.size());
    std::vector<std::string> whys(item.near_misses.size());
    std::vector<char> converts(item.near_misses.size(), 0);
    size_t fixable_here = 0;
    size_t fixable_elsewhere = 0;
    for (size_t k = 0; k < item.near_misses.size(); ++k) {
      const NearMissFile& n = item.near_misses[k];
      // Every near miss is a file of a listed folder; an empty name would leave it for a person.
      sources[k] = split_ssr_path(n.file).value_or(SsrPath{});
      imaging::Format held = imaging::Format::kUnknown;
      if (fixable_kind(n.kind)) {
        // What lies behind a link is never read: no change would follow it anyway.
        if (std::string link = link_on_the_way(own, sources[k]); !link.empty()) {
          whys[k] = std::move(link);
          continue;
        }
        std::string unread;
        held = content(sources[k], &unread);
        if (!unread.empty()) {
          whys[k] = "it cannot be read (" + unread + ")";
          continue;
        }
      }
      targets[k] = fixed_name(n.kind, sources[k].name, held, names, &whys[k], &converts[k]);
      if (targets[k].empty()) continue;
      ++(own_folder(n) ? fixable_here : fixable_elsewhere);
    }
    for (size_t k = 0; k < item.near_misses.size(); ++k) {
      NearMissFile& n = item.near_misses[k];
      Fix& fix = n.fix;
      if (targets[k].empty()) {
        fix.why = whys[k];
        continue;
      }
      if (!own_folder(n) && fixable_here > 0) {
        fix.why = "a file in the item's own folder comes first";
        continue;
      }
      const size_t rivals = own_folder(n) ? fixable_here : fixable_elsewhere;
      if (rivals > 1) {
        fix.why = std::to_string(rivals) + " files could be the picture";
        continue;
      }
      if (item.outcome == Outcome::kSupplierTooWide) {
        fix.why = "the supplier number does not fit four columns: it names no folder";
        continue;
      }
      if (!plain_name(item.supplier) || !plain_name(sources[k].folder) ||
          !plain_name(sources[k].name) || !plain_name(targets[k])) {
        fix.why =
            "a name it would touch is not a plain name (a separator, a drive, \"..\", a wildcard, "
            "a "
            "trailing dot or blank, or a byte a file system refuses)";
        continue;
      }
      if (own == nullptr) {
        fix.why = "the supplier folder " + supplier_picture_folder(item.supplier) + " is missing";
        continue;
      }
      if (const std::string link = link_on_the_way(own, sources[k]); !link.empty()) {
        fix.why = link;
        continue;
      }
      if (const FolderEntry* in_way = entry_named(*own, targets[k])) {
        fix.why = ssr_path(own->name, in_way->name) + " is in the way";
        continue;
      }
      if (converts[k] && !own_folder(n)) {
        // A conversion writes its PNG beside the picture it converts.
        fix.why = "it needs converting, and is in another supplier's folder";
        continue;
      }
      // Only a picture that decodes is offered for conversion: --apply would stop at any other.
      if (converts[k] && !decodes(sources[k], &fix.why)) continue;
      fix.kind = converts[k]     ? FixKind::kConvert
                 : own_folder(n) ? FixKind::kRename
                                 : FixKind::kCopy;
      fix.from = n.file;
      fix.to = ssr_path(item.supplier, targets[k]);
    }
  }

  // Why a fix from `source` into the folder `own` would go through a link, which no change
  // follows; empty when it would not.
  std::string link_on_the_way(const Folder* own, const SsrPath& source) {
    static constexpr char kNoChange[] = ", which no change follows";
    if (const std::string& link = tree_link(); !link.empty()) {
      return link + " is reached through a link" + kNoChange;
    }
    const Folder* from = folder(source.folder);
    for (const Folder* f : {own, from}) {
      if (f != nullptr && f->link) {
        return "the folder " + std::string(kSupplierPictures) + "\\" + f->name + " is a link" +
               kNoChange;
      }
    }
    if (from != nullptr) {
      const auto entry = std::lower_bound(
          from->entries.begin(), from->entries.end(), source.name,
          [](const FolderEntry& e, const std::string& name) { return e.name < name; });
      if (entry != from->entries.end() && entry->name == source.name && entry->link) {
        return std::string("a link") + kNoChange;
      }
    }
    return std::string();
  }

  // "images" or "images\ssr" when it is a link, which leaves every fix for a person; empty when
  // neither is. Looked at only when a fix is about to be planned: most reports plan none, and on
  // a share each look is a round trip.
  const std::string& tree_link() {
    if (tree_link_) return *tree_link_;
    tree_link_.emplace();
    int os_error = 0;
    const platform::FolderHandle images =
        platform::FolderHandle::open(db_, &os_error).folder("images", &os_error);
    if (os_error == platform::kIsLink) {
      *tree_link_ = "images";
    } else if (images.is_open() && !images.folder("ssr", &os_error).is_open() &&
               os_error == platform::kIsLink) {
      *tree_link_ = kSupplierPictures;
    }
    return *tree_link_;
  }

  // The entry of the folder that a file called `name` would meet, as the file system matches.
  const FolderEntry* entry_named(Folder& f, const std::string& name) {
    for (const FolderEntry& e : f.entries) {
      if (e.name == name) return &e;
    }
    if (!ignores_case(f)) return nullptr;
    for (const FolderEntry& e : f.entries) {
      if (ascii_iequal(e.name, name)) return &e;
    }
    return nullptr;
  }

  std::string db_;
  Tree tree_;                               // reads the files it looks into, following no link
  bool verify_;                             // every found picture is to be decoded
  imaging::Codec* converter_;               // decodes what would be converted; null: nothing is
  std::string machine_;                     // machine_failure()
  std::deque<Folder> folders_;              // stays in place as it grows
  std::unordered_set<std::string> linked_;  // names in images\ssr that are links
  std::optional<std::string> tree_link_;    // tree_link(), once looked at
  std::vector<Keyed> everywhere_;           // every plain file by near key
  bool everywhere_sorted_ = true;
  // One bit per near key's hash of everywhere_, folded: most names are found nowhere, and one
  // look here says so without a search.
  static constexpr uint64_t kAnywhereBits = uint64_t{1} << 22;
  std::vector<bool> anywhere_;
  // Each folder by its name, listed or found not to be listable (null).
  ByFolder<Folder*> by_folder_;
};

Matcher::Matcher(std::string_view db, bool verify, imaging::Codec* converter)
    : folders_(std::make_unique<Folders>(db, verify, converter)) {}
Matcher::~Matcher() = default;
void Matcher::list_supplier_folders() { folders_->list_supplier_folders(); }
void Matcher::resolve(Item& item, const Value& supplier) { folders_->resolve(item, supplier); }
Unused Matcher::unused() const { return folders_->unused(); }
const std::string& Matcher::machine_failure() const { return folders_->machine_failure(); }

}  // namespace vx::pictures
