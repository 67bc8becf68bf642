// Mutation fuzzer for the table driver: damaged tables and indexes must give errors, never a
// crash, a hang or a read past a buffer. Built with the sanitizers (-DVX_FUZZ=ON):
//
//   fuzz_tables ITERATIONS SEED-FOLDER...   (each folder holds one .dbf and one .ntx)
//
// Each iteration damages a copy of a seed pair (flipped bytes, odd values in header words,
// truncation, growth, copied runs), writes it as t.dbf and t.ntx into a scratch folder, opens it
// shared, seeks a few keys, skips through the order and reads every field. A sanitizer report or
// an iteration that takes longer than ten seconds stops the run; the damaged pair is then still
// in the scratch folder, whose name is printed at the start.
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

#include "dbfntx/workarea.h"
#include "runtime/error.h"

namespace {

namespace fs = std::filesystem;

struct Quit {};

// Gives every error up where it may be given up, quits otherwise (Retry could loop forever).
class GiveUp : public vx::ErrorHandler {
 public:
  vx::Answer choose(const vx::RuntimeError& e) override {
    return e.can_default ? vx::Answer::kDefault : vx::Answer::kQuit;
  }
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Field names as the table's descriptors spell them, read without trusting anything.
std::vector<std::string> field_names(const std::string& table) {
  std::vector<std::string> names;
  for (size_t at = 32; at + 32 <= table.size() && table[at] != 0x0D && names.size() < 64;
       at += 32) {
    names.emplace_back(table.data() + at, strnlen(table.data() + at, 11));
  }
  return names;
}

void mutate(std::string& bytes, std::mt19937& rng) {
  auto pick = [&](size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  static const uint32_t kOdd[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x3FF, 0x400, 0xFFFF, 0x10000,
                                  0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  switch (pick(6)) {
    case 0:  // flip a bit
      if (!bytes.empty()) bytes[pick(bytes.size())] ^= static_cast<char>(1 << pick(8));
      break;
    case 1:  // an odd value in a word, mostly in the headers
      if (bytes.size() >= 4) {
        const size_t at = pick(4) == 0 ? pick(bytes.size() - 3) : pick(std::min<size_t>(bytes.size() - 3, 64));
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

void exercise(const std::vector<std::string>& names) {
  try {
    vx::DBUSEAREA(false, "t", true);
    vx::ORDLISTCLEAR();
    vx::ORDLISTADD("t");
    for (const char* key : {"", "1", "12345", "A", "\xFF"}) {
      if (!vx::DBSEEK(key)) continue;
      for (int steps = 0; steps < 300 && !vx::EOF_(); ++steps) {
        for (const std::string& name : names) {
          try {
            vx::FIELD(name);
          } catch (const Quit&) {
          }
        }
        vx::DBSKIP(1);
      }
    }
  } catch (const Quit&) {
  }
  vx::DBCLOSEALL();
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
  const fs::path scratch = fs::temp_directory_path() / ("vx-fuzz-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  fs::current_path(scratch);
  std::printf("scratch folder: %s\n", scratch.c_str());

  GiveUp handler;
  vx::install_error_handler(&handler);
  vx::set_quit_action([](const vx::RuntimeError&, const std::string&) { throw Quit{}; });

  const long iterations = std::atol(argv[1]);
  std::mt19937 rng(20261214);
  for (long i = 0; i < iterations; ++i) {
    const Seed& seed = seeds[i % static_cast<long>(seeds.size())];
    std::string table = seed.table;
    std::string index = seed.index;
    const int damage = 1 + static_cast<int>(rng() % 6);
    for (int d = 0; d < damage; ++d) mutate(rng() % 3 == 0 ? table : index, rng);
    write_all("t.dbf", table);
    write_all("t.ntx", index);
    alarm(10);  // a hang ends the run by the signal
    exercise(field_names(table));
    alarm(0);
    if ((i + 1) % 10000 == 0) std::printf("%ld iterations\n", i + 1);
  }
  fs::current_path("/");
  fs::remove_all(scratch);
  std::printf("%ld iterations, no crash and no hang\n", iterations);
  return 0;
}
