// For the tests of opening below a root on Linux: the fall-back for kernels without
// openat2, reachable on any kernel.
#pragma once

#include <string>

// ARelative below ARoot opened as OpenFileBeneath opens it where the kernel cannot resolve
// paths beneath a folder: by the opened file's real path. The descriptor, or -1.
int OpenBeneathWithoutKernelSupport(const std::string& ARoot, const std::string& ARelative);
