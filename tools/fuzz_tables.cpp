// Mutation fuzzer for the table driver and the database check: damaged tables and indexes must
// give errors, never a crash, a hang or a read past a buffer. Built with the sanitizers
// (-DVX_FUZZ=ON):
//
//   fuzz_tables ITERATIONS SEED-FOLDER...   (each folder holds one .dbf and one .ntx)
//
// Each iteration damages a copy of a seed pair (flipped bytes, odd values in header words,
// truncation, growth, copied runs) and hands it, in memory, to the format readers: it opens the
// table and the index as shared, seeks a few keys, skips through the order and reads every field
// of every record it reaches; then the database check reads the same pair through its file opener
// (header, every record, the whole tree walked and compared with the table) and writes its report.
// The damage comes from a fixed seed, so a run repeats itself.
//
// A sanitizer report (a read past a buffer, undefined behaviour, a crash the sanitizers catch) or
// an iteration that takes longer than ten seconds stops the run, with exit code 3 for the hang.
// Before it ends, the damaged pair being tried is written as t.dbf and t.ntx into the current
// folder, so that it can be looked at: from the sanitizers' death callback or from the alarm's
// signal handler, with nothing but open, write and close. A crash no sanitizer catches saves
// nothing.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "check/check.h"
#include "dbfntx/fields/field_decode.h"
#include "dbfntx/format/dbf_table.h"
#include "dbfntx/format/file.h"
#include "dbfntx/format/ntx_index.h"

#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

namespace fs = std::filesystem;

using vx::dbfntx::DbfTable;
using vx::dbfntx::MemoryFile;
using vx::dbfntx::NtxIndex;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void mutate(std::string& bytes, std::mt19937& rng) {
  auto pick = [&](size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
  };
  static const uint32_t kOdd[] = {0,     1,      2,       0x7F,       0x80,       0xFF,      0x3FF,
                                  0x400, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  switch (pick(6)) {
    case 0:  // flip a bit
      if (!bytes.empty()) bytes[pick(bytes.size())] ^= static_cast<char>(1 << pick(8));
      break;
    case 1:  // an odd value in a word, mostly in the headers
      if (bytes.size() >= 4) {
        const size_t at =
            pick(4) == 0 ? pick(bytes.size() - 3) : pick(std::min<size_t>(bytes.size() - 3, 64));
        const uint32_t v = kOdd[pick(std::size(kOdd))];
        std::memcpy(bytes.data() + at, &v, pick(2) == 0 ? 2 : 4);
      }
      break;
    case 2:  // cut short
      bytes.resize(pick(bytes.size() + 1));
      break;
    case 3:  // grow
      bytes.append(pick(2048), static_cast<char>(pick(256)));
      break;
    case 4:  // copy a run over another place (pages into pages, keys into keys)
      if (bytes.size() > 16) {
        const size_t n = 1 + pick(std::min<size_t>(bytes.size() / 2, 1024));
        const size_t from = pick(bytes.size() - n + 1);
        const size_t to = pick(bytes.size() - n + 1);
        std::memmove(bytes.data() + to, bytes.data() + from, n);
      }
      break;
    default:  // a random byte
      if (!bytes.empty()) bytes[pick(bytes.size())] = static_cast<char>(pick(256));
      break;
  }
}

// The pair being tried, written out when a sanitizer report or the alarm stops the run.
std::string g_table;
std::string g_index;
volatile std::sig_atomic_t g_trying = 0;  // whether the pair above is complete

// Only async-signal-safe calls: the alarm's handler and the sanitizers' death callback use it.
void save_bytes(const char* name, const std::string& bytes) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n <= 0) break;
    at += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

void save_pair() {
  if (!g_trying) return;
  save_bytes("t.dbf", g_table);
  save_bytes("t.ntx", g_index);
  static const char kSaved[] = "fuzz_tables: the damaged pair is in t.dbf and t.ntx\n";
  (void)!::write(STDERR_FILENO, kSaved, sizeof kSaved - 1);
}

void on_alarm(int) {
  static const char kHang[] = "fuzz_tables: an iteration took longer than ten seconds\n";
  (void)!::write(STDERR_FILENO, kHang, sizeof kHang - 1);
  save_pair();
  ::_exit(3);
}

void exercise(const std::string& table_bytes, const std::string& index_bytes) {
  std::unique_ptr<DbfTable> table;
  if (!DbfTable::open(std::make_unique<MemoryFile>(table_bytes), &table).is_ok()) return;
  std::string record;
  if (!table->recount().is_ok()) return;
  const uint64_t count = table->record_count();
  std::unique_ptr<NtxIndex> index;
  if (!NtxIndex::open(std::make_unique<MemoryFile>(index_bytes), true, &index).is_ok()) return;
  for (const char* key : {"", "1", "12345", "A", "\xFF"}) {
    bool found = false;
    if (!index->seek(key, &found).is_ok() || !found) continue;
    for (int steps = 0; steps < 300 && index->recno() != 0; ++steps) {
      if (index->recno() <= count && table->read_record(index->recno(), &record).is_ok()) {
        for (const auto& field : table->fields()) vx::dbfntx::field_value(field, record);
      }
      if (!index->skip_forward().is_ok()) break;
    }
  }
  bool moved = true;
  for (int steps = 0; steps < 300 && moved; ++steps) {
    if (!index->skip_backward(&moved).is_ok()) break;
  }
}

// The check over the pair, handed to it in memory through its opener; the report is composed in
// both forms, so that every text it builds from damaged bytes is built.
void check(const std::string& table_bytes, const std::string& index_bytes) {
  const auto open = [&](std::string_view path,
                        int* os_error) -> std::unique_ptr<vx::dbfntx::ReadableFile> {
    if (path.size() >= 4 && path.substr(path.size() - 4) == ".dbf") {
      return std::make_unique<MemoryFile>(table_bytes);
    }
    if (path.size() >= 4 && path.substr(path.size() - 4) == ".ntx") {
      return std::make_unique<MemoryFile>(index_bytes);
    }
    *os_error = 2;  // a memo file: not there
    return nullptr;
  };
  const vx::check::Report report = vx::check::check_database("db", {{"t", "t"}}, nullptr, open);
  (void)vx::check::report_text(report).size();
  (void)vx::check::report_json(report).size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_tables ITERATIONS SEED-FOLDER...\n");
    return 2;
  }
  struct Seed {
    std::string table, index;
  };
  std::vector<Seed> seeds;
  for (int i = 2; i < argc; ++i) {
    Seed seed;
    for (const auto& entry : fs::directory_iterator(argv[i])) {
      if (entry.path().extension() == ".dbf") seed.table = read_all(entry.path());
      if (entry.path().extension() == ".ntx") seed.index = read_all(entry.path());
    }
    if (!seed.table.empty() && !seed.index.empty()) seeds.push_back(std::move(seed));
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "fuzz_tables: no folder holds a .dbf and a .ntx\n");
    return 2;
  }

  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it happens, also in a log file
  std::signal(SIGALRM, on_alarm);
#if __has_include(<sanitizer/common_interface_defs.h>)
  __sanitizer_set_death_callback(save_pair);
#endif

  const long iterations = std::atol(argv[1]);
  std::mt19937 rng(20261214);
  for (long i = 0; i < iterations; ++i) {
    const Seed& seed = seeds[i % static_cast<long>(seeds.size())];
    g_trying = 0;
    g_table = seed.table;
    g_index = seed.index;
    const int damage = 1 + static_cast<int>(rng() % 6);
    for (int d = 0; d < damage; ++d) mutate(rng() % 3 == 0 ? g_table : g_index, rng);
    g_trying = 1;
    alarm(10);  // a hang ends the run by the signal
    exercise(g_table, g_index);
    check(g_table, g_index);
    alarm(0);
    if ((i + 1) % 10000 == 0) std::printf("%ld iterations\n", i + 1);
  }
  std::printf("%ld iterations, no crash and no hang\n", iterations);
  return 0;
}
