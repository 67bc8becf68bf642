/*
 * Supplies the three-way result behind Number's ==, < and >.
 */
#include "runtime/value.h"

namespace vx {

int compare(const Number& a, const Number& b) {
  // As doubles, 2^53 and 2^53 + 1 would compare equal.
  if (a.is_integer() && b.is_integer()) {
    return a.integer() < b.integer() ? -1 : a.integer() > b.integer() ? 1 : 0;
  }
  const double x = a.as_double();
  const double y = b.as_double();
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace vx
