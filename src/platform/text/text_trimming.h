// Trimming and line-cleaning functions: of the settings text, shared with the page
// templates and the edge labels, and of HTTP header values. Pure; safe on any thread.
#pragma once

#include <string>
#include <string_view>

// Removes every leading, then every trailing occurrence of ACh.
std::string TrimChar(std::string_view S, char ACh);
// The two ways blanks are trimmed. They differ on purpose; neither may stand in for the other.
//
// The settings rule, which settings files, placeholder names and edge texts have always been
// read by: at each end a run of spaces, then a run of tabs, then a run of spaces; nothing more.
std::string TrimBlanks(std::string_view S);
// HTTP's optional white space around a header value: every space and tab at each end, in
// any order.
std::string_view TrimSpacesAndTabs(std::string_view S);
// Everything from the first "//" on removed; quotes are not recognised.
std::string StripComment(std::string_view S);
