// HTML escaping of texts that come from the request or the data files.
#pragma once

#include <string>
#include <string_view>

// The text with "&", "<", ">", '"' and "'" written as character references; every other
// character copied unchanged.
std::string HtmlEscape(std::string_view AText);
// The character reference that stands for AChar, or the empty text when AChar stays as it is.
std::string_view HtmlReference(char AChar);
