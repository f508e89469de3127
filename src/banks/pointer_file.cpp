#include "banks/pointer_file.h"

#include <array>

#include "common/coding.h"
#include "config/file_set.h"

namespace morvex {

int64_t ReadPointerValue(RecordFile& pointer_file, int64_t record) {
  std::array<std::byte, kPointerRecordLength> bytes{};
  if (!pointer_file.ReadRecord(record, bytes)) return 0;
  return DecodeI64(bytes, 0);
}

void WritePointerRecord(RecordFile& pointer_file, int64_t record, int64_t first, int64_t second) {
  std::array<std::byte, kPointerRecordLength> bytes{};
  EncodeI64(bytes, 0, first);
  EncodeI64(bytes, 8, second);
  pointer_file.WriteRecord(record, bytes);
}

void CommitPointerCounters(RecordFile& pointer_file, int64_t next_number, int64_t next_position) {
  std::array<std::byte, 2 * kPointerRecordLength> bytes{};
  EncodeI64(bytes, 0, next_number);
  EncodeI64(bytes, kPointerRecordLength, next_position);
  pointer_file.Flush();
  pointer_file.WriteRecords(kNextNumberRecord, bytes);
  pointer_file.Flush();
}

}  // namespace morvex
