#include "platform/process/heap_reuse.h"

#include <malloc.h>

void KeepFreedMemoryForReuse() {
#ifdef __GLIBC__
  // Fixed thresholds also end glibc's own adjusting of them, which after one large page
  // would keep every later large block in the heap.
  mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
#endif
}

void ReturnFreedMemory() {
#ifdef __GLIBC__
  // The trim threshold only cuts the top of the main pool; this also gives back the free
  // pages inside every pool, where a large request's blocks lay among small ones that live on.
  malloc_trim(0);
#endif
}
