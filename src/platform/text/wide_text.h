// Windows only: UTF-8 to and from the UTF-16 of the W functions. Invalid UTF-8 becomes
// U+FFFD, an unpaired surrogate likewise.
#pragma once

#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view AText);
std::string Utf8FromWide(std::wstring_view AText);
