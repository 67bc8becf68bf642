// What the tests of loading a shared object need to know of one: where the last segment the
// loader maps ends, by the file's own headers (what follows, debug sections and section headers,
// the loader never reads). POSIX only.
#pragma once

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace vx::testing {

inline uint64_t loaded_end(const std::string& bytes) {
  ElfW(Ehdr) header;
  std::memcpy(&header, bytes.data(), sizeof header);
  uint64_t end = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) {
      end = std::max<uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
  }
  return end;
}

}  // namespace vx::testing
