#include "platform/process/heap_reuse.h"

#include <malloc.h>

// The Windows heap keeps freed blocks for reuse by itself.
void KeepFreedMemoryForReuse() {}

// Blocks of more than about half a megabyte are mapped on their own and go back to the
// system when freed; the heap's free pages among the small blocks go back on compaction.
void ReturnFreedMemory() { _heapmin(); }
