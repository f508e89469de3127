// Keys and hashes of the content of a data set (or an entry), so that
// exact copies are found without keeping the data sets.
//
// ContentKey: 128 bits from two independent 64-bit hashes of its bytes,
// which makes two different data sets with the same key too unlikely to
// matter for a warning.
#ifndef MORVEX_INSPECT_CONTENT_KEY_H_
#define MORVEX_INSPECT_CONTENT_KEY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/prefetch.h"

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

// A 64-bit hash of `bytes`, going on from `hash` (the hash of the bytes
// before them, or kContentSeed), eight bytes at a time. Two contents with
// the same hash are only candidates: whoever finds them compares their
// bytes.
inline constexpr uint64_t kContentSeed = 0x9e3779b97f4a7c15ULL;
inline uint64_t ContentHash(std::span<const std::byte> bytes, uint64_t hash = kContentSeed) {
  const std::byte* at = bytes.data();
  size_t left = bytes.size();
  auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * 0xbf58476d1ce4e5b9ULL;
    hash ^= hash >> 31;
  };
  for (; left >= 8; left -= 8, at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, at, 8);
    mix(word);
  }
  if (left > 0) {
    uint64_t word = 0;
    std::memcpy(&word, at, left);
    mix(word ^ (uint64_t{left} << 56));
  }
  mix(bytes.size());
  return hash;
}

// Numbers (of data sets, entries) by the hash of their content, in a flat
// table of 8-byte entries, each the high bits of a hash beside a number, so
// that a million numbers take 9.2 MB. Numbers whose hashes share those bits
// (the same content, or now and then another) hang in a chain from one
// entry, in the order added; the chains' links take a table of their own,
// of which only the pages that chains reach are ever touched. Who looks a
// hash up is given its numbers one after the other and compares their
// contents itself.
class ContentIndex {
 public:
  // Room for `most` numbers from 1 to `largest` (numbers beyond are not
  // held: no bank holds 2^32 data sets).
  ContentIndex(int64_t most, int64_t largest);
  ~ContentIndex();
  ContentIndex(const ContentIndex&) = delete;
  ContentIndex& operator=(const ContentIndex&) = delete;

  // Asks the processor for the table's memory where `hash` is looked up,
  // ahead of the lookup (a hint only).
  void Prefetch(uint64_t hash) const {
    if (capacity_ != 0) PrefetchForRead(entries_ + Home(hash));
  }

  // Adds `number` under `hash`, after the numbers added under it before.
  void Add(uint64_t hash, int64_t number);
  // The first number under `hash` (earliest added first) for which
  // `same(number)` is true; 0 when there is none. With `take`, that number
  // is taken out of the index.
  template <typename Same>
  int64_t Find(uint64_t hash, Same same, bool take = false);

 private:
  size_t Home(uint64_t hash) const;
  uint64_t Tag(uint64_t hash) const { return hash >> bits_ << bits_; }
  int64_t NumberOf(uint64_t entry) const { return static_cast<int64_t>(entry & mask_); }
  // The number after `number` in its chain (the chain is a ring: the
  // entry holds its last number, whose link leads to the first).
  uint32_t& Link(int64_t number) { return links_[static_cast<size_t>(number)]; }

  size_t capacity_ = 0;
  size_t used_ = 0;    // entries not free
  int bits_ = 1;       // the low bits of an entry that hold its number
  uint64_t mask_ = 1;  // of those bits; a number all ones marks an emptied entry
  int64_t largest_ = 0;
  uint64_t* entries_ = nullptr;  // 0: free
  uint32_t* links_ = nullptr;    // by number; 0: the number's chain holds it alone
};

template <typename Same>
int64_t ContentIndex::Find(uint64_t hash, Same same, bool take) {
  if (capacity_ == 0) return 0;
  const uint64_t tag = Tag(hash);
  for (size_t slot = Home(hash);; slot = slot + 1 == capacity_ ? 0 : slot + 1) {
    uint64_t& entry = entries_[slot];
    if (entry == 0) return 0;
    if ((entry & ~mask_) != tag || (entry & mask_) == mask_) continue;
    // The chain from its first number on; `before` is the one before each.
    const int64_t last = NumberOf(entry);
    int64_t before = last;
    int64_t number = Link(last) == 0 ? last : Link(last);
    for (;;) {
      if (same(number)) {
        if (take) {
          if (number == last && Link(last) == 0) {
            entry = tag | mask_;  // the chain is empty now
          } else {
            const int64_t after = Link(number);
            Link(before) = static_cast<uint32_t>(after);
            if (number == last) entry = tag | static_cast<uint64_t>(before);
            if (Link(before) == before) Link(before) = 0;  // alone again
            Link(number) = 0;
          }
        }
        return number;
      }
      if (number == last) break;
      before = number;
      number = Link(number);
    }
  }
}

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_CONTENT_KEY_H_
