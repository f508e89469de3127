#include "banks/packed_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/coding.h"

namespace morvex {

StartPlace PlaceOf(int64_t position) {
  assert(position >= 1);
  return {(position - 1) / kElementsPerBlock + 1, (position - 1) % kElementsPerBlock + 1};
}

WorkArea::WorkArea() : records_(static_cast<size_t>(kWorkAreaBlocks * kPackedRecordLength)) {}

void WorkArea::Load(RecordFile& packed_data_file, int64_t block_record) {
  bytes_.fill(std::byte{0});
  std::span<std::byte> first_record(records_.data(), static_cast<size_t>(kPackedRecordLength));
  if (packed_data_file.ReadRecord(block_record, first_record)) {
    std::memcpy(bytes_.data(), first_record.data(), static_cast<size_t>(kBlockBytes));
  }
}

void WorkArea::SetBytes(int64_t element, std::span<const std::byte> bytes) {
  size_t offset = static_cast<size_t>(2 * (element - 1));
  assert(element >= 1 && offset + bytes.size() <= bytes_.size());
  std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
}

void WorkArea::SetElement(int64_t element, int16_t value) {
  assert(element >= 1 && element <= kWorkAreaElements);
  EncodeI16(bytes_, static_cast<size_t>(2 * (element - 1)), value);
}

void WorkArea::SetReal(int64_t element, float value) {
  assert(element >= 1 && element + 1 <= kWorkAreaElements);
  EncodeF32(bytes_, static_cast<size_t>(2 * (element - 1)), value);
}

void WorkArea::WriteRecords(RecordFile& packed_data_file, int64_t block_record, int64_t count) {
  assert(count >= 0 && count <= kWorkAreaBlocks);
  std::fill(records_.begin(), records_.end(), std::byte{0});
  for (int64_t j = 0; j < count; ++j) {
    std::memcpy(records_.data() + j * kPackedRecordLength, bytes_.data() + j * kBlockBytes,
                static_cast<size_t>(kBlockBytes));
  }
  packed_data_file.WriteRecords(
      block_record, std::span<const std::byte>(records_.data(),
                                               static_cast<size_t>(count * kPackedRecordLength)));
}

void PointPacker::Real(double value) {
  if (next_ + 1 > kWorkAreaElements) throw WorkAreaOverflow{next_};
  area_.SetReal(next_, static_cast<float>(value));
  next_ += 2;
}

void PointPacker::Element(int16_t value) {
  if (next_ > kWorkAreaElements) throw WorkAreaOverflow{next_};
  area_.SetElement(next_, value);
  next_ += 1;
}

}  // namespace morvex
