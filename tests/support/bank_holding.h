// What a packed bank (VLE, LLE, HE, GLE, CPE) holds, taken from the bytes of
// its three files, for tests that compare banks byte for byte.
#ifndef MORVEX_TESTS_SUPPORT_BANK_HOLDING_H_
#define MORVEX_TESTS_SUPPORT_BANK_HOLDING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvex::testing {

inline int64_t DecodeI64(std::string_view bytes, size_t offset) {
  uint64_t value = 0;
  for (int k = 7; k >= 0; --k) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(k)]);
  }
  return static_cast<int64_t>(value);
}

// Byte offset of element E of a PackedDataFile (256 elements in the first
// 512 bytes of each 2048-byte record).
inline int64_t ElementOffset(int64_t element) {
  return (element - 1) / 256 * 2048 + 2 * ((element - 1) % 256);
}

// What a bank holds: its counters and every byte of the data sets it
// counts (PointerFile records 1-8 and 11 to 10+N, index records 1 to N,
// the PackedDataFile up to its next free element).
struct Holding {
  int64_t count = -1;  // -1: the PointerFile lacks its counters
  int64_t next_position = 0;
  std::string pointer_records;  // records 9 and 10 left out: they change with every commit
  std::string index_records;
  std::string packed_elements;
};

// The bank's files as `read(file, most)` gives them: the first `most` bytes
// (fewer where the file is shorter) of the PointerFile (file 0), the
// PackedDataFile (1) or the DataSetIndexFile (2).
template <typename Read>
Holding HoldingFrom(int64_t index_record_length, Read read) {
  Holding holding;
  const std::string counters = read(0, 160);
  if (counters.size() < 160) return holding;
  holding.count = DecodeI64(counters, 128) - 1;
  holding.next_position = DecodeI64(counters, 144);
  if (holding.count < 0 || holding.next_position < 1) return holding;
  holding.pointer_records = read(0, static_cast<size_t>(16 * (10 + holding.count)));
  holding.pointer_records.erase(128, 32);
  holding.index_records = read(2, static_cast<size_t>(holding.count * index_record_length));
  holding.packed_elements = read(1, static_cast<size_t>(ElementOffset(holding.next_position)));
  return holding;
}

}  // namespace morvex::testing

#endif  // MORVEX_TESTS_SUPPORT_BANK_HOLDING_H_
