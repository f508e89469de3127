/*
 * Reads the bank's record files by record number, by element of the packed store and by data set,
 * and words what the commands report about them. SourceOf gives the RecordSource the other readers
 * take, whose size bounds what they ask of the file. For a run of data sets PlanDataSetRun comes
 * first, as it sets the numbers and reserves the room that FetchDataSetRun fills;
 * DataSetRun::Start and IndexRecord then look into those bytes. PackedElements serves blocks from
 * the file or from such a run alike, and ReadPackedExtent and ReadPackedDataSet go through it from
 * header to points to trailing elements.
 */
#include "inspect/records.h"

#include <algorithm>
#include <cstdint>

#include "banks/mixture_rules.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/file.h"
#include "inspect/inspector.h"

namespace morvex::inspect {

// Records count from 1, and a record cut off by the end of the file is not counted: a size of 1000
// with a length of 400 gives two whole records, so record 3 returns nothing.
std::optional<std::vector<std::byte>> RecordSource::Read(int64_t number) const {
  if (file == nullptr || number < 1 || number > whole_records()) return std::nullopt;
  std::vector<std::byte> bytes(static_cast<size_t>(record_length()));
  if (!file->ReadRecord(number, bytes)) return std::nullopt;
  return bytes;
}

RecordSource SourceOf(BankFiles& files, BankKind kind, FileRole role) {
  BankFileSet& set = files.Set(kind);
  const PlannedFile& planned = set.Planned(role);
  const FileState& state = files.State(planned.path);
  // The values are given by position, so their order must follow the members of RecordSource. The
  // source holds bare pointers to the open file and the file system and owns neither.
  RecordSource source{set.FindRecords(role),
                      planned.label,
                      planned.path,
                      state.size,
                      state.exists,
                      planned.record_length,
                      files.Resolved(planned.path),
                      &files.file_system()};
  // A file that does not exist passes, with `exists` false, so that a caller such as
  // PointerCounterOrFail can word that case itself.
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
  // The layout is asked for by record number, so the integer decoded is the first field of this
  // very record.
  return DecodeInteger(*bytes, PointerRecordFields(false, record).first);
}

// The record counts from 1 but the byte from 0: with records of 96 bytes, record 81 starts at byte
// (81 - 1) * 96 = 7680.
std::string FindingLine(const std::string& severity, const RecordSource& file, int64_t record,
                        const std::string& message) {
  return severity + ": " + file.label + " " + file.path + " record " + std::to_string(record) +
         " byte " + std::to_string(file.OffsetOf(record)) + ": " + message;
}

std::string CountedBeyond(const RecordSource& file, const std::string& counted) {
  return counted + ", but the file holds records only up to " +
         std::to_string(file.whole_records());
}

// The counter names the next free number, so one less is in use. With kNextPositionRecord at 10, a
// counter of 101 and 60 records held give 100 data sets, a first missing record 61 and data set
// 51. The file must hold at least kNextPositionRecord records for the data set named to be 1 or
// more.
std::string DataSetsBeyondPointerFile(int64_t next_number, int64_t pointer_records) {
  const int64_t missing = pointer_records + 1;
  return "nextDataSetNumber " + std::to_string(next_number) + " counts " +
         Plural(next_number - 1, "data set", "data sets") + ", but the file ends before record " +
         std::to_string(missing) + ", the startPosition of data set " +
         std::to_string(missing - kNextPositionRecord);
}

std::string SetBeyondPointerFile(int64_t next_set, int64_t set) {
  return "nextSetNumber " + std::to_string(next_set) +
         ", but the file ends before the record of set " + std::to_string(set);
}

std::string LastRecordBeyondFile(int64_t last, int64_t records) {
  return "lastRecord " + std::to_string(last) + " lies beyond the end of the file, which holds " +
         Plural(records, "record", "records");
}

// Entry n lies n records after the one with the count, so 25 entries take records 11 to 35.
std::string EntriesBeyondFile(int64_t entries, int64_t records) {
  constexpr int64_t kHeaderRecord = 10;
  return "record 10 counts " + Plural(entries, "entry", "entries") + " (records 11 to " +
         std::to_string(kHeaderRecord + entries) + "), but the file holds " +
         Plural(records, "record", "records");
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
  // Reached only by a value that is none of the enumerators; the switch has no default, so a
  // compiler that checks enum switches can point out a type added later.
  return "";
}

// Whatever is not a real goes to DecodeInteger, so the caller must keep kText out, as FieldRows
// does. A kF32 value is narrowed to float before it becomes JSON, as it has no more precision than
// that.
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

std::span<const std::byte> PackedElements::Block(int64_t record) {
  if (source_ == nullptr) {
    // Whole blocks in the window. The division needs a block length above 0, which the caller of
    // the window constructor has to give.
    const int64_t held = static_cast<int64_t>(window_.size()) / window_length_;
    if (record >= window_first_ && record < window_first_ + held) {
      return window_.subspan(static_cast<size_t>((record - window_first_) * window_length_),
                             static_cast<size_t>(window_length_));
    }
    // A miss is the end of the file only behind a window that ends the file. With blocks 100 to
    // 102 held, record 103 is then plainly absent; otherwise it, like record 99 in either case,
    // sets outside_, which stays set over later reads until ResetOutside().
    if (!(window_ends_file_ && record >= window_first_ + held)) outside_ = true;
    return {};
  }
  // cached_record_ starts at 0, which no record has, so the first call reads. The cache changes
  // only after a successful read; a failed one leaves the block held before valid under its
  // number.
  if (record != cached_record_) {
    std::optional<std::vector<std::byte>> block = source_->Read(record);
    if (!block) return {};
    cached_ = std::move(*block);
    cached_record_ = record;
  }
  return cached_;
}

// Gathers the elements block by block. With 256 elements of two bytes in a block, 10 elements from
// 250 on take 7 from the first block (250 to 256) and 3 from the next.
std::span<const std::byte> PackedElements::ReadSpan(int64_t first, int64_t count) {
  scratch_.clear();
  for (int64_t element = first; element < first + count;) {
    const std::span<const std::byte> block = Block(RecordOfElement(element));
    // The first absent block ends the read, and what was gathered before it is returned. Callers
    // tell the end from the size alone.
    if (block.empty()) break;
    const int64_t in_block = (element - 1) % kElementsPerBlock;
    const int64_t take = std::min(kElementsPerBlock - in_block, first + count - element);
    // in_block + take never passes kElementsPerBlock, so bytes a record has behind its elements
    // are not copied.
    scratch_.insert(scratch_.end(), block.begin() + 2 * in_block,
                    block.begin() + 2 * (in_block + take));
    element += take;
  }
  return scratch_;
}

// A copy the caller may keep over further reads, as ReadPackedDataSet keeps its header while it
// reads the points.
std::vector<std::byte> PackedElements::Read(int64_t first, int64_t count) {
  const std::span<const std::byte> bytes = ReadSpan(first, count);
  return std::vector<std::byte>(bytes.begin(), bytes.end());
}

int64_t ReadRecords(const RecordSource& source, int64_t first, int64_t count, ReadBytes* bytes) {
  // Cuts the request to what the file holds: of 100 records, 10 from 98 on become 3, and any from
  // 105 on become 0. `count` must not be negative, as clamp needs its lower bound not above its
  // upper.
  const int64_t held = std::clamp<int64_t>(source.whole_records() - first + 1, 0, count);
  bytes->resize(static_cast<size_t>(held * source.record_length()));
  if (held == 0 || source.file == nullptr) {
    bytes->clear();
    return 0;
  }
  const int64_t read = source.file->ReadWholeRecords(first, *bytes);
  // Cut to what was really read, so that the size is the result times the record length.
  // RecordRows and DataSetRun go by that size and would otherwise take unset bytes for records.
  bytes->resize(static_cast<size_t>(read * source.record_length()));
  return read;
}

// An upper bound, not the real size: a point has at most kCapacity slots and a slot takes at most
// two elements (a real). PlanDataSetRun sizes its window with it.
int64_t MostDataSetElements(const MixtureBankDescription& bank) {
  return bank.packed_header_elements +
         bank.max_points * static_cast<int64_t>(2 * PointSlots::kCapacity) +
         (bank.trailing_zero_elements ? 2 : 0);
}

std::optional<int64_t> DataSetRun::Start(int64_t number) const {
  const auto at = static_cast<size_t>(number - first) * 16;
  // The test of `number` comes first because a negative difference turns into a huge size_t. For a
  // run from 41 on, data set 43 lies at byte 32 and needs 48 bytes held.
  if (number < first || at + 16 > pointer.size()) return std::nullopt;
  const int64_t record = kNextPositionRecord + number;
  return DecodeInteger(std::span(pointer).subspan(at, 16),
                       PointerRecordFields(false, record).first);
}

// The span points into the run's own bytes and goes when the run is planned again. It is also
// empty between PlanDataSetRun, which clears the index, and FetchDataSetRun.
std::span<const std::byte> DataSetRun::IndexRecord(int64_t number) const {
  const auto at = static_cast<size_t>((number - first) * index_length);
  if (number < first || at + static_cast<size_t>(index_length) > index.size()) return {};
  return std::span(index).subspan(at, static_cast<size_t>(index_length));
}

void OwnReader::Open(const RecordSource& source) {
  // The handle is kept while the path stays the same; another path replaces it. After a failed
  // opening file_ is null, so the next call tries again whatever path_ says.
  if (file_ && path_ == source.opened_path) return;
  FileError error;
  file_ = source.file_system->Open(source.opened_path, OpenStatus::kOld, Access::kRead, &error);
  if (!file_) {
    throw UsageError("cannot read " + source.label + " " + source.path + ": " + error.reason);
  }
  path_ = source.opened_path;
}

int64_t OwnReader::Read(const RecordSource& source, int64_t first, int64_t count,
                        ReadBytes* bytes) {
  const int64_t held = std::clamp<int64_t>(source.whole_records() - first + 1, 0, count);
  bytes->clear();
  // Returns before Open, so a file that does not exist gives no records rather than an error. Past
  // this line the record length is above 0, as whole_records() is 0 without one, and the divisions
  // below rely on that.
  if (held == 0 || source.file == nullptr) return 0;
  Open(source);
  const auto length = static_cast<size_t>(source.record_length());
  bytes->resize(static_cast<size_t>(held) * length);
  size_t done = 0;
  FileError error;
  if (!file_->ReadAt(source.OffsetOf(first), *bytes, &done, &error)) {
    throw UsageError("cannot read " + source.label + " " + source.path + ": " + error.reason);
  }
  // Drops a record read in part: 1300 bytes at a length of 512 leave 1024 bytes, two records.
  bytes->resize(done / length * length);
  return static_cast<int64_t>(done / length);
}

int64_t OwnReader::ReadBlocks(const RecordSource& packed, int64_t first, int64_t count,
                              ReadBytes* blocks) {
  constexpr int64_t kRecordsAtOnce = 32;
  blocks->clear();
  int64_t read = 0;
  const auto length = static_cast<size_t>(packed.record_length());
  while (read < count) {
    const int64_t wanted = std::min(kRecordsAtOnce, count - read);
    // Whole records go to scratch_ first, because a record may be longer than the elements kept of
    // it. 70 blocks are read as 32, 32 and 6 records.
    const int64_t got = Read(packed, first + read, wanted, &scratch_);
    for (int64_t k = 0; k < got; ++k) {
      const auto at =
          scratch_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(k) * length);
      // Needs records of at least kBlockBytes, or the copy would run past the record.
      blocks->insert(blocks->end(), at, at + kBlockBytes);
    }
    read += got;
    // Fewer records than wanted means the file has no more, so there is nothing to ask for again.
    if (got < wanted) break;
  }
  return read;
}

void PlanDataSetRun(const MixtureBankDescription& bank, const RecordSource& pointer,
                    const RecordSource& index, int64_t first, int64_t count, DataSetRun* run) {
  // A window of at most this many elements: data sets that start further
  // on than that from the first (a damaged PointerFile) are read from the
  // file where they are met.
  constexpr int64_t kMostWindowElements = int64_t{2} << 20;
  run->first = first;
  run->count = count;
  run->index_length = index.record_length();
  run->index.clear();
  run->blocks.clear();
  ReadRecords(pointer, kNextPositionRecord + first, count, &run->pointer);
  int64_t low = 0;
  int64_t high = 0;
  for (int64_t number = first; number < first + count; ++number) {
    const std::optional<int64_t> start = run->Start(number);
    // A start no data set can have is left out, so that one damaged record does not stretch the
    // window; IndexRecord and Start still answer for that data set.
    if (!start || *start < 1 || *start > kMostPosition) continue;
    // 0 stands for no usable start met yet, which works because starts below 1 were skipped.
    if (low == 0 || *start < low) low = *start;
    high = std::max(high, *start + MostDataSetElements(bank));
  }
  // The state of a run without a usable start: first_block 0 tells FetchDataSetRun to read no
  // blocks.
  run->first_block = 0;
  run->planned_blocks = 0;
  run->blocks_end_file = true;
  if (low == 0) return;
  high = std::min(high, low + kMostWindowElements);
  run->first_block = RecordOfElement(low);
  // Both ends count, hence the + 1: with 256 elements in a block, a window from element 250 to 600
  // touches three blocks.
  run->planned_blocks = RecordOfElement(high) - run->first_block + 1;
  // The room the worker reads into is taken here, on this thread: memory
  // taken on a worker would stay with that worker's heap when the piece is
  // next read on another.
  run->index.reserve(static_cast<size_t>(count * run->index_length));
  run->blocks.reserve(static_cast<size_t>(run->planned_blocks * kBlockBytes));
}

void FetchDataSetRun(const RecordSource& index, const RecordSource& packed, OwnReader& index_reader,
                     OwnReader& packed_reader, DataSetRun* run) {
  // The index records are read even where no start was usable, since they do not depend on the
  // PackedDataFile.
  index_reader.Read(index, run->first, run->count, &run->index);
  run->blocks.clear();
  run->blocks_end_file = true;
  if (run->first_block == 0) return;
  const int64_t read =
      packed_reader.ReadBlocks(packed, run->first_block, run->planned_blocks, &run->blocks);
  // The first block not read is compared with the records held: 5 blocks from 10 on end a file of
  // 14 records (15 > 14) but not one of 20. Where this stays false, a read past the blocks sets
  // outside().
  run->blocks_end_file = run->first_block + read > packed.whole_records();
}

std::string CountsOutsideLimits(const MixtureBankDescription& bank, const HeaderValues& values) {
  std::string outside;
  // As a reader of the bank takes them: a point count or phase count of 0
  // or less means none.
  for (const CountOutside& count : MixtureRules(bank).Outside(values, CountsFrom::kBank)) {
    if (!outside.empty()) outside += ", ";
    // The component count is also refused below 0, so its text gives a range; the others can only
    // be too high. A value of 12 with a limit of 10 reads "12 is outside 0 to 10" or "12 is above
    // 10".
    outside += std::string(HeaderFieldName(count.field)) + " " + std::to_string(count.value) +
               (count.field == HeaderField::kComponentCount ? " is outside 0 to " : " is above ") +
               std::to_string(count.most);
  }
  return outside;
}

namespace {

// The elements the `points` points of a data set with the header `counts`
// take from the start of `bytes`; false when `bytes` ends before they do.
bool PointExtent(const MixtureBankDescription& bank, const HeaderValues& counts, int64_t points,
                 std::span<const std::byte> bytes, int64_t* used) {
  PointSlots order;
  // The order for mask 0 serves to find how many elements precede the mask in a point. The walk
  // below uses that offset for each point, so the slots before the mask must not depend on it.
  bank.packed_order(counts, 0, &order);
  int64_t fixed = 0;  // elements a point takes where no mask decides them
  size_t mask_at = PointSlots::kCapacity;
  for (size_t i = 0; i < order.size(); ++i) {
    const PointSlot& slot = order.begin()[i];
    if (slot.value == PointValue::kPhaseMask && mask_at == PointSlots::kCapacity) {
      mask_at = static_cast<size_t>(fixed);
    }
    fixed += slot.type == PointSlotType::kReal ? 2 : 1;
  }
  const auto held = static_cast<int64_t>(bytes.size() / 2);
  // Without a mask all points are of one size: three reals and an integer make 7 elements, so 10
  // points need 70 elements, or 140 bytes.
  if (mask_at == PointSlots::kCapacity) {
    *used = points * fixed;
    return *used <= held;
  }
  // A point's mask decides what follows it: the points are walked one by
  // one, the order worked out again when the mask changes.
  *used = 0;
  int64_t mask = 0;
  bool known = false;
  int64_t size = 0;
  for (int64_t i = 0; i < points; ++i) {
    // The mask itself must be held before it is decoded; the rest of the point is checked once its
    // size is known.
    if (*used + static_cast<int64_t>(mask_at) >= held) return false;
    const int64_t point_mask = DecodeInteger(
        bytes, static_cast<int>(2 * (*used + static_cast<int64_t>(mask_at))), BinaryType::kI16);
    // `known` makes the first point work out its size even when its mask is 0, the value `mask`
    // starts with.
    if (!known || point_mask != mask) {
      PointSlots with_mask;
      bank.packed_order(counts, point_mask, &with_mask);
      size = 0;
      for (const PointSlot& slot : with_mask) size += slot.type == PointSlotType::kReal ? 2 : 1;
      mask = point_mask;
      known = true;
    }
    if (*used + size > held) return false;
    *used += size;
  }
  return true;
}

}  // namespace

namespace {

// The `trailing` zero elements after the points' `used` elements of
// `bytes`, which start at element `first`: the data set is complete, of
// `header_elements + used + trailing` elements, where the bytes hold them
// all; the first that is not zero is noted, the first missing one where
// they end before.
void FinishTrailingElements(std::span<const std::byte> bytes, int64_t first, int64_t used,
                            int64_t trailing, int64_t header_elements, PackedDataSet* data_set) {
  for (int64_t t = 0; t < trailing; ++t) {
    const auto at = static_cast<size_t>(2 * (used + t));
    if (at + 2 > bytes.size()) {
      // Returns with `complete` still false and `elements` not set.
      data_set->first_missing_element = first + used + t;
      return;
    }
    // Only the first such element is noted, and 0 can mean none as elements count from 1. It does
    // not keep the data set from being complete.
    if (data_set->trailing_not_zero == 0 &&
        (bytes[at] != std::byte{0} || bytes[at + 1] != std::byte{0})) {
      data_set->trailing_not_zero = first + used + t;
    }
  }
  data_set->elements = header_elements + used + trailing;
  data_set->complete = true;
}

}  // namespace

PackedDataSet ReadPackedExtent(const MixtureBankDescription& bank, PackedElements& elements,
                               int64_t position, const HeaderValues* counts) {
  PackedDataSet data_set;
  const int64_t k = bank.packed_header_elements;
  const std::span<const std::byte> header = elements.ReadSpan(position, k);
  // Copied at once, because the span lies in the reader's buffer, which the read of the points
  // overwrites.
  data_set.header.assign(header.begin(), header.end());
  if (static_cast<int64_t>(data_set.header.size()) < 2 * k) {
    // The element after the last one held: 10 bytes got from position 1000 on make 1005 the first
    // missing.
    data_set.first_missing_element = position + static_cast<int64_t>(data_set.header.size()) / 2;
    return data_set;
  }
  DecodeFields(bank.packed_header, data_set.header, &data_set.header_values);
  if (counts == nullptr) counts = &data_set.header_values;
  // Leaves `complete` false with first_missing_element 0, which tells refused counts from a file
  // that ends too early.
  if (!CountsOutsideLimits(bank, *counts).empty()) return data_set;

  const int64_t points = std::max<int64_t>((*counts)[HeaderField::kPointCount], 0);
  const int64_t trailing = bank.trailing_zero_elements ? 2 : 0;
  const int64_t most = points * static_cast<int64_t>(2 * PointSlots::kCapacity) + trailing;
  // Asks for the most the points could take, as their size is not known yet, so a short result is
  // normal near the end of the file and PointExtent decides whether it suffices. In a window this
  // read may set outside() even where the data set itself fits.
  const std::span<const std::byte> bytes = elements.ReadSpan(position + k, most);
  int64_t used = 0;
  if (!PointExtent(bank, *counts, points, bytes, &used)) {
    data_set.first_missing_element = position + k + static_cast<int64_t>(bytes.size()) / 2;
    return data_set;
  }
  FinishTrailingElements(bytes, position + k, used, trailing, k, &data_set);
  return data_set;
}

// Takes the same steps as ReadPackedExtent but unpacks each point, so the two must agree on the
// limits, the trailing elements and the first missing element.
PackedDataSet ReadPackedDataSet(const MixtureBankDescription& bank, PackedElements& elements,
                                int64_t position, const HeaderValues* counts) {
  PackedDataSet data_set;
  const int64_t k = bank.packed_header_elements;
  data_set.header = elements.Read(position, k);
  if (static_cast<int64_t>(data_set.header.size()) < 2 * k) {
    data_set.first_missing_element = position + static_cast<int64_t>(data_set.header.size()) / 2;
    return data_set;
  }
  DecodeFields(bank.packed_header, data_set.header, &data_set.header_values);
  if (counts == nullptr) counts = &data_set.header_values;
  if (!CountsOutsideLimits(bank, *counts).empty()) return data_set;  // the points cannot be read

  const int64_t points = std::max<int64_t>((*counts)[HeaderField::kPointCount], 0);
  const int64_t trailing = bank.trailing_zero_elements ? 2 : 0;
  const int64_t most =
      points * static_cast<int64_t>(2 * PointSlots::kCapacity) + trailing;  // elements at most
  const std::vector<std::byte> bytes = elements.Read(position + k, most);
  int64_t used = 0;  // elements of the points read so far
  // The count has passed the limits above, so a damaged header cannot ask for boundless memory
  // here.
  data_set.points.reserve(static_cast<size_t>(points));
  for (int64_t i = 0; i < points; ++i) {
    PointValues point;
    const int64_t taken =
        UnpackPoint(bank, *counts, std::span(bytes).subspan(static_cast<size_t>(2 * used)), &point);
    // No elements taken means the bytes end within this point. The points unpacked before it stay
    // in the result, which is not complete.
    if (taken == 0) {
      data_set.first_missing_element = position + k + static_cast<int64_t>(bytes.size()) / 2;
      return data_set;
    }
    data_set.points.push_back(point);
    used += taken;
  }
  FinishTrailingElements(bytes, position + k, used, trailing, k, &data_set);
  return data_set;
}

Json PointRow(const MixtureBankDescription& bank, const HeaderValues& header, int64_t number,
              const PointValues& point) {
  Json row = {{"point", number}};
  PointSlots order;
  // The point's own mask settles the order, so two rows of one data set can have different
  // columns.
  bank.packed_order(header, point[PointValue::kPhaseMask], &order);
  for (const PointSlot& slot : order) {
    const std::string name(PointValueName(slot.value));
    if (slot.type == PointSlotType::kReal) {
      // A packed real takes two elements, four bytes, so float holds all the precision the file
      // has.
      row[name] = Real32(static_cast<float>(point.Real(slot.value)));
    } else {
      row[name] = point[slot.value];
    }
  }
  return row;
}

}  // namespace morvex::inspect
