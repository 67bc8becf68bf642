// The report's two forms: lines for a person, one JSON document for scripts.
#include "check/check.h"
#include "report/json.h"
#include "report/utf8.h"

namespace vx::check {
namespace {

using report::json_string;

// A sentence of the check's own: table bytes in it are quoted already (\xHH, \\), and stay as
// they read.
std::string json_sentence(std::string_view text) {
  return json_string(text, report::Backslash::kAsIs);
}

// A file is counted under its single outcome, so the three numbers add up to the number of files.
struct Counts {
  size_t ok = 0;
  size_t problems = 0;
  size_t not_checked = 0;
};

Counts count(const Report& report) {
  Counts c;
  for (const FileReport& f : report.files) {
    switch (f.outcome) {
      case FileReport::Outcome::kOk:
        ++c.ok;
        break;
      case FileReport::Outcome::kProblems:
        ++c.problems;
        break;
      case FileReport::Outcome::kNotChecked:
        ++c.not_checked;
        break;
    }
  }
  return c;
}

// These names go into the JSON between quotes without escaping, so they must stay free of quotes,
// backslashes and control characters.
const char* outcome_name(FileReport::Outcome outcome) {
  switch (outcome) {
    case FileReport::Outcome::kOk:
      return "ok";
    case FileReport::Outcome::kProblems:
      return "problems";
    case FileReport::Outcome::kNotChecked:
      return "not checked";
  }
  return "";
}

}  // namespace

// Writes one line per file and a closing line of totals. A file in order with a note reads like
// "a.dbf: ok, 45 records, 3 deleted; note: ...". Facts appear only for the ok outcome here, while
// the JSON form gives them whenever they are set.
std::string report_text(const Report& report) {
  std::string out;
  for (const FileReport& f : report.files) {
    // A name from the folder: a line break or an escape in it must not make a line of its own.
    out += report::visible_text(f.file) + ": ";
    switch (f.outcome) {
      case FileReport::Outcome::kOk:
        out += "ok";
        if (!f.facts.empty()) out += ", " + f.facts;
        break;
      case FileReport::Outcome::kProblems:
        for (size_t k = 0; k < f.problems.size(); ++k) {
          if (k > 0) out += "; ";
          out += f.problems[k].text;
        }
        // This number covers problems that were counted but have no text in the list, so it comes
        // on top of those just written.
        if (f.more > 0) out += "; and " + std::to_string(f.more) + " more";
        break;
      case FileReport::Outcome::kNotChecked:
        out += "not checked: " + f.not_checked;
        break;
    }
    // Notes follow whatever the outcome was: they do not turn an ok file into one with problems.
    for (const std::string& note : f.notes) out += "; note: " + note;
    if (!f.note.empty()) out += " (" + f.note + ")";
    out += "\n";
  }
  const Counts c = count(report);
  out += std::to_string(report.files.size()) + " files: " + std::to_string(c.ok) + " ok, " +
         std::to_string(c.problems) + " with problems, " + std::to_string(c.not_checked) +
         " not checked\n";
  return out;
}

// Builds the document by hand, so each optional member brings its own leading comma. Facts, note,
// reason and notes are left out when empty; problems and more are written for each file, even as
// an empty list and 0, so a script can read them without testing for them first.
std::string report_json(const Report& report) {
  std::string out = "{\"folder\": " + json_string(report.folder) + ", \"files\": [";
  for (size_t n = 0; n < report.files.size(); ++n) {
    const FileReport& f = report.files[n];
    out += n > 0 ? ",\n  " : "\n  ";
    out +=
        "{\"file\": " + json_string(f.file) + ", \"result\": \"" + outcome_name(f.outcome) + "\"";
    if (!f.facts.empty()) out += ", \"facts\": " + json_sentence(f.facts);
    if (!f.note.empty()) out += ", \"note\": " + json_sentence(f.note);
    if (!f.not_checked.empty()) out += ", \"reason\": " + json_sentence(f.not_checked);
    if (!f.notes.empty()) {
      out += ", \"notes\": [";
      for (size_t k = 0; k < f.notes.size(); ++k)
        out += (k > 0 ? ", " : "") + json_sentence(f.notes[k]);
      out += "]";
    }
    out += ", \"problems\": [";
    for (size_t k = 0; k < f.problems.size(); ++k) {
      const Problem& p = f.problems[k];
      if (k > 0) out += ", ";
      out += "{";
      // The position is written only for a record or a page. A problem of the file as a whole has
      // neither member, and its position is not shown: {"text": "..."} against {"record": 7,
      // "text": "..."}.
      if (p.at == Problem::At::kRecord) out += "\"record\": " + std::to_string(p.where) + ", ";
      if (p.at == Problem::At::kPage) out += "\"page\": " + std::to_string(p.where) + ", ";
      out += "\"text\": " + json_sentence(p.text) + "}";
    }
    out += "], \"more\": " + std::to_string(f.more) + "}";
  }
  const Counts c = count(report);
  // The exit code comes from the same call whose value main returns once the report is written, so
  // a script can rely on either.
  out += "\n], \"summary\": {\"files\": " + std::to_string(report.files.size()) +
         ", \"ok\": " + std::to_string(c.ok) + ", \"problems\": " + std::to_string(c.problems) +
         ", \"not_checked\": " + std::to_string(c.not_checked) +
         "}, \"exit_code\": " + std::to_string(report.exit_code()) + "}\n";
  return out;
}

}  // namespace vx::check
