/*
 * Judges the text of an index key in one pass, without evaluating it. The entry function first
 * turns away bytes no expression holds, then has a reader descend through the text, which moves a
 * single position forward as tokens match. A fault of form stops the reading; an unknown field or
 * function is only noted, and the reading goes on. The entry function then words one verdict, with
 * form before field and field before function.
 */
#include "check/expression_check.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "check/check_parts.h"
#include "check/field_check.h"

namespace vx::check {
namespace {

constexpr char kCannotUse[] = ": the application cannot use this index";
// Names are told apart by their first ten characters, as field names are.
constexpr size_t kNameLength = 10;

// The runtime's functions that an index key may call.
constexpr std::string_view kFunctions[] = {
    "ABS",      "ALLTRIM", "ASC",      "AT",           "CDOW",         "CHR",         "CMONTH",
    "CTOD",     "DATE",    "DAY",      "DELETED",      "DESCEND",      "DOW",         "DTOC",
    "DTOS",     "EMPTY",   "EXP",      "HB_ANSITOOEM", "HB_OEMTOANSI", "IF",          "IIF",
    "INT",      "ISALPHA", "ISDIGIT",  "ISLOWER",      "ISUPPER",      "LEFT",        "LEN",
    "LOG",      "LOWER",   "LTRIM",    "MAX",          "MIN",          "MOD",         "MONTH",
    "PADC",     "PADL",    "PADR",     "RAT",          "RECNO",        "REPLICATE",   "RIGHT",
    "ROUND",    "RTRIM",   "SOUNDEX",  "SPACE",        "SQRT",         "STR",         "STRTRAN",
    "STRZERO",  "STUFF",   "SUBSTR",   "TIME",         "TRANSFORM",    "TRIM",        "UPPER",
    "VAL",      "YEAR",    "CTOT",     "DTOT",         "HB_DTOC",      "HB_VALTOSTR", "HB_NTOS",
    "NTOC",     "PAD",     "SUBS",     "STRPEEK",      "VALTYPE",      "TYPE",        "FIELDGET",
    "FIELDPOS", "ORDKEY",  "RECCOUNT", "LASTREC",
};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Both names are cut to ten characters, so HB_ANSITOOEM matches any name that begins with
// HB_ANSITOO. A shorter name must match whole, which is why SUBS has its own entry beside SUBSTR.
bool same_name(std::string_view a, std::string_view b) {
  return a.substr(0, kNameLength) == b.substr(0, kNameLength);
}

// A recursive-descent reading of an xBase expression: operands (numbers, strings, logical
// constants, field names with an optional alias, function calls, bracketed expressions) joined
// by operators, with prefix signs and negations. The first fault found is kept.
class Reader {
 public:
  // The whole text is put in upper case, so names and words such as .and. match in either case.
  // Quoted texts change too, which does no harm as their contents are not judged. The layout is
  // held by reference and must outlive the reader.
  Reader(std::string_view text, const dbfntx::DbfLayout& layout)
      : text_(upper(text)), layout_(layout) {}

  // Empty when well formed; else the fault, and *field the missing field when that was it.
  std::string read(std::string* field, std::string* function) {
    expression();
    skip_blanks();
    // A complete expression may end before the text does: "CODE)" reads CODE and then fails on the
    // bracket left over.
    if (fault_.empty() && at_ < text_.size()) fail("unexpected " + quoted(text_.substr(at_, 1)));
    *field = missing_field_;
    *function = missing_function_;
    return fault_;
  }

 private:
  void fail(std::string why) {
    // Callers up the descent may fail again on their way out; keeping the first text names the
    // real cause.
    if (fault_.empty()) fault_ = std::move(why);
  }
  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool take(std::string_view token) {
    skip_blanks();
    // Near the end of the text the compared piece is shorter than the token and so does not match.
    // On a mismatch only blanks have been passed, so the caller can try another token at the same
    // place.
    if (text_.compare(at_, token.size(), token) != 0) return false;
    at_ += token.size();
    return true;
  }
  std::string name() {
    skip_blanks();
    const size_t from = at_;
    if (at_ < text_.size() && name_start(text_[at_])) {
      while (at_ < text_.size() && name_char(text_[at_])) ++at_;
    }
    return text_.substr(from, at_ - from);
  }

  void expression() {
    // The limit bounds the recursion, since brackets and arguments come back here. The outermost
    // expression is level 1, so 63 nested brackets pass and the 64th fails. The early return skips
    // the decrement, which no longer matters once a fault is set.
    if (++depth_ > 64) return fail("nested too deeply");
    operand();
    while (fault_.empty() && binary_operator()) operand();
    --depth_;
  }

  bool binary_operator() {
    // An operator must come before any shorter one it begins with. If "<" were tried before "<=",
    // the "=" would be left over and fail as the next operand. Precedence plays no part, as
    // nothing is evaluated.
    for (std::string_view op : {"**", "==", "!=", "<>", "<=", ">=", ".AND.", ".OR.", "+", "-", "*",
                                "/", "%", "^", "=", "#", "<", ">", "$"}) {
      if (take(op)) return true;
    }
    return false;
  }

  void operand() {
    while (take("-") || take("+") || take("!") || take(".NOT.")) {
    }
    skip_blanks();
    if (at_ >= text_.size()) return fail("it ends where a value belongs");
    const char c = text_[at_];
    // These constants must be tried before numbers, which may also begin with a point: ".T." would
    // fail there for want of a digit.
    if (take(".T.") || take(".F.") || take(".Y.") || take(".N.")) return;
    if (c == '"' || c == '\'') {
      // The text ends at the next quote of the same kind, so the other kind may stand inside it.
      const size_t end = text_.find(c, at_ + 1);
      if (end == std::string::npos) return fail("a text is not closed");
      at_ = end + 1;
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      size_t digits = 0;
      while (at_ < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.')) {
        digits += text_[at_] != '.';
        ++at_;
      }
      if (digits == 0) fail("unexpected \".\"");
      return;
    }
    if (take("(")) {
      expression();
      if (fault_.empty() && !take(")")) fail("a bracket is not closed");
      return;
    }
    std::string word = name();
    if (word.empty()) return fail("unexpected " + quoted(text_.substr(at_, 1)));
    // What follows the word decides its role: a bracket makes it a function, an arrow an alias,
    // anything else a field.
    if (take("(")) return call(word);
    if (take("->")) {
      // An alias: the work area's own (FIELD, or the table's name) before a field name.
      word = name();
      if (word.empty()) return fail("no field name after \"->\"");
    }
    field(word);
  }

  void call(const std::string& function) {
    const bool known = std::any_of(std::begin(kFunctions), std::end(kFunctions),
                                   [&](std::string_view f) { return same_name(f, function); });
    // This is not a fault, so the arguments are still read and a later fault of form is still
    // found.
    if (!known && missing_function_.empty()) missing_function_ = function;
    if (take(")")) return;
    do {
      // Each comma needs a value after it: "LEFT(CODE,)" fails on the closing bracket.
      expression();
    } while (fault_.empty() && take(","));
    if (fault_.empty() && !take(")")) fail("a bracket is not closed");
  }

  void field(const std::string& word) {
    for (const auto& f : layout_.fields) {
      if (same_name(f.name, word)) return;
    }
    if (missing_field_.empty()) missing_field_ = word;
  }

  std::string text_;
  const dbfntx::DbfLayout& layout_;
  size_t at_ = 0;
  int depth_ = 0;
  std::string fault_;
  std::string missing_field_;
  std::string missing_function_;
};

}  // namespace

std::string key_expression_problem(std::string_view text, const dbfntx::DbfLayout& layout,
                                   std::string_view table_file) {
  // This runs before the reader, so the reader sees printable ASCII only.
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
      return "the index's key expression " + quoted(text) + " holds the byte " + hex_byte(b) +
             ", which no expression holds" + kCannotUse;
    }
  }
  std::string field;
  std::string function;
  const std::string fault = Reader(text, layout).read(&field, &function);
  // Form is judged first, because names noted before a fault come from a text that was not read to
  // its end.
  if (!fault.empty()) {
    return "the index's key expression " + quoted(text) + " is not a well-formed expression (" +
           fault + ")" + kCannotUse;
  }
  if (!field.empty()) {
    return "the index's key names field " + field + ", which " + std::string(table_file) +
           " does not have" + kCannotUse;
  }
  if (!function.empty()) {
    return "the index's key calls " + function + "(), which the application does not have" +
           kCannotUse;
  }
  return {};
}

}  // namespace vx::check
