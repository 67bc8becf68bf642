// What the check makes of index key expressions over a table's fields: everything the application
// can use passes (no false alarm), and each way an expression can be unusable is named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check/expression_check.h"

namespace vx::check {
namespace {

using ::testing::HasSubstr;

// Each row gives a field's name, type letter, start, length and decimals. Starts follow on from
// the lengths, so NAME begins at 5 because CODE fills 1 to 4; a changed length shifts every later
// row. DESCRIPTIO is ten characters long on purpose, so that a longer spelling can be tried
// against it.
dbfntx::DbfLayout layout() {
  dbfntx::DbfLayout l;
  l.fields = {{"CODE", 'C', 1, 4, 0},  {"NAME", 'C', 5, 10, 0}, {"QTY", 'N', 15, 5, 0},
              {"SOLD", 'D', 20, 8, 0}, {"OK", 'L', 28, 1, 0},   {"DESCRIPTIO", 'C', 29, 20, 0}};
  return l;
}

TEST(ExpressionCheck, WhatTheApplicationCanUsePasses) {
  // Letter case, stray spaces, either quote mark and a FIELD-> or parts-> prefix must make no
  // difference to the result.
  for (const char* expression : {
           "CODE",
           "code",
           "  CODE  ",
           "UPPER(CODE)",
           "upper( trim(code) )+NAME",
           "DTOS(SOLD)+CODE",
           "STR(QTY,5)+CODE",
           "STR(QTY, 5, 0) + DTOS(SOLD)",
           "IIF(OK,'T','F')+CODE",
           "IF(OK, \"1\", \"0\")",
           "FIELD->CODE",
           "parts->CODE+NAME",
           "DESCEND(CODE)",
           "SUBSTR(NAME,1,3)+LEFT(CODE,2)",
           "-QTY",
           "QTY*2+1.5",
           "(CODE)",
           "DESCRIPTION",  // names count by their first ten characters
           "CODE + ' ' + UPPER(NAME)",
           "RECNO()",
           "STRZERO(QTY,5)",
       }) {
    // An empty string is the answer for a usable key, so equality is tested here and a failure
    // prints the unwanted complaint.
    EXPECT_EQ(key_expression_problem(expression, layout(), "parts.dbf"), "") << expression;
  }
}

TEST(ExpressionCheck, WhatTheApplicationCannotUseIsNamed) {
  struct Case {
    const char* expression;
    const char* expected;
  };
  // The literals with \x01 and \xC4 are split because a hex escape takes in every hex digit after
  // it, and D and E are hex digits. Field names come back in upper case, so cxde is reported as
  // CXDE, while a syntax error quotes just the first character that does not fit, such as N for
  // CODE NAME.
  const Case cases[] = {
      {"CXDE",
       "the index's key names field CXDE, which parts.dbf does not have: the application "
       "cannot use this index"},
      {"UPPER(cxde)+NAME", "names field CXDE, which parts.dbf does not have"},
      {"FIELD->NOPE", "names field NOPE, which parts.dbf does not have"},
      {"CO\x01"
       "DE",
       "holds the byte 0x01, which no expression holds"},
      {"C\xC4"
       "DE",
       "holds the byte 0xC4"},
      {"UPPER(CODE", "is not a well-formed expression (a bracket is not closed)"},
      {"CODE)", "is not a well-formed expression (unexpected \")\")"},
      {"CODE+", "is not a well-formed expression (it ends where a value belongs)"},
      {"CODE NAME", "is not a well-formed expression (unexpected \"N\")"},
      {"'CODE", "is not a well-formed expression (a text is not closed)"},
      {"CODE,NAME", "is not a well-formed expression (unexpected \",\")"},
      {"&CODE", "is not a well-formed expression (unexpected \"&\")"},
      {"UPPEQ(CODE)",
       "the index's key calls UPPEQ(), which the application does not have: the application "
       "cannot use this index"},
  };
  for (const Case& c : cases) {
    // Substring matching lets most rows give only the telling part; the CXDE and UPPEQ rows pin
    // the full sentence with its ending.
    EXPECT_THAT(key_expression_problem(c.expression, layout(), "parts.dbf"), HasSubstr(c.expected))
        << c.expression;
  }
}

}  // namespace
}  // namespace vx::check
