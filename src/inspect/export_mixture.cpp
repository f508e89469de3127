// export of the packed banks (VLE, LLE, HE, GLE, CPE): each data set's header
// line and data lines written again through the bank's layouts, or its
// points as CSV rows or JSON objects.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "banks/mixture_codec.h"
#include "banks/mixture_rules.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/columns.h"
#include "inspect/component_names.h"
#include "inspect/exact_fields.h"
#include "inspect/export_kinds.h"
#include "inspect/field_headings.h"
#include "inspect/in_order.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

class MixtureExport {
 public:
  MixtureExport(BankFiles& files, BankKind kind, const ExportMeanings& meanings)
      : bank_(*MixtureBankOf(kind)),
        kind_(ProfileKindOf(kind)),
        meanings_(meanings),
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

  // The JSON object of data set `number`: its index record's fields, then
  // its points.
  Json Object(int64_t number) {
    CheckedNumber(number, count_, name_ + " data set");
    const DataSet data_set = Read(number);
    const std::vector<std::byte> index_record = RecordOrFail(index_, number);
    // A data set's object says what its own fields mean, for its kind code.
    const FieldHeadings meanings = meanings_.Of(kind_, KindCodesOf(bank_, index_, number, number));
    Json header = {{"dataSet", number}};
    std::vector<std::string> fields;
    for (const BinaryField& field : bank_.index_record) {
      fields.emplace_back(HeaderFieldName(field.field));
      header[fields.back()] = DecodedValue(index_record, field.offset, field.type);
    }
    header = RowInUnits(std::move(header), meanings);
    Json points = Json::array();
    for (size_t i = 0; i < data_set.packed.points.size(); ++i) {
      Json point =
          PointRow(bank_, data_set.values, static_cast<int64_t>(i) + 1, data_set.packed.points[i]);
      point.erase(std::string(PointValueName(PointValue::kNone)));
      for (const auto& [field, value] : point.items()) {
        if (field != "point" && std::find(fields.begin(), fields.end(), field) == fields.end()) {
          fields.push_back(field);
        }
      }
      points.push_back(RowInUnits(std::move(point), meanings));
    }
    header["points"] = std::move(points);
    if (!meanings.field_names()) header["quantities"] = QuantitiesOf(fields, meanings);
    return header;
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
      carried_[ComponentSlotField(slot)] = 0;
    }
    const int64_t components = values[HeaderField::kComponentCount];
    for (int slot = static_cast<int>(components) + 1; slot <= bank_.component_slots; ++slot) {
      const HeaderField field = ComponentSlotField(slot);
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
            const HeaderField field = ComponentSlotField(slot);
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
  // a row per point (a data set without points: its header values alone),
  // each real in the unit its column's heading names.
  void AppendCsv(int64_t number, std::span<const std::byte> index_record, const DataSet& data_set,
                 const std::vector<PointValue>& point_columns, std::string* text) const {
    std::string header = std::to_string(number);
    for (const BinaryField& field : bank_.index_record) {
      header += ',';
      header += IsRealType(field.type)
                    ? ShortestText(
                          csv_headings_.Value(HeaderFieldName(field.field),
                                              DecodeReal(index_record, field.offset, field.type)))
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
        const auto single = static_cast<float>(point.Real(value));
        const std::string_view name = PointValueName(value);
        *text += slot->type != PointSlotType::kReal ? std::to_string(point[value])
                 : csv_headings_.Converts(name) ? ShortestText(csv_headings_.Value(name, single))
                                                : ShortestText(single);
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
    // A CSV column spans every data set exported: its heading and its unit
    // are those every one of their kind codes gives the field.
    if (format == ExportFormat::kCsv && meanings_.profile != nullptr) {
      csv_headings_ = meanings_.Of(kind_, KindCodesOf(bank_, index_, first, last));
    }
    const std::vector<std::string> columns = CsvColumns();
    RowWriter rows(out, format, columns, CsvHeadings(columns, csv_headings_));
    const std::vector<PointValue> point_columns = PointColumns();
    if (format == ExportFormat::kCsv) {
      WriteCsvRows(first, last, point_columns, out);
      rows.Finish();
      return;
    }
    for (int64_t number = first; number <= last; ++number) rows.Object(Object(number));
    rows.Finish();
  }

  const MixtureBankDescription& bank_;
  ProfileKind kind_;
  ExportMeanings meanings_;
  FieldHeadings csv_headings_;  // field names until the CSV heading is chosen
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

}  // namespace

void ExportMixtureBank(BankFiles& files, BankKind kind, const NumberRange& range,
                       ExportFormat format, std::ostream& out, const ExportMeanings& meanings) {
  MixtureExport(files, kind, meanings).Write(range, format, out);
}

std::function<Json(int64_t)> MixtureObjects(BankFiles& files, BankKind kind) {
  auto bank = std::make_shared<MixtureExport>(files, kind, ExportMeanings{});
  return [bank](int64_t number) { return bank->Object(number); };
}

}  // namespace morvex::inspect
