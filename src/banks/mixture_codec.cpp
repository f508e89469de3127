/*
 * Turns mixture data between three forms: the fixed columns of an export's text lines, values
 * indexed by field, and the binary bytes of packed points and index records. A bank description
 * drives all of it, so the code walks lists of steps, fields and slots instead of branching per
 * bank. MixtureExportReader is stateful: a header, read by ReadHeader or handed over by UseHeader,
 * sets the line order that ReadPoint then follows, and drops the orders and checks worked out for
 * the header before. With a findings list set, ReadPoint takes a quick look at each value and
 * passes only suspicious points to NotePoint, which does the exact tests and writes the texts.
 */
#include "banks/mixture_codec.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "banks/mixture_rules.h"
#include "common/coding.h"
#include "common/failure.h"
#include "common/plain_fields.h"

namespace morvex {
namespace {

// Slot 1 gives kComponentNumber1 itself, slot 3 kComponentNumber3. This rests on the component
// numbers standing side by side in HeaderField; a value put between them would shift the slots
// after it.
HeaderField ComponentSlot(int slot) {  // slot from 1
  return static_cast<HeaderField>(static_cast<int>(HeaderField::kComponentNumber1) + slot - 1);
}

// Puts the value read into *into; false, with its fault in *fault, where the
// field could not be read.
template <typename T, typename Into>
bool Put(Outcome<T> read, Into* into, std::optional<InputFault>* fault) {
  // On a fault *into keeps its old value, so a header value that could not be read still holds
  // what it held before the line.
  if (!read) [[unlikely]] {
    *fault = read.TakeFault();
    return false;
  }
  *into = *read;
  return true;
}

}  // namespace

std::string_view HeaderFieldName(HeaderField field) {
  // The names stand in the order of the enum and are found by position. A HeaderField added in the
  // middle needs its name at the same place; one left out at the end would compile and give an
  // empty name.
  static constexpr std::array<std::string_view, kHeaderFieldCount> kNames = {
      "componentCount",   "kindCode",         "pointCount",       "phaseCount",
      "typeCode",         "headerValue",      "headerValue1",     "headerValue2",
      "headerNumber",     "headerNumber1",    "headerNumber2",    "headerNumber3",
      "headerNumber4",    "headerNumber5",    "headerNumber6",    "headerNumber7",
      "headerNumber8",    "componentNumber1", "componentNumber2", "componentNumber3",
      "componentNumber4", "componentNumber5", "shortValue1",      "shortValue2",
      "trailingNumber",   "notKept",
  };
  return kNames[static_cast<size_t>(field)];
}

std::string_view PointValueName(PointValue value) {
  // In PointValue's order, like the header names. The composition names count from 1 while
  // PhaseXValue counts from 0: PhaseXValue(1, 2) is 11 + 4 + 2 = 17, and place 17 here is
  // "x(2,3)".
  static constexpr std::array<std::string_view, kPointValueCount> kNames = {
      "x1",     "x2",         "x3",          "x4",          "y1",        "y2",
      "y3",     "pointValue", "pointValue1", "pointValue2", "phaseMask", "x(1,1)",
      "x(1,2)", "x(1,3)",     "x(1,4)",      "x(2,1)",      "x(2,2)",    "x(2,3)",
      "x(2,4)", "x(3,1)",     "x(3,2)",      "x(3,3)",      "x(3,4)",    "zero",
  };
  return kNames[static_cast<size_t>(value)];
}

void PointSlots::Add(PointValue value, PointSlotType type) {
  // The assert is gone in a build with NDEBUG, and the write below has no other check, so a
  // PointOrder function must itself keep to 16 slots.
  assert(size_ < kCapacity);
  slots_[size_++] = {value, type};
}

// Integers and reals live in separate arrays of HeaderValues, and the binary type of the field
// decides which one is read. A field given a real type here but read as an integer from the header
// line would encode the real array's value, not the one read.
void EncodeFields(const std::vector<BinaryField>& fields, const HeaderValues& values,
                  std::span<std::byte> record) {
  for (const BinaryField& field : fields) {
    if (IsRealType(field.type)) {
      EncodeReal(record, field.offset, field.type, values.Real(field.field));
    } else {
      EncodeInteger(record, field.offset, field.type, values[field.field]);
    }
  }
}

void EncodePackedHeader(const MixtureBankDescription& bank, const HeaderValues& values,
                        std::span<std::byte> out) {
  // An element is 2 bytes, so a header of k elements takes 2 * k of them.
  assert(out.size() == static_cast<size_t>(2 * bank.packed_header_elements));
  // Cleared first because EncodeFields writes just the bytes of its fields; gaps between them
  // would otherwise keep what the buffer held before.
  std::fill(out.begin(), out.end(), std::byte{0});
  EncodeFields(bank.packed_header, values, out);
}

void EncodeIndexRecord(const MixtureBankDescription& bank, const HeaderValues& values,
                       std::span<std::byte> out) {
  assert(out.size() == static_cast<size_t>(bank.index_record_length));
  std::fill(out.begin(), out.end(), std::byte{0});
  EncodeFields(bank.index_record, values, out);
}

// Each field is decoded into one of the two arrays, by the same type test as in EncodeFields, so
// what one writes the other reads back from the same place.
void DecodeFields(const std::vector<BinaryField>& fields, std::span<const std::byte> record,
                  HeaderValues* values) {
  for (const BinaryField& field : fields) {
    if (IsRealType(field.type)) {
      values->Real(field.field) = DecodeReal(record, field.offset, field.type);
    } else {
      (*values)[field.field] = DecodeInteger(record, field.offset, field.type);
    }
  }
}

// Stops at the first value that does not fit. The values before it have already gone to the
// packer, so false means a point partly packed, not one left out.
bool PackPoint(const PointSlots& order, const PointValues& point, PointPacker& packer) {
  for (const PointSlot& slot : order) {
    bool fits = true;
    switch (slot.type) {
      case PointSlotType::kReal:
        fits = packer.Real(point.Real(slot.value));
        break;
      case PointSlotType::kInteger:
        // Keeps the low 2 bytes without a range check: 40000 is stored as -25536, which is also
        // what UnpackPoint reads back.
        fits = packer.Element(static_cast<int16_t>(point[slot.value]));
        break;
      case PointSlotType::kZero:
        fits = packer.Element(0);
        break;
    }
    if (!fits) return false;
  }
  return true;
}

// Walks the packed order with a byte offset, checking before each value that it lies wholly within
// `elements`. A real moves the offset by 4 bytes and the other slots by 2, so a real followed by
// an integer ends at 6 bytes, which is returned as 3 elements.
int64_t UnpackPoint(const MixtureBankDescription& bank, const HeaderValues& header,
                    std::span<const std::byte> elements, PointValues* point) {
  // The order is taken again once the mask is known: the values before the
  // mask do not depend on it.
  PointSlots order;
  bank.packed_order(header, 0, &order);
  size_t offset = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    // A copy, not a reference: `order` may be replaced further down while this slot is still in
    // use, and its type has already decided the size.
    const PointSlot slot = order.begin()[i];
    const size_t size = slot.type == PointSlotType::kReal ? 4 : 2;
    if (offset + size > elements.size()) return 0;
    switch (slot.type) {
      case PointSlotType::kReal:
        point->Real(slot.value) = DecodeReal(elements, static_cast<int>(offset), BinaryType::kF32);
        break;
      case PointSlotType::kInteger:
        (*point)[slot.value] = DecodeInteger(elements, static_cast<int>(offset), BinaryType::kI16);
        if (slot.value == PointValue::kPhaseMask) {
          // The loop index carries on into the new order. That works because the new order has the
          // same slots up to and including the mask; a bank whose mask changed the order before
          // the mask would be read out of step from here on.
          order = PointSlots();
          bank.packed_order(header, (*point)[slot.value], &order);
        }
        break;
      case PointSlotType::kZero:
        (*point)[slot.value] = DecodeInteger(elements, static_cast<int>(offset), BinaryType::kI16);
        break;
    }
    offset += size;
  }
  return static_cast<int64_t>(offset / 2);
}

// Parses both layouts once and finds, from the header steps, where the counts and component
// numbers stand among the value fields, so that ReadCounts can go straight to their columns. The
// description is held by reference and must outlive the reader.
MixtureExportReader::MixtureExportReader(const MixtureBankDescription& bank)
    : bank_(bank),
      header_layout_(Layout::Parse(bank.header_layout)),
      data_layout_(Layout::Parse(bank.data_layout)) {
  // The values before the component numbers take one field each, so their
  // fields are known whatever the count.
  bool count_seen = false;
  bool points_seen = false;
  size_t field = 0;
  for (const HeaderStep& step : bank_.header_steps) {
    if (step.read == HeaderRead::kComponents) {
      components_field_ = field;
      // Both counts must come before the component numbers, and every slot must have a field in
      // the layout. Otherwise ReadCounts returns false for each line, and the caller has to read
      // it whole.
      counts_readable_ = count_seen && points_seen &&
                         field + static_cast<size_t>(bank_.component_slots) <=
                             header_layout_.value_fields().size();
      break;
    }
    const bool is_short = step.read == HeaderRead::kShort;
    // The range follows the step, so that ReadCounts refuses a number too large for a 2-byte field
    // just as the full reading must.
    const CountField count{field, is_short ? INT16_MIN : INT64_MIN,
                           is_short ? INT16_MAX : INT64_MAX};
    const bool integer = step.read != HeaderRead::kReal;
    if (integer && step.field == HeaderField::kComponentCount && !count_seen) {
      component_count_ = count;
      count_seen = true;
    } else if (integer && step.field == HeaderField::kPointCount && !points_seen) {
      point_count_ = count;
      points_seen = true;
    } else if (step.field == HeaderField::kComponentCount ||
               step.field == HeaderField::kPointCount) {
      // Leaving the loop before the component numbers keeps counts_readable_ false, which is what
      // turns the short path off.
      break;  // read twice or as a real: read on the full path only
    }
    ++field;
  }
}

bool MixtureExportReader::ReadCount(std::string_view line, const CountField& count,
                                    int64_t* value) const {
  const Layout::ValueField& field = header_layout_.value_fields()[count.field];
  // A field that the layout does not declare as an integer is left to the full reading, whatever
  // its text looks like.
  if (field.format.kind != FieldKind::kInteger) return false;
  return ReadPlainInteger(FieldText(line, field), count.min, count.max, value);
}

bool MixtureExportReader::ReadCounts(std::string_view line, HeaderValues* values) const {
  if (!counts_readable_) return false;
  int64_t& components = (*values)[HeaderField::kComponentCount];
  // The count is written into *values before it is tested, and the test against the slots must
  // come before the loop below, which uses it to index fields and slots.
  if (!ReadCount(line, component_count_, &components) || components < 0 ||
      components > bank_.component_slots ||
      !ReadCount(line, point_count_, &(*values)[HeaderField::kPointCount])) {
    return false;
  }
  // With first_cleared_slot 3 and a count of 4, slots 1 and 2 are read. Slots 3 and on are cleared
  // before each header line, so nothing in them can pass to the next header.
  const int64_t kept = std::min<int64_t>(components, bank_.first_cleared_slot - 1);
  for (int64_t slot = 1; slot <= kept; ++slot) {
    const CountField number{components_field_ + static_cast<size_t>(slot - 1), INT64_MIN,
                            INT64_MAX};
    if (!ReadCount(line, number, &(*values)[ComponentSlot(static_cast<int>(slot))])) return false;
  }
  return true;
}

// ReadHeader does not call this itself: the caller does so before each header line. Without it, a
// header with fewer components would keep the higher component numbers of the one before.
void MixtureExportReader::ClearSlots() {
  for (int slot = bank_.first_cleared_slot; slot <= bank_.component_slots; ++slot) {
    values_[ComponentSlot(slot)] = 0;
  }
}

// The packed order and the checks are cached by phase mask alone, though they depend on the header
// too. They must be dropped with every new header, or a data set with the same mask would be
// handled in the order of the last one. A line count of 0 makes the next value not kept open a new
// finding.
void MixtureExportReader::BeginDataSet() {
  packed_order_known_ = false;
  checks_known_ = false;
  not_kept_lines_ = 0;
}

std::optional<InputFault> MixtureExportReader::ReadHeader(std::string_view line,
                                                          const TextPosition& at, bool unended) {
  BeginDataSet();
  // Emptied before anything is read and filled at the very end, so a header that fails or stops
  // halfway does not leave the order of the data set before it in force.
  line_order_ = PointSlots();
  FieldReader reader(line, header_layout_, at, findings_);
  bool after_components = false;  // the step before was the component numbers
  bool not_kept_noted = false;
  std::optional<InputFault> fault;
  for (const HeaderStep& step : bank_.header_steps) {
    int first = reader.next_first_column();
    switch (step.read) {
      case HeaderRead::kInteger:
        if (!Put(reader.Integer(), &values_[step.field], &fault)) return fault;
        break;
      case HeaderRead::kShort:
        if (!Put(reader.Integer16(), &values_[step.field], &fault)) return fault;
        break;
      case HeaderRead::kReal:
        if (!Put(reader.Real(), &values_.Real(step.field), &fault)) return fault;
        break;
      case HeaderRead::kComponents: {
        int64_t count = values_[HeaderField::kComponentCount];
        // A count outside the slots stops the reading here: LimitReport names it.
        if (count < 0 || count > bank_.component_slots) return std::nullopt;
        // Slots past the count are not touched and keep what they held before the line.
        for (int slot = 1; slot <= count; ++slot) {
          if (!Put(reader.Integer(), &values_[ComponentSlot(slot)], &fault)) return fault;
        }
        break;
      }
    }
    // The step's columns run from the first column before its reading to the one before the next
    // field, so the component numbers count as one range. LimitReport later takes the columns of
    // the count at fault from here.
    const int last = reader.next_first_column() - 1;
    columns_[static_cast<size_t>(step.field)] = {first, last};
    // A value where the header keeps nothing is most often a component
    // number of a count one too low.
    if (findings_ != nullptr && step.field == HeaderField::kNotKept && !not_kept_noted &&
        values_[HeaderField::kNotKept] != 0) {
      not_kept_noted = true;
      const int64_t count = values_[HeaderField::kComponentCount];
      std::string what = "THE VALUE " + std::to_string(values_[HeaderField::kNotKept]) +
                         " IS READ HERE AND NOT KEPT";
      // With a count of 2 and a 7 in the field right after the component numbers, the text
      // suggests a count of 3. When all slots are in use a higher count is impossible, so the
      // other wording is taken.
      if (after_components && count < bank_.component_slots) {
        what += ": IT FOLLOWS THE " + std::to_string(count) +
                (count == 1 ? " COMPONENT NUMBER" : " COMPONENT NUMBERS") +
                ", SO A COMPONENT COUNT OF " + std::to_string(count + 1) +
                " WAS PROBABLY MEANT, OR THE FIELD LEFT 0";
      } else {
        what += "; THE FIELD LEFT 0 WAS PROBABLY MEANT";
      }
      Finding finding;
      finding.kind = FindingKind::kNotKept;
      finding.line = at.line;
      finding.first_column = first;
      finding.last_column = last;
      finding.what = std::move(what);
      findings_->push_back(std::move(finding));
    }
    after_components = step.read == HeaderRead::kComponents;
  }
  if (unended) reader.NoteIfCutShort();
  // The mask is passed as 0 because no data line has been read yet; the order of a data line must
  // therefore hang on the header alone.
  bank_.data_line_order(values_, 0, &line_order_);
  return std::nullopt;
}

MixtureExportReader::HeaderOutcome MixtureExportReader::TryHeader(std::string_view line,
                                                                  const TextPosition& at,
                                                                  const HeaderValues& before,
                                                                  bool unended) {
  // Starting from `before` matters because a header line need not set every value: what it leaves
  // out comes from the header ahead of it. values() are changed whatever the outcome.
  values_ = before;
  if (ReadHeader(line, at, unended).has_value()) return HeaderOutcome::kEndsBuild;
  // A header line the bank reads over is passed whatever its limits.
  if (Skipped()) return HeaderOutcome::kReadOver;
  return LimitReport(at).empty() ? HeaderOutcome::kRead : HeaderOutcome::kEndsBuild;
}

// Leaves the reader as a completed ReadHeader would, except for the header columns, which stay
// those of the last line this reader read itself. A LimitReport therefore belongs after a
// ReadHeader.
void MixtureExportReader::UseHeader(const HeaderValues& values) {
  values_ = values;
  BeginDataSet();
  line_order_ = PointSlots();
  bank_.data_line_order(values_, 0, &line_order_);
}

bool MixtureExportReader::Skips(const HeaderValues& values) const {
  return MixtureRules(bank_).ReadsOver(values);
}

// Several counts may lie outside their limits; the report names the first in the order
// MixtureRules lists them. TryHeader uses the empty text as its sign that the header is within the
// limits.
std::string MixtureExportReader::LimitReport(const TextPosition& at) const {
  const MixtureRules rules(bank_);
  const CountsOutside outside = rules.Outside(values_);
  if (outside.empty()) return "";
  const CountOutside& first = outside.front();
  auto [first_column, last_column] = columns_[static_cast<size_t>(first.field)];
  return InputErrorReport(at, first_column, last_column, rules.OutsideText(first));
}

std::optional<InputFault> MixtureExportReader::ReadPoint(std::string_view line,
                                                         const TextPosition& at, PointValues* point,
                                                         bool unended) {
  FieldReader reader(line, data_layout_, at, findings_);
  std::optional<InputFault> fault;
  // Every real of a data line is stored in 4 bytes (where it is kept).
  if (findings_ == nullptr) {
    // With no findings list there is nothing to note, so the values are just read in line order,
    // without checks or running sums.
    for (const PointSlot& slot : line_order_) {
      if (slot.type == PointSlotType::kReal) {
        if (!Put(reader.RealStoredInFourBytes(), &point->Real(slot.value), &fault)) return fault;
      } else {
        if (!Put(reader.Integer(), &(*point)[slot.value], &fault)) return fault;
      }
    }
    return std::nullopt;
  }
  // Each value is looked at as it is read; a point that may hold anything
  // to note is looked at whole by NotePoint. The checks hang on the phase
  // mask, which comes before the values it decides.
  const PointChecks* checks = &ChecksFor((*point)[PointValue::kPhaseMask]);
  // A value from +0 to 1 has the bits of a double at most those of 1.0; a
  // negative value (-0 too), a NaN or one above 1 has more.
  constexpr uint64_t kOne = 0x3FF0000000000000;
  bool suspicious = checks->split_phase;
  double run = 0.0;  // of the phase being read
  size_t place = 0;
  for (const PointSlot& slot : line_order_) {
    // Read anew from *checks at each place, since the mask may change the checks in the middle of
    // the line. `place` has to move with every slot, also those with nothing to look at.
    const uint8_t look = checks->look[place++];
    if (slot.type == PointSlotType::kReal) {
      if (!Put(reader.RealStoredInFourBytes(), &point->Real(slot.value), &fault)) return fault;
      const double value = point->Real(slot.value);
      if (look == 0) continue;
      if ((look & PointChecks::kNotKept) != 0) {
        suspicious |= value != 0.0;
        continue;
      }
      suspicious |= std::bit_cast<uint64_t>(value) > kOne;
      // A running sum per phase, begun afresh at its first place. The test at its end is strict
      // and allows no rounding: 0.3334 + 0.3333 + 0.3334 = 1.0001 marks the point, and NotePoint
      // then lets it pass, as three values of four decimals may be off by 0.00015.
      run = (look & PointChecks::kRunStart) != 0 ? value : run + value;
      if ((look & PointChecks::kRunEnd) != 0) suspicious |= run > 1.0;
    } else {
      if (!Put(reader.Integer(), &(*point)[slot.value], &fault)) return fault;
      const int64_t value = (*point)[slot.value];
      if (slot.value == PointValue::kPhaseMask) {
        // ChecksFor rebuilds its one stored set in place when the mask differs from the last, so
        // the places after this one are judged by this line's own mask. Points in a row with the
        // same mask cost no rebuilding.
        checks = &ChecksFor(value);
      } else if ((look & PointChecks::kNotKept) != 0) {
        suspicious |= value != 0;
      }
    }
  }
  if (unended) reader.NoteIfCutShort();
  if (suspicious) NotePoint(line, at.line, *point);
  return std::nullopt;
}

// Compares the order of the data line with the packed order for this mask: a value on the line
// that the packed order lacks is one not kept. The mole fractions among the rest are sorted into
// phases, with flags for where each phase's run begins and ends.
void MixtureExportReader::MakeChecks(int64_t phase_mask) {
  checks_ = PointChecks();
  checks_mask_ = phase_mask;
  checks_known_ = true;
  PointValues mask;
  // PackedOrder looks at nothing of the point but its mask, so the other values can stay 0.
  mask[PointValue::kPhaseMask] = phase_mask;
  const PointSlots& packed = PackedOrder(mask);
  uint32_t kept = 0;  // a bit per PointValue
  // One bit per PointValue; its 24 values fit the 32 bits.
  for (const PointSlot& slot : packed) kept |= uint32_t{1} << static_cast<int>(slot.value);
  std::array<bool, PointChecks::kGroups> seen{};
  int last_group = -1;  // of the place before
  uint8_t place = 0;
  for (const PointSlot& slot : line_order_) {
    const auto value = static_cast<int>(slot.value);
    int group = -1;
    if (slot.value >= PointValue::kX1 && slot.value <= PointValue::kX4) {
      group = 0;
    } else if (slot.value >= PointValue::kY1 && slot.value <= PointValue::kY3) {
      group = 1;
    } else if (slot.value >= PointValue::kPhaseX11 && slot.value < PointValue::kNone) {
      // Four values to a phase: x(2,3) is 6 places after x(1,1), 6 / 4 = 1, so it falls in group
      // 3.
      group = 2 + (value - static_cast<int>(PointValue::kPhaseX11)) / 4;
    }
    const bool is_kept = (kept & (uint32_t{1} << value)) != 0;
    if (!is_kept) {
      checks_.not_kept[checks_.not_kept_count++] = place;
      checks_.look[place] = PointChecks::kNotKept;
      // A value not kept belongs to no phase sum. It also breaks the run: the same phase coming
      // again after it counts as split.
      group = -1;
    } else if (group >= 0) {
      checks_.composition[checks_.compositions] = place;
      checks_.group[checks_.compositions++] = static_cast<uint8_t>(group);
      // Each fraction is first taken as the end of its run, and the next one of the same phase
      // takes that flag back. For x1, x2 side by side, x1 ends with fraction and start (3) and x2
      // with fraction and end (5).
      uint8_t look = PointChecks::kFraction | PointChecks::kRunEnd;
      if (group != last_group) {
        look |= PointChecks::kRunStart;
        if (seen[static_cast<size_t>(group)]) checks_.split_phase = true;
        seen[static_cast<size_t>(group)] = true;
      } else {
        checks_.look[place - 1] &= static_cast<uint8_t>(~PointChecks::kRunEnd);
      }
      checks_.look[place] = look;
    }
    last_group = group;
    ++place;
  }
}

namespace {

// A number as the texts show it, to ten significant digits ("1.02").
std::string ShortNumber(double value) {
  // Ten significant digits with sign, point and exponent stay well under 32 characters, so the
  // result of to_chars needs no error check. UpperCase makes the exponent's letter match the
  // console texts.
  std::array<char, 32> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                 std::chars_format::general, 10)
                       .ptr;
  return UpperCase(std::string_view(digits.data(), static_cast<size_t>(end - digits.data())));
}

// Trims spaces only. Once a first character other than a space is found, the search from the end
// must find one too, so the length is at least 1.
std::string_view TrimmedText(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Goes over a point that ReadPoint marked and may well note nothing, since the quick look errs
// towards marking. Places index the line order and the data layout's value fields alike, so each
// value leads to its columns and its text on the line.
void MixtureExportReader::NotePoint(std::string_view line, int64_t line_number,
                                    const PointValues& point) {
  const PointChecks& checks = ChecksFor(point[PointValue::kPhaseMask]);
  const std::vector<Layout::ValueField>& fields = data_layout_.value_fields();
  const PointSlot* slots = line_order_.begin();
  const auto note = [&](FindingKind kind, int first, int last, std::string what) {
    Finding finding;
    finding.kind = kind;
    finding.line = line_number;
    finding.first_column = first;
    finding.last_column = last;
    finding.what = std::move(what);
    findings_->push_back(std::move(finding));
  };
  const auto last_column = [](const Layout::ValueField& field) {
    return field.first_column + field.format.width - 1;
  };
  if (checks.compositions > 0) {
    std::array<double, PointChecks::kGroups> sum{};
    std::array<int, PointChecks::kGroups> count{};
    std::array<bool, PointChecks::kGroups> outside{};
    for (size_t k = 0; k < checks.compositions; ++k) {
      const size_t place = checks.composition[k];
      const int group = checks.group[k];
      const double value = point.Real(slots[place].value);
      if (value < 0.0 || value > 1.0) {
        outside[static_cast<size_t>(group)] = true;
        const Layout::ValueField& field = fields[place];
        note(FindingKind::kComposition, field.first_column, last_column(field),
             std::string(PointValueName(slots[place].value)) + " READS \"" +
                 std::string(TrimmedText(FieldText(line, field))) +
                 "\", OUTSIDE 0 TO 1, WHERE A MOLE FRACTION IS EXPECTED; A FRACTION FROM 0 TO 1 "
                 "WAS PROBABLY MEANT (A PERCENTAGE, A DECIMAL POINT OUT OF PLACE OR THE VALUE OF "
                 "ANOTHER COLUMN?)");
      }
      sum[static_cast<size_t>(group)] += value;
      ++count[static_cast<size_t>(group)];
    }
    for (size_t group = 0; group < PointChecks::kGroups; ++group) {
      // A phase with one value, or with a value already noted as outside 0 to 1, would just be
      // reported twice. The negated comparison passes over a NaN sum as well.
      if (count[group] < 2 || outside[group] || !(sum[group] > 1.0)) continue;
      // Each value is rounded to its last decimal written: the phase may sum
      // above 1 by half a unit of that decimal per value.
      double rounding = 0.0;
      std::string names;
      int first = 0;
      int last = 0;
      for (size_t k = 0; k < checks.compositions; ++k) {
        if (checks.group[k] != group) continue;
        const Layout::ValueField& field = fields[checks.composition[k]];
        rounding +=
            0.5 * std::pow(10.0, LastDecimalPower(FieldText(line, field), field.format.decimals));
        if (!names.empty()) names += " + ";
        names += PointValueName(slots[checks.composition[k]].value);
        if (first == 0) first = field.first_column;
        last = last_column(field);
      }
      // Three values written to two decimals may be off by 3 * 0.005 = 0.015: a sum of 1.01 passes
      // and 1.02 is noted. The 1e-12 absorbs the error of adding decimal fractions in binary.
      if (sum[group] <= 1.0 + rounding + 1e-12) continue;
      note(FindingKind::kComposition, first, last,
           names + " READ " + ShortNumber(sum[group]) +
               " IN ALL, ABOVE 1 BY MORE THAN THE ROUNDING OF THEIR LAST DECIMALS (" +
               ShortNumber(rounding) +
               "): THE MOLE FRACTIONS OF ONE PHASE SUM TO 1 AT MOST, THE LAST COMPONENT TAKING "
               "THE REST; A VALUE MISTYPED OR OUT OF PLACE IS LIKELY");
    }
  }
  for (size_t k = 0; k < checks.not_kept_count; ++k) {
    const size_t place = checks.not_kept[k];
    const PointSlot& slot = slots[place];
    const bool given =
        slot.type == PointSlotType::kReal ? point.Real(slot.value) != 0.0 : point[slot.value] != 0;
    if (!given) continue;
    // The place and kind are tested as well as the count because the list belongs to the caller
    // and may have changed since the finding was added.
    const bool counted = not_kept_lines_ > 0 && not_kept_at_ < findings_->size() &&
                         (*findings_)[not_kept_at_].kind == FindingKind::kNotKept;
    if (counted) {
      // Once per data set: the finding of its first such line counts the rest.
      ++not_kept_lines_;
    } else {
      // Name and reason are those of the first value found in the data set and stay for its later
      // lines, even where another value is the one given there.
      not_kept_name_ = PointValueName(slot.value);
      not_kept_reason_ =
          bank_.not_kept_reason != nullptr
              ? bank_.not_kept_reason(values_, slot.value, point[PointValue::kPhaseMask])
              : "THE BUILD DOES NOT KEEP IT";
      const Layout::ValueField& field = fields[place];
      note(FindingKind::kNotKept, field.first_column, last_column(field), "");
      // An index rather than a pointer, since a later push_back may move the findings.
      not_kept_at_ = findings_->size() - 1;
      not_kept_lines_ = 1;
    }
    // The text is written whole each time because the number of lines stands in its middle: at a
    // count of 3 it says "AND ON 2 MORE DATA LINES".
    std::string& what = (*findings_)[not_kept_at_].what;
    what = not_kept_name_ + " IS GIVEN HERE";
    if (not_kept_lines_ > 1) {
      what += " AND ON " + std::to_string(not_kept_lines_ - 1) +
              (not_kept_lines_ == 2 ? " MORE DATA LINE" : " MORE DATA LINES") + " OF THE DATA SET";
    }
    what += ", BUT NOT KEPT: " + not_kept_reason_;
    // One value is enough for a line, so the count is of data lines and not of values.
    break;
  }
}

std::pair<int, int> MixtureExportReader::ComponentColumns(int slot) const {
  // Slot 1 is the field at components_field_, so the result holds for a bank whose component
  // numbers the constructor found, and for slots within its layout.
  const Layout::ValueField& field =
      header_layout_.value_fields()[components_field_ + static_cast<size_t>(slot - 1)];
  return {field.first_column, field.first_column + field.format.width - 1};
}

Finding MixtureExportReader::ReadOverFinding(int64_t line, int64_t lines_after,
                                             const HeaderValues& values) const {
  // A bank reads over a header for want of points or of components. The count that decides it
  // gives the columns, the value shown and the wording of the whole finding.
  const bool no_points = MixtureRules(bank_).ReadOverCount() == HeaderField::kPointCount;
  const CountField& count = no_points ? point_count_ : component_count_;
  const Layout::ValueField& field = header_layout_.value_fields()[count.field];
  Finding finding;
  finding.kind = FindingKind::kReadOver;
  finding.line = line;
  finding.first_column = field.first_column;
  finding.last_column = field.first_column + field.format.width - 1;
  const std::string what_count = no_points ? "POINT COUNT" : "COMPONENT COUNT";
  std::string& what = finding.what;
  what =
      "THE LINE IS NOT BLANK, BUT ITS " + what_count + " READS " +
      std::to_string(values[no_points ? HeaderField::kPointCount : HeaderField::kComponentCount]) +
      ", SO IT IS READ OVER AS A HEADER LINE OF NO " + (no_points ? "POINTS" : "COMPONENTS");
  if (lines_after > 0) {
    what += ", AND SO " + std::string(lines_after == 1 ? "IS THE LINE" : "ARE THE ") +
            (lines_after == 1 ? "" : std::to_string(lines_after) + " LINES") + " AFTER IT (" +
            (lines_after == 1 ? "LINE " + std::to_string(line + 1)
                              : "LINES " + std::to_string(line + 1) + " TO " +
                                    std::to_string(line + lines_after)) +
            "), READ THE SAME WAY; NOTHING OF THEM IS STORED. A HEADER LINE SHIFTED BY A "
            "COLUMN, OR ONE WITHOUT ITS " +
            what_count + ", WAS PROBABLY MEANT, WITH THOSE LINES AS ITS DATA LINES";
  } else {
    what += "; NOTHING OF IT IS STORED. A HEADER LINE SHIFTED BY A COLUMN, OR ONE WITHOUT ITS " +
            what_count + ", WAS PROBABLY MEANT";
    const int64_t points = values[HeaderField::kPointCount];
    // Only where the component count decides can the line still carry a point count above 0; the
    // text then warns that the lines after it are not taken as its data lines.
    if (!no_points && points > 0) {
      what += "; ITS POINT COUNT " + std::to_string(points) +
              " IS NOT USED, AND THE LINES AFTER IT ARE READ AS HEADER LINES";
    }
  }
  return finding;
}

// Worked out again when the mask changes or BeginDataSet has dropped it. Header values changed
// through values() do not drop it. The reference is to the reader's own store, so a call with
// another mask changes what an earlier caller still holds.
const PointSlots& MixtureExportReader::PackedOrder(const PointValues& point) {
  const int64_t mask = point[PointValue::kPhaseMask];
  if (!packed_order_known_ || mask != packed_order_mask_) {
    packed_order_ = PointSlots();
    bank_.packed_order(values_, mask, &packed_order_);
    packed_order_mask_ = mask;
    packed_order_known_ = true;
  }
  return packed_order_;
}

}  // namespace morvex
