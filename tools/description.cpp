// The text description that dbfwrite reads; the format is described at the top of
// tools/dbfwrite.cpp.
#include <sstream>
#include <stdexcept>

#include "tools/dbf_writer.h"

namespace vx::tools {
namespace {

// Returns -1 for a character that is no hex digit, so callers can test and convert with the same
// function.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits "V1|V2|..." at unescaped bars and resolves the escapes.
std::vector<std::string> split_values(const std::string& text) {
  // There is always at least one value: empty text gives one empty value, and "a|" gives "a" and
  // an empty one.
  std::vector<std::string> values(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '|') {
      values.emplace_back();
    } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '|' || text[i + 1] == '\\')) {
      // Stepping over the escaped character keeps "\|" from being seen as a separator on the next
      // turn.
      values.back() += text[++i];
    } else if (c == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
               hex_digit(text[i + 2]) >= 0 && hex_digit(text[i + 3]) >= 0) {
      // "\x41" becomes 4 * 16 + 1 = 65, the letter "A".
      values.back() += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
      i += 3;
    } else {
      // A backslash that starts no complete escape is kept as it is, so "\q" and a final "\x4"
      // stay unchanged.
      values.back() += c;
    }
  }
  return values;
}

int to_int(const std::string& word, const std::string& what) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The whole word must be used up, because stoi stops quietly at the first odd character: "12a"
  // uses 2 of 3 characters and is refused. An overflow or a word without digits arrives here with
  // 0 used. Negative numbers pass, so range checks are left to later code.
  if (used == 0 || used != word.size()) throw std::invalid_argument("bad " + what + ": " + word);
  return value;
}

}  // namespace

std::vector<TableSpec> parse_description(const std::string& text) {
  std::vector<TableSpec> tables;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Drops the CR of a CRLF line end, which would otherwise become part of the last value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first blank separates, so further blanks belong to the value: "record", two blanks
    // and "A" stores " A".
    const size_t blank = line.find(' ');
    const std::string keyword = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    std::istringstream words(rest);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    try {
      // Handled ahead of the check below, since this is the one keyword allowed before any table
      // exists.
      if (keyword == "table") {
        if (args.size() != 1) throw std::invalid_argument("table NAME");
        tables.emplace_back();
        tables.back().name = args[0];
        continue;
      }
      if (tables.empty()) throw std::invalid_argument("\"table\" must come first");
      TableSpec& t = tables.back();
      if (keyword == "field") {
        if (args.size() < 3 || args.size() > 4 || args[1].size() != 1) {
          throw std::invalid_argument("field NAME TYPE WIDTH [DEC]");
        }
        // Widths, decimals and type rules are not checked here; check_fields does that when the
        // table's image is built, so such errors carry no line number.
        FieldSpec f;
        f.name = args[0];
        f.type = args[1][0];
        f.width = to_int(args[2], "width");
        if (args.size() == 4) f.decimals = to_int(args[3], "decimals");
        t.fields.push_back(f);
      } else if (keyword == "index") {
        if (args.size() != 2) throw std::invalid_argument("index NAME KEYFIELD");
        t.index = args[0];
        t.key = args[1];
      } else if (keyword == "date") {
        if (args.size() != 3) throw std::invalid_argument("date YYYY MM DD");
        t.year = to_int(args[0], "year");
        t.month = to_int(args[1], "month");
        t.day = to_int(args[2], "day");
      } else if (keyword == "driver") {
        if (args.size() != 1) throw std::invalid_argument("driver BYTE");
        const int driver = to_int(args[0], "driver");
        if (driver < 0 || driver > 255) throw std::invalid_argument("driver is one byte: 0..255");
        t.language_driver = static_cast<uint8_t>(driver);
      } else if (keyword == "record" || keyword == "deleted") {
        // Splits the raw rest of the line, not the words, which would lose blanks inside values.
        t.records.push_back(split_values(rest));
        // Keeps the marks the same length as the records, one for each.
        t.deleted.resize(t.records.size());
        t.deleted.back() = keyword == "deleted";
      } else {
        throw std::invalid_argument("unknown keyword \"" + keyword + "\"");
      }
    } catch (const std::invalid_argument& e) {
      // Puts the line number in front of every message from the block above. Blank and comment
      // lines are counted too, so it matches what an editor shows.
      throw std::invalid_argument("line " + std::to_string(number) + ": " + e.what());
    }
  }
  return tables;
}

}  // namespace vx::tools
