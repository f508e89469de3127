// What the exports of every kind are written with: one line of a kind's own
// export field by field through its layout, refusing a value the build would
// not read back the same; the rows of a CSV or JSON export; and the reading
// of stored records, refusing what a build of the export would not give
// back.
#ifndef MORVEX_INSPECT_EXPORT_LINES_H_
#define MORVEX_INSPECT_EXPORT_LINES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/columns.h"
#include "inspect/exact_fields.h"
#include "inspect/inspector.h"
#include "inspect/records.h"
#include "inspect/report.h"

namespace morvex::inspect {

enum class ExportFormat { kExport, kCsv, kJson };

// What an export asks its files to read ahead of it.
inline constexpr size_t kReadCacheBytes = size_t{8} << 20;

// Values as the text of their fields.
std::string ShortestText(double value);
std::string ShortestText(float value);
// "F10.4 field (columns 11-20)".
std::string FieldName(const Layout::ValueField& field);

// One line of an export, written field by field through its layout: every
// value takes the layout's next value field, as the builder's reader takes
// them.
class LineWriter {
 public:
  // `what` and `detail` name the line in errors: "VLE data set 7" and
  // ", header line" (made into one only for an error).
  LineWriter(const Layout& layout, std::string_view what, std::string_view detail = {},
             int64_t point = 0)
      : layout_(layout), what_(what), detail_(detail), point_(point) {}

  void Integer(int64_t value, std::string_view name) {
    const Layout::ValueField& field = Next(FieldKind::kInteger, name);
    const std::string text = FormatInteger(value, field.format.width);
    if (text.find('*') != std::string::npos) Fail(field, name, std::to_string(value));
    Put(field, text);
  }
  // A real the build keeps as a single (`single`) or as a double.
  void Real(double value, bool single, std::string_view name) {
    const Layout::ValueField& field = Next(FieldKind::kReal, name);
    const std::optional<std::string> text = ExactRealText(value, single, field.format);
    if (!text) {
      Fail(field, name, single ? ShortestText(static_cast<float>(value)) : ShortestText(value));
    }
    Put(field, std::string(static_cast<size_t>(field.format.width) - text->size(), ' ') + *text);
  }
  void Text(std::string_view text, std::string_view name) {
    const Layout::ValueField& field = Next(FieldKind::kText, name);
    if (text.find_first_of("\r\n") != std::string_view::npos) {
      throw UsageError(What() + ": " + std::string(name) +
                       " holds a line end, which no line of an export can hold");
    }
    std::string padded;
    AppendText(&padded, text, field.format.width);
    Put(field, padded);
  }

  // The line, its trailing blanks dropped (a short line reads as padded).
  std::string Finish() {
    line_.erase(line_.find_last_not_of(' ') + 1);
    return std::move(line_);
  }

 private:
  const Layout::ValueField& Next(FieldKind kind, std::string_view name) {
    const std::vector<Layout::ValueField>& fields = layout_.value_fields();
    if (next_ >= fields.size() || fields[next_].format.kind != kind) {
      throw std::logic_error(What() + ": " + std::string(name) + " has no field of its kind left");
    }
    return fields[next_++];
  }
  void Put(const Layout::ValueField& field, const std::string& text) {
    line_.resize(static_cast<size_t>(field.first_column - 1), ' ');
    line_ += text;
  }
  [[noreturn]] void Fail(const Layout::ValueField& field, std::string_view name,
                         const std::string& value) const {
    throw UsageError(What() + ": " + std::string(name) + " " + value +
                     " cannot be written in its " + FieldName(field) +
                     " so that the build reads it back the same");
  }

  std::string What() const {
    return std::string(what_) + std::string(detail_) + (point_ > 0 ? std::to_string(point_) : "");
  }

  const Layout& layout_;
  std::string_view what_;
  std::string_view detail_;
  int64_t point_;
  std::string line_;
  size_t next_ = 0;
};

// A value as a CSV cell: quoted where it holds a comma, a quote or a line
// end.
std::string CsvCell(const Json& value);

// Writes the rows of one export: CSV under a heading of the columns, or a
// JSON array with one object per line.
class RowWriter {
 public:
  // `headings`: what the CSV heading names the columns (none: their names).
  RowWriter(std::ostream& out, ExportFormat format, std::vector<std::string> columns,
            const std::vector<std::string>& headings = {})
      : out_(out), format_(format), columns_(std::move(columns)) {
    if (format_ == ExportFormat::kCsv) {
      const std::vector<std::string>& names = headings.empty() ? columns_ : headings;
      std::vector<Json> heading(names.begin(), names.end());
      WriteCsv(heading);
    } else {
      out_ << '[';
    }
  }

  // A CSV row by column name (absent columns empty).
  void Csv(const Json& row) {
    std::vector<Json> cells;
    for (const std::string& column : columns_) {
      cells.push_back(row.contains(column) ? row[column] : Json());
    }
    WriteCsv(cells);
  }
  // A row of one object in JSON, of its members by column in CSV.
  void Row(const Json& row) {
    if (format_ == ExportFormat::kJson) {
      Object(row);
    } else {
      Csv(row);
    }
  }
  void Object(const Json& object) { out_ << (objects_++ == 0 ? "\n" : ",\n") << JsonText(object); }
  void Finish() {
    if (format_ == ExportFormat::kJson) out_ << (objects_ == 0 ? "]\n" : "\n]\n");
  }

 private:
  void WriteCsv(const std::vector<Json>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) out_ << (i == 0 ? "" : ",") << CsvCell(cells[i]);
    out_ << '\n';
  }

  std::ostream& out_;
  ExportFormat format_;
  std::vector<std::string> columns_;
  int64_t objects_ = 0;
};

std::string TrimmedRight(std::string text);

// Record `number` of `source`; a UsageError where the file ends before it.
std::vector<std::byte> RecordOrFail(const RecordSource& source, int64_t number);

// The first and last line of ACT set `set` as its PointerFile record gives
// them (first 0: a set number no line took); a UsageError where the file
// ends before the record.
struct ActSetLines {
  int64_t first = 0;
  int64_t last = -1;
};
ActSetLines ActSetLinesOf(const RecordSource& pointer, int64_t set);

// Stored data that a build of the export would not give back.
[[noreturn]] void FailStored(const std::string& what, const std::string& why);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_EXPORT_LINES_H_
