// vorlix-pictures against vorlix: for a database folder, the picture the report gives for each
// merchandise item must be the SSR_pic= line vorlix writes for the item's code. Any database
// folder will do (a copy of a fixture, a folder on the share simulator in either letter-case
// mode); vorlix makes its work folder data/work below it, and group image folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_support.h"

namespace vx::testing {

// One row of the report's CSV form.
struct PictureRow {
  std::string table, record, code, deleted, supplier, reference, picture, status, hint;
};

// The records of a CSV text: fields split at commas, quoted fields with their quotes doubled,
// records ended by CR LF.
inline std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quoted) {
      if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
        field += '"';
        ++k;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      ++k;
    } else {
      field += c;
    }
  }
  EXPECT_TRUE(row.empty() && field.empty()) << "the CSV does not end with CR LF";
  return rows;
}

inline std::string pictures_program() { return VX_PICTURES_BINARY; }

// The report on the database in its CSV form, row by row (the header checked and left out).
inline std::vector<PictureRow> picture_rows(const std::filesystem::path& db) {
  const ProgramRun run = run_program(pictures_program(), {"--csv", db.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<PictureRow> rows;
  const std::vector<std::vector<std::string>> records = parse_csv(run.out);
  if (records.empty()) {
    ADD_FAILURE() << "no CSV header";
    return rows;
  }
  EXPECT_EQ(records[0], (std::vector<std::string>{"table", "record", "code", "deleted", "supplier",
                                                  "reference", "picture", "status", "hint"}));
  for (size_t k = 1; k < records.size(); ++k) {
    const std::vector<std::string>& f = records[k];
    if (f.size() != 9) {
      ADD_FAILURE() << "row " << k << " has " << f.size() << " fields";
      continue;
    }
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
  }
  return rows;
}

// What vorlix writes after "SSR_pic=" for the code, run on the database's work folder data/work;
// empty when it writes no picture line.
inline std::string vorlix_picture(const std::filesystem::path& db, const std::string& code) {
  const std::filesystem::path work = db / "data" / "work";
  std::filesystem::create_directories(work);
  ProgramOptions options;
  options.cwd = db;
  options.environment = {"PATH=/usr/bin:/bin"};
  const ProgramRun run = run_program(program_path(), {work.string(), code, "T"}, options);
  EXPECT_EQ(run.exit_code, 0) << code << ": " << run.err;
  const std::string result = read_file(work / "vorlix.tmp");
  const size_t at = result.find("SSR_pic=");
  if (at == std::string::npos) return std::string();
  const size_t end = result.find('\x1A', at);
  return result.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
}

// Compares, for every merchandise item whose code (of seven characters, as sought) belongs to it
// alone, the report's picture with vorlix's; gives the report's rows. Of the items whose reference
// is blank (no file is ever tested for them) one in `blank_stride` is compared, to spare runs on
// large tables.
inline std::vector<PictureRow> expect_pictures_agree(const std::filesystem::path& db,
                                                     size_t blank_stride = 1) {
  const std::vector<PictureRow> rows = picture_rows(db);
  std::map<std::string, int> uses;
  for (const PictureRow& row : rows) {
    if (row.table == "imerch") ++uses[row.code];
  }
  size_t compared = 0;
  size_t blanks = 0;
  for (const PictureRow& row : rows) {
    if (row.table != "imerch" || row.code.size() != 7 || uses[row.code] != 1) continue;
    if (row.status == "blank reference" && blanks++ % blank_stride != 0) continue;
    EXPECT_EQ(vorlix_picture(db, row.code), row.picture)
        << "item " << row.code << " (record " << row.record << ", " << row.status << ")";
    ++compared;
  }
  EXPECT_GT(compared, 0u) << "no merchandise item to compare in " << db;
  return rows;
}

}  // namespace vx::testing
