#include "inspect/export_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "banks/act_bank.h"
#include "banks/mixture_codec.h"
#include "banks/mixture_rules.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/columns.h"
#include "directory/component_directory.h"
#include "directory/entry_file.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"
#include "inspect/checks.h"
#include "inspect/component_names.h"
#include "inspect/exact_fields.h"
#include "inspect/in_order.h"
#include "inspect/output_file.h"
#include "inspect/records.h"

namespace morvex::inspect {

const char kValuesNotKept[] =
    "Values the files do not keep are written as 0 by export --format export:\n"
    "  VLE        the two integers after the component numbers; pointValue2 of a data set\n"
    "             whose kindCode is not 9\n"
    "  LLE        the two integers after the component numbers; the x values of the phases\n"
    "             a point's phaseMask marks absent\n"
    "  HE, CPE    the two integers after headerNumber2\n"
    "  GLE        the two integers after the component numbers\n"
    "  ACT        C6 and C7 (columns 61-65 are left blank)\n"
    "  JOURNAL, REFERENCE  the entry number in columns 1-4";

namespace {

constexpr size_t kReadCacheBytes = size_t{8} << 20;

// ---------------------------------------------------------------------------
// Values as the text of their fields.

std::string ShortestText(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof(text), value).ptr);
}
std::string ShortestText(float value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof(text), value).ptr);
}

std::string FieldName(const Layout::ValueField& field) {
  const char letter = field.format.kind == FieldKind::kInteger ? 'I'
                      : field.format.kind == FieldKind::kReal  ? 'F'
                                                               : 'A';
  std::string name = letter + std::to_string(field.format.width);
  if (field.format.kind == FieldKind::kReal) name += "." + std::to_string(field.format.decimals);
  return name + " field (columns " + std::to_string(field.first_column) + "-" +
         std::to_string(field.first_column + field.format.width - 1) + ")";
}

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

// ---------------------------------------------------------------------------
// CSV and JSON.

std::string CsvCell(const Json& value) {
  if (value.is_null()) return "";
  if (!value.is_string()) return value.dump();
  const std::string text = Utf8Text(value.get_ref<const std::string&>());
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Writes the rows of one export: CSV under a heading of the columns, or a
// JSON array with one object per line.
class RowWriter {
 public:
  RowWriter(std::ostream& out, ExportFormat format, std::vector<std::string> columns)
      : out_(out), format_(format), columns_(std::move(columns)) {
    if (format_ == ExportFormat::kCsv) {
      std::vector<Json> heading(columns_.begin(), columns_.end());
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

std::string TrimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// ---------------------------------------------------------------------------
// Reading what is stored.

std::vector<std::byte> RecordOrFail(const RecordSource& source, int64_t number) {
  std::optional<std::vector<std::byte>> bytes = source.Read(number);
  if (!bytes) {
    throw UsageError(source.label + " " + source.path + " ends before record " +
                     std::to_string(number));
  }
  return std::move(*bytes);
}

// Stored data that a build of the export would not give back.
[[noreturn]] void FailStored(const std::string& what, const std::string& why) {
  throw UsageError(what + ": " + why +
                   "; a build of the export would not give it back (morvex-inspect check "
                   "tells more)");
}

HeaderField ComponentSlot(int slot) {  // from 1
  return static_cast<HeaderField>(static_cast<int>(HeaderField::kComponentNumber1) + slot - 1);
}

// ---------------------------------------------------------------------------
// VLE, LLE, HE, GLE and CPE.

class MixtureExport {
 public:
  MixtureExport(BankFiles& files, BankKind kind)
      : bank_(*MixtureBankOf(kind)),
        name_(KindName(kind)),
        pointer_(SourceOf(files, kind, FileRole::kPointerFile)),
        packed_(SourceOf(files, kind, FileRole::kPackedDataFile)),
        index_(SourceOf(files, kind, FileRole::kDataSetIndexFile)),
        elements_(packed_),
        header_layout_(Layout::Parse(bank_.header_layout)),
        data_layout_(Layout::Parse(bank_.data_layout)) {
    count_ = PointerCounterOrFail(pointer_, kNextNumberRecord) - 1;
    if (index_.file != nullptr) index_.file->CacheReads(kReadCacheBytes);
    if (packed_.file != nullptr) packed_.file->CacheReads(kReadCacheBytes);
    if (pointer_.file != nullptr) pointer_.file->CacheReads(kReadCacheBytes);
  }

  void Write(const NumberRange& range, ExportFormat format, std::ostream& out) {
    const auto [first, last] = range.Within(count_);
    const bool whole = range.whole() || (first == 1 && last == count_);
    if (format != ExportFormat::kExport) {
      WriteRows(first, last, format, out);
      return;
    }
    if (first > last) {
      // No data set: a build of an export without a line ends with an input
      // error, and a blank line is a data set where blank headers are not
      // read over.
      if (!MixtureRules(bank_).ReadsOverBlankLines()) {
        throw UsageError(name_ + ": no data set to export; a " + name_ +
                         " export holds at least one, and the bank's blank header line would "
                         "be stored as one");
      }
      out << '\n';  // a blank header line, read over
      return;
    }
    int64_t expected_start = 1;
    for (int64_t number = first; number <= last; ++number) {
      const DataSet data_set = Read(number);
      if (whole && data_set.start != expected_start) {
        FailStored(What(number), "it starts at element " + std::to_string(data_set.start) +
                                     " of the PackedDataFile, not where the data set before it "
                                     "ends, " +
                                     std::to_string(expected_start));
      }
      expected_start = data_set.start + data_set.packed.elements;
      WriteDataSet(number, data_set, out);
    }
    if (whole) {
      const int64_t next = PointerCounterOrFail(pointer_, kNextPositionRecord);
      if (next != expected_start) {
        FailStored(name_ + " PointerFile record 10",
                   "the next free position " + std::to_string(next) +
                       " is not where the last data set ends, " + std::to_string(expected_start));
      }
    }
  }

 private:
  struct DataSet {
    HeaderValues values;  // from the index record
    int64_t start = 0;
    PackedDataSet packed;
  };

  std::string What(int64_t number) const { return name_ + " data set " + std::to_string(number); }

  // The data set as stored, checked to be what a build of its values stores.
  DataSet Read(int64_t number) {
    const std::vector<std::byte> index_record = RecordOrFail(index_, number);
    const std::optional<std::vector<std::byte>> start_record =
        pointer_.Read(kNextPositionRecord + number);
    std::optional<int64_t> start;
    if (start_record) {
      start = DecodeInteger(*start_record,
                            PointerRecordFields(false, kNextPositionRecord + number).first);
    }
    return *ReadFrom(number, index_record, start, elements_);
  }

  // The same from a data set's index record, its start position from its
  // PointerFile record (none: the file does not hold it) and the
  // PackedDataFile's elements; nothing where `elements` is a window that
  // does not hold the data set (the caller reads it from the files). Reads
  // only what is shared, so that it runs on the workers too.
  std::optional<DataSet> ReadFrom(int64_t number, std::span<const std::byte> index_record,
                                  std::optional<int64_t> start, PackedElements& elements) const {
    DataSet data_set;
    if (index_record.empty()) RecordOrFail(index_, number);  // reports it
    DecodeFields(bank_.index_record, index_record, &data_set.values);
    std::vector<std::byte> again(index_record.size());
    EncodeFields(bank_.index_record, data_set.values, again);
    if (!std::equal(again.begin(), again.end(), index_record.begin(), index_record.end())) {
      FailStored(What(number), "its DataSetIndexFile record holds bytes that no field covers");
    }
    const std::string outside = CountsOutsideLimits(bank_, data_set.values);
    if (!outside.empty()) FailStored(What(number), outside);
    // Header lines the build reads over or does not store.
    const int64_t components = data_set.values[HeaderField::kComponentCount];
    const int64_t points = data_set.values[HeaderField::kPointCount];
    if (MixtureRules(bank_).FateOf(data_set.values, CountsFrom::kBank) != DataSetFate::kStored) {
      FailStored(What(number), "the build stores no data set of componentCount " +
                                   std::to_string(components) + " and pointCount " +
                                   std::to_string(points));
    }
    if (!start) RecordOrFail(pointer_, kNextPositionRecord + number);  // reports it
    data_set.start = *start;
    if (data_set.start < 1 || data_set.start > kMostPosition) {
      FailStored(What(number), "its start position " + std::to_string(data_set.start) +
                                   " is no position of the PackedDataFile");
    }
    elements.ResetOutside();
    data_set.packed = ReadPackedDataSet(bank_, elements, data_set.start, &data_set.values);
    if (elements.outside()) return std::nullopt;
    if (!data_set.packed.complete) {
      FailStored(What(number), "the PackedDataFile ends at element " +
                                   std::to_string(data_set.packed.first_missing_element) +
                                   ", inside the data set");
    }
    std::vector<std::byte> header(data_set.packed.header.size());
    EncodeFields(bank_.packed_header, data_set.values, header);
    if (header != data_set.packed.header) {
      FailStored(What(number), "its packed header disagrees with its index record");
    }
    if (data_set.packed.trailing_not_zero != 0) {
      FailStored(What(number), "element " + std::to_string(data_set.packed.trailing_not_zero) +
                                   " after its last value is not zero");
    }
    for (const PointValues& point : data_set.packed.points) {
      if (point[PointValue::kNone] != 0) {
        FailStored(What(number), "a point's element that is always zero is not");
      }
    }
    return data_set;
  }

  void WriteDataSet(int64_t number, const DataSet& data_set, std::ostream& out) {
    const HeaderValues& values = data_set.values;
    // The component slots a header line leaves alone keep what the header
    // line before it gave them, in the build as here.
    for (int slot = bank_.first_cleared_slot; slot <= bank_.component_slots; ++slot) {
      carried_[ComponentSlot(slot)] = 0;
    }
    const int64_t components = values[HeaderField::kComponentCount];
    for (int slot = static_cast<int>(components) + 1; slot <= bank_.component_slots; ++slot) {
      const HeaderField field = ComponentSlot(slot);
      if (values[field] != carried_[field]) {
        throw UsageError(
            What(number) + ": " + std::string(HeaderFieldName(field)) + " " +
            std::to_string(values[field]) +
            " cannot be written: its header line has no field for it, and the "
            "build gives it " +
            std::to_string(carried_[field]) +
            (slot < bank_.first_cleared_slot ? ", from the header line before it" : ""));
      }
    }

    const std::string what = What(number);
    LineWriter header(header_layout_, what, ", header line");
    for (const HeaderStep& step : bank_.header_steps) {
      const std::string_view name = HeaderFieldName(step.field);
      switch (step.read) {
        case HeaderRead::kInteger:
        case HeaderRead::kShort:
          header.Integer(step.field == HeaderField::kNotKept ? 0 : values[step.field], name);
          break;
        case HeaderRead::kReal:
          header.Real(values.Real(step.field), false, name);
          break;
        case HeaderRead::kComponents:
          for (int slot = 1; slot <= components; ++slot) {
            const HeaderField field = ComponentSlot(slot);
            header.Integer(values[field], HeaderFieldName(field));
            carried_[field] = values[field];
          }
          break;
      }
    }
    out << header.Finish() << '\n';

    PointSlots order;
    bank_.data_line_order(values, 0, &order);
    int64_t point_number = 0;
    for (const PointValues& point : data_set.packed.points) {
      LineWriter line(data_layout_, what, ", data line of point ", ++point_number);
      for (const PointSlot& slot : order) {
        const std::string_view name = PointValueName(slot.value);
        if (slot.type == PointSlotType::kReal) {
          line.Real(point.Real(slot.value), true, name);
        } else {
          line.Integer(point[slot.value], name);
        }
      }
      out << line.Finish() << '\n';
    }
  }

  // Every value a point of this bank can carry, in the order of a data line.
  std::vector<PointValue> PointColumns() const {
    HeaderValues most;
    most[HeaderField::kComponentCount] = bank_.component_slots;
    most[HeaderField::kPhaseCount] = bank_.max_phases;
    most[HeaderField::kTypeCode] = 2;  // a GLE type whose points carry y
    PointSlots order;
    bank_.data_line_order(most, 0, &order);
    std::vector<PointValue> columns;
    for (const PointSlot& slot : order) columns.push_back(slot.value);
    return columns;
  }

  // The columns of a CSV row: the index record's fields, then the point's.
  std::vector<std::string> CsvColumns() const {
    std::vector<std::string> columns = {"dataSet"};
    for (const BinaryField& field : bank_.index_record) {
      columns.emplace_back(HeaderFieldName(field.field));
    }
    columns.emplace_back("point");
    for (PointValue value : PointColumns()) columns.emplace_back(PointValueName(value));
    return columns;
  }

  // The CSV rows of one data set after *text: the header values once, then
  // a row per point (a data set without points: its header values alone).
  void AppendCsv(int64_t number, std::span<const std::byte> index_record, const DataSet& data_set,
                 const std::vector<PointValue>& point_columns, std::string* text) const {
    std::string header = std::to_string(number);
    for (const BinaryField& field : bank_.index_record) {
      header += ',';
      header += IsRealType(field.type)
                    ? ShortestText(DecodeReal(index_record, field.offset, field.type))
                    : std::to_string(DecodeInteger(index_record, field.offset, field.type));
    }
    if (data_set.packed.points.empty()) {
      *text += header + std::string(point_columns.size() + 1, ',') + '\n';
    }
    int64_t point_number = 0;
    for (const PointValues& point : data_set.packed.points) {
      PointSlots order;
      bank_.packed_order(data_set.values, point[PointValue::kPhaseMask], &order);
      std::array<const PointSlot*, kPointValueCount> stored{};
      for (const PointSlot& slot : order) stored[static_cast<size_t>(slot.value)] = &slot;
      *text += header;
      *text += ',';
      *text += std::to_string(++point_number);
      for (PointValue value : point_columns) {
        *text += ',';
        const PointSlot* slot = stored[static_cast<size_t>(value)];
        if (slot == nullptr) continue;
        *text += slot->type == PointSlotType::kReal
                     ? ShortestText(static_cast<float>(point.Real(value)))
                     : std::to_string(point[value]);
      }
      *text += '\n';
    }
  }

  // Data sets read, checked and written as CSV text on a worker, from a
  // piece of the bank's records this thread read the start positions of.
  // The worker stops at a data set the export refuses (the text before it
  // is written, then the refusal reported) and at one that lies beyond the
  // piece's blocks (this thread goes on from there itself).
  struct CsvPiece : InOrderPiece {
    const MixtureExport* owner = nullptr;
    const std::vector<PointValue>* point_columns = nullptr;
    DataSetRun run;
    OwnReader index_reader;
    OwnReader packed_reader;
    std::string text;
    int64_t resume_at = 0;  // the first data set left to this thread; 0: none
    std::exception_ptr refused;

    void Work() override {
      text.clear();
      resume_at = 0;
      refused = nullptr;
      FetchDataSetRun(owner->index_, owner->packed_, index_reader, packed_reader, &run);
      PackedElements elements = run.Elements();
      for (int64_t number = run.first; number < run.first + run.count; ++number) {
        try {
          const std::optional<DataSet> data_set =
              owner->ReadFrom(number, run.IndexRecord(number), run.Start(number), elements);
          if (!data_set) {
            resume_at = number;
            return;
          }
          owner->AppendCsv(number, run.IndexRecord(number), *data_set, *point_columns, &text);
        } catch (...) {
          refused = std::current_exception();
          return;
        }
      }
    }
  };

  void WriteCsvRows(int64_t first, int64_t last, const std::vector<PointValue>& point_columns,
                    std::ostream& out) {
    constexpr int64_t kDataSetsPerPiece = 256;
    int64_t next = first;
    RunInOrder<CsvPiece>(
        12,
        [&](CsvPiece& piece) {
          if (next > last) return false;
          piece.owner = this;
          piece.point_columns = &point_columns;
          const int64_t take = std::min(kDataSetsPerPiece, last - next + 1);
          PlanDataSetRun(bank_, pointer_, index_, next, take, &piece.run);
          next += take;
          return true;
        },
        [&](CsvPiece& piece) {
          out.write(piece.text.data(), static_cast<std::streamsize>(piece.text.size()));
          if (piece.refused) std::rethrow_exception(piece.refused);
          if (piece.resume_at == 0) return true;
          std::string text;
          for (int64_t number = piece.resume_at; number < piece.run.first + piece.run.count;
               ++number) {
            const DataSet data_set = Read(number);
            text.clear();
            AppendCsv(number, RecordOrFail(index_, number), data_set, point_columns, &text);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
          }
          return true;
        });
  }

  void WriteRows(int64_t first, int64_t last, ExportFormat format, std::ostream& out) {
    RowWriter rows(out, format, CsvColumns());
    const std::vector<PointValue> point_columns = PointColumns();
    if (format == ExportFormat::kCsv) {
      WriteCsvRows(first, last, point_columns, out);
      rows.Finish();
      return;
    }
    for (int64_t number = first; number <= last; ++number) {
      const DataSet data_set = Read(number);
      const std::vector<std::byte> index_record = RecordOrFail(index_, number);
      Json header = {{"dataSet", number}};
      for (const BinaryField& field : bank_.index_record) {
        header[std::string(HeaderFieldName(field.field))] =
            DecodedValue(index_record, field.offset, field.type);
      }
      Json points = Json::array();
      for (size_t i = 0; i < data_set.packed.points.size(); ++i) {
        Json point = PointRow(bank_, data_set.values, static_cast<int64_t>(i) + 1,
                              data_set.packed.points[i]);
        point.erase(std::string(PointValueName(PointValue::kNone)));
        points.push_back(std::move(point));
      }
      header["points"] = std::move(points);
      rows.Object(header);
    }
    rows.Finish();
  }

  const MixtureBankDescription& bank_;
  std::string name_;
  RecordSource pointer_;
  RecordSource packed_;
  RecordSource index_;
  PackedElements elements_;
  Layout header_layout_;
  Layout data_layout_;
  int64_t count_ = 0;
  HeaderValues carried_;  // the component slots as the build holds them
};

// ---------------------------------------------------------------------------
// The pure component directory.

bool AllZero(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// The lines of a companion list, the count line first; none when the file
// does not exist.
std::optional<std::vector<std::string>> CompanionLines(BankFiles& files, FileRole role) {
  BankFileSet& set = files.Set(BankKind::kComponentDirectory);
  const PlannedFile& planned = set.Planned(role);
  RequireRegularFile(planned.label, files.Resolved(planned.path));
  std::ifstream list(files.Resolved(planned.path), std::ios::binary);
  if (!list) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(list, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The component numbers in the order STOFF.AS1 lists them, the order of the
// export that built them; none when it cannot be read.
std::optional<std::vector<int64_t>> ListedOrder(
    const std::optional<std::vector<std::string>>& as1) {
  if (!as1 || as1->empty()) return std::nullopt;
  std::vector<int64_t> numbers;
  for (size_t i = 1; i < as1->size(); ++i) {
    const FieldValue<int64_t> number = ReadIntegerField(std::string_view((*as1)[i]).substr(0, 4));
    if (!number.ok) return std::nullopt;
    numbers.push_back(number.value);
  }
  return numbers;
}

// Checks that the companion lists hold, for the block at `position` (from
// 0) of the export, the lines its STOFF.DAT record gives: an export that
// held a component twice lists its first block there but stores its last.
void CheckCompanionLines(const std::array<std::optional<std::vector<std::string>>, 3>& lists,
                         size_t position, int64_t number, std::span<const std::byte> record) {
  const std::string identification = ComponentIdentificationLine(number, record);
  for (size_t list = 0; list < 3; ++list) {
    if (!lists[list]) continue;
    const size_t per_block = list == 0 ? 1 : 2;
    std::vector<std::string> want = {identification};
    if (list > 0) want.push_back(ComponentRealsLine(record, static_cast<int>(list) + 1));
    for (size_t i = 0; i < per_block; ++i) {
      const size_t line = 1 + position * per_block + i;
      if (line < lists[list]->size() && (*lists[list])[line] == want[i]) continue;
      FailStored("COMPONENT " + std::to_string(number),
                 "STOFF.AS" + std::to_string(list + 1) + " line " + std::to_string(line + 1) +
                     " does not hold what its STOFF.DAT record gives (an export that holds a "
                     "component twice stores its last block and lists both)");
    }
  }
}

std::string StoffFieldColumn(const ComponentLineValue& value) {
  return value.is_number ? "NR" : std::string(StoffRecordField(value.field).name);
}

void ExportComponents(BankFiles& files, const NumberRange& range, ExportFormat format,
                      std::ostream& out) {
  const RecordSource stoff = SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat);
  if (stoff.file == nullptr || !stoff.exists) {
    throw UsageError(stoff.label + " " + stoff.path +
                     " does not exist: the directory is not built");
  }
  stoff.file->CacheReads(kReadCacheBytes);
  const int64_t last_record = DecodeInteger(RecordOrFail(stoff, 1), kStoffLastRecordField);
  const int64_t count = last_record - 1;  // N

  const std::array<std::optional<std::vector<std::string>>, 3> lists = {
      CompanionLines(files, FileRole::kStoffAs1), CompanionLines(files, FileRole::kStoffAs2),
      CompanionLines(files, FileRole::kStoffAs3)};
  std::vector<int64_t> order;
  const std::optional<std::vector<int64_t>> listed = ListedOrder(lists[0]);
  if (listed) {
    order = *listed;
  } else {
    for (int64_t record = 2; record <= stoff.whole_records(); ++record) {
      if (!AllZero(RecordOrFail(stoff, record))) order.push_back(record - 1);
    }
  }
  const bool whole = range.whole();
  // The whole export takes every component STOFF.AS1 lists.
  const auto bounds =
      whole ? std::make_pair(int64_t{1}, std::numeric_limits<int64_t>::max()) : range.Within(count);
  const int64_t first = bounds.first;
  const int64_t last = bounds.second;
  if (listed && format == ExportFormat::kExport) {
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] < first || order[i] > last) continue;
      CheckCompanionLines(lists, i, order[i], RecordOrFail(stoff, order[i] + 1));
    }
  }
  std::erase_if(order, [first = first, last = last](int64_t number) {
    return number < first || number > last;
  });

  std::vector<std::string> columns = {"component"};
  for (const RecordField& field : kStoffComponentRecord) columns.emplace_back(field.name);
  if (format != ExportFormat::kExport) {
    RowWriter rows(out, format, columns);
    std::set<int64_t> seen;
    for (int64_t number : order) {
      if (!seen.insert(number).second) continue;
      const std::vector<std::byte> record = RecordOrFail(stoff, number + 1);
      Json row = {{"component", number}};
      for (const RecordField& field : kStoffComponentRecord) {
        row[std::string(field.name)] = field.type == BinaryType::kText
                                           ? Json(TrimmedRight(DecodeText(record, field)))
                                           : DecodedValue(record, field.offset, field.type);
      }
      rows.Row(row);
    }
    rows.Finish();
    return;
  }

  // The blocks end at the first one numbered N or more: in the export that
  // built the directory that is its last block.
  int64_t ending = count;
  if (!whole) {
    ending = order.empty() ? 0 : *std::max_element(order.begin(), order.end());
    auto at = std::find(order.begin(), order.end(), ending);
    if (at != order.end()) std::rotate(at, at + 1, order.end());
  }
  if (order.empty()) {
    throw UsageError("STOFF.DAT " + stoff.path + " holds no component" +
                     (whole ? "" : " in the numbers given") + ": an export needs at least one");
  }
  for (size_t i = 0; i < order.size(); ++i) {
    const bool ends = order[i] >= ending;
    if (ends != (i + 1 == order.size())) {
      FailStored("COMPONENT " + std::to_string(order[i]),
                 "STOFF.AS1 lists it where the blocks of the export " +
                     std::string(ends ? "would end before the last" : "would not end at the last") +
                     " (STOFF.DAT record 1 holds N+1 = " + std::to_string(last_record) + ")");
    }
  }

  std::string count_line;
  AppendInteger(&count_line, ending, kCountLineWidth);
  if (count_line.find('*') != std::string::npos) {
    throw UsageError("COMPONENT count N " + std::to_string(ending) +
                     " cannot be written in the five columns of the count line");
  }
  out << count_line << '\n';
  std::array<Layout, 3> layouts;
  for (size_t i = 0; i < 3; ++i) layouts[i] = Layout::Parse(ComponentBlockLines()[i].layout);
  for (int64_t number : order) {
    const std::vector<std::byte> record = RecordOrFail(stoff, number + 1);
    for (size_t i = 0; i < 3; ++i) {
      const std::string what = "COMPONENT " + std::to_string(number) + ", line " +
                               std::to_string(i + 1) + " of its block";
      LineWriter line(layouts[i], what);
      for (const ComponentLineValue& value : ComponentBlockLines()[i].values) {
        const std::string name = StoffFieldColumn(value);
        if (value.is_number) {
          line.Integer(number, name);
          continue;
        }
        const RecordField& field = StoffRecordField(value.field);
        if (field.type == BinaryType::kText) {
          line.Text(DecodeText(record, field), name);
        } else if (IsRealType(field.type)) {
          line.Real(DecodeReal(record, field), field.type == BinaryType::kF32, name);
        } else {
          line.Integer(DecodeInteger(record, field), name);
        }
      }
      out << line.Finish() << '\n';
    }
  }
}

// ---------------------------------------------------------------------------
// The journal and the reference files.

void ExportEntries(const RecordSource& file, const EntryFileLayout& layout, const std::string& what,
                   const NumberRange& range, ExportFormat format, std::ostream& out) {
  if (file.file == nullptr || !file.exists) {
    throw UsageError(file.label + " " + file.path + " does not exist: it is not built");
  }
  file.file->CacheReads(kReadCacheBytes);
  const std::vector<std::byte> header = RecordOrFail(file, kEntryCountRecord);
  const std::string count_text(reinterpret_cast<const char*>(header.data()), kCountLineWidth);
  const FieldValue<int64_t> count_plus_one = ReadIntegerField(count_text);
  if (!count_plus_one.ok || count_plus_one.value < 1) {
    FailStored(file.label + " " + file.path + " record 10",
               "its columns 1-5 \"" + count_text + "\" hold no entry count + 1");
  }
  const auto [first, last] = range.Within(count_plus_one.value - 1);
  const Layout entry_line = Layout::Parse(EntryLineLayout(layout));

  RowWriter* rows = nullptr;
  std::optional<RowWriter> row_writer;
  if (format != ExportFormat::kExport) {
    row_writer.emplace(out, format, std::vector<std::string>{"entry", "code", "text"});
    rows = &*row_writer;
  } else {
    out << FormatInteger(std::max<int64_t>(last - first + 1, 0), kCountLineWidth) << '\n';
  }
  for (int64_t entry = first; entry <= last; ++entry) {
    const std::vector<std::byte> record = RecordOrFail(file, kEntryCountRecord + entry);
    const std::string text(reinterpret_cast<const char*>(record.data()), record.size());
    const std::string code_text = text.substr(0, static_cast<size_t>(layout.code_width));
    const FieldValue<int64_t> code = ReadIntegerField(code_text);
    const std::string where = what + " entry " + std::to_string(entry);
    if (!code.ok) FailStored(where, "its code \"" + code_text + "\" is no integer");
    const std::string entry_text = text.substr(static_cast<size_t>(layout.code_width));
    if (rows != nullptr) {
      Json row = {{"entry", entry}, {"code", code.value}, {"text", TrimmedRight(entry_text)}};
      rows->Row(row);
      continue;
    }
    LineWriter line(entry_line, where);
    line.Integer(0, "the entry number");
    line.Integer(code.value, "code");
    line.Text(entry_text, "text");
    out << line.Finish() << '\n';
  }
  if (rows != nullptr) rows->Finish();
}

// ---------------------------------------------------------------------------
// ACT.

void ExportAct(BankFiles& files, const NumberRange& range, ExportFormat format, std::ostream& out) {
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource keys = SourceOf(files, BankKind::kAct, FileRole::kPackedDataFile);
  const RecordSource index = SourceOf(files, BankKind::kAct, FileRole::kDataSetIndexFile);
  if (pointer.file != nullptr) pointer.file->CacheReads(kReadCacheBytes);
  if (index.file != nullptr) index.file->CacheReads(kReadCacheBytes);
  const int64_t stored = PointerCounterOrFail(pointer, kNextNumberRecord) - 1;
  const int64_t sets = PointerCounterOrFail(pointer, kNextPositionRecord) - 1;
  // The build writes PointerFile records 11 to S+10, S the largest set and
  // sequence number it stores.
  const int64_t largest = pointer.whole_records() - (kFirstStartRecord - 1);
  if (largest < 1 || largest > INT16_MAX || largest < sets) {
    FailStored("ACT PointerFile " + pointer.path,
               "its " + std::to_string(pointer.whole_records()) +
                   " records give no S from 1 to 32767 that holds set " + std::to_string(sets));
  }
  const auto [first_set, last_set] = range.Within(sets);
  const bool whole = first_set == 1 && last_set == sets;
  // The lines of the sets asked for: the index records from the first line
  // of the first set to the last line of the last.
  int64_t first_line = 0;
  int64_t last_line = -1;
  for (int64_t set = first_set; set <= last_set; ++set) {
    const int64_t record = kNextPositionRecord + set;
    const std::vector<std::byte> bytes = RecordOrFail(pointer, record);
    const PointerRecordLayout layout = PointerRecordFields(true, record);
    const int64_t first = DecodeInteger(bytes, layout.first);
    const int64_t last = DecodeInteger(bytes, layout.second);
    if (first == 0) continue;
    if (first_line == 0) first_line = first;
    last_line = last;
  }
  if (whole && (first_line != 1 || last_line != stored)) {
    FailStored("ACT PointerFile " + pointer.path, "its sets hold the lines " +
                                                      std::to_string(first_line) + " to " +
                                                      std::to_string(last_line) + ", not the " +
                                                      std::to_string(stored) + " lines it counts");
  }
  if (first_line == 0) {
    throw UsageError("ACT sets " + std::to_string(first_set) + " to " + std::to_string(last_set) +
                     " hold no line");
  }

  if (format != ExportFormat::kExport) {
    std::vector<std::string> columns = {"record"};
    for (const RecordField& field : kActIndexRecord) columns.emplace_back(field.name);
    RowWriter rows(out, format, columns);
    for (int64_t line = first_line; line <= last_line; ++line) {
      Json row = {{"record", line}};
      for (const Json& field : FieldRows(RecordOrFail(index, line), kActIndexRecord)) {
        row[field["field"].get<std::string>()] = field["value"];
      }
      rows.Row(row);
    }
    rows.Finish();
    return;
  }

  const Layout data_line = Layout::Parse(kActDataLineLayout);
  std::ostringstream lines;
  int64_t largest_key = 0;
  for (int64_t line = first_line; line <= last_line; ++line) {
    const std::vector<std::byte> record = RecordOrFail(index, line);
    const std::string what = "ACT line " + std::to_string(line);
    for (ActLineField field : {ActLineField::kSetNumber, ActLineField::kSequenceNumber}) {
      const int64_t value = DecodeInteger(record, ActIndexField(field));
      if (value < 1 || value > largest) {
        FailStored(what, std::string(ActIndexField(field).name) + " " + std::to_string(value) +
                             " lies outside 1 to S = " + std::to_string(largest));
      }
    }
    largest_key =
        std::max(largest_key, DecodeInteger(record, ActIndexField(ActLineField::kLineKey)));
    LineWriter writer(data_line, what);
    for (const std::optional<ActLineField>& field : kActDataLineFields) {
      if (!field) {
        writer.Integer(0, "a value not kept");
        continue;
      }
      const RecordField& stored_field = ActIndexField(*field);
      if (IsRealType(stored_field.type)) {
        writer.Real(DecodeReal(record, stored_field), true, stored_field.name);
      } else {
        writer.Integer(DecodeInteger(record, stored_field), stored_field.name);
      }
    }
    lines << writer.Finish() << '\n';
  }
  // The build writes PackedDataFile records 1 to L, L the export's line
  // count: lines it does not store (set number 0) make up the count.
  int64_t line_count = last_line - first_line + 1;
  int64_t fillers = 0;
  if (whole && keys.whole_records() > std::max(line_count, largest_key)) {
    fillers = keys.whole_records() - line_count;
  }
  if (line_count + fillers > INT16_MAX) {
    throw UsageError("ACT: an export of " + std::to_string(line_count + fillers) +
                     " lines cannot be written: L is at most 32767");
  }
  out << FormatInteger(line_count + fillers, kActExportCountWidth) << '\n'
      << FormatInteger(largest, kActExportCountWidth) << '\n'
      << lines.str();
  for (int64_t i = 0; i < fillers; ++i) {
    LineWriter writer(data_line, "ACT");
    writer.Integer(0, "setNumber");  // 0: not stored
    writer.Integer(0, "sequenceNumber");
    out << writer.Finish() << '\n';
  }
}

// ---------------------------------------------------------------------------

// A damaged bank is not exported: the records the export reads must pass
// the checks of check, or nothing is written.
void RefuseWhatCheckFinds(BankFiles& files, BankKind kind, const NumberRange& range,
                          bool reference) {
  const std::optional<std::string> violation = FirstViolation(files, kind, range, reference);
  if (!violation) return;
  throw UsageError(*violation + "; morvex-inspect check " + KindName(kind) +
                   " reports it: nothing is exported");
}

// The export of `kind` written where `target` says: the console, standard
// output, or a file written whole that is no file of the bank, and the
// kind's own export (name-file line of `own_role`) only with --force.
template <typename Write>
int WriteExport(BankFiles& files, BankKind kind, FileRole own_role, ExportFormat format,
                const ExportTarget& target, Write write) {
  if (target.path.empty() || IsStandardOutput(target.path)) {
    write(*target.out);
    target.out->flush();
    return 0;
  }
  const OwnExport own{PlanFileSet(kind, files.names()).Of(own_role).line, target.force,
                      format == ExportFormat::kExport};
  CheckOutputPath(files, target.path, own);
  WriteWhole(target.path, true, write);
  return 0;
}

// The role of the export a kind's build reads.
FileRole ExportRoleOf(BankKind kind) {
  switch (kind) {
    case BankKind::kComponentDirectory:
      return FileRole::kComponentInputFile;
    case BankKind::kJournal:
      return FileRole::kJournalInputFile;
    default:
      return FileRole::kMixtureInputFile;
  }
}

}  // namespace

ExportFormat ParseExportFormat(const std::string& name) {
  if (name == "export") return ExportFormat::kExport;
  if (name == "csv") return ExportFormat::kCsv;
  if (name == "json") return ExportFormat::kJson;
  throw UsageError("--format takes export, csv or json, not " + name);
}

int Export(BankFiles& files, BankKind kind, const NumberRange& range, ExportFormat format,
           const ExportTarget& target) {
  RefuseWhatCheckFinds(files, kind, range, false);
  return WriteExport(files, kind, ExportRoleOf(kind), format, target, [&](std::ostream& out) {
    switch (kind) {
      case BankKind::kComponentDirectory:
        ExportComponents(files, range, format, out);
        break;
      case BankKind::kJournal:
        ExportEntries(SourceOf(files, kind, FileRole::kJournalDat), kJournalFileLayout, "JOURNAL",
                      range, format, out);
        break;
      case BankKind::kAct:
        ExportAct(files, range, format, out);
        break;
      default:
        MixtureExport(files, kind).Write(range, format, out);
        break;
    }
  });
}

int ExportReference(BankFiles& files, BankKind bank, ExportFormat format,
                    const ExportTarget& target) {
  if (!IsMixtureBank(bank)) throw UsageError("only the mixture banks have reference files");
  RefuseWhatCheckFinds(files, bank, NumberRange{}, true);
  return WriteExport(
      files, bank, FileRole::kReferenceInputFile, format, target, [&](std::ostream& out) {
        ExportEntries(SourceOf(files, bank, FileRole::kReferenceFile), kReferenceFileLayout,
                      KindName(bank) + " REFERENCE", NumberRange{}, format, out);
      });
}

}  // namespace morvex::inspect
