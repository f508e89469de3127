// Binary records described as data: every field of a record by its offset,
// its type and its name. One description serves both directions: the
// builders encode their values through it and morvex-inspect decodes the
// records through the same description, so that a layout is written down
// once.
#ifndef MORVEX_COMMON_RECORD_LAYOUT_H_
#define MORVEX_COMMON_RECORD_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morvex {

// How a field's bytes hold its value (little-endian, two's complement,
// IEEE 754).
enum class BinaryType : uint8_t {
  kI16,    // 2-byte integer
  kI64,    // 8-byte integer
  kLow32,  // the low 4 bytes of an 8-byte integer (read back sign-extended)
  kF32,    // 4-byte real
  kF64,    // 8-byte real
  kText,   // single-byte characters as they stand, blank-padded
};

inline bool IsRealType(BinaryType type) {
  return type == BinaryType::kF32 || type == BinaryType::kF64;
}

// Bytes of a field of `type`; a text field's size is its own.
int BinaryTypeSize(BinaryType type);

// One field of a record.
struct RecordField {
  std::string_view name;  // as the code and the reports call it ("startPosition")
  int offset;             // bytes from the start of the record
  BinaryType type;
  int text_size = 0;  // characters of a kText field

  int size() const { return type == BinaryType::kText ? text_size : BinaryTypeSize(type); }
};

// REQUIRES for every call: the field lies inside `record`.
//
// An integer into an integer field (kI16 keeps the low 2 bytes, kLow32 the
// low 4).
void EncodeInteger(std::span<std::byte> record, int offset, BinaryType type, int64_t value);
// A real into a real field, rounded to the nearest single for kF32.
void EncodeReal(std::span<std::byte> record, int offset, BinaryType type, double value);
// Text into a text field: its characters from the field's first byte on, cut
// at the field's size; the bytes after them are left as they are.
void EncodeText(std::span<std::byte> record, const RecordField& field, std::string_view text);

int64_t DecodeInteger(std::span<const std::byte> record, int offset, BinaryType type);
double DecodeReal(std::span<const std::byte> record, int offset, BinaryType type);
std::string DecodeText(std::span<const std::byte> record, const RecordField& field);

inline void EncodeInteger(std::span<std::byte> record, const RecordField& field, int64_t value) {
  EncodeInteger(record, field.offset, field.type, value);
}
inline void EncodeReal(std::span<std::byte> record, const RecordField& field, double value) {
  EncodeReal(record, field.offset, field.type, value);
}
inline int64_t DecodeInteger(std::span<const std::byte> record, const RecordField& field) {
  return DecodeInteger(record, field.offset, field.type);
}
inline double DecodeReal(std::span<const std::byte> record, const RecordField& field) {
  return DecodeReal(record, field.offset, field.type);
}

}  // namespace morvex

#endif  // MORVEX_COMMON_RECORD_LAYOUT_H_
