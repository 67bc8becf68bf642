// A table's text decoded by the code page it was written in, into UTF-8: the one place where
// table bytes become characters. Each form then escapes the UTF-8 for its own reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::report {

// A single-byte code page: the Unicode character of each of its 256 bytes (U+FFFD where it
// defines none).
struct CodePage {
  int number = 0;
  const uint16_t* chars = nullptr;
};

// The code pages we have tables for (code_page_tables.cpp, made by tools/make_code_pages.py).
extern const CodePage kCodePages[];
extern const size_t kCodePageCount;

// Windows-1252, the single-byte ANSI code page of the shops the program serves: a table's text is
// taken in it where its header names no code page.
inline constexpr int kDefaultCodePage = 1252;

// The code page of that number; null when we have no table for it.
const CodePage* find_code_page(int number);

// The code page a DBF header's language driver byte (offset 29) names; 0 for 0 (none named) and
// for a byte we do not know or whose code page we have no table for.
int code_page_of_driver(uint8_t driver);

// The code page a table is read in: `chosen` when the user named one (non-zero), else the one
// its language driver byte names, else kDefaultCodePage. Never null for a supported `chosen`.
const CodePage& table_code_page(int chosen, uint8_t driver);

// The numbers we have tables for, as a usage line lists them: "437, 850, ..., 1257".
std::string code_page_numbers();

// The bytes as UTF-8, each decoded by `page`.
std::string decode_text(std::string_view bytes, const CodePage& page);

}  // namespace vx::report
