// What morvex-inspect shows, built once as an ordered JSON value and written
// either as JSON (--json, for programs) or as plain aligned text for people:
//   an object       one line per member, "name  value" with the names padded
//                   to one width; a member that is an object or an array
//                   follows its name, indented by two
//   an array of objects whose members are all scalars
//                   a table: a heading of the member names, one row per
//                   element, numbers right-aligned, text left-aligned
//   another array   its elements one after the other
#ifndef MORVEX_INSPECT_REPORT_H_
#define MORVEX_INSPECT_REPORT_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

namespace morvex::inspect {

using Json = nlohmann::ordered_json;

// A real as the text shows it: the shortest form that reads back as the same
// value (a single as a single, a double as a double).
Json Real32(float value);
Json Real64(double value);

// "1 data set", "3 data sets".
std::string Plural(int64_t count, const std::string& one, const std::string& many);

void WriteText(std::ostream& out, const Json& report);
void WriteJson(std::ostream& out, const Json& report);

// Text as JSON and CSV carry it, in UTF-8. The bank keeps its texts as the
// exports held them, byte for byte, and exports made on Windows hold
// Windows-1252. So each text on its own (one JSON string or member name, one
// CSV cell) that is valid UTF-8 as a whole passes as it stands, and any
// other is read byte by byte as Windows-1252: 0x00-0x7F as themselves,
// 0x80-0x9F as that code page has them (the five bytes it leaves undefined,
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D, as U+0081 and so on), 0xA0-0xFF as
// U+00A0-U+00FF. Every byte thus stands for one character and none is lost.
// The plain text and the kinds' own exports show the bytes as stored.
bool IsUtf8(std::string_view text);
std::string Utf8Text(std::string_view text);
// The columns `text` takes on a console: its characters where it is UTF-8
// (a quantity's symbol or unit, "°C", "γ∞"), else its bytes.
size_t DisplayWidth(std::string_view text);
// `value` as JSON text (nlohmann's dump with `indent`), its strings and
// member names through Utf8Text.
std::string JsonText(const Json& value, int indent = -1);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_REPORT_H_
