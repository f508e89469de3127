#include "common/memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvex {

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // Each time the heap grows it grows by 16 MiB more than asked for, so
  // that the blocks and records of one build after the other are laid out
  // in memory already taken rather than in fresh pages each time.
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace morvex
