// The program's command-line runs (--headless, --check, --help, ...) write to the console it
// was started from. On Windows the program is a window program, which gets no console of its
// own: it joins its starter's console, if there is one.
#pragma once

#ifdef _WIN32
void UseParentConsole();
#else
inline void UseParentConsole() {}
#endif
