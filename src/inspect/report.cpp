/*
 * Writes a finished report as indented text or as JSON, and makes the JSON numbers that reals are
 * shown as. For text, WriteValue picks the form from the shape of each value, and WriteObject
 * calls it again for nested members with a deeper indent, so the recursion follows the nesting of
 * the report. Names and cells are measured before the first line of their block is written,
 * because the padding depends on the widest one.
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

// An empty array is no table, so WriteTable gets at least one row; a single nested member in any
// row sends the whole array to the element by element form.
bool IsTable(const Json& value) {
  if (!value.is_array() || value.empty()) return false;
  return std::all_of(value.begin(), value.end(), [](const Json& row) {
    return row.is_object() && std::all_of(row.begin(), row.end(), IsScalar);
  });
}

std::string ScalarText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "-";
  if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
  return value.dump();
}

void WriteObject(std::ostream& out, const Json& object, int indent);

// The columns are the union of the rows' member names in order of first appearance: rows {a, b}
// and {a, c} give a, b, c, with "-" where a row lacks one.
void WriteTable(std::ostream& out, const Json& rows, int indent) {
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
    size_t width = column.size();
    bool all_numbers = true;
    for (const Json& row : rows) {
      // The const operator[] needs a key that exists, so contains comes first; the null used for a
      // missing cell lets the column still count as numeric.
      const Json& cell = row.contains(column) ? row[column] : Json();
      width = std::max(width, ScalarText(cell).size());
      all_numbers = all_numbers && (cell.is_number() || cell.is_null());
    }
    widths.push_back(width);
    numeric.push_back(all_numbers);
  }
  auto write_row = [&](auto cell_text) {
    std::string line(static_cast<size_t>(indent), ' ');
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string text = cell_text(i);
      // The subtraction cannot wrap, as widths[i] was taken over the heading and these same cell
      // texts.
      std::string pad(widths[i] - text.size(), ' ');
      if (i > 0) line += "  ";
      line += numeric[i] ? pad + text : text + pad;
    }
    // Drops the padding after the last text; on an all-blank line npos + 1 is 0, which empties it.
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
  if (IsTable(value)) {
    WriteTable(out, value, indent);
  } else if (value.is_object()) {
    WriteObject(out, value, indent);
  } else if (value.is_array()) {
    bool first = true;
    for (const Json& element : value) {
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
    if (IsScalar(value)) width = std::max(width, name.size());
  }
  const std::string margin(static_cast<size_t>(indent), ' ');
  for (const auto& [name, value] : object.items()) {
    if (IsScalar(value)) {
      out << margin << name << std::string(width - name.size() + 2, ' ') << ScalarText(value)
          << '\n';
    } else if (!value.empty()) {
      // Empty objects and arrays are left out of the text, name included; WriteJson still shows
      // them.
      out << margin << name << '\n';
      WriteValue(out, value, indent + 2);
    }
  }
}

template <typename T>
Json ShortestReal(T value) {
  // JSON has no NaN or infinity, so these become strings; one of them makes its table column
  // left-aligned.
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
    // For 0.1f the digits are "0.1" and the double 0.1 is returned; widening the float itself
    // would show 0.10000000149011612.
    return read_back;
  }
  return Json::parse(std::string(text, end));
}

}  // namespace

Json Real32(float value) { return ShortestReal(value); }
Json Real64(double value) { return ShortestReal(value); }

std::string Plural(int64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void WriteText(std::ostream& out, const Json& report) { WriteValue(out, report, 0); }

void WriteJson(std::ostream& out, const Json& report) { out << report.dump(2) << '\n'; }

}  // namespace morvex::inspect
