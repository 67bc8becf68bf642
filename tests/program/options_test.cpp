// The help and version options every program answers: where they count, and what wins.
#include "program/options.h"

#include <gtest/gtest.h>

namespace vx::program {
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

}  // namespace
}  // namespace vx::program
