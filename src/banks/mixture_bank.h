// The build procedure shared by the VLE, LLE, HE, GLE and CPE banks, driven
// by a description of each bank: its text layouts, the header values it
// keeps, its packed header and index record, its limits, its console texts
// and its few departures from the common procedure. The engine reads the
// bank's export data set by data set and appends each to the packed store.
//
// A data set becomes part of the bank in one write: its blocks, its
// PointerFile record 10+N and its DataSetIndexFile record are written and
// handed to the system first, then PointerFile records 9 and 10 together.
// A run stopped at any moment leaves the bank at its last such write.
#ifndef MORVEX_BANKS_MIXTURE_BANK_H_
#define MORVEX_BANKS_MIXTURE_BANK_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "banks/packed_store.h"
#include "common/columns.h"
#include "config/build_context.h"

namespace morvex {

// The values a header line can carry, over all banks of the family.
enum class HeaderField : int {
  kComponentCount,
  kKindCode,
  kPointCount,
  kPhaseCount,
  kTypeCode,
  kHeaderValue,
  kHeaderValue1,
  kHeaderValue2,
  kHeaderNumber,
  kHeaderNumber1,
  kHeaderNumber2,
  kHeaderNumber3,
  kHeaderNumber4,
  kHeaderNumber5,
  kHeaderNumber6,
  kHeaderNumber7,
  kHeaderNumber8,
  kComponentNumber1,  // the component slots follow each other
  kComponentNumber2,
  kComponentNumber3,
  kComponentNumber4,
  kComponentNumber5,
  kShortValue1,
  kShortValue2,
  kTrailingNumber,
  kNotKept,  // read and checked, not kept
  kCount,
};
inline constexpr size_t kHeaderFieldCount = static_cast<size_t>(HeaderField::kCount);
inline constexpr int kMaxComponentSlots = 5;

// The field's name as the index records call it ("componentCount").
std::string_view HeaderFieldName(HeaderField field);

// One header's values; integers and reals by field.
struct HeaderValues {
  std::array<int64_t, kHeaderFieldCount> integer{};
  std::array<double, kHeaderFieldCount> real{};

  int64_t& operator[](HeaderField field) { return integer[static_cast<size_t>(field)]; }
  int64_t operator[](HeaderField field) const { return integer[static_cast<size_t>(field)]; }
  double& Real(HeaderField field) { return real[static_cast<size_t>(field)]; }
  double Real(HeaderField field) const { return real[static_cast<size_t>(field)]; }
};

// How one value of a header line is taken from the next field(s).
enum class HeaderRead {
  kInteger,     // an 8-byte integer
  kShort,       // an integer that must fit 2 bytes
  kReal,        // an 8-byte real
  kComponents,  // componentCount integers into the component slots
};
struct HeaderStep {
  HeaderField field;
  HeaderRead read;
};

// Binary types of the fields of the packed header and the index record.
enum class BinaryType {
  kI64,    // 8-byte integer
  kLow32,  // the low 4 bytes of an 8-byte integer
  kI16,    // 2-byte integer
  kF64,    // 8-byte real
};
struct BinaryField {
  int offset;  // bytes from the start of the record (or packed header)
  HeaderField field;
  BinaryType type;
};

// How many PackedDataFile records a data set writes from its start record.
enum class RecordsWritten {
  kToTrailingElements,  // VLE: its own bound, at least up to the two trailing elements
  kAlwaysEleven,        // HE, CPE, LLE
  kToNextFreeElement,   // GLE: up to the record of the next free element, at most 11
};

// What a header line that cannot be read does.
enum class HeaderFailure {
  kEndsRun,    // an input error that ends the run
  kEndsBuild,  // the build ends as at the end of the export (reported, status 2 at the end)
};

// Header lines read over without reading data lines or counting anything.
enum class HeaderSkip { kNone, kNoComponents, kNoPoints };

// Reads one data line through the bank's data layout and packs the point's
// values in the bank's order.
using PointReader = void (*)(FieldReader& line, const HeaderValues& header, PointPacker& packer);

struct MixtureBankDescription {
  std::string_view code;  // "VLE", "HE": as the console lines show it

  std::string_view header_layout;
  std::vector<HeaderStep> header_steps;
  std::string_view data_layout;
  PointReader read_point;

  int component_slots;     // slots for component numbers
  int first_cleared_slot;  // slots from here on are set to 0 before each header line
  int max_points = 150;
  int max_phases = 0;  // 0: the bank has no phase count

  std::vector<BinaryField> packed_header;  // offsets in bytes from the start element
  int packed_header_elements;              // k
  bool trailing_zero_elements = true;      // two zero elements after the last value
  RecordsWritten records_written;

  HeaderFailure header_failure;
  HeaderSkip header_skip = HeaderSkip::kNone;
  // GLE: a data set with at most one component is read, reported as empty and
  // not stored; its number is given only after its data lines.
  bool reports_empty_data_sets = false;
  // GLE: a data line that ends the export or cannot be read ends the run.
  bool data_line_failure_ends_run = false;

  int index_record_length;
  std::vector<BinaryField> index_record;

  std::string_view number_check_message;  // "WRONG DATA SET NUMBER"
  std::string_view initial_count_label;   // "     INITIAL STORED VLE DATA SETS = "
  int initial_count_width;
  int final_count_width;
};

// Encodes `fields` of `values` into `record` (zero elsewhere is the caller's).
void EncodeFields(const std::vector<BinaryField>& fields, const HeaderValues& values,
                  std::span<std::byte> record);

// Builds the bank of `context.files` from its export as `bank` describes it.
// Closes the bank's four files before it returns.
void BuildMixtureBank(BuildContext& context, const MixtureBankDescription& bank);

}  // namespace morvex

#endif  // MORVEX_BANKS_MIXTURE_BANK_H_
