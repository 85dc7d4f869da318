/*
 * Asks Windows for the text of an error code, converts it to UTF-8 and trims its end.
 */
#include "platform/process/system_error_text.h"

#include <windows.h>

#include "platform/text/wide_text.h"

std::string SystemErrorText(unsigned long AError) {
  wchar_t* Buffer = nullptr;
  // The system allocates the text and stores its address in Buffer, hence the cast and the
  // LocalFree below. Placeholders such as %1 stay as they are, since no arguments are passed.
  const DWORD Length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, AError,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  std::string Text = Length == 0 ? "error " + std::to_string(AError) : Utf8FromWide(std::wstring_view(Buffer, Length));
  if (Buffer) LocalFree(Buffer);
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' ' || Text.back() == '.')) {
    Text.pop_back();
  }
  return Text;
}
