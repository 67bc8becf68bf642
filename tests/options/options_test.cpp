// The help and version options every program answers: where they count, and what wins.
#include "options/options.h"

#include <gtest/gtest.h>

namespace vx::options {
namespace {

TEST(Options, WhatACommandLineAsksFor) {
  struct Case {
    std::vector<std::string> args;
    Asked alone;
    Asked anywhere;
  };
  const Asked no = Asked::kNothing, help = Asked::kHelp, version = Asked::kVersion;
  const Case cases[] = {
      {{}, no, no},
      {{"--help"}, help, help},
      {{"-h"}, help, help},
      {{"/?"}, help, no},  // a POSIX path anywhere else
      {{"--version"}, version, version},
      {{"--HELP"}, no, no},
      {{"-help"}, no, no},
      {{"--help="}, no, no},
      {{"-V"}, no, no},
      {{""}, no, no},
      {{"--help", "123", "T1"}, no, help},  // the caller's three arguments
      {{"work", "--version"}, no, version},
      {{"db", "--version", "--help"}, no, version},  // the first one wins
      {{"db", "-h", "--version"}, no, help},
      {{"--", "--help"}, no, no},  // "--" ends the options: a folder called "--help"
      {{"--", "-h"}, no, no},
      {{"-h", "--"}, no, help},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += "[" + a + "]";
    EXPECT_EQ(asked(c.args, OptionsAt::kAlone), c.alone) << line;
    EXPECT_EQ(asked(c.args, OptionsAt::kAnywhere), c.anywhere) << line;
  }
}

TEST(Options, TheVersionLineCarriesTheProjectVersion) {
  EXPECT_EQ(version_line("vorlix-check"), "vorlix-check " VX_EXPECTED_VERSION "\n");
}

// The report programs' command line: options, their values, operands, and "--" ending the
// options. Help and version are answered before anything else is judged.
TEST(Options, ReadCommandLine) {
  constexpr OptionSpec kKnown[] = {{"--json"}, {"--html", true}};
  struct Case {
    std::vector<std::string> args;
    Reading reading;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;
    std::string misuse = "";
  };
  const Case cases[] = {
      {{"db"}, Reading::kRun, {}, {"db"}},
      {{"--json", "db"}, Reading::kRun, {{"--json", ""}}, {"db"}},
      {{"db", "--json"}, Reading::kRun, {{"--json", ""}}, {"db"}},
      {{"--html", "out", "db"}, Reading::kRun, {{"--html", "out"}}, {"db"}},
      {{"--html", "--json", "db"}, Reading::kRun, {{"--html", "--json"}}, {"db"}},  // a value
      {{"--", "--json"}, Reading::kRun, {}, {"--json"}},
      {{"--", "-h"}, Reading::kRun, {}, {"-h"}},
      {{"--json", "--", "--", "-x"}, Reading::kRun, {{"--json", ""}}, {"--", "-x"}},
      {{"-"}, Reading::kRun, {}, {"-"}},
      {{}, Reading::kRun, {}, {}},
      {{"--jsonx", "db"}, Reading::kMisused, {}, {"db"}, "unknown option --jsonx"},
      {{"-j", "db"}, Reading::kMisused, {}, {"db"}, "unknown option -j"},
      {{"db", "--html"}, Reading::kMisused, {}, {"db"}, "--html needs a value"},
      // The first fault is named.
      {{"--bogus", "--html"}, Reading::kMisused, {}, {}, "unknown option --bogus"},
      {{"--json", "--html"}, Reading::kMisused, {{"--json", ""}}, {}, "--html needs a value"},
      {{"--bogus", "--help"}, Reading::kAnswered, {}, {}},
      {{"--html", "out", "--version"}, Reading::kAnswered, {{"--html", "out"}}, {}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& a : c.args) text += "[" + a + "]";
    CommandLine line;
    EXPECT_EQ(read_command_line(c.args, kKnown, {"prog", "usage\n"}, &line), c.reading) << text;
    if (c.reading == Reading::kAnswered) continue;
    EXPECT_EQ(line.options, c.options) << text;
    EXPECT_EQ(line.operands, c.operands) << text;
    EXPECT_EQ(line.misuse, c.misuse) << text;
  }
  CommandLine line;
  read_command_line({"--html", "a", "--html", "b", "--json"}, kKnown, {"prog", "u\n"}, &line);
  EXPECT_EQ(line.value("--html"), "b");
  EXPECT_TRUE(line.has("--json"));
  EXPECT_FALSE(line.has("--csv"));
  EXPECT_EQ(line.value("--csv"), "");
}

// What a report program says of its operands: one database folder, named when there are more.
TEST(Options, OneFolder) {
  const struct {
    std::vector<std::string> operands;
    const char* why;
  } cases[] = {
      {{}, "no database folder given"},
      {{"db"}, ""},
      {{"-"}, ""},
      {{"my", "db"}, "one database folder, not two: db"},
      {{"a", "b", "c"}, "one database folder, not 3: a, b, c"},
  };
  for (const auto& c : cases) EXPECT_EQ(one_folder(c.operands), c.why) << c.why;
}

// Options that do not go together are named as given: the first of any group, then the first
// after it from another group.
TEST(Options, OptionsThatDoNotGoTogether) {
  constexpr OptionSpec kKnown[] = {{"--csv"}, {"--json"},  {"--html", true},
                                   {"--fix"}, {"--apply"}, {"--undo", true}};
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"db"}, ""},
      {{"--csv", "--json", "--html", "out", "db"}, ""},  // one group: the last form counts
      {{"--fix", "--apply", "db"}, ""},
      {{"--fix", "--csv", "db"}, "--fix and --csv do not go together"},
      {{"--csv", "--fix", "db"}, "--csv and --fix do not go together"},
      {{"--json", "--csv", "--undo", "list", "--fix"}, "--json and --undo do not go together"},
      {{"--apply", "--undo", "list", "db"}, "--apply and --undo do not go together"},
  };
  for (const auto& c : cases) {
    CommandLine line;
    ASSERT_EQ(read_command_line(c.args, kKnown, {"prog", "usage\n"}, &line), Reading::kRun);
    EXPECT_EQ(apart(line, {{"--csv", "--json", "--html"}, {"--fix", "--apply"}, {"--undo"}}), c.why)
        << c.why;
  }
}

}  // namespace
}  // namespace vx::options
