/*
 * Checks how stored bytes become UTF-8, first text by text through a table of cases for Utf8Text,
 * then through JsonText on a report with such bytes in a value, an array and a nested name.
 */
#include "inspect/report.h"

#include <gtest/gtest.h>

#include <string>

namespace morvex::inspect {
namespace {

struct TextCase {
  const char* what;
  std::string stored;
  std::string utf8;
};

TEST(Utf8Text, ValidUtf8PassesAndAnyOtherTextIsReadAsWindows1252) {
  // In the last case E2 asks for three bytes and only two are left, so the text is read as
  // Windows-1252: E2 becomes U+00E2 and 82 becomes U+201A.
  const TextCase cases[] = {
      {"ASCII", "WATER, H2O", "WATER, H2O"},
      {"UTF-8 of two, three and four bytes", "\xC3\x84 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\x84 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"Latin-1 A with diaeresis", "\xC4THANOL", "\xC3\x84THANOL"},
      {"the code page's own 0x80-0x9F", "\x80\x96\x9F", "\xE2\x82\xAC\xE2\x80\x93\xC5\xB8"},
      {"the five bytes it leaves undefined", "\x81\x8D\x8F\x90\x9D",
       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"0xA0 and 0xFF", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      // The text as a whole: one byte that is not UTF-8 makes every byte of
      // it a Windows-1252 character, also those that were UTF-8.
      {"UTF-8 beside a Latin-1 byte", "\xC3\x84\xC4", "\xC3\x83\xE2\x80\x9E\xC3\x84"},
      {"an overlong form", "\xC0\x80", "\xC3\x80\xE2\x82\xAC"},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"a sequence cut short at the end", "A\xE2\x82", "A\xC3\xA2\xE2\x80\x9A"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(Utf8Text(c.stored), c.utf8) << c.what;
    // Valid output also means that a second pass through Utf8Text changes nothing.
    EXPECT_TRUE(IsUtf8(Utf8Text(c.stored))) << c.what;
  }
}

TEST(JsonText, WritesEveryStringAndNameInUtf8) {
  const Json report = {{"path", "CPEREF\xC4.TXT"},
                       {"texts", Json::array({"\xC4THANOL", "\xC3\x84THANOL"})},
                       {"nested", {{"\x96", 1}}}};
  // Each string is judged on its own, so the two spellings in "texts" come out the same.
  EXPECT_EQ(JsonText(report),
            "{\"path\":\"CPEREF\xC3\x84.TXT\",\"texts\":[\"\xC3\x84THANOL\",\"\xC3\x84THANOL\"],"
            "\"nested\":{\"\xE2\x80\x93\":1}}");
  EXPECT_EQ(JsonText(Json("plain"), 2), "\"plain\"");
}

}  // namespace
}  // namespace morvex::inspect
