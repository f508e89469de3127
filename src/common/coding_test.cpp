// The binary fields of the bank's records against their bytes on disk,
// written out by hand: every width, both signs, the extremes, and reals
// whose bits are worked out from sign, exponent and fraction. Each value is
// encoded at an odd offset between guard bytes (which must stay as they
// are) and decoded back from the hand-written bytes.
#include "common/coding.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace morvex {
namespace {

// Three is not a multiple of 2, 4 or 8, so a codec that wrote at the start of the buffer, or
// rounded the offset to the field's size, would miss the expected place.
constexpr size_t kOffset = 3;
// A5 occurs in none of the rows below, so a byte the encoder leaves unwritten inside the field
// shows up as clearly as one written outside it.
constexpr std::byte kGuard{0xA5};

// "FD FF" -> the bytes FD FF.
std::vector<std::byte> Hex(const std::string& text) {
  std::vector<std::byte> bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    // Takes the two digits at i; the two increments of i then step past the pair. For "FD FF", i =
    // 0 gives FD, i = 2 is the blank and i = 3 gives FF. A pair that does not start with a hex
    // digit makes std::stoi throw.
    bytes.push_back(static_cast<std::byte>(std::stoi(text.substr(i, 2), nullptr, 16)));
    ++i;
  }
  return bytes;
}

template <typename T>
struct Row {
  T value;
  const char* bytes;  // on disk, lowest offset first
};

// The bits of a value, so that -0.0 and NaN compare as stored.
template <typename T>
auto Bits(T value) {
  // Compared as floats, -0.0 equals 0.0, so a lost sign would pass, and NaN differs from itself,
  // so a right result would fail. As bits, -0.0f is 0x80000000 and 0.0f is 0.
  if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<uint32_t>(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<uint64_t>(value);
  } else {
    return value;
  }
}

// Callers name T and leave N to be deduced from the array. Encoding and decoding are checked
// separately against the same row, so a byte order wrong in both directions cannot cancel out.
template <typename T, size_t N>
void CheckTable(const std::array<Row<T>, N>& rows, void (*encode)(std::span<std::byte>, size_t, T),
                T (*decode)(std::span<const std::byte>, size_t)) {
  for (const Row<T>& row : rows) {
    const std::vector<std::byte> expected = Hex(row.bytes);
    // Catches a row typed with too few or too many bytes. The assertion leaves only this function,
    // so the calling test still goes on to its next table.
    ASSERT_EQ(expected.size(), sizeof(T)) << row.bytes;

    // For a 4-byte type this is 9 bytes: three guards, the field, two guards.
    std::vector<std::byte> buffer(kOffset + sizeof(T) + 2, kGuard);
    encode(buffer, kOffset, row.value);
    std::vector<std::byte> want(kOffset, kGuard);
    want.insert(want.end(), expected.begin(), expected.end());
    want.insert(want.end(), 2, kGuard);
    // Comparing whole buffers finds a wrong byte in the field and a changed guard in one step.
    EXPECT_EQ(buffer, want) << "encoding " << row.bytes;

    // No guard follows the field here, so decoding must accept a field that ends exactly where the
    // span does.
    std::vector<std::byte> stored(kOffset, kGuard);
    stored.insert(stored.end(), expected.begin(), expected.end());
    EXPECT_EQ(Bits(decode(stored, kOffset)), Bits(row.value)) << "decoding " << row.bytes;
  }
}

TEST(CodingTest, UnsignedIntegers) {
  CheckTable<uint16_t>(std::to_array<Row<uint16_t>>({
                           {0, "00 00"},
                           {1, "01 00"},
                           {256, "00 01"},
                           {0x1234, "34 12"},
                           {0xFFFF, "FF FF"},
                       }),
                       EncodeU16, DecodeU16);
  // 2048 is 0x800, so its only nonzero byte is the second, 08.
  CheckTable<uint32_t>(std::to_array<Row<uint32_t>>({
                           {0, "00 00 00 00"},
                           {2048, "00 08 00 00"},
                           {0x12345678, "78 56 34 12"},
                           {0x80000000, "00 00 00 80"},
                           {0xFFFFFFFF, "FF FF FF FF"},
                       }),
                       EncodeU32, DecodeU32);
  // 2^32 sets only the fifth byte; a path through 32 bits would turn it into 0.
  CheckTable<uint64_t>(std::to_array<Row<uint64_t>>({
                           {0, "00 00 00 00 00 00 00 00"},
                           {uint64_t{1} << 32, "00 00 00 00 01 00 00 00"},
                           {0x0123456789ABCDEF, "EF CD AB 89 67 45 23 01"},
                           {0xFFFFFFFFFFFFFFFF, "FF FF FF FF FF FF FF FF"},
                       }),
                       EncodeU64, DecodeU64);
}

TEST(CodingTest, SignedIntegersInTwosComplement) {
  // A negative value is stored as 2^16 plus the value: -3 becomes 0xFFFD, lowest byte first FD FF.
  CheckTable<int16_t>(std::to_array<Row<int16_t>>({
                          {0, "00 00"},
                          {3, "03 00"},
                          {-1, "FF FF"},
                          {-3, "FD FF"},
                          {-256, "00 FF"},
                          {32767, "FF 7F"},
                          {-32768, "00 80"},
                      }),
                      EncodeI16, DecodeI16);
  // -100000 is stored as 2^32 - 100000 = 0xFFFE7960, hence 60 79 FE FF.
  CheckTable<int32_t>(std::to_array<Row<int32_t>>({
                          {0, "00 00 00 00"},
                          {100000, "A0 86 01 00"},
                          {-3, "FD FF FF FF"},
                          {-100000, "60 79 FE FF"},
                          {std::numeric_limits<int32_t>::max(), "FF FF FF 7F"},
                          {std::numeric_limits<int32_t>::min(), "00 00 00 80"},
                      }),
                      EncodeI32, DecodeI32);
  // The rows of plus and minus 2^32 have a zero lower half, so the sign and size show only in the
  // upper four bytes.
  CheckTable<int64_t>(std::to_array<Row<int64_t>>({
                          {0, "00 00 00 00 00 00 00 00"},
                          {4294967296, "00 00 00 00 01 00 00 00"},
                          {-3, "FD FF FF FF FF FF FF FF"},
                          {-4294967296, "00 00 00 00 FF FF FF FF"},
                          {std::numeric_limits<int64_t>::max(), "FF FF FF FF FF FF FF 7F"},
                          {std::numeric_limits<int64_t>::min(), "00 00 00 00 00 00 00 80"},
                      }),
                      EncodeI64, DecodeI64);
}

TEST(CodingTest, RealsAsIeeeSingleAndDouble) {
  // The exponent is stored plus 127, above 23 fraction bits: 1.0f is 127 shifted left by 23,
  // 0x3F800000. 298.15f lies between 2^8 and 2^9, so it stores 135.
  CheckTable<float>(std::to_array<Row<float>>({
                        {0.0f, "00 00 00 00"},
                        {-0.0f, "00 00 00 80"},
                        {1.0f, "00 00 80 3F"},     // exponent 127
                        {0.5f, "00 00 00 3F"},     // exponent 126
                        {-2.0f, "00 00 00 C0"},    // sign, exponent 128
                        {0.1f, "CD CC CC 3D"},     // fraction rounded up
                        {298.15f, "33 13 95 43"},  // 0x43951333
                        {std::numeric_limits<float>::max(), "FF FF 7F 7F"},
                        {std::numeric_limits<float>::denorm_min(), "01 00 00 00"},
                        {-std::numeric_limits<float>::infinity(), "00 00 80 FF"},
                        {std::numeric_limits<float>::quiet_NaN(), "00 00 C0 7F"},
                    }),
                    EncodeF32, DecodeF32);
  // The exponent is stored plus 1023, above 52 fraction bits. 101325 is 0x18BCD, or 1.8BCD (hex)
  // times 2^16, so it stores 1039 (0x40F) followed by 8BCD, giving 0x40F8BCD000000000.
  CheckTable<double>(std::to_array<Row<double>>({
                         {0.0, "00 00 00 00 00 00 00 00"},
                         {-0.0, "00 00 00 00 00 00 00 80"},
                         {1.0, "00 00 00 00 00 00 F0 3F"},       // exponent 1023
                         {-3.0, "00 00 00 00 00 00 08 C0"},      // sign, exponent 1024
                         {0.1, "9A 99 99 99 99 99 B9 3F"},       // fraction rounded up
                         {101325.0, "00 00 00 00 D0 BC F8 40"},  // exponent 1039
                         {std::numeric_limits<double>::lowest(), "FF FF FF FF FF FF EF FF"},
                         {std::numeric_limits<double>::infinity(), "00 00 00 00 00 00 F0 7F"},
                     }),
                     EncodeF64, DecodeF64);
}

}  // namespace
}  // namespace morvex
