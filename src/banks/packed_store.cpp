#include "banks/packed_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/coding.h"

namespace morvex {

StartPlace PlaceOf(int64_t position) {
  assert(position >= 1);
  return {RecordOfElement(position), (position - 1) % kElementsPerBlock + 1};
}

WorkArea::WorkArea() : record_(static_cast<size_t>(kPackedRecordLength)) {}

void WorkArea::Clear() {
  std::fill(bytes_.begin(), bytes_.begin() + used_bytes_, std::byte{0});
  used_bytes_ = 0;
}

void WorkArea::Load(RecordFile& packed_data_file, int64_t block_record) {
  Clear();
  used_bytes_ = kBlockBytes;
  if (packed_data_file.ReadRecord(block_record, record_)) {
    std::memcpy(bytes_.data(), record_.data(), static_cast<size_t>(kBlockBytes));
  }
}

void WorkArea::LoadFirstBlock(std::span<const std::byte> block) {
  assert(block.size() == static_cast<size_t>(kBlockBytes));
  Clear();
  std::memcpy(bytes_.data(), block.data(), block.size());
  used_bytes_ = kBlockBytes;
}

namespace {

// Blocks the store's buffer has room for; it is compacted when full.
constexpr int64_t kStoreBufferBlocks = 16 * kWorkAreaBlocks;

}  // namespace

void PackedStore::Load(WorkArea& area, int64_t block_record) {
  if (first_ != 0 && block_record >= first_ && block_record < first_ + held_) {
    Retire(block_record);
    area.LoadFirstBlock(std::span<const std::byte>(Held(0), static_cast<size_t>(kBlockBytes)));
    return;
  }
  if (first_ != 0) Retire(first_ + held_);
  area.Load(file_, block_record);
}

void PackedStore::Store(const WorkArea& area, int64_t block_record, int64_t count) {
  assert(count >= 0 && count <= kWorkAreaBlocks);
  if (count == 0) return;
  if (blocks_.empty()) blocks_.resize(static_cast<size_t>(kStoreBufferBlocks * kBlockBytes));
  if (first_ == 0) {
    first_ = block_record;
    head_ = 0;
    held_ = 0;
  }
  assert(block_record == first_);
  MakeRoomForADataSet();
  // Blocks past the area's used ones are zero, and so are the held blocks
  // after the first: the data set stored last ended in the first one.
  const int64_t used = std::min(count, area.used_blocks());
  for (int64_t j = 0; j < used; ++j) {
    std::span<const std::byte> block = area.Block(j);
    std::memcpy(Held(j), block.data(), block.size());
  }
  HoldUpTo(used, count);
}

void PackedStore::MakeRoomForADataSet() {
  if (head_ + kWorkAreaBlocks > kStoreBufferBlocks) {
    std::memmove(blocks_.data(), Held(0), static_cast<size_t>(held_ * kBlockBytes));
    head_ = 0;
  }
}

void PackedStore::HoldUpTo(int64_t used, int64_t count) {
  if (held_ >= count) return;
  const int64_t from = std::max(held_, used);
  if (count > from) std::memset(Held(from), 0, static_cast<size_t>((count - from) * kBlockBytes));
  held_ = count;
}

void PackedStore::StartInPlace(int64_t block_record) {
  assert(Holds(block_record));
  Retire(block_record);
}

void PackedStore::StoreInPlace([[maybe_unused]] int64_t block_record, int64_t element,
                               std::span<const std::byte> bytes, int64_t trailing_zeros,
                               int64_t count) {
  assert(count >= 0 && count <= kWorkAreaBlocks && first_ == block_record);
  if (count == 0) return;
  const auto offset = static_cast<size_t>(2 * (element - 1));
  const size_t data_end = offset + bytes.size();
  const size_t zeros_end = data_end + static_cast<size_t>(2 * trailing_zeros);
  assert(zeros_end <= static_cast<size_t>(2 * kWorkAreaElements));
  MakeRoomForADataSet();
  // The blocks a WorkArea would hand over: its first is the held record as
  // it stands, every other one zero but for the data set's bytes; none past
  // `count`.
  const auto block_bytes = static_cast<size_t>(kBlockBytes);
  const int64_t used = std::min<int64_t>(
      count,
      static_cast<int64_t>((std::max(block_bytes, zeros_end) + block_bytes - 1) / block_bytes));
  const size_t stored_end = static_cast<size_t>(used) * block_bytes;
  std::byte* start = Held(0);
  if (used > 1) std::memset(start + block_bytes, 0, stored_end - block_bytes);
  if (!bytes.empty() && offset < stored_end) {
    std::memcpy(start + offset, bytes.data(), std::min(data_end, stored_end) - offset);
  }
  if (data_end < stored_end) {
    std::memset(start + data_end, 0, std::min(zeros_end, stored_end) - data_end);
  }
  HoldUpTo(used, count);
}

void PackedStore::Flush() {
  WriteHeld(held_);
  file_.Flush();
}

void PackedStore::Retire(int64_t before) {
  int64_t count = std::min(before - first_, held_);
  if (first_ == 0 || count <= 0) return;
  WriteHeld(count);
  head_ += count;
  held_ -= count;
  first_ = held_ == 0 ? 0 : first_ + count;
}

void PackedStore::WriteHeld(int64_t count) {
  if (first_ == 0 || count <= 0) return;
  // Each record is made in its place among the file's gathered writes: its
  // block, then the zeros after it.
  static_assert(kStoreBufferBlocks * kPackedRecordLength <= RecordFile::kMostRoomBytes);
  std::byte* record = file_.RecordsToFill(first_, count).data();
  for (int64_t j = 0; j < count; ++j, record += kPackedRecordLength) {
    std::memcpy(record, Held(j), static_cast<size_t>(kBlockBytes));
    std::memset(record + kBlockBytes, 0, static_cast<size_t>(kPackedRecordLength - kBlockBytes));
  }
}

void WorkArea::SetBytes(int64_t element, std::span<const std::byte> bytes) {
  size_t offset = static_cast<size_t>(2 * (element - 1));
  assert(element >= 1 && offset + bytes.size() <= bytes_.size());
  // A data set without points hands over no bytes (and perhaps no buffer).
  if (!bytes.empty()) std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
  used_bytes_ = std::max(used_bytes_, static_cast<int64_t>(offset + bytes.size()));
}

}  // namespace morvex
