// Reading the bank's files back for morvex-inspect: whole records, elements
// of the packed store, and the data sets of the mixture banks decoded through
// the banks' own descriptions.
#ifndef MORVEX_INSPECT_RECORDS_H_
#define MORVEX_INSPECT_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banks/mixture_codec.h"
#include "common/file_formats.h"
#include "common/record_file.h"
#include "common/record_layout.h"
#include "config/file_set.h"
#include "inspect/inspect_files.h"
#include "inspect/report.h"

namespace morvex::inspect {

// A file of fixed-length records opened for reading, with its size.
struct RecordSource {
  RecordFile* file = nullptr;  // null where the file does not exist or is read by lines
  std::string label;           // "VLE PointerFile"
  std::string path;
  uint64_t size = 0;  // bytes
  bool exists = false;
  int64_t length = 0;  // of a record, as the plan gives it; 0 for a file of lines

  int64_t record_length() const { return length; }
  // Records held whole.
  int64_t whole_records() const {
    return length == 0 ? 0 : static_cast<int64_t>(size / static_cast<uint64_t>(length));
  }
  uint64_t OffsetOf(int64_t record) const {
    return static_cast<uint64_t>(record - 1) * static_cast<uint64_t>(record_length());
  }
  // Record `number` whole, or nothing when the file does not hold it whole.
  std::optional<std::vector<std::byte>> Read(int64_t number) const;
};

// The file of `role` in `kind`'s file set (its `file` null for the roles of
// text files read line by line and for a file that does not exist). A file that exists and cannot
// be read throws UsageError.
RecordSource SourceOf(BankFiles& files, BankKind kind, FileRole role);

// The first integer of PointerFile record `record`; a UsageError when the
// file does not hold it (saying so where the file does not exist).
int64_t PointerCounterOrFail(const RecordSource& pointer, int64_t record);

// The mixture bank of a kind (VLE, LLE, HE, GLE, CPE); null for the others.
const MixtureBankDescription* MixtureBankOf(BankKind kind);

// "i64", "low32", "f64", ...
std::string_view TypeName(BinaryType type);

// Field `name` of `record` as JSON.
Json DecodedValue(std::span<const std::byte> record, int offset, BinaryType type);
// One row per field: offset, type, field, value.
Json FieldRows(std::span<const std::byte> record, std::span<const RecordField> fields);

// Elements of a mixture bank's PackedDataFile, block by block.
class PackedElements {
 public:
  explicit PackedElements(const RecordSource& source) : source_(source) {}

  // Up to `count` elements from `first` on, as bytes; shorter where the file
  // ends (a block it does not hold whole ends it).
  std::vector<std::byte> Read(int64_t first, int64_t count);

 private:
  const RecordSource& source_;
  int64_t cached_record_ = 0;
  std::vector<std::byte> cached_;
};

// A data set as a reader sees it from its start position.
struct PackedDataSet {
  std::vector<std::byte> header;  // the k header elements, as stored (fewer at the end of the file)
  HeaderValues header_values;     // decoded through the bank's packed header
  std::vector<PointValues> points;
  int64_t elements = 0;   // header, points and the two trailing elements where the bank has them
  bool complete = false;  // the file holds all of it
  int64_t first_missing_element = 0;  // when not complete
  int64_t trailing_not_zero = 0;      // the first trailing element that is not zero, or 0
};

// Reads the data set at `position` with the counts of `counts` (its packed
// header's values, or its index record's where the header cannot be
// trusted). Counts outside the bank's limits leave the points unread.
PackedDataSet ReadPackedDataSet(const MixtureBankDescription& bank, PackedElements& elements,
                                int64_t position, const HeaderValues* counts);

// Counts outside the bank's limits, as a text naming them; empty when none.
std::string CountsOutsideLimits(const MixtureBankDescription& bank, const HeaderValues& values);

// The point values of `point` in `bank`'s packed order for `header`, as one
// table row.
Json PointRow(const MixtureBankDescription& bank, const HeaderValues& header, int64_t number,
              const PointValues& point);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_RECORDS_H_
