// The table most check tests use: "parts" with its index "partcode" on CODE.
#pragma once

#include <cstdio>
#include <string>

#include "tools/dbf_writer.h"

namespace vx::testing {

// "parts" with its index "partcode" on CODE: three records, or `many` (300 make an index of two
// levels, 6000 one of three), or none when `many` is negative.
inline tools::TableSpec parts(int many = 0) {
  tools::TableSpec spec;
  spec.name = "parts";
  spec.index = "partcode";
  spec.key = "CODE";
  spec.fields = {{"CODE", 'C', 4, 0},
                 {"NAME", 'C', 10, 0},
                 {"QTY", 'N', 5, 0},
                 {"SOLD", 'D', 8, 0},
                 {"OK", 'L', 1, 0}};
  if (many < 0) return spec;
  if (many) {
    for (int i = 0; i < many; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "%04d", (i * 7) % many);
      spec.records.push_back({code, "Item", std::to_string(i), "20240229", "T"});
    }
  } else {
    spec.records = {{"B200", "Bolt", "20", "20240131", "T"},
                    {"A100", "Anchor", "-1.5", "", "F"},
                    {"C300", "Clip", "", "19991231", "?"}};
    spec.deleted = {false, true};
  }
  return spec;
}

}  // namespace vx::testing
