/*
 * Maps a record number to the two integer fields it holds, and reads and writes pointer records
 * through that map. Reading, writing and committing all take offsets and types from
 * PointerRecordFields, so the layout is stated once. A data set's own pointer record has to be
 * written before CommitPointerCounters, which publishes the two counters last.
 */
#include "banks/pointer_file.h"

#include <array>

#include "common/file_formats.h"

namespace morvex {
namespace {

constexpr RecordField kZero{"zero", 8, BinaryType::kI64};

RecordField First(std::string_view name) { return {name, 0, BinaryType::kI64}; }

}  // namespace

PointerRecordLayout PointerRecordFields(bool act_bank, int64_t record) {
  if (record < kNextNumberRecord) return {First("zero"), kZero};
  if (act_bank) {
    if (record == kNextNumberRecord) return {First("nextLineRecord"), kZero};
    if (record == kNextPositionRecord) return {First("nextSetNumber"), kZero};
    return {First("firstLineRecord"), {"lastLineRecord", 8, BinaryType::kI64}};
  }
  if (record == kNextNumberRecord) return {First("nextDataSetNumber"), kZero};
  if (record == kNextPositionRecord) return {First("nextPosition"), kZero};
  return {First("startPosition"), kZero};
}

int64_t ReadPointerValue(RecordFile& pointer_file, int64_t record) {
  std::array<std::byte, kPointerRecordLength> bytes{};
  if (!pointer_file.ReadRecord(record, bytes)) return 0;
  // Passing false suits an ACT file too: only the field names differ, the offsets and types being
  // the same.
  return DecodeInteger(bytes, PointerRecordFields(false, record).first);
}

void WritePointerRecord(RecordFile& pointer_file, int64_t record, int64_t first, int64_t second) {
  const PointerRecordLayout layout = PointerRecordFields(false, record);
  std::array<std::byte, kPointerRecordLength> bytes{};
  EncodeInteger(bytes, layout.first, first);
  EncodeInteger(bytes, layout.second, second);
  pointer_file.WriteRecord(record, bytes);
}

void CommitPointerCounters(RecordFile& pointer_file, int64_t next_number, int64_t next_position) {
  std::array<std::byte, 2 * kPointerRecordLength> bytes{};
  EncodeInteger(bytes, PointerRecordFields(false, kNextNumberRecord).first, next_number);
  EncodeInteger(std::span(bytes).subspan(kPointerRecordLength),
                PointerRecordFields(false, kNextPositionRecord).first, next_position);
  // Hands earlier records over first; otherwise the counters could reach the system before the
  // start position they count.
  pointer_file.Flush();
  pointer_file.WriteRecords(kNextNumberRecord, bytes);
  pointer_file.Flush();
}

}  // namespace morvex
