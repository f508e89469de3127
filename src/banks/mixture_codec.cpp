#include "banks/mixture_codec.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <string>

#include "common/coding.h"
#include "common/failure.h"
#include "common/plain_fields.h"

namespace morvex {
namespace {

HeaderField ComponentSlot(int slot) {  // slot from 1
  return static_cast<HeaderField>(static_cast<int>(HeaderField::kComponentNumber1) + slot - 1);
}

}  // namespace

std::string_view HeaderFieldName(HeaderField field) {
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
  static constexpr std::array<std::string_view, kPointValueCount> kNames = {
      "x1",     "x2",         "x3",          "x4",          "y1",        "y2",
      "y3",     "pointValue", "pointValue1", "pointValue2", "phaseMask", "x(1,1)",
      "x(1,2)", "x(1,3)",     "x(1,4)",      "x(2,1)",      "x(2,2)",    "x(2,3)",
      "x(2,4)", "x(3,1)",     "x(3,2)",      "x(3,3)",      "x(3,4)",    "zero",
  };
  return kNames[static_cast<size_t>(value)];
}

void PointSlots::Add(PointValue value, PointSlotType type) {
  assert(size_ < kCapacity);
  slots_[size_++] = {value, type};
}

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
  assert(out.size() == static_cast<size_t>(2 * bank.packed_header_elements));
  std::fill(out.begin(), out.end(), std::byte{0});
  EncodeFields(bank.packed_header, values, out);
}

void EncodeIndexRecord(const MixtureBankDescription& bank, const HeaderValues& values,
                       std::span<std::byte> out) {
  assert(out.size() == static_cast<size_t>(bank.index_record_length));
  std::fill(out.begin(), out.end(), std::byte{0});
  EncodeFields(bank.index_record, values, out);
}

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

void PackPoint(const PointSlots& order, const PointValues& point, PointPacker& packer) {
  for (const PointSlot& slot : order) {
    switch (slot.type) {
      case PointSlotType::kReal:
        packer.Real(point.Real(slot.value));
        break;
      case PointSlotType::kInteger:
        packer.Element(static_cast<int16_t>(point[slot.value]));
        break;
      case PointSlotType::kZero:
        packer.Element(0);
        break;
    }
  }
}

int64_t UnpackPoint(const MixtureBankDescription& bank, const HeaderValues& header,
                    std::span<const std::byte> elements, PointValues* point) {
  // The order is taken again once the mask is known: the values before the
  // mask do not depend on it.
  PointSlots order;
  bank.packed_order(header, 0, &order);
  size_t offset = 0;
  for (size_t i = 0; i < order.size(); ++i) {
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
      counts_readable_ = count_seen && points_seen &&
                         field + static_cast<size_t>(bank_.component_slots) <=
                             header_layout_.value_fields().size();
      break;
    }
    const bool is_short = step.read == HeaderRead::kShort;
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
      break;  // read twice or as a real: read on the full path only
    }
    ++field;
  }
}

bool MixtureExportReader::ReadCount(std::string_view line, const CountField& count,
                                    int64_t* value) const {
  const Layout::ValueField& field = header_layout_.value_fields()[count.field];
  if (field.format.kind != FieldKind::kInteger) return false;
  return ReadPlainInteger(FieldText(line, field), count.min, count.max, value);
}

bool MixtureExportReader::ReadCounts(std::string_view line, HeaderValues* values) const {
  if (!counts_readable_) return false;
  int64_t& components = (*values)[HeaderField::kComponentCount];
  if (!ReadCount(line, component_count_, &components) || components < 0 ||
      components > bank_.component_slots ||
      !ReadCount(line, point_count_, &(*values)[HeaderField::kPointCount])) {
    return false;
  }
  const int64_t kept = std::min<int64_t>(components, bank_.first_cleared_slot - 1);
  for (int64_t slot = 1; slot <= kept; ++slot) {
    const CountField number{components_field_ + static_cast<size_t>(slot - 1), INT64_MIN,
                            INT64_MAX};
    if (!ReadCount(line, number, &(*values)[ComponentSlot(static_cast<int>(slot))])) return false;
  }
  return true;
}

void MixtureExportReader::ClearSlots() {
  for (int slot = bank_.first_cleared_slot; slot <= bank_.component_slots; ++slot) {
    values_[ComponentSlot(slot)] = 0;
  }
}

void MixtureExportReader::ReadHeader(std::string_view line, const TextPosition& at) {
  components_out_of_range_ = false;
  packed_order_known_ = false;
  line_order_ = PointSlots();
  FieldReader reader(line, header_layout_, at);
  for (const HeaderStep& step : bank_.header_steps) {
    int first = reader.next_first_column();
    switch (step.read) {
      case HeaderRead::kInteger:
        values_[step.field] = reader.Integer();
        break;
      case HeaderRead::kShort:
        values_[step.field] = reader.Integer16();
        break;
      case HeaderRead::kReal:
        values_.Real(step.field) = reader.Real();
        break;
      case HeaderRead::kComponents: {
        int64_t count = values_[HeaderField::kComponentCount];
        if (count < 0 || count > bank_.component_slots) {
          components_out_of_range_ = true;  // LimitReport names it
          return;
        }
        for (int slot = 1; slot <= count; ++slot) values_[ComponentSlot(slot)] = reader.Integer();
        break;
      }
    }
    columns_[static_cast<size_t>(step.field)] = {first, reader.next_first_column() - 1};
  }
  bank_.data_line_order(values_, 0, &line_order_);
}

MixtureExportReader::HeaderOutcome MixtureExportReader::TryHeader(std::string_view line,
                                                                  const TextPosition& at,
                                                                  const HeaderValues& before) {
  values_ = before;
  try {
    ReadHeader(line, at);
  } catch (...) {
    return HeaderOutcome::kEndsBuild;
  }
  // A header line the bank reads over is passed whatever its limits.
  if (Skipped()) return HeaderOutcome::kReadOver;
  return LimitReport(at).empty() ? HeaderOutcome::kRead : HeaderOutcome::kEndsBuild;
}

void MixtureExportReader::UseHeader(const HeaderValues& values) {
  values_ = values;
  components_out_of_range_ = false;
  packed_order_known_ = false;
  line_order_ = PointSlots();
  bank_.data_line_order(values_, 0, &line_order_);
}

bool MixtureExportReader::Skips(const HeaderValues& values) const {
  switch (bank_.header_skip) {
    case HeaderSkip::kNone:
      return false;
    case HeaderSkip::kNoComponents:
      return values[HeaderField::kComponentCount] == 0;
    case HeaderSkip::kNoPoints:
      return values[HeaderField::kPointCount] <= 0;
  }
  return false;
}

std::string MixtureExportReader::LimitReport(const TextPosition& at) const {
  const std::string code(bank_.code);
  auto report = [&](HeaderField field, const std::string& what) {
    auto [first, last] = columns_[static_cast<size_t>(field)];
    return InputErrorReport(at, first, last, what);
  };
  if (components_out_of_range_) {
    return report(HeaderField::kComponentCount,
                  "COMPONENT COUNT " + std::to_string(values_[HeaderField::kComponentCount]) +
                      " IS OUTSIDE 0 TO " + std::to_string(bank_.component_slots) + ", THE " +
                      code + " BANK HAS " + std::to_string(bank_.component_slots) +
                      " COMPONENT SLOTS");
  }
  if (bank_.rejects_negative_counts && values_[HeaderField::kPointCount] < 0) {
    return report(HeaderField::kPointCount,
                  "POINT COUNT " + std::to_string(values_[HeaderField::kPointCount]) +
                      " IS BELOW 0, THE FEWEST POINTS PER " + code + " DATA SET");
  }
  if (bank_.rejects_negative_counts && bank_.max_phases > 0 &&
      values_[HeaderField::kPhaseCount] < 0) {
    return report(HeaderField::kPhaseCount,
                  "PHASE COUNT " + std::to_string(values_[HeaderField::kPhaseCount]) +
                      " IS BELOW 0, THE FEWEST PHASES PER " + code + " DATA SET");
  }
  if (values_[HeaderField::kPointCount] > bank_.max_points) {
    return report(HeaderField::kPointCount, "POINT COUNT " +
                                                std::to_string(values_[HeaderField::kPointCount]) +
                                                " IS ABOVE " + std::to_string(bank_.max_points) +
                                                ", THE MOST POINTS PER " + code + " DATA SET");
  }
  if (bank_.max_phases > 0 && values_[HeaderField::kPhaseCount] > bank_.max_phases) {
    return report(HeaderField::kPhaseCount, "PHASE COUNT " +
                                                std::to_string(values_[HeaderField::kPhaseCount]) +
                                                " IS ABOVE " + std::to_string(bank_.max_phases) +
                                                ", THE MOST PHASES PER " + code + " DATA SET");
  }
  return "";
}

void MixtureExportReader::ReadPoint(std::string_view line, const TextPosition& at,
                                    PointValues* point) {
  FieldReader reader(line, data_layout_, at);
  for (const PointSlot& slot : line_order_) {
    if (slot.type == PointSlotType::kReal) {
      point->Real(slot.value) = reader.Real();
    } else {
      (*point)[slot.value] = reader.Integer();
    }
  }
}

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
