// How the process keeps the memory that a request frees, and when it gives it back.
#pragma once

// Keeps freed memory in the process for the next request instead of handing it back to
// the system at once. A look-up with a batch file builds and frees a few megabytes of
// small blocks; given back after every request, each request pays again for hundreds of
// page faults on fresh memory. Blocks of several megabytes (a huge page body) still go
// back as soon as they are freed. Call once, before the server starts.
void KeepFreedMemoryForReuse();

// Hands the freed memory the process still keeps back to the system, in every thread's
// pool. Takes a few milliseconds on a heap of a hundred megabytes: call it after a large
// request has gone, not after every one, and not on a thread that others wait for.
void ReturnFreedMemory();
