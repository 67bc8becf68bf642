// Whether the application can use an index's key expression with its table: the expression must
// be well formed, every name in it must be a field of the table (the application has no
// variables while it opens an index) and every function one it has. The check evaluates only some
// forms (check/key_expression.h); this judges them all.
#pragma once

#include <string>
#include <string_view>

#include "dbfntx/format/dbf_table.h"

namespace vx::check {

// Empty when the application can use the expression with the table in `table_file` (named in the
// words); else what is wrong, for an administrator: "the index's key names field CXDE, which
// imerch.dbf does not have: the application cannot use this index".
std::string key_expression_problem(std::string_view text, const dbfntx::DbfLayout& layout,
                                   std::string_view table_file);

}  // namespace vx::check
