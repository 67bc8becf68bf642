// The CSV form, for a spreadsheet: a line an item, every cell quoted and guarded as
// report::csv_field says, lines ended CR LF.
#include "report/csv.h"
#include "pictures/forms/forms.h"
#include "pictures/forms/output.h"
#include "pictures/forms/words.h"

namespace vx::pictures {
namespace {

using report::csv_field;

// Each call only appends to out_: the constructor the header, item() one row, finish() the last
// flush. Rows must keep the header's order, nine cells, or eleven with verify_.
class CsvReport : public Sink {
 public:
  explicit CsvReport(bool verify) : verify_(verify) {
    // The status can go unread here because Output keeps a failure and returns it from later
    // calls.
    out_.add(std::string("table,record,code,deleted,supplier,reference,picture,status,hint") +
             (verify ? ",viewable,viewable_why" : "") + "\r\n");
  }

  Status item(const Item& item) override {
    // The viewable cell has three states: blank where the optional is empty, otherwise yes or no.
    return out_.add(std::string(item.table) + "," + std::to_string(item.record) + "," +
                    csv_field(item.code) + "," + (item.deleted ? "yes" : "no") + "," +
                    csv_field(item.supplier) + "," + csv_field(item.reference) + "," +
                    csv_field(item.picture) + "," + outcome_text(item.outcome) + "," +
                    csv_field(hint(item)) +
                    (verify_ ? std::string(",") +
                                   (!item.viewable   ? ""
                                    : *item.viewable ? "yes"
                                                     : "no") +
                                   "," + csv_field(item.viewable_why)
                             : std::string()) +
                    "\r\n");
  }

  // Totals and unused files have no row here; flushing writes the last partial run.
  Status finish(const Summary&, const Unused&) override { return out_.flush(); }

 private:
  bool verify_;
  Output out_;
};

}  // namespace

std::unique_ptr<Sink> csv_report(bool verify) { return std::make_unique<CsvReport>(verify); }
}  // namespace vx::pictures
