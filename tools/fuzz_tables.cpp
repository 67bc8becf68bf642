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
// A sanitizer report or an iteration that takes longer than ten
// seconds stops the run; the damaged pair is then written as t.dbf and t.ntx into the current
// folder first, so that it can be looked at.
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

namespace {

namespace fs = std::filesystem;

using vx::dbfntx::DbfTable;
using vx::dbfntx::MemoryFile;
using vx::dbfntx::NtxIndex;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

// The pair being tried, written out when the alarm stops a hang.
std::string g_table;
std::string g_index;

void on_alarm(int) {
  write_all("t.dbf", g_table);
  write_all("t.ntx", g_index);
  std::_Exit(3);
}

void exercise(const std::string& table_bytes, const std::string& index_bytes) {
  std::unique_ptr<DbfTable> table;
  if (!DbfTable::open(std::make_unique<MemoryFile>(table_bytes), &table).is_ok()) return;
  std::string record;
  const uint64_t count = table->record_count(true);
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

  const long iterations = std::atol(argv[1]);
  std::mt19937 rng(20261214);
  for (long i = 0; i < iterations; ++i) {
    const Seed& seed = seeds[i % static_cast<long>(seeds.size())];
    g_table = seed.table;
    g_index = seed.index;
    const int damage = 1 + static_cast<int>(rng() % 6);
    for (int d = 0; d < damage; ++d) mutate(rng() % 3 == 0 ? g_table : g_index, rng);
    alarm(10);  // a hang ends the run by the signal
    exercise(g_table, g_index);
    check(g_table, g_index);
    alarm(0);
    if ((i + 1) % 10000 == 0) std::printf("%ld iterations\n", i + 1);
  }
  std::printf("%ld iterations, no crash and no hang\n", iterations);
  return 0;
}
