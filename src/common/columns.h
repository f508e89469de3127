// Fixed-column text: the field lists that every export and companion file of
// the data bank is laid out in, read and written field by field.
//
// A layout is written as the exports' documentation writes it, for example
// "2I1,I3,F10.2,5I5,I6,I4,2I5":
//   Iw    an integer in w columns
//   Fw.d  a real in w columns with d implied decimals (digits without a
//         decimal point are an integer scaled by 10^-d; a point overrides d;
//         an exponent may follow)
//   Aw    w characters taken as they stand
//   nX    n columns skipped
// A count before a letter repeats the field (5I5 is five I5 fields).
//
// Reading: blanks inside a numeric field are ignored, an all-blank numeric
// field reads as 0, a line shorter than its layout reads as if padded with
// blanks and columns after the last field are ignored. Values take the
// fields one after the other, so a group of variable length (n component
// numbers) moves every later value to the next field of the list.
//
// Writing: numbers right-justified, reals rounded from their exact binary
// value to d decimals (ties to even) with a 0 before the point when the field
// has room, a number too wide for its field written as asterisks across the
// field; text left-justified and padded with blanks.
#ifndef MORVEX_COMMON_COLUMNS_H_
#define MORVEX_COMMON_COLUMNS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/export_findings.h"
#include "common/failure.h"
#include "common/plain_fields.h"

namespace morvex {

enum class FieldKind { kInteger, kReal, kText, kSkip };

struct FieldFormat {
  FieldKind kind;
  int width;         // columns
  int decimals = 0;  // implied decimals of an F field
};

// A field list with its repeats expanded, in column order.
class Layout {
 public:
  // Parses a field list such as "(2I1,I3,F10.2,5I5)" (the parentheses are
  // optional). A malformed list is a programming error: std::invalid_argument.
  static Layout Parse(std::string_view text);

  const std::vector<FieldFormat>& fields() const { return fields_; }
  // Total columns of all fields.
  int width() const;

  // A field that holds a value (not an X field) and its first column.
  struct ValueField {
    FieldFormat format;
    int first_column;  // 1-based
  };
  // The fields that hold values, in column order: what a reader takes one
  // after the other, worked out once for every line read through the layout.
  const std::vector<ValueField>& value_fields() const { return value_fields_; }

 private:
  std::vector<FieldFormat> fields_;
  std::vector<ValueField> value_fields_;
};

// The outcome of converting one field's text. On failure `reason` says what
// was wrong in the upper-case words of the console, e.g.
// "\"3.1.5\" IS NOT A NUMBER" (the field shown without its blanks).
template <typename T>
struct FieldValue {
  bool ok = false;
  T value{};
  std::string reason;
};

// One I field exactly as it stands (its width is field.size()); the value
// must lie in [min, max].
FieldValue<int64_t> ReadIntegerField(std::string_view field, int64_t min = INT64_MIN,
                                     int64_t max = INT64_MAX);
// One F field with d implied decimals; the result is the double nearest to
// the field's exact decimal value.
FieldValue<double> ReadRealField(std::string_view field, int decimals);

// The part of `line` within `field` (shorter than the field, or empty, where
// the line ends early; the missing columns count as blanks).
inline std::string_view FieldText(std::string_view line, const Layout::ValueField& field) {
  const auto start = static_cast<size_t>(field.first_column - 1);
  if (start >= line.size()) return {};
  return line.substr(start, static_cast<size_t>(field.format.width));
}

// Takes the values of one line through a layout, one field after the other.
// A numeric field hands back its value or, where it cannot be read, the
// fault naming the file, the line and the field's columns (the caller
// decides what the fault does; OrThrow ends the reading). With `findings`, what
// the numeric fields hold that is probably wrong (NoteNumberField) is noted
// there; only a field that is not plain can hold any of it, so a plain
// field costs nothing more.
class FieldReader {
 public:
  // `line`, `layout` and `findings` must outlive the reader.
  FieldReader(std::string_view line, const Layout& layout, const TextPosition& at,
              FindingList* findings = nullptr)
      : line_(line), layout_(layout), at_(at), findings_(findings) {}
  // A temporary layout would be gone before the first field is taken.
  FieldReader(std::string_view line, Layout&& layout, const TextPosition& at,
              FindingList* findings = nullptr) = delete;

  // Each call takes the next field that is not an X field; the field must be
  // of the kind asked for.
  Outcome<int64_t> Integer() { return Integer(INT64_MIN, INT64_MAX); }
  Outcome<int64_t> Integer(int64_t min, int64_t max) {
    const Layout::ValueField& field = Take(FieldKind::kInteger);
    const std::string_view text = TextOf(field);
    int64_t value = 0;
    if (ReadPlainInteger(text, min, max, &value)) [[likely]]
      return value;
    return FullInteger(field, text, min, max);
  }
  Outcome<int16_t> Integer16() {
    Outcome<int64_t> value = Integer(INT16_MIN, INT16_MAX);
    if (!value) return value.TakeFault();
    return static_cast<int16_t>(*value);
  }
  // A real stored in 8 bytes.
  Outcome<double> Real() { return Real(false); }
  // A real stored in 4 bytes, read as the 8-byte real it is rounded from.
  Outcome<double> RealStoredInFourBytes() { return Real(true); }
  Outcome<float> Real32() {
    Outcome<double> value = RealStoredInFourBytes();
    if (!value) return value.TakeFault();
    return static_cast<float>(*value);
  }
  // The field's characters, blank-padded to its width.
  std::string Text();
  // The same, appended to *out.
  void AppendText(std::string* out);

  // Columns of the field that the next call takes (1-based, inclusive).
  int next_first_column() const {
    const std::vector<Layout::ValueField>& fields = layout_.value_fields();
    return index_ < fields.size() ? fields[index_].first_column : layout_.width() + 1;
  }
  bool at_end() const;

  // Where the line read is the export's last and has no line end: notes in
  // the findings when it stops inside a numeric field taken so far (its
  // digits then run past the line's end). A short text field is as usual.
  void NoteIfCutShort() const;

 private:
  Outcome<double> Real(bool four_bytes) {
    const Layout::ValueField& field = Take(FieldKind::kReal);
    const std::string_view text = TextOf(field);
    double value = 0;
    if (ReadPlainReal(text, field.format.decimals, &value)) [[likely]]
      return value;
    return FullReal(field, text, four_bytes);
  }
  // Checks that the next value field is of `kind` (std::logic_error, not
  // moving on, if not or if the layout has no field left) and moves past it.
  const Layout::ValueField& Take(FieldKind kind) {
    const std::vector<Layout::ValueField>& fields = layout_.value_fields();
    if (index_ >= fields.size() || fields[index_].format.kind != kind) FailTake();
    return fields[index_++];
  }
  [[noreturn]] void FailTake() const;
  std::string_view TextOf(const Layout::ValueField& field) const { return FieldText(line_, field); }
  // The full readings, for fields that are not plain; they hand back the
  // fault of a field that cannot be read.
  Outcome<int64_t> FullInteger(const Layout::ValueField& field, std::string_view text, int64_t min,
                               int64_t max) const;
  Outcome<double> FullReal(const Layout::ValueField& field, std::string_view text,
                           bool four_bytes) const;
  // The fault of `field`, naming its columns.
  InputFault Fault(const Layout::ValueField& field, std::string reason) const;

  std::string_view line_;
  const Layout& layout_;
  TextPosition at_;
  FindingList* findings_;
  size_t index_ = 0;  // next value field of the layout
};

// Appends `value` right-justified in `width` columns (asterisks if too wide).
void AppendInteger(std::string* out, int64_t value, int width);
// Appends `value` as an Fw.d field.
void AppendReal(std::string* out, double value, int width, int decimals);
// Appends `text` left-justified in `width` columns, cut or blank-padded.
void AppendText(std::string* out, std::string_view text, int width);

std::string FormatInteger(int64_t value, int width);
std::string FormatReal(double value, int width, int decimals);

}  // namespace morvex

#endif  // MORVEX_COMMON_COLUMNS_H_
