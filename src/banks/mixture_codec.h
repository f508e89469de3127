// The layouts of the VLE, LLE, HE, GLE and CPE banks as data: the values a
// header line and a data line carry, each bank's description (its text
// layouts, the header values it keeps, its packed header and index record,
// its limits and console texts), the coding of index records and packed
// points, and the reading of an export's lines. The build engine
// (mixture_bank.h) writes through these, and morvex-inspect reads a bank
// through the same ones without the engine.
#ifndef MORVEX_BANKS_MIXTURE_CODEC_H_
#define MORVEX_BANKS_MIXTURE_CODEC_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banks/packed_store.h"
#include "common/columns.h"
#include "common/export_findings.h"
#include "common/record_layout.h"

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

// Integer and real values by field: one header's, one point's.
template <typename Field, size_t kCount>
struct FieldValues {
  std::array<int64_t, kCount> integer{};
  std::array<double, kCount> real{};

  int64_t& operator[](Field field) { return integer[static_cast<size_t>(field)]; }
  int64_t operator[](Field field) const { return integer[static_cast<size_t>(field)]; }
  double& Real(Field field) { return real[static_cast<size_t>(field)]; }
  double Real(Field field) const { return real[static_cast<size_t>(field)]; }
};
using HeaderValues = FieldValues<HeaderField, kHeaderFieldCount>;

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

// A field of the packed header or the index record (BinaryType kI64, kLow32,
// kI16 or kF64).
struct BinaryField {
  int offset;  // bytes from the start of the record (or packed header)
  HeaderField field;
  BinaryType type;
};

// The values a point can carry, over all banks of the family. The LLE
// composition values are x(p, c), phase p and component c.
enum class PointValue : uint8_t {
  kX1,
  kX2,
  kX3,
  kX4,
  kY1,
  kY2,
  kY3,
  kPointValue,
  kPointValue1,
  kPointValue2,
  kPhaseMask,
  kPhaseX11,               // x(1, 1); x(p, c) is kPhaseX11 + 4*(p-1) + (c-1), up to x(3, 4)
  kNone = kPhaseX11 + 12,  // the zero element of a packed point: no value
  kCount,
};
inline constexpr size_t kPointValueCount = static_cast<size_t>(PointValue::kCount);
using PointValues = FieldValues<PointValue, kPointValueCount>;

// The composition values of a point for each phase: one per component but
// the last, n-1, taken within a bank's component slots.
inline int64_t CompositionCount(const HeaderValues& header, int component_slots) {
  return std::clamp<int64_t>(header[HeaderField::kComponentCount] - 1, 0, component_slots - 1);
}

// x(c+1), y(c+1) and, for the LLE bank, x(p+1, c+1); p and c from 0.
inline PointValue XValue(int64_t c) {
  return static_cast<PointValue>(static_cast<int64_t>(PointValue::kX1) + c);
}
inline PointValue YValue(int64_t c) {
  return static_cast<PointValue>(static_cast<int64_t>(PointValue::kY1) + c);
}
inline PointValue PhaseXValue(int64_t p, int64_t c) {
  return static_cast<PointValue>(static_cast<int64_t>(PointValue::kPhaseX11) + 4 * p + c);
}

// The value's name: "x1", "y2", "pointValue1", "phaseMask", "x(2,1)", "zero".
std::string_view PointValueName(PointValue value);

// One value of a point as a data line holds it and as the packed store keeps it.
enum class PointSlotType : uint8_t {
  kReal,     // line: a real field; packed: a single real of 2 elements
  kInteger,  // line: an integer field; packed: its low 2 bytes as 1 element
  kZero,     // packed only: one element that is always 0 (value kNone)
};
struct PointSlot {
  PointValue value;
  PointSlotType type;
};

// The values of one point in one order, at most 16 of them: no bank's point
// has more.
class PointSlots {
 public:
  static constexpr size_t kCapacity = 16;

  void Add(PointValue value, PointSlotType type);
  const PointSlot* begin() const { return slots_.data(); }
  const PointSlot* end() const { return slots_.data() + size_; }
  size_t size() const { return size_; }

 private:
  std::array<PointSlot, kCapacity> slots_{};
  size_t size_ = 0;
};

// A bank's point layout for one header: `phase_mask` is the point's
// phaseMask where the order depends on it (LLE's packed order), ignored
// elsewhere. Counts beyond the bank's limits are taken at the limits. An
// order that depends on the mask holds the mask before any value it
// decides, so that a reader learns the mask first.
using PointOrder = void (*)(const HeaderValues& header, int64_t phase_mask, PointSlots* slots);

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

struct MixtureBankDescription {
  std::string_view code;  // "VLE", "HE": as the console lines show it

  std::string_view header_layout;
  std::vector<HeaderStep> header_steps;
  std::string_view data_layout;
  PointOrder data_line_order;  // the values in the fields of a data line
  PointOrder packed_order;     // the values of a packed point, one after the other

  int component_slots;     // slots for component numbers
  int first_cleared_slot;  // slots from here on are set to 0 before each header line
  int max_points = 150;
  int max_phases = 0;  // 0: the bank has no phase count
  // LLE: a negative point or phase count is beyond the limits too.
  bool rejects_negative_counts = false;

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

  // Why a value of a data line is read and not kept for `header` (and, in
  // a bank with phase masks, the line's `phase_mask`), and what was
  // probably meant: the end of the finding of such a value given. Null: the
  // bank keeps what it reads.
  std::string (*not_kept_reason)(const HeaderValues& header, PointValue value,
                                 int64_t phase_mask) = nullptr;

  std::string_view number_check_message;  // "WRONG DATA SET NUMBER"
  std::string_view initial_count_label;   // "     INITIAL STORED VLE DATA SETS = "
  int initial_count_width;
  int final_count_width;
};

// Encodes `fields` of `values` into `record` (zero elsewhere is the caller's).
void EncodeFields(const std::vector<BinaryField>& fields, const HeaderValues& values,
                  std::span<std::byte> record);
// A data set's packed header (2 * packed_header_elements bytes) and its
// DataSetIndexFile record (index_record_length bytes, zero but for its
// fields), as `bank` stores them for `values`. REQUIRES: `out` has the size.
void EncodePackedHeader(const MixtureBankDescription& bank, const HeaderValues& values,
                        std::span<std::byte> out);
void EncodeIndexRecord(const MixtureBankDescription& bank, const HeaderValues& values,
                       std::span<std::byte> out);

// The inverse: the values of `fields` from `record` into `values` (the other
// values are left as they are).
void DecodeFields(const std::vector<BinaryField>& fields, std::span<const std::byte> record,
                  HeaderValues* values);

// Packs a point's values in `order` from the packer's next element on;
// false where they run past the end of the WorkArea.
[[nodiscard]] bool PackPoint(const PointSlots& order, const PointValues& point,
                             PointPacker& packer);
// Reads back one point packed in `bank`'s order for `header` from `elements`
// (the bytes from the point's first element on) into *point. Returns the
// elements the point takes, or 0 when `elements` ends before the point does
// (*point then holds the values read so far).
int64_t UnpackPoint(const MixtureBankDescription& bank, const HeaderValues& header,
                    std::span<const std::byte> elements, PointValues* point);

// Reads the lines of a bank's export as `bank` describes them: a header
// line into its values, and data lines into points. The build reads its
// export through it, and so does a check of an export that stores nothing.
// A field that cannot be read ends the reading of its line: the reading
// hands back its fault, naming the line and the columns, and the caller
// decides what it does.
class MixtureExportReader {
 public:
  explicit MixtureExportReader(const MixtureBankDescription& bank);

  const MixtureBankDescription& bank() const { return bank_; }
  HeaderValues& values() { return values_; }
  const HeaderValues& values() const { return values_; }

  // What the lines read from here on hold that is probably wrong is noted in
  // *findings (null: nothing is looked for): what their numeric fields hold
  // (NoteNumberField), the export's last line cut short inside a field,
  // values given that the bank does not keep (once per data set), and mole
  // fractions outside 0 to 1 or one phase's summing above 1.
  void set_findings(FindingList* findings) { findings_ = findings; }

  // Sets the component slots that are cleared before each header line to 0.
  void ClearSlots();
  // Reads `line`, the header line at `at`, into values(). A component count
  // outside the bank's slots stops the reading at the component numbers
  // (LimitReport names it). `unended`: the line is the export's last and
  // has no line end. Returns the fault of a field that cannot be read
  // (values() then hold what the line gave before it), or nothing.
  [[nodiscard]] std::optional<InputFault> ReadHeader(std::string_view line, const TextPosition& at,
                                                     bool unended = false);
  // What a header line read by TryHeader turned out to be.
  enum class HeaderOutcome {
    kRead,       // within the bank's limits: values() hold what it gave
    kReadOver,   // one the bank reads over
    kEndsBuild,  // it cannot be read or lies beyond the bank's limits
  };
  // Reads `line`, the header line at `at`, as ReadHeader does from `before`
  // (the values before the line), reporting nothing: a reader ahead of the
  // build leaves a line that ends the build to the build, which reads it
  // again and reports it.
  HeaderOutcome TryHeader(std::string_view line, const TextPosition& at, const HeaderValues& before,
                          bool unended = false);
  // What finds a data set in the export, read straight from its columns:
  // the component count, the point count and the component numbers in the
  // slots before first_cleared_slot, the ones a header line can leave to
  // the next (slots past the count keep what *values held). The reader
  // that finds the data sets reads only these and leaves the rest of most
  // header lines to the workers. False, with *values partly set, where one
  // of them is not a plain integer or the count lies outside the component
  // slots: the line is then read whole.
  bool ReadCounts(std::string_view line, HeaderValues* values) const;
  // Takes `values`, read from a header line by another reader, as the header
  // just read: the data lines that follow are then read for it.
  void UseHeader(const HeaderValues& values);
  // Whether the bank reads over the header just read: nothing is read after
  // it and nothing counted.
  bool Skipped() const { return Skips(values_); }
  // The same for a header that holds `values`.
  bool Skips(const HeaderValues& values) const;
  // The input error report on a header beyond the bank's limits (component
  // count, point count, phase count), naming the columns of its field;
  // empty when the header lies within them.
  std::string LimitReport(const TextPosition& at) const;
  // Reads the data line `line` at `at` into *point, in the order of the data
  // line for the header just read (`unended` as for ReadHeader). Returns
  // the fault of a field that cannot be read, or nothing.
  [[nodiscard]] std::optional<InputFault> ReadPoint(std::string_view line, const TextPosition& at,
                                                    PointValues* point, bool unended = false);
  // The values of `point` as the packed store keeps them, in order.
  const PointSlots& PackedOrder(const PointValues& point);

  // The columns of the field of component slot `slot` (from 1) on a header line.
  std::pair<int, int> ComponentColumns(int slot) const;
  // The finding of the header line at `line`, holding `values`, that the
  // bank read over though it is not blank, with the `lines_after` lines
  // after it that it read over the same way.
  Finding ReadOverFinding(int64_t line, int64_t lines_after, const HeaderValues& values) const;

 private:
  // A value ReadCounts takes: its field's place among the header layout's
  // value fields and the range its step allows.
  struct CountField {
    size_t field = 0;
    int64_t min = 0;
    int64_t max = 0;
  };
  bool ReadCount(std::string_view line, const CountField& count, int64_t* value) const;

  // The checks of a data line's values for the header just read and a
  // phase mask: the places in the line's order of its mole fractions, with
  // the phase (0 x, 1 y, 2 + p phase p of LLE) each belongs to, and of the
  // values read and not kept.
  struct PointChecks {
    static constexpr size_t kGroups = 5;
    std::array<uint8_t, PointSlots::kCapacity> composition{};  // places
    std::array<uint8_t, PointSlots::kCapacity> group{};
    size_t compositions = 0;
    std::array<uint8_t, PointSlots::kCapacity> not_kept{};  // places
    size_t not_kept_count = 0;
    // What ReadPoint looks at in each place as it reads it, the quick look
    // at every point of a clean export: a mole fraction, which may begin or
    // end its phase's run of them (the places of one phase follow each
    // other), or a value not kept. A phase whose places do not follow each
    // other has every point looked at whole (split_phase).
    static constexpr uint8_t kFraction = 1;
    static constexpr uint8_t kRunStart = 2;
    static constexpr uint8_t kRunEnd = 4;
    static constexpr uint8_t kNotKept = 8;
    std::array<uint8_t, PointSlots::kCapacity> look{};
    bool split_phase = false;
  };
  const PointChecks& ChecksFor(int64_t phase_mask) {
    if (checks_known_ && phase_mask == checks_mask_) return checks_;
    MakeChecks(phase_mask);
    return checks_;
  }
  void MakeChecks(int64_t phase_mask);
  // Notes what the point just read from `line` holds that is probably wrong.
  void NotePoint(std::string_view line, int64_t line_number, const PointValues& point);
  // A new data set begins: its values not kept are noted anew.
  void BeginDataSet();

  const MixtureBankDescription& bank_;
  Layout header_layout_;
  Layout data_layout_;
  HeaderValues values_;
  // ReadCounts reads the count and the point count where they come before
  // the component numbers, whose fields follow `components_field` on.
  bool counts_readable_ = false;
  CountField component_count_;
  CountField point_count_;
  size_t components_field_ = 0;
  // Columns of each header field taken by the last header line.
  std::array<std::pair<int, int>, kHeaderFieldCount> columns_{};
  PointSlots line_order_;
  // The packed order hangs on the header and, in a bank with phase masks, on
  // the point's mask: it is worked out again only when the mask changes.
  PointSlots packed_order_;
  int64_t packed_order_mask_ = 0;
  bool packed_order_known_ = false;

  FindingList* findings_ = nullptr;
  PointChecks checks_;
  int64_t checks_mask_ = 0;
  bool checks_known_ = false;
  // The finding of values not kept in the data set being read, where it
  // stands in *findings_, and the data lines it counts.
  size_t not_kept_at_ = 0;
  int64_t not_kept_lines_ = 0;
  std::string not_kept_name_;
  std::string not_kept_reason_;
};

}  // namespace morvex

#endif  // MORVEX_BANKS_MIXTURE_CODEC_H_
