/*
 * Checks the outcomes of the command line through string streams: no status, status 0 with text on
 * `out`, or status 2 with one line on `err`. One helper hands back the status and both texts
 * together, so a test can also show that the other stream stayed empty.
 */
#include "dialogue/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/build_info.h"

namespace morvex {
namespace {

struct Answer {
  std::optional<int> status;
  std::string out;
  std::string err;
};

Answer AnswerOf(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  Answer answer;
  answer.status = AnswerCommandLine(arguments, out, err);
  answer.out = out.str();
  answer.err = err.str();
  return answer;
}

TEST(CommandLine, NoArgumentRunsTheDialogue) {
  const Answer answer = AnswerOf({});
  EXPECT_FALSE(answer.status.has_value());
  EXPECT_EQ(answer.out + answer.err, "");
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
  const Answer help = AnswerOf({"--help"});
  // An empty optional never equals a number, so this checks both that a status is present and its
  // value.
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* told : {"MORVEX.NAM", "standard input", "Exit status", "README"}) {
    EXPECT_NE(help.out.find(told), std::string::npos) << told;
  }
  EXPECT_EQ(AnswerOf({"-h"}).out, help.out);

  const Answer version = AnswerOf({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, VersionLine("morvex") + "\n");
  EXPECT_EQ(version.err, "");
}

TEST(CommandLine, AnyOtherArgumentIsAOneLineUsageReport) {
  // `named` is the argument the report must quote. In `--help x` it is `x`, the first unknown one;
  // in `--version --help` both are known, so the second is named.
  const struct {
    std::vector<std::string> arguments;
    const char* named;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"help"}, "help"},
      {{"-H"}, "-H"},
      {{""}, ""},
      {{"--help", "x"}, "x"},
      {{"--version", "--help"}, "--help"},
      {{"MORVEX.NAM"}, "MORVEX.NAM"},
      {{"--help=1"}, "--help=1"},
  };
  for (const auto& c : cases) {
    const Answer answer = AnswerOf(c.arguments);
    EXPECT_EQ(answer.status, 2) << c.named;
    EXPECT_EQ(answer.out, "") << c.named;
    EXPECT_EQ(answer.err, "morvex: unexpected argument '" + std::string(c.named) +
                              "'; usage: morvex [--help | --version], or no argument to run "
                              "the dialogue\n");
  }
}

}  // namespace
}  // namespace morvex
