// The test-data writer: builds a DBF table and its NTX index from a plain description, in the
// formats the other xBase programs write (DBF version 0x03 with the 0x0D header terminator and
// the 0x1A end mark; a single-index NTX file with the key expression in its header, keys
// ascending, equal keys in record order), so that any xBase driver reads what it writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vx::tools {

struct FieldSpec {
  std::string name;  // up to 10 characters
  char type = 'C';   // C, N, L, D (any other letter is written as given, left-aligned)
  int width = 1;     // C: 1..65535; other types 1..255 (L is always 1, D always 8)
  int decimals = 0;  // N only
};

// One table. Each record holds one text per field, in field order; missing trailing texts are
// blank. A text is stored as it is: character (and other) fields left-aligned and padded with
// blanks, numeric fields right-aligned and padded with blanks on the left (the text is not
// reformatted, so "12.50", "  " or "****" are stored exactly), logical one byte, date "YYYYMMDD"
// or blank. A text wider than its field is an error.
struct TableSpec {
  std::string name;  // the table file is "<name>.dbf"
  std::vector<FieldSpec> fields;
  std::vector<std::vector<std::string>> records;
  std::vector<bool> deleted;  // deletion marks by record; records beyond its end are not deleted
  std::string index;          // the index file "<index>.ntx"; none when empty
  std::string key;            // the key: the name of a character field, stored as the expression
  int year = 2024, month = 1, day = 1;  // the date of last update in the table header
  uint8_t language_driver = 0;          // the header's byte 29: the code page's number; 0 none
};

// The bytes of the table file. Throws std::invalid_argument for a description that cannot be
// written (bad field, text too wide, too many texts).
std::string dbf_image(const TableSpec& spec);

// The bytes of the index file (spec.index and spec.key must be set). Throws
// std::invalid_argument when the key names no character field.
std::string ntx_image(const TableSpec& spec);

// Writes "<name>.dbf" and, when an index is named, "<index>.ntx" into the folder. Throws
// std::invalid_argument for a bad description and std::runtime_error when a file cannot be
// written.
void write_table(const std::filesystem::path& folder, const TableSpec& spec);

// Reads the text description of one or more tables (the format is described at the top of
// tools/dbfwrite.cpp). Throws std::invalid_argument naming the line of the first mistake.
std::vector<TableSpec> parse_description(const std::string& text);

}  // namespace vx::tools
