#include "codes/putisraw.h"

#include "runtime/numbers.h"
#include "runtime/text.h"

namespace vx {

bool PUTISRAW(std::string code) {
  code = TRIM(code);
  // One trailing marker goes, whatever stands before it.
  if (contains(RIGHT(code, 1), "*/\\")) code = LEFT(code, LEN(code) - 1);
  // Then one leading "*".
  if (LEN(code) == 6 && exact_equal(LEFT(code, 1), "*")) code = RIGHT(code, 5);
  if (LEN(code) != 5 || !ISALPHA(code)) return false;
  bool nonzero = false;
  for (int64_t i = 2; i <= 5; ++i) {
    const std::string c = SUBSTR(code, i, 1);
    if (!ISDIGIT(c)) return false;
    if (greater(VAL(c), 0)) nonzero = true;
  }
  return nonzero;
}

}  // namespace vx
