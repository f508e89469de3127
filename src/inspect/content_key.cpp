#include "inspect/content_key.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace morvex::inspect {

ContentIndex::ContentIndex(int64_t most, int64_t largest) {
  largest_ = std::clamp<int64_t>(largest, 0, std::numeric_limits<uint32_t>::max() - 1);
  most = std::clamp<int64_t>(most, 0, largest_);
  if (most == 0) return;
  while ((uint64_t{1} << bits_) <= static_cast<uint64_t>(largest_) + 1) ++bits_;
  mask_ = (uint64_t{1} << bits_) - 1;
  // Seven eighths full at most. Both tables come zeroed from the system and
  // cost memory only where they are written.
  capacity_ = static_cast<size_t>(most) + static_cast<size_t>(most) / 7 + 1;
  entries_ = static_cast<uint64_t*>(std::calloc(capacity_, sizeof(uint64_t)));
  links_ = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(largest_) + 1, sizeof(uint32_t)));
  if (entries_ == nullptr || links_ == nullptr) {
    std::free(entries_);
    std::free(links_);
    throw std::bad_alloc();
  }
}

ContentIndex::~ContentIndex() {
  std::free(entries_);
  std::free(links_);
}

size_t ContentIndex::Home(uint64_t hash) const {
  // The slot from bits other than the tag's, spread over the table.
  uint64_t mixed = (hash ^ (hash >> 29)) * 0x94d049bb133111ebULL;
  mixed ^= mixed >> 32;
  // (mixed * capacity) >> 64, without a 128-bit integer.
  const uint64_t high = mixed >> 32;
  const uint64_t low = mixed & 0xffffffffULL;
  const uint64_t size_high = static_cast<uint64_t>(capacity_) >> 32;
  const uint64_t size_low = static_cast<uint64_t>(capacity_) & 0xffffffffULL;
  const uint64_t low_low = low * size_low;
  const uint64_t middle = high * size_low + (low_low >> 32);
  const uint64_t other = low * size_high + (middle & 0xffffffffULL);
  const uint64_t product = high * size_high + (middle >> 32) + (other >> 32);
  return static_cast<size_t>(product);
}

void ContentIndex::Add(uint64_t hash, int64_t number) {
  if (capacity_ == 0 || number < 1 || number > largest_) return;
  const uint64_t tag = Tag(hash);
  for (size_t slot = Home(hash);; slot = slot + 1 == capacity_ ? 0 : slot + 1) {
    uint64_t& entry = entries_[slot];
    if (entry == 0) {
      // A table that is full holds nothing more: its owner sized it.
      if (used_ + 1 >= capacity_) return;
      ++used_;
      entry = tag | static_cast<uint64_t>(number);
      return;
    }
    if ((entry & ~mask_) == tag && (entry & mask_) == mask_) {
      entry = tag | static_cast<uint64_t>(number);
      return;
    }
    if ((entry & ~mask_) != tag) continue;
    const int64_t last = NumberOf(entry);
    const uint32_t first = Link(last) == 0 ? static_cast<uint32_t>(last) : Link(last);
    Link(number) = first;
    Link(last) = static_cast<uint32_t>(number);
    entry = tag | static_cast<uint64_t>(number);
    return;
  }
}

}  // namespace morvex::inspect
