// The string table of the executable's resources (zivazu.rc).
#include "platform/resources/string_table.h"

#include <windows.h>

#include "platform/text/wide_text.h"

std::string LoadResString(int AId) {
  // With a zero capacity LoadStringW answers a pointer to the text inside the resource.
  const wchar_t* Text = nullptr;
  const int Length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(AId),
                                 reinterpret_cast<wchar_t*>(&Text), 0);
  if (Length <= 0 || !Text) return {};
  return Utf8FromWide(std::wstring_view(Text, static_cast<size_t>(Length)));
}
