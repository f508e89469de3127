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

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_REPORT_H_
