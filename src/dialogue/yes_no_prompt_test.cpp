/*
 * Checks single calls of the prompt, each on a fresh console fed from a string. The helper takes
 * the counter's starting value, so a test can enter a row of failed answers at any point without
 * replaying it, and returns the answer with the counter's new value.
 */
#include "dialogue/yes_no_prompt.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/failure.h"

namespace morvex {
namespace {

struct Outcome {
  YesNoAnswer answer;
  int64_t retry_counter;
};

// `shown` is filled only when the call returns; if it throws, the string keeps its old contents.
Outcome Ask(const std::string& input, int64_t retry_counter = 0, std::string* shown = nullptr) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream error;
  Console console(in, out, error);
  LocalHostSupport host;
  Outcome outcome{YesNoAnswer::kAskAgain, retry_counter};
  outcome.answer = AskYesNo(console, true, &outcome.retry_counter, host);
  if (shown) *shown = out.str();
  return outcome;
}

TEST(YesNoPromptTest, DecidesTheAnswerFromItsFirstFourCharacters) {
  // `ON Y` holds both N and Y within four characters, and Y wins. In `    Y` the letter is the
  // fifth character and is cut off, so the yes comes from the blank default.
  struct {
    const char* typed;
    bool yes;
  } cases[] = {
      {"\n", true},      {"    \n", true}, {"Y\n", true},    {"y\n", true},  {"YES\n", true},
      {"yes\n", true},   {"1\n", true},    {"N\n", false},   {"n\n", false}, {"NO\n", false},
      {"0\n", false},    {"NAY\n", true},  {"ON Y\n", true}, {"10\n", true}, {"NOPE\n", false},
      {"    Y\n", true}, {"N\r\n", false},  // typed with a CR LF line end
  };
  for (const auto& c : cases) {
    // Starting at 3 makes the reset to 0 visible.
    Outcome got = Ask(c.typed, 3);
    EXPECT_EQ(got.answer, c.yes ? YesNoAnswer::kYes : YesNoAnswer::kNo) << c.typed;
    EXPECT_EQ(got.retry_counter, 0) << c.typed;
  }
}

TEST(YesNoPromptTest, UnrecognisedAnswerAsksAgain) {
  // The Y of `abcdY` lies beyond the fourth character and is not seen.
  for (const char* typed : {"QUIT\n", "abcdY\n"}) {
    Outcome got = Ask(typed, 0);
    EXPECT_EQ(got.answer, YesNoAnswer::kAskAgain) << typed;
    EXPECT_EQ(got.retry_counter, 1) << typed;
  }
}

TEST(YesNoPromptTest, CommentLinesAreReadOverWithoutCounting) {
  // One call reads all three lines; the letters in the two comment lines decide nothing.
  Outcome got = Ask(";Y\n*N\nN\n", 2);
  EXPECT_EQ(got.answer, YesNoAnswer::kNo);
  EXPECT_EQ(got.retry_counter, 0);

  got = Ask(";Y\nQUIT\n", 2);
  // Only `QUIT` counts, taking 2 to 3; a counted comment line would have made it 4.
  EXPECT_EQ(got.retry_counter, 3);
}

TEST(YesNoPromptTest, SixthUnrecognisedAnswerEndsTheProgram) {
  std::string shown;
  // The counter goes from 4 to 5, which is not yet over the limit.
  Outcome fifth = Ask("QUIT\n", 4, &shown);
  EXPECT_EQ(fifth.answer, YesNoAnswer::kAskAgain);
  // The question is the caller's to write, so nothing is shown here.
  EXPECT_EQ(shown, "");
  try {
    // Now it goes from 5 to 6, and the call throws instead of returning.
    Ask("QUIT\n", 5, &shown);
    FAIL() << "the sixth unrecognised answer must end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status(), ExitStatus::kOk);
    EXPECT_EQ(end.report(), "");
  }
}

TEST(YesNoPromptTest, EndOfInputIsAnInputError) {
  try {
    Ask("");
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status(), ExitStatus::kInputError);
    // The report has no line end of its own.
    EXPECT_EQ(end.report(),
              " INPUT ERROR: STANDARD INPUT ENDED WHILE THE ANSWER TO \"DO YOU WANT TO CREATE OR "
              "UPDATE ANOTHER FILE ?\" WAS AWAITED");
  }
}

}  // namespace
}  // namespace morvex
