#include "codes/normaleyes.h"

#include "runtime/numbers.h"
#include "runtime/text.h"
#include "dbfntx/workarea.h"
#include "runtime/frame.h"

namespace vx {

Value NORMALEYES(Value code, std::source_location at) {
  Frame frame("NORMALEYES", at);
  const int noted_area = SELECT();
  const int lookup_area = SELECT("ilookup");

  code = TRIM(code);
  const int64_t length = LEN(code);  // every length test below uses it, whatever the code becomes

  // "1234567/8" is the code 1234567 with a suffix.
  if ((length == 8 || length == 9) && equal(SUBSTR(code, 8, 1), "/")) {
    code = LEFT(code, RAT("/", code) - 1);
  }

  // Long codes are product codes: the item's code is on the record after the first match.
  if (length >= 8) {
    if (lookup_area == 0) {
      // Shared, as every table of the run: the caller and others have it open all day.
      DBUSEAREA(true, "ilookup", true);
    } else {
      DBSELECTAREA("ILOOKUP");
    }
    ORDLISTCLEAR();
    ORDLISTADD("ilookup");
    DBSEEK(code.text());
    if (FOUND()) {
      DBSKIP(1);
      if (!EOF_() && exact_equal(TRIM(FIELD("ILOOKUP", "PROD_CODE")), TRIM(code))) {
        code = FIELD("ILOOKUP", "CODE");
      }
    } else {
      code = "*invalid*";
    }
    if (lookup_area == 0) DBCLOSEAREA();
    DBSELECTAREA(noted_area);
  }

  const Value filler = equal(VAL(code), 0) || equal(LEFT(code, 2), "00") ? "----" : "0000";
  if ((length >= 4 && length <= 6) || (length == 3 && greater(VAL(SUBSTR(code, 3, 1)), 0))) {
    code = join(join(LEFT(code, 2), LEFT(filler, 7 - length)), SUBSTR(code, 3));
  }
  return code;
}

}  // namespace vx
