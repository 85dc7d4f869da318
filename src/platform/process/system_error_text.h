// Windows only: the system's text for a Win32 error code, in English words where the system
// has them, without the line break and full stop it ends with ("error 1234" when it has none).
#pragma once

#include <string>

std::string SystemErrorText(unsigned long AError);
