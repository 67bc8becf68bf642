// Benchmark of what a run does to the database: open a table shared with its index, seek a code,
// read the found record's fields, close. Run: build/tools/bench_lookup
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dbfntx/workarea.h"
#include "lookup/netuseput.h"
#include "tools/dbf_writer.h"

namespace {

namespace fs = std::filesystem;

// A merchandise table of `records` items with 7-character codes, written once per size.
fs::path database(int64_t records) {
  const fs::path dir = fs::temp_directory_path() / ("vx-bench-" + std::to_string(records));
  if (fs::exists(dir / "imercode.ntx")) return dir;
  fs::create_directories(dir);
  vx::tools::TableSpec t;
  t.name = "imerch";
  t.index = "imercode";
  t.key = "CODE";
  t.fields = {{"CODE", 'C', 7, 0},     {"DESC", 'C', 30, 0},     {"PRICE", 'N', 12, 2},
              {"IN_STOCK", 'L', 1, 0}, {"DATE_SOLD", 'D', 8, 0}, {"SUPPLR", 'N', 5, 0}};
  t.records.reserve(static_cast<size_t>(records));
  for (int64_t i = 0; i < records; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "%07lld", static_cast<long long>((i * 7919) % 9999999));
    t.records.push_back({code, "Item " + std::to_string(i), "123.45", "T", "20080312", "1234"});
  }
  vx::tools::write_table(dir, t);
  return dir;
}

void BM_Lookup(benchmark::State& state) {
  const fs::path saved = fs::current_path();
  fs::current_path(database(state.range(0)));
  int64_t found = 0;
  for (auto _ : state) {
    vx::NETUSEPUT("imerch", "imercode");
    if (vx::DBSEEK("0007919")) {
      benchmark::DoNotOptimize(vx::FIELD("DESC"));
      benchmark::DoNotOptimize(vx::FIELD("PRICE"));
      ++found;
    }
    vx::DBCLOSEAREA();
  }
  fs::current_path(saved);
  if (found != static_cast<int64_t>(state.iterations())) state.SkipWithError("seek missed");
}
BENCHMARK(BM_Lookup)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
