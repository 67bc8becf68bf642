// The report's three forms, text for a person, CSV for a spreadsheet, JSON for scripts, each
// written to standard output as the items come and escaped for its own strict reader.
#pragma once

#include <memory>
#include <string_view>

#include "imaging/imaging.h"
#include "pictures/catalogue/catalogue.h"
#include "report/progress.h"

namespace vx::pictures {

// The three forms of the report, written to standard output as they are made. With `verify` the
// text form lists the found pictures that cannot be shown and counts them, the CSV form has the
// columns viewable (yes, no; empty when not found) and viewable_why; the JSON form says
// "viewable" and "viewable_why" of every item that has them. Decoded, a summary's "with a
// picture" counts only the pictures that can be shown, and those that cannot stand beside it. The
// JSON form names a wildcard's match ("matched") whatever the options. When the report cannot be
// written whole (standard output or the text form's temporary file failing) the sink fails saying
// why, and nothing more is written after the failure; the text form then writes nothing at all
// where it can.
std::unique_ptr<Sink> text_report(std::string_view folder, bool verify);
std::unique_ptr<Sink> csv_report(bool verify);
std::unique_ptr<Sink> json_report(std::string_view folder, bool verify);

enum class Form { kText, kCsv, kJson };

// The report of the database folder in `form` on standard output, the tables' text read by
// `code_page` (report_pictures says how); with `verify` every found picture decoded through
// `codec`, which also judges what a near miss's conversion would read.
Status write_report(std::string_view folder, Form form, bool verify, int code_page,
                    report::Progress* progress, imaging::Codec& codec);

}  // namespace vx::pictures
