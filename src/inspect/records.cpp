/*
 * Reads records of the bank files and decodes them into counters, JSON rows and whole packed data
 * sets. SourceOf joins a file with its path, size and record length, and RecordSource::Read
 * fetches single records from it. PackedElements lays a running numbering of two-byte elements
 * over those records, and ReadPackedDataSet uses it to take a header, check its counts and unpack
 * the points. Data that is absent comes back as nullopt or as a short result for the caller to
 * judge; only SourceOf and PointerCounterOrFail throw.
 */
#include "inspect/records.h"

#include <algorithm>
#include <cstdint>

#include "banks/gle_bank.h"
#include "banks/he_bank.h"
#include "banks/lle_bank.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "banks/vle_bank.h"
#include "inspect/inspector.h"

namespace morvex::inspect {

std::optional<std::vector<std::byte>> RecordSource::Read(int64_t number) const {
  // Record numbers start at 1, and whole_records() is the upper limit. A null file, a number out
  // of range and a failed read give the same nullopt, so callers have one case to test.
  if (file == nullptr || number < 1 || number > whole_records()) return std::nullopt;
  std::vector<std::byte> bytes(static_cast<size_t>(record_length()));
  if (!file->ReadRecord(number, bytes)) return std::nullopt;
  return bytes;
}

// A file that does not exist is no error here: the source is returned with `exists` false, which
// PointerCounterOrFail uses for its message. Only a file that exists but cannot be read throws.
RecordSource SourceOf(BankFiles& files, BankKind kind, FileRole role) {
  BankFileSet& set = files.Set(kind);
  const PlannedFile& planned = set.Planned(role);
  const FileState& state = files.State(planned.path);
  RecordSource source{set.FindRecords(role), planned.label,        planned.path, state.size,
                      state.exists,          planned.record_length};
  if (state.exists && !state.readable) {
    throw UsageError("cannot read " + source.label + " " + source.path + ": " + state.error);
  }
  return source;
}

int64_t PointerCounterOrFail(const RecordSource& pointer, int64_t record) {
  std::optional<std::vector<std::byte>> bytes = pointer.Read(record);
  if (!bytes) {
    throw UsageError(pointer.label + " " + pointer.path + " holds no record " +
                     std::to_string(record) +
                     (pointer.exists ? "" : ": it does not exist, the bank is not built"));
  }
  return DecodeInteger(*bytes, PointerRecordFields(false, record).first);
}

// Returns null for every kind not listed, ACT included, so a caller that dereferences the result
// has to rule those out first.
const MixtureBankDescription* MixtureBankOf(BankKind kind) {
  switch (kind) {
    case BankKind::kVle:
      return &VleBank();
    case BankKind::kLle:
      return &LleBank();
    case BankKind::kHe:
      return &HeBank();
    case BankKind::kGle:
      return &GleBank();
    case BankKind::kCpe:
      return &CpeBank();
    default:
      return nullptr;
  }
}

std::string_view TypeName(BinaryType type) {
  switch (type) {
    case BinaryType::kI16:
      return "i16";
    case BinaryType::kI64:
      return "i64";
    case BinaryType::kLow32:
      return "low32";
    case BinaryType::kF32:
      return "f32";
    case BinaryType::kF64:
      return "f64";
    case BinaryType::kText:
      return "text";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so that compilers
  // can warn when a new type lacks its case.
  return "";
}

// Not for kText, which would fall through to the integer decoding; FieldRows handles text before
// it calls this.
Json DecodedValue(std::span<const std::byte> record, int offset, BinaryType type) {
  if (type == BinaryType::kF32) return Real32(static_cast<float>(DecodeReal(record, offset, type)));
  if (type == BinaryType::kF64) return Real64(DecodeReal(record, offset, type));
  return DecodeInteger(record, offset, type);
}

Json FieldRows(std::span<const std::byte> record, std::span<const RecordField> fields) {
  Json rows = Json::array();
  for (const RecordField& field : fields) {
    Json value = field.type == BinaryType::kText ? Json(DecodeText(record, field))
                                                 : DecodedValue(record, field.offset, field.type);
    rows.push_back({{"offset", field.offset},
                    {"type", TypeName(field.type)},
                    {"field", field.name},
                    {"value", std::move(value)}});
  }
  return rows;
}

// Elements are numbered from 1 and take two bytes each. When a block cannot be read, the result
// ends there, so callers compare its size with 2 * count.
std::vector<std::byte> PackedElements::Read(int64_t first, int64_t count) {
  std::vector<std::byte> bytes;
  bytes.reserve(static_cast<size_t>(2 * count));
  for (int64_t element = first; element < first + count;) {
    const int64_t record = RecordOfElement(element);
    // The last block is kept between calls, so reading a header and then its points does not fetch
    // a shared block twice. It is replaced only after a successful read.
    if (record != cached_record_) {
      std::optional<std::vector<std::byte>> block = source_.Read(record);
      if (!block) break;
      cached_ = std::move(*block);
      cached_record_ = record;
    }
    // If a block held 100 elements, element 250 would be at offset 49, and at most 51 could be
    // taken before the next block.
    const int64_t in_block = (element - 1) % kElementsPerBlock;
    const int64_t take = std::min(kElementsPerBlock - in_block, first + count - element);
    bytes.insert(bytes.end(), cached_.begin() + 2 * in_block,
                 cached_.begin() + 2 * (in_block + take));
    element += take;
  }
  return bytes;
}

// An empty result means that all counts are within the limits; otherwise it lists each one that is
// not, separated by commas.
std::string CountsOutsideLimits(const MixtureBankDescription& bank, const HeaderValues& values) {
  std::string outside;
  // As the build takes them: a point count or phase count of 0 or less
  // means none.
  auto check = [&](HeaderField field, int64_t least, int64_t most) {
    const int64_t value = values[field];
    if (value >= least && value <= most) return;
    if (!outside.empty()) outside += ", ";
    outside += std::string(HeaderFieldName(field)) + " " + std::to_string(value) +
               (least == 0 ? " is outside 0 to " : " is above ") + std::to_string(most);
  };
  check(HeaderField::kComponentCount, 0, bank.component_slots);
  check(HeaderField::kPointCount, INT64_MIN, bank.max_points);
  if (bank.max_phases > 0) check(HeaderField::kPhaseCount, INT64_MIN, bank.max_phases);
  return outside;
}

// `complete` is set only at the very end. Each return before that leaves it false, and where the
// data ran out first_missing_element tells the place. `counts`, when given, replaces the counts of
// the packed header.
PackedDataSet ReadPackedDataSet(const MixtureBankDescription& bank, PackedElements& elements,
                                int64_t position, const HeaderValues* counts) {
  PackedDataSet data_set;
  const int64_t k = bank.packed_header_elements;
  data_set.header = elements.Read(position, k);
  if (static_cast<int64_t>(data_set.header.size()) < 2 * k) {
    // From position 101 with k = 10, 14 bytes are 7 elements, so 108 is the first one missing.
    data_set.first_missing_element = position + static_cast<int64_t>(data_set.header.size()) / 2;
    return data_set;
  }
  DecodeFields(bank.packed_header, data_set.header, &data_set.header_values);
  if (counts == nullptr) counts = &data_set.header_values;
  // Has to come before the points are read: the counts set the size of the read below and steer
  // the unpacking.
  if (!CountsOutsideLimits(bank, *counts).empty()) return data_set;  // the points cannot be read

  const int64_t points = std::max<int64_t>((*counts)[HeaderField::kPointCount], 0);
  const int64_t trailing = bank.trailing_zero_elements ? 2 : 0;
  // The length of a point is known only once it is unpacked, so the read allows for full slots of
  // two elements each. It may reach past the data set or the end of the file, and a short result
  // is no error in itself.
  const int64_t most =
      points * static_cast<int64_t>(2 * PointSlots::kCapacity) + trailing;  // elements at most
  const std::vector<std::byte> bytes = elements.Read(position + k, most);
  int64_t used = 0;  // elements of the points read so far
  for (int64_t i = 0; i < points; ++i) {
    PointValues point;
    const int64_t taken =
        UnpackPoint(bank, *counts, std::span(bytes).subspan(static_cast<size_t>(2 * used)), &point);
    // 0 means that the remaining bytes do not hold a whole point, so the first missing element is
    // the one after the last byte read.
    if (taken == 0) {
      data_set.first_missing_element = position + k + static_cast<int64_t>(bytes.size()) / 2;
      return data_set;
    }
    data_set.points.push_back(point);
    used += taken;
  }
  for (int64_t t = 0; t < trailing; ++t) {
    const auto at = static_cast<size_t>(2 * (used + t));
    if (at + 2 > bytes.size()) {
      data_set.first_missing_element = position + k + used + t;
      return data_set;
    }
    // Keeps only the first element that is not zero. This does not make the data set incomplete.
    if (data_set.trailing_not_zero == 0 &&
        (bytes[at] != std::byte{0} || bytes[at + 1] != std::byte{0})) {
      data_set.trailing_not_zero = position + k + used + t;
    }
  }
  data_set.elements = k + used + trailing;
  data_set.complete = true;
  return data_set;
}

// The columns follow the packed order for the phase mask of this point, so rows of one data set
// can differ in their keys.
Json PointRow(const MixtureBankDescription& bank, const HeaderValues& header, int64_t number,
              const PointValues& point) {
  Json row = {{"point", number}};
  PointSlots order;
  bank.packed_order(header, point[PointValue::kPhaseMask], &order);
  for (const PointSlot& slot : order) {
    const std::string name(PointValueName(slot.value));
    if (slot.type == PointSlotType::kReal) {
      row[name] = Real32(static_cast<float>(point.Real(slot.value)));
    } else {
      row[name] = point[slot.value];
    }
  }
  return row;
}

}  // namespace morvex::inspect
