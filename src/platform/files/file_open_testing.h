// For the tests: a file opened by its path alone, and on Linux the fall-back for kernels
// without openat2, reachable on any kernel. The server opens every file below its root
// (OpenFileBeneath).
#pragma once

#include <string>

#include "platform/files/file_open.h"

// Opens the regular file APath, following links wherever they lead.
TOpenedFile OpenRegularFile(const std::string& APath);

#ifndef _WIN32
// ARelative below ARoot opened as OpenFileBeneath opens it where the kernel cannot resolve
// paths beneath a folder: by the opened file's real path. The descriptor, or -1.
int OpenBeneathWithoutKernelSupport(const std::string& ARoot, const std::string& ARelative);
#endif
