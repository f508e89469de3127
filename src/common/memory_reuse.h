// How the program asks the C library to handle the memory its builds free.
#ifndef MORVEX_COMMON_MEMORY_REUSE_H_
#define MORVEX_COMMON_MEMORY_REUSE_H_

namespace morvex {

// Keeps the memory a build frees (a whole entry file's records, the blocks
// of an export) for the allocations after it, instead of handing it back to
// the system and taking fresh pages again, each of which the system must
// clear and map: in a short run of large builds that costs more than the
// work. Where the C library offers no such setting it does nothing.
void KeepFreedMemoryForReuse();

}  // namespace morvex

#endif  // MORVEX_COMMON_MEMORY_REUSE_H_
