// dbfwrite: writes DBF tables and their NTX indexes from a text description.
//
//   dbfwrite DESCRIPTION FOLDER      (DESCRIPTION "-" reads standard input)
//
// The description is read line by line. Blank lines and lines starting with "#" are ignored.
// A keyword starts each line and one blank separates it from what follows:
//
//   table NAME                   starts a table written as NAME.dbf; several tables may follow
//   field NAME TYPE WIDTH [DEC]  adds a field: TYPE is C, N, L or D; DEC for N only
//   index NAME KEYFIELD          writes NAME.ntx, keyed on the character field KEYFIELD
//   date YYYY MM DD              the date of last update in the table header (default 2024 1 1)
//   driver BYTE                  the language driver byte (decimal), which names the code page
//                                of the table's text (default 0: none named)
//   record V1|V2|...             adds a record: one value per field, in field order
//   deleted V1|V2|...            adds a record that carries the deletion mark
//
// Values are taken exactly as written between the bars, blanks included; missing values at the
// end are blank. Character values are padded with blanks on the right, numeric values on the
// left (they are not reformatted: write "12.50" for 12.5 in a field with 2 decimals), a logical
// value is one letter, a date is YYYYMMDD or empty. In values, "\|" stands for a bar, "\\" for a
// backslash and "\xHH" for the byte with that hexadecimal code.
//
// Example:
//
//   table supplrs
//   field SUPNUM C 4
//   field LAST_NAME C 28
//   field PRICE N 9 2
//   index supnum SUPNUM
//   record 2710|Quayside Timber, The|12.50
//   deleted 3333|Deleted Dealer|
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "options/options.h"
#include "tools/dbf_writer.h"

namespace {

constexpr char kUsage[] =
    "usage: dbfwrite DESCRIPTION FOLDER\n"
    "       dbfwrite --help | --version\n"
    "Writes the DBF tables and NTX indexes DESCRIPTION describes (\"-\": standard input) into\n"
    "FOLDER.\n";

}  // namespace

int main(int argc, char** argv) {
  if (vx::options::answer_options({argv + 1, argv + argc}, vx::options::OptionsAt::kAnywhere,
                                  {"dbfwrite", kUsage})) {
    return 0;
  }
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    std::string text;
    if (std::string(argv[1]) == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      std::ifstream in(argv[1], std::ios::binary);
      if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const vx::tools::TableSpec& spec : vx::tools::parse_description(text)) {
      vx::tools::write_table(argv[2], spec);
    }
  } catch (const std::exception& e) {
    std::cerr << "dbfwrite: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
