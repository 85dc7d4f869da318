#include "platform/system/heap_reuse.h"

// The Windows heap keeps freed blocks for reuse by itself.
void KeepFreedMemoryForReuse() {}
