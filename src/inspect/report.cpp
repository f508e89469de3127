/*
 * Lays out a JSON report as aligned plain text or as JSON, and brings reals and strings into the
 * form those writers show. WriteText hands the report to WriteValue, which picks a layout by the
 * value's shape; it and WriteObject call each other for nested values, passing only the stream and
 * the indent down. JsonText looks through the whole value first and converts a copy only if a
 * string or name in it is not UTF-8.
 */
#include "inspect/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace morvex::inspect {
namespace {

bool IsScalar(const Json& value) { return !value.is_object() && !value.is_array(); }

// An empty array is no table, and one nested member in one row is enough to send the array to the
// plain layout.
bool IsTable(const Json& value) {
  if (!value.is_array() || value.empty()) return false;
  return std::all_of(value.begin(), value.end(), [](const Json& row) {
    return row.is_object() && std::all_of(row.begin(), row.end(), IsScalar);
  });
}

// A string is returned as its raw bytes: dump() would put it in quotes and throw on bytes that are
// not UTF-8.
std::string ScalarText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "-";
  if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
  return value.dump();
}

void WriteObject(std::ostream& out, const Json& object, int indent);

void WriteTable(std::ostream& out, const Json& rows, int indent) {
  // The union of the rows' names in order of first appearance, as rows need not have the same
  // members.
  std::vector<std::string> columns;
  for (const Json& row : rows) {
    for (const auto& [name, value] : row.items()) {
      if (std::find(columns.begin(), columns.end(), name) == columns.end()) {
        columns.push_back(name);
      }
    }
  }
  std::vector<size_t> widths;
  std::vector<bool> numeric;
  for (const std::string& column : columns) {
    size_t width = DisplayWidth(column);
    bool all_numbers = true;
    for (const Json& row : rows) {
      // operator[] on a const value needs the name to exist, so contains() comes first. A missing
      // cell counts as null and is measured as "-".
      const Json& cell = row.contains(column) ? row[column] : Json();
      width = std::max(width, DisplayWidth(ScalarText(cell)));
      // Nulls do not spoil a numeric column, so its "-" cells are right-aligned with the numbers.
      all_numbers = all_numbers && (cell.is_number() || cell.is_null());
    }
    widths.push_back(width);
    numeric.push_back(all_numbers);
  }
  auto write_row = [&](auto cell_text) {
    std::string line(static_cast<size_t>(indent), ' ');
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string text = cell_text(i);
      // The width is the maximum over the heading and every cell by the same measure, so this
      // unsigned difference cannot wrap.
      std::string pad(widths[i] - DisplayWidth(text), ' ');
      if (i > 0) line += "  ";
      line += numeric[i] ? pad + text : text + pad;
    }
    // Drops the padding of a last text column. In a line of spaces only, npos + 1 is 0 and the
    // whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  };
  write_row([&](size_t i) { return columns[i]; });
  for (const Json& row : rows) {
    write_row([&](size_t i) {
      return row.contains(columns[i]) ? ScalarText(row[columns[i]]) : std::string("-");
    });
  }
}

void WriteValue(std::ostream& out, const Json& value, int indent) {
  // A table is an array too, so this test must come before the array branch.
  if (IsTable(value)) {
    WriteTable(out, value, indent);
  } else if (value.is_object()) {
    WriteObject(out, value, indent);
  } else if (value.is_array()) {
    bool first = true;
    for (const Json& element : value) {
      // A blank line sets a nested element off from the one before it; scalars follow each other
      // directly.
      if (!first && !IsScalar(element)) out << '\n';
      first = false;
      if (IsScalar(element)) {
        out << std::string(static_cast<size_t>(indent), ' ') << ScalarText(element) << '\n';
      } else {
        WriteValue(out, element, indent);
      }
    }
  } else {
    out << std::string(static_cast<size_t>(indent), ' ') << ScalarText(value) << '\n';
  }
}

void WriteObject(std::ostream& out, const Json& object, int indent) {
  size_t width = 0;
  for (const auto& [name, value] : object.items()) {
    // Names of nested members stand on their own line, so they do not widen the value column.
    if (IsScalar(value)) width = std::max(width, name.size());
  }
  const std::string margin(static_cast<size_t>(indent), ' ');
  for (const auto& [name, value] : object.items()) {
    if (IsScalar(value)) {
      // With "file" and "stored" as names the width is 6, so "file" gets 6 - 4 + 2 = 4 spaces and
      // "stored" gets 2.
      out << margin << name << std::string(width - name.size() + 2, ' ') << ScalarText(value)
          << '\n';
    } else if (!value.empty()) {
      // An empty object or array does not get here: it is left out together with its name.
      out << margin << name << '\n';
      WriteValue(out, value, indent + 2);
    }
  }
}

// T decides the digits: the float 0.1f gives "0.1" and is kept as the double 0.1, where a plain
// widening would show 0.10000000149011612.
template <typename T>
Json ShortestReal(T value) {
  // JSON has no number for infinity or NaN, so these become strings.
  if (!std::isfinite(value)) return std::to_string(value);
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof(text), value);
  // The number as a JSON number with the shortest digits that read back as
  // the same value of T: a whole number as an integer, so that it shows
  // without a point, anything else as the double those digits read as.
  if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
    int64_t whole = 0;
    if (auto read = std::from_chars(text, end, whole); read.ptr == end) return whole;
  } else if (double read_back = 0; std::from_chars(text, end, read_back).ptr == end) {
    return read_back;
  }
  return Json::parse(std::string(text, end));
}

// Windows-1252 from 0x80 to 0x9F; the bytes it leaves undefined stand for
// the C1 control characters of their own value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are enough here, as the highest code Utf8Text passes is 0x2122. For example 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string* out, char32_t code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool AllUtf8(const Json& value) {
  if (value.is_string()) return IsUtf8(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      if (!IsUtf8(name) || !AllUtf8(member)) return false;
    }
    return true;
  }
  if (value.is_array()) return std::all_of(value.begin(), value.end(), AllUtf8);
  return true;
}

Json InUtf8(const Json& value) {
  if (value.is_string()) return Utf8Text(value.get_ref<const std::string&>());
  if (value.is_object()) {
    Json object = Json::object();
    // The ordered JSON type keeps insertion order, so the copy's members stay in the order of the
    // original.
    for (const auto& [name, member] : value.items()) object[Utf8Text(name)] = InUtf8(member);
    return object;
  }
  if (value.is_array()) {
    Json array = Json::array();
    for (const Json& element : value) array.push_back(InUtf8(element));
    return array;
  }
  return value;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  // The well-formed sequences: no overlong form, no surrogate, nothing
  // beyond U+10FFFF.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    // The range of the second byte. Some leads narrow it: E0 and F0 to shut out overlong forms, ED
    // surrogates, F4 codes beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Must precede the reads below, which would otherwise run past the end of a sequence cut
    // short.
    if (i + length > text.size()) return false;
    if (byte(i + 1) < low || byte(i + 1) > high) return false;
    for (size_t j = 2; j < length; ++j) {
      if (byte(i + j) < 0x80 || byte(i + j) > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

std::string Utf8Text(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  std::string utf8;
  utf8.reserve(text.size() * 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(&utf8, byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
  }
  return utf8;
}

// dump() throws on a string that is not UTF-8, hence the check before it.
std::string JsonText(const Json& value, int indent) {
  return AllUtf8(value) ? value.dump(indent) : InUtf8(value).dump(indent);
}

Json Real32(float value) { return ShortestReal(value); }
Json Real64(double value) { return ShortestReal(value); }

std::string Plural(int64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

size_t DisplayWidth(std::string_view text) {
  if (!IsUtf8(text)) return text.size();
  // Counts the bytes that begin a character: "°C" is C2 B0 43, three bytes but two columns.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // not a continuation byte
  }));
}

void WriteText(std::ostream& out, const Json& report) { WriteValue(out, report, 0); }

void WriteJson(std::ostream& out, const Json& report) { out << JsonText(report, 2) << '\n'; }

}  // namespace morvex::inspect
