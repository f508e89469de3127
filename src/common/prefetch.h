// Fetching memory ahead of its use, for the loops that visit records in an
// order of their own (the ACT lines in sorted order), where every record
// would otherwise wait for the memory on its own.
#ifndef MORVEX_COMMON_PREFETCH_H_
#define MORVEX_COMMON_PREFETCH_H_

#include <cstddef>

namespace morvex {

// How many items ahead such a loop asks for: enough to cover the time memory
// held by another core takes to come.
inline constexpr size_t kPrefetchDistance = 16;

// Asks the processor to bring the bytes at `address` into its cache; a hint
// only, which changes nothing a program computes.
inline void PrefetchForRead(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address, 0, 3);
#else
  (void)address;
#endif
}

}  // namespace morvex

#endif  // MORVEX_COMMON_PREFETCH_H_
