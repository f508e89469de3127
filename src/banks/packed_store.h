// The packed store of the VLE, LLE, HE, GLE and CPE banks.
//
// The PackedDataFile is a sequence of 2-byte elements numbered from 1.
// Element E lies in record (E-1) div 256 + 1 at byte 2*((E-1) mod 256): each
// 2048-byte record carries one block of 256 elements (512 bytes) in its
// bytes 0-511, and its bytes 512-2047 are zero. Inside a data set an 8-byte
// integer takes 4 elements and a real 2 elements as an IEEE single, always
// from an odd element, so that no real crosses a block.
//
// A data set is assembled in the WorkArea: 11 blocks (2816 elements) whose
// element j stands for element (B-1)*256 + j of the file, B being the record
// in which the data set starts. Block B is read back first, so that the data
// sets stored before the start element are written back unchanged.
#ifndef MORVEX_BANKS_PACKED_STORE_H_
#define MORVEX_BANKS_PACKED_STORE_H_

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/coding.h"
#include "common/file_formats.h"
#include "common/record_file.h"

namespace morvex {

inline constexpr int64_t kWorkAreaBlocks = 11;
inline constexpr int64_t kWorkAreaElements = kWorkAreaBlocks * kElementsPerBlock;  // 2816
// Beyond this a position would put records past any real file (and past
// 64-bit offsets): a PointerFile that holds one is damaged.
inline constexpr int64_t kMostPosition = int64_t{1} << 50;

// Where a data set starting at element `position` (P) lies.
struct StartPlace {
  int64_t block_record;  // B = (P-1) div 256 + 1
  int64_t element;       // o = (P-1) mod 256 + 1, within the WorkArea
};
StartPlace PlaceOf(int64_t position);

class WorkArea {
 public:
  WorkArea();

  // Elements 1-256 receive record `block_record` of the file when it exists;
  // every other element is 0.
  void Load(RecordFile& packed_data_file, int64_t block_record);

  // Elements are numbered from 1. REQUIRES: the bytes lie inside the area.
  void SetBytes(int64_t element, std::span<const std::byte> bytes);
  void SetElement(int64_t element, int16_t value) {
    assert(element >= 1 && element <= kWorkAreaElements);
    EncodeI16(bytes_, static_cast<size_t>(2 * (element - 1)), value);
    used_bytes_ = std::max(used_bytes_, 2 * element);
  }
  void SetReal(int64_t element, float value) {
    assert(element >= 1 && element + 1 <= kWorkAreaElements);
    EncodeF32(bytes_, static_cast<size_t>(2 * (element - 1)), value);
    used_bytes_ = std::max(used_bytes_, 2 * element + 2);
  }

  // `count` elements from `element` on. REQUIRES: they lie inside the area.
  std::span<const std::byte> Elements(int64_t element, int64_t count) const {
    assert(element >= 1 && count >= 0 && element - 1 + count <= kWorkAreaElements);
    return std::span(bytes_).subspan(static_cast<size_t>(2 * (element - 1)),
                                     static_cast<size_t>(2 * count));
  }
  // Block j (0 to 10) of the area, 512 bytes.
  std::span<const std::byte> Block(int64_t j) const {
    return std::span(bytes_).subspan(static_cast<size_t>(j * kBlockBytes),
                                     static_cast<size_t>(kBlockBytes));
  }
  // Elements 1-256 receive `block`; every other element is 0.
  void LoadFirstBlock(std::span<const std::byte> block);

  // Blocks from the first on that may hold anything but zeros: every block
  // after them is all zero.
  int64_t used_blocks() const { return (used_bytes_ + kBlockBytes - 1) / kBlockBytes; }

 private:
  // Zeroes what the last data set used; the rest is zero already.
  void Clear();

  std::array<std::byte, 2 * kWorkAreaElements> bytes_;
  int64_t used_bytes_ = 2 * kWorkAreaElements;  // bytes_ beyond this are zero
  std::vector<std::byte> record_;               // the start record as read, 2048 bytes
};

// The PackedDataFile as one build sees it. The records that the next data
// set may still change (from the start record of the last data set on) are
// held in memory, so that a data set's start block is not read back from the
// file and every record goes to the file once, in large writes, when no later
// data set can reach it. Flush() hands the held records over as well (for a
// commit point); they stay held, and go again once more when they are final.
class PackedStore {
 public:
  // `file` must outlive the store.
  explicit PackedStore(RecordFile& file) : file_(file) {}

  // Loads `area` for a data set starting in record `block_record`: its first
  // block is that record as it stands now, the rest zero.
  // REQUIRES: block_record is not below the start record of the data set
  // stored last.
  void Load(WorkArea& area, int64_t block_record);
  // Takes records block_record to block_record+count-1 from `area`.
  void Store(const WorkArea& area, int64_t block_record, int64_t count);

  // Whether record `block_record` is held: a data set starting there can be
  // stored with StartInPlace and StoreInPlace, without a WorkArea.
  bool Holds(int64_t block_record) const {
    return first_ != 0 && block_record >= first_ && block_record < first_ + held_;
  }
  // What Load does for a data set starting in the held record `block_record`,
  // short of filling a WorkArea. REQUIRES: Holds(block_record).
  void StartInPlace(int64_t block_record);
  // Stores a data set as Load, WorkArea::SetBytes(element, bytes), zeros in
  // the `trailing_zeros` elements after them and Store(area, block_record,
  // count) would, straight into the held records. REQUIRES: StartInPlace
  // (block_record) was the last call, and the bytes and zeros fit the
  // WorkArea from `element` on.
  void StoreInPlace(int64_t block_record, int64_t element, std::span<const std::byte> bytes,
                    int64_t trailing_zeros, int64_t count);
  void Flush();

 private:
  void Retire(int64_t before);  // hands the held records below `before` over and drops them
  // Moves the held blocks to the front of the buffer when a data set's
  // eleven blocks would not fit after them.
  void MakeRoomForADataSet();
  // After a data set's first `used` blocks were put in place: `count`
  // blocks are held, those past the ones held before and past `used` zero.
  void HoldUpTo(int64_t used, int64_t count);
  void WriteHeld(int64_t count);  // hands the first `count` held records over

  std::byte* Held(int64_t j) { return blocks_.data() + (head_ + j) * kBlockBytes; }

  RecordFile& file_;
  int64_t first_ = 0;  // record of the first held block; 0: none held
  int64_t held_ = 0;   // blocks held
  // The held blocks, 512 bytes each, from block head_ of the buffer on; the
  // buffer has room for many, so that letting the first go moves nothing.
  int64_t head_ = 0;
  std::vector<std::byte> blocks_;
};

// Stores a data set's point values one after the other from element q on.
// A value that would run past the end of the WorkArea is not stored: the
// data set does not fit, which its packer says.
class PointPacker {
 public:
  PointPacker(WorkArea& area, int64_t first_element) : area_(area), next_(first_element) {}

  // A real of two elements, rounded to single precision; false where it
  // does not fit.
  [[nodiscard]] bool Real(double value) {
    if (next_ + 1 > kWorkAreaElements) return false;
    area_.SetReal(next_, static_cast<float>(value));
    next_ += 2;
    return true;
  }
  // One 2-byte element; false where it does not fit.
  [[nodiscard]] bool Element(int16_t value) {
    if (next_ > kWorkAreaElements) return false;
    area_.SetElement(next_, value);
    next_ += 1;
    return true;
  }

  // The element after the last one stored (q).
  int64_t next() const { return next_; }

 private:
  WorkArea& area_;
  int64_t next_;
};

}  // namespace morvex

#endif  // MORVEX_BANKS_PACKED_STORE_H_
