/*
 * Checks two text helpers on literal inputs alone, with no bank opened and no document written to
 * disk.
 */
#include "inspect/export_thermoml.h"

#include <gtest/gtest.h>

#include <string>

#include "inspect/xml_writer.h"

namespace morvex::inspect {
namespace {

// Leading zeros, sign and exponent don't count, while zeros between digits do (1000.5 is 5);
// trailing zeros of a whole number are taken as mere placeholders, so 2500 is 2.
TEST(ThermoMlDigits, CountsTheSignificantDigitsOfTheShortestText) {
  const struct {
    const char* text;
    int digits;
  } cases[] = {{"0.019", 2}, {"101.325", 6},  {"351.3", 4},   {"0", 1},
               {"-0.5", 1},  {"1.5e-05", 2},  {"2.5E+10", 2}, {"25", 2},
               {"2500", 2},  {"0.000942", 3}, {"101325", 6},  {"1000.5", 5}};
  for (const auto& c : cases) EXPECT_EQ(SignificantDigits(c.text), c.digits) << c.text;
}

// XML 1.0 allows neither the control character 0x01, which becomes U+FFFD, nor "--" inside a
// comment, which is split by a space. Element a is left open on purpose: Finish closes it.
TEST(XmlWriter, EscapesTextsAndCommentsAndConvertsWindows1252) {
  XmlWriter xml;
  xml.Open("a");
  xml.Leaf("b", "x < y & \"z\" > w\x01");
  xml.Leaf("c", "caf\xE9");  // Windows-1252 e acute
  xml.Comment("a -- b");
  EXPECT_EQ(xml.Finish(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n"
            " <b>x &lt; y &amp; &quot;z&quot; &gt; w\xEF\xBF\xBD</b>\n"
            " <c>caf\xC3\xA9</c>\n"
            " <!-- a - - b -->\n</a>\n");
}

}  // namespace
}  // namespace morvex::inspect
