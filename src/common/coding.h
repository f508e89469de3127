// Little-endian encoding of the binary fields of the bank's records, one
// encode/decode pair per width. The values are built from byte shifts, so the
// bytes on disk are the same whatever machine writes them.
#ifndef MORVEX_COMMON_CODING_H_
#define MORVEX_COMMON_CODING_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace morvex {

// REQUIRES: offset + width <= bytes.size() for every call below.

inline void EncodeU16(std::span<std::byte> bytes, size_t offset, uint16_t value) {
  // The cast keeps the low 8 bits, so 0x1234 is stored as 34 12.
  bytes[offset] = static_cast<std::byte>(value);
  bytes[offset + 1] = static_cast<std::byte>(value >> 8);
}
inline void EncodeU32(std::span<std::byte> bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::byte>(value >> (8 * i));
}
inline void EncodeU64(std::span<std::byte> bytes, size_t offset, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<std::byte>(value >> (8 * i));
}
inline uint16_t DecodeU16(std::span<const std::byte> bytes, size_t offset) {
  // The shift is done in int, where even 0xFF << 8 = 65280 fits; the outer cast narrows the result
  // back to 16 bits.
  return static_cast<uint16_t>(std::to_integer<uint16_t>(bytes[offset]) |
                               (std::to_integer<uint16_t>(bytes[offset + 1]) << 8));
}
inline uint32_t DecodeU32(std::span<const std::byte> bytes, size_t offset) {
  uint32_t value = 0;
  // Each byte is widened to unsigned 32 bits before the shift; as a signed int, a top byte of 0x80
  // or more would run into the sign bit at shift 24.
  for (int i = 0; i < 4; ++i) value |= std::to_integer<uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}
inline uint64_t DecodeU64(std::span<const std::byte> bytes, size_t offset) {
  uint64_t value = 0;
  // Widening to 64 bits has to come first, since shifts up to 56 exceed the width of a 32-bit
  // type.
  for (int i = 0; i < 8; ++i) value |= std::to_integer<uint64_t>(bytes[offset + i]) << (8 * i);
  return value;
}

inline void EncodeI16(std::span<std::byte> b, size_t offset, int16_t v) {
  // The conversion to unsigned is modulo 65536: -2 becomes 0xFFFE and is stored as FE FF.
  EncodeU16(b, offset, static_cast<uint16_t>(v));
}
inline void EncodeI32(std::span<std::byte> b, size_t offset, int32_t v) {
  EncodeU32(b, offset, static_cast<uint32_t>(v));
}
inline void EncodeI64(std::span<std::byte> b, size_t offset, int64_t v) {
  EncodeU64(b, offset, static_cast<uint64_t>(v));
}
inline void EncodeF32(std::span<std::byte> b, size_t offset, float v) {
  // Stores the bit pattern, not a converted number: 1.0f is 0x3F800000, giving bytes 00 00 80 3F.
  // A plain cast to uint32_t would store 1 and lose fractions.
  EncodeU32(b, offset, std::bit_cast<uint32_t>(v));
}
inline void EncodeF64(std::span<std::byte> b, size_t offset, double v) {
  EncodeU64(b, offset, std::bit_cast<uint64_t>(v));
}
inline int16_t DecodeI16(std::span<const std::byte> b, size_t offset) {
  // Undoes EncodeI16: bytes FE FF give 65534, which wraps to -2 as int16_t.
  return static_cast<int16_t>(DecodeU16(b, offset));
}
inline int32_t DecodeI32(std::span<const std::byte> b, size_t offset) {
  return static_cast<int32_t>(DecodeU32(b, offset));
}
inline int64_t DecodeI64(std::span<const std::byte> b, size_t offset) {
  return static_cast<int64_t>(DecodeU64(b, offset));
}
inline float DecodeF32(std::span<const std::byte> b, size_t offset) {
  return std::bit_cast<float>(DecodeU32(b, offset));
}
inline double DecodeF64(std::span<const std::byte> b, size_t offset) {
  // Reassembles the integer first, so `offset` needs no alignment for a double.
  return std::bit_cast<double>(DecodeU64(b, offset));
}

}  // namespace morvex

#endif  // MORVEX_COMMON_CODING_H_
