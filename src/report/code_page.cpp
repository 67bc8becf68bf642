#include "report/code_page.h"

namespace vx::report {
namespace {

// Language driver bytes and their code pages, as the xBase programs that write them document
// them. Only those whose code page we are sure of and have a table for; any other byte names none.
struct Driver {
  uint8_t driver;
  int code_page;
};
constexpr Driver kDrivers[] = {
    {0x01, 437},   // U.S. MS-DOS
    {0x02, 850},   // international MS-DOS
    {0x03, 1252},  // Windows ANSI
    {0x26, 866},   // Russian MS-DOS (the dBase IV byte)
    {0x37, 850},   // international MS-DOS (the dBase IV byte)
    {0x57, 1252},  // ANSI, as the GIS programs write it
    {0x64, 852},   // Eastern European MS-DOS
    {0x65, 866},   // Russian MS-DOS
    {0xC8, 1250},  // Eastern European Windows
    {0xC9, 1251},  // Russian Windows
    {0xCA, 1254},  // Turkish Windows
    {0xCB, 1253},  // Greek Windows
    {0xCC, 1257},  // Baltic Windows
};

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

const CodePage* find_code_page(int number) {
  for (size_t k = 0; k < kCodePageCount; ++k) {
    if (kCodePages[k].number == number) return &kCodePages[k];
  }
  return nullptr;
}

int code_page_of_driver(uint8_t driver) {
  for (const Driver& d : kDrivers) {
    if (d.driver == driver) return d.code_page;
  }
  return 0;
}

const CodePage& table_code_page(int chosen, uint8_t driver) {
  if (const CodePage* page = find_code_page(chosen)) return *page;
  if (const CodePage* page = find_code_page(code_page_of_driver(driver))) return *page;
  return *find_code_page(kDefaultCodePage);
}

std::string code_page_numbers() {
  std::string text;
  for (size_t k = 0; k < kCodePageCount; ++k) {
    if (k > 0) text += ", ";
    text += std::to_string(kCodePages[k].number);
  }
  return text;
}

std::string decode_text(std::string_view bytes, const CodePage& page) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) append_utf8(out, page.chars[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace vx::report
