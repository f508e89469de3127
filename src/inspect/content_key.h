// A key for the content of a data set, so that exact copies are found
// without keeping the data sets: 128 bits from two independent 64-bit
// hashes of its bytes, which makes two different data sets with the same
// key too unlikely to matter for a warning.
#ifndef MORVEX_INSPECT_CONTENT_KEY_H_
#define MORVEX_INSPECT_CONTENT_KEY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace morvex::inspect {

struct ContentKey {
  uint64_t first = 0;
  uint64_t second = 0;

  bool operator==(const ContentKey&) const = default;
};

struct ContentKeyHash {
  size_t operator()(const ContentKey& key) const { return static_cast<size_t>(key.first); }
};

class ContentKeyBuilder {
 public:
  void Add(std::span<const std::byte> bytes) {
    for (std::byte b : bytes) {
      const auto value = std::to_integer<uint64_t>(b);
      first_ = (first_ ^ value) * 0x100000001b3ULL;  // FNV-1a
      second_ = (second_ + value + 1) * 0x9e3779b97f4a7c15ULL;
      second_ ^= second_ >> 29;
    }
    length_ += bytes.size();
  }
  void AddReal32(float value) {
    std::byte bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    Add(bytes);
  }
  void AddInteger16(int64_t value) {
    const auto low = static_cast<uint16_t>(value);
    const std::byte bytes[2] = {static_cast<std::byte>(low & 0xff),
                                static_cast<std::byte>(low >> 8)};
    Add(bytes);
  }
  ContentKey Key() const { return {first_ ^ length_, second_}; }

 private:
  uint64_t first_ = 0xcbf29ce484222325ULL;
  uint64_t second_ = 0x2545f4914f6cdd1dULL;
  uint64_t length_ = 0;
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_CONTENT_KEY_H_
