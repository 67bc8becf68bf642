// The dynamic values of the runtime: arguments the caller passed (or did not) and field reads.
// Everywhere else plain C++ types serve.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace vx {

// A number is an exact 64-bit whole number or a double; the two compare by value.
class Number {
 public:
  constexpr Number() = default;
  constexpr Number(int64_t i) : rep_(i) {}       // NOLINT: numbers convert implicitly, as in xBase
  constexpr Number(int i) : rep_(int64_t{i}) {}  // NOLINT
  constexpr Number(double d) : rep_(d) {}        // NOLINT

  bool is_integer() const { return std::holds_alternative<int64_t>(rep_); }
  int64_t integer() const { return std::get<int64_t>(rep_); }
  // The value in double precision, whichever kind it is held in.
  double as_double() const {
    return is_integer() ? static_cast<double>(integer()) : std::get<double>(rep_);
  }

 private:
  std::variant<int64_t, double> rep_{int64_t{0}};
};

// Whole numbers compare exactly, a whole number with a double in double precision.
int compare(const Number& a, const Number& b);
inline bool operator==(const Number& a, const Number& b) { return compare(a, b) == 0; }
inline bool operator<(const Number& a, const Number& b) { return compare(a, b) < 0; }
inline bool operator>(const Number& a, const Number& b) { return compare(a, b) > 0; }

// A day number (the Julian day number); 0 is the empty date.
struct Date {
  int64_t day = 0;
  bool empty() const { return day == 0; }
  friend auto operator<=>(const Date&, const Date&) = default;
};

// The value of an argument the caller did not pass.
struct Absent {
  friend bool operator==(const Absent&, const Absent&) = default;
};

class Value {
 public:
  enum class Kind { kAbsent, kText, kNumber, kDate, kLogical };

  Value() = default;
  Value(Absent) {}                                // NOLINT
  Value(std::string s) : rep_(std::move(s)) {}    // NOLINT
  Value(const char* s) : rep_(std::string(s)) {}  // NOLINT
  Value(Number n) : rep_(n) {}                    // NOLINT
  Value(int64_t i) : rep_(Number(i)) {}           // NOLINT
  Value(int i) : rep_(Number(i)) {}               // NOLINT
  Value(double d) : rep_(Number(d)) {}            // NOLINT
  Value(Date d) : rep_(d) {}                      // NOLINT
  Value(bool b) : rep_(b) {}                      // NOLINT

  Kind kind() const { return static_cast<Kind>(rep_.index()); }
  bool is_absent() const { return kind() == Kind::kAbsent; }
  bool is_text() const { return kind() == Kind::kText; }
  bool is_number() const { return kind() == Kind::kNumber; }
  bool is_date() const { return kind() == Kind::kDate; }
  bool is_logical() const { return kind() == Kind::kLogical; }

  // Accessors; calling one for another kind is a programming error (std::bad_variant_access).
  const std::string& text() const { return std::get<std::string>(rep_); }
  const Number& number() const { return std::get<Number>(rep_); }
  Date date() const { return std::get<Date>(rep_); }
  bool logical() const { return std::get<bool>(rep_); }

 private:
  std::variant<Absent, std::string, Number, Date, bool> rep_;
};

}  // namespace vx
