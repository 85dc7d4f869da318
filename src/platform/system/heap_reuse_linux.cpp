#include "platform/system/heap_reuse.h"

#include <malloc.h>

void KeepFreedMemoryForReuse() {
#ifdef __GLIBC__
  // Fixed thresholds also end glibc's own adjusting of them, which after one large page
  // would keep every later large block in the heap.
  mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
#endif
}
