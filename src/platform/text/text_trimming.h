// Line-cleaning functions of the settings text, shared with the page templates and the
// edge labels. Pure; safe on any thread.
#pragma once

#include <string>
#include <string_view>

// Removes every leading, then every trailing occurrence of ACh.
std::string TrimChar(std::string_view S, char ACh);
// At each end a run of spaces, then a run of tabs, then a run of spaces; nothing more.
std::string TrimBlanks(std::string_view S);
// Everything from the first "//" on removed; quotes are not recognised.
std::string StripComment(std::string_view S);
