// A table laid out as the report writer lays one out (a heading of the
// column names, numbers right-aligned, text left-aligned, two blanks
// between columns, no blanks at the end of a line), written from rows that
// are made twice instead of kept: once to measure the columns, once to
// write them. A listing of millions of rows so takes the memory of one
// piece of rows, whatever its length.
#ifndef MORVEX_INSPECT_STREAMED_TABLE_H_
#define MORVEX_INSPECT_STREAMED_TABLE_H_

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "inspect/report.h"

namespace morvex::inspect {

// One cell as the table shows it: its text, and whether it is a number
// (or empty, "-"), which a column must be throughout to be right-aligned.
struct TableCell {
  std::string text;
  bool numeric = true;
};

// A scalar JSON value as a cell, as the report writer shows it.
// Numbers are written as JSON writes them, without building its text through
// the JSON writer (a listing makes millions).
inline TableCell CellOf(const Json& value) {
  if (value.is_number_unsigned()) return {std::to_string(value.get<uint64_t>()), true};
  if (value.is_number_integer()) return {std::to_string(value.get<int64_t>()), true};
  if (value.is_number_float() && std::isfinite(value.get<double>())) {
    std::array<char, 64> text{};
    char* end =
        nlohmann::detail::to_chars(text.data(), text.data() + text.size(), value.get<double>());
    return {std::string(text.data(), end), true};
  }
  if (value.is_string()) return {value.get<std::string>(), false};
  if (value.is_null()) return {"-", true};
  if (value.is_boolean()) return {value.get<bool>() ? "yes" : "no", false};
  return {value.dump(), value.is_number()};
}

// The widths and alignment of a table's columns, measured over its rows.
class TableColumns {
 public:
  explicit TableColumns(const std::vector<std::string>& headings) {
    for (const std::string& heading : headings) widths_.push_back(DisplayWidth(heading));
    numeric_.assign(headings.size(), true);
  }

  void Measure(const std::vector<TableCell>& cells) {
    for (size_t i = 0; i < cells.size() && i < widths_.size(); ++i) {
      widths_[i] = std::max(widths_[i], DisplayWidth(cells[i].text));
      numeric_[i] = numeric_[i] && cells[i].numeric;
    }
  }
  // Takes in what another measured (a piece of the rows).
  void Join(const TableColumns& other) {
    for (size_t i = 0; i < widths_.size(); ++i) {
      widths_[i] = std::max(widths_[i], other.widths_[i]);
      numeric_[i] = numeric_[i] && other.numeric_[i];
    }
  }

  // One line of the table, indented by `indent`, with its line end, after
  // `out`.
  template <typename Text>
  void Append(const std::vector<Text>& cells, std::string* out, size_t indent = 0) const {
    const size_t start = out->size();
    out->append(indent, ' ');
    for (size_t i = 0; i < widths_.size(); ++i) {
      const std::string& text = TextOf(cells[i]);
      const size_t pad = widths_[i] - std::min(widths_[i], DisplayWidth(text));
      if (i > 0) out->append(2, ' ');
      if (numeric_[i]) out->append(pad, ' ');
      out->append(text);
      if (!numeric_[i]) out->append(pad, ' ');
    }
    const size_t last = out->find_last_not_of(' ');
    out->resize(last == std::string::npos || last < start ? start : last + 1);
    out->push_back('\n');
  }

 private:
  static const std::string& TextOf(const std::string& text) { return text; }
  static const std::string& TextOf(const TableCell& cell) { return cell.text; }

  std::vector<size_t> widths_;
  std::vector<bool> numeric_;
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_STREAMED_TABLE_H_
