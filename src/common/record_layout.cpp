/*
 * Moves single values between a record's bytes and integers, doubles or text. The field's type
 * picks the width, and the byte-level work goes to the Encode and Decode calls of common/coding.h.
 * Nothing is kept between calls, so fields can be written and read in any order. Type mismatches
 * are caught by assertions alone, which a build with NDEBUG drops.
 */
#include "common/record_layout.h"

#include <algorithm>
#include <cassert>

#include "common/coding.h"

namespace morvex {

int BinaryTypeSize(BinaryType type) {
  switch (type) {
    case BinaryType::kI16:
      return 2;
    case BinaryType::kI64:
    case BinaryType::kF64:
      return 8;
    case BinaryType::kLow32:
    case BinaryType::kF32:
      return 4;
    case BinaryType::kText:
      // A text field's length comes from its RecordField, whose size() never asks here for kText.
      return 0;
  }
  return 0;
}

void EncodeInteger(std::span<std::byte> record, int offset, BinaryType type, int64_t value) {
  const auto at = static_cast<size_t>(offset);
  switch (type) {
    case BinaryType::kI16:
      // The cast wraps without a range check: 40000 is stored as -25536.
      EncodeI16(record, at, static_cast<int16_t>(value));
      return;
    case BinaryType::kI64:
      EncodeI64(record, at, value);
      return;
    case BinaryType::kLow32:
      // -2 goes in as 0xFFFFFFFE and DecodeInteger gives -2 again, but 3000000000 comes back as
      // -1294967296.
      EncodeU32(record, at, static_cast<uint32_t>(value));
      return;
    case BinaryType::kF32:
    case BinaryType::kF64:
    case BinaryType::kText:
      break;
  }
  assert(false && "an integer for a field that holds none");
}

void EncodeReal(std::span<std::byte> record, int offset, BinaryType type, double value) {
  const auto at = static_cast<size_t>(offset);
  if (type == BinaryType::kF32) {
    EncodeF32(record, at, static_cast<float>(value));
  } else {
    assert(type == BinaryType::kF64);
    EncodeF64(record, at, value);
  }
}

void EncodeText(std::span<std::byte> record, const RecordField& field, std::string_view text) {
  assert(field.type == BinaryType::kText);
  // substr stops at the end of a shorter text, so "AB" for a field of 4 writes two bytes and
  // "ABCDE" writes "ABCD".
  text = text.substr(0, static_cast<size_t>(field.text_size));
  std::transform(text.begin(), text.end(), record.begin() + field.offset,
                 [](char c) { return static_cast<std::byte>(c); });
}

int64_t DecodeInteger(std::span<const std::byte> record, int offset, BinaryType type) {
  const auto at = static_cast<size_t>(offset);
  switch (type) {
    case BinaryType::kI16:
      return DecodeI16(record, at);
    case BinaryType::kI64:
      return DecodeI64(record, at);
    case BinaryType::kLow32:
      return DecodeI32(record, at);
    case BinaryType::kF32:
    case BinaryType::kF64:
    case BinaryType::kText:
      break;
  }
  assert(false && "an integer from a field that holds none");
  // Reached only with assertions off; the caller cannot tell this 0 from a stored one.
  return 0;
}

double DecodeReal(std::span<const std::byte> record, int offset, BinaryType type) {
  const auto at = static_cast<size_t>(offset);
  // Widening to double is exact, but the rounding done on encoding stays: 0.1 returns as about
  // 0.1000000015.
  if (type == BinaryType::kF32) return DecodeF32(record, at);
  assert(type == BinaryType::kF64);
  return DecodeF64(record, at);
}

std::string DecodeText(std::span<const std::byte> record, const RecordField& field) {
  assert(field.type == BinaryType::kText);
  // Sized up front because transform writes in place. Trailing blanks are kept, so the result
  // always has text_size characters.
  std::string text(static_cast<size_t>(field.text_size), ' ');
  std::transform(record.begin() + field.offset, record.begin() + field.offset + field.text_size,
                 text.begin(), [](std::byte b) { return static_cast<char>(b); });
  return text;
}

}  // namespace morvex
