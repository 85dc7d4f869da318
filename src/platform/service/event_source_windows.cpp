/*
 * Registers an event source under the Application log in the registry and reports events through a
 * handle to a source. In InstallEventSource each registry step runs only if the one before
 * succeeded, and the first failure supplies the error text. TEventSource holds its handle from
 * constructor to destructor; a failed opening shows only when Report answers false.
 */
#include "platform/service/event_source.h"

#include <windows.h>

#include "platform/process/owned_handle.h"
#include "platform/process/system_error_text.h"
#include "platform/text/wide_text.h"

// Report casts the enum straight to the type the system expects, so the build stops if the values
// ever differ.
static_assert(static_cast<WORD>(TSystemEventType::Error) == EVENTLOG_ERROR_TYPE &&
              static_cast<WORD>(TSystemEventType::Warning) == EVENTLOG_WARNING_TYPE &&
              static_cast<WORD>(TSystemEventType::Information) == EVENTLOG_INFORMATION_TYPE);

namespace {

const std::wstring ApplicationLogKey = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

std::string RegistryError(LSTATUS ACode) {
  // The number follows the text: code 5 reads "Access is denied (5)" where the system has the
  // English text.
  return SystemErrorText(static_cast<DWORD>(ACode)) + " (" + std::to_string(ACode) + ")";
}

}  // namespace

bool InstallEventSource(const std::string& AName, const std::string& AMessageFile, std::string& AError) {
  TOwnedRegistryKey Key;
  LSTATUS Result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (ApplicationLogKey + WideFromUtf8(AName)).c_str(), 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, Key.Out(), nullptr);
  if (Result == ERROR_SUCCESS) {
    const std::wstring File = WideFromUtf8(AMessageFile);
    // The size is in bytes and counts the terminating zero: a path of 10 characters takes 22
    // bytes.
    Result = RegSetValueExW(Key.Get(), L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(File.c_str()),
                            static_cast<DWORD>((File.size() + 1) * sizeof(wchar_t)));
  }
  if (Result == ERROR_SUCCESS) {
    const DWORD Types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    Result = RegSetValueExW(Key.Get(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Types),
                            sizeof Types);
  }
  if (Result != ERROR_SUCCESS) AError = RegistryError(Result);
  return Result == ERROR_SUCCESS;
}

void RemoveEventSource(const std::string& AName) {
  // The result is dropped, so a key that is not there passes quietly.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, (ApplicationLogKey + WideFromUtf8(AName)).c_str());
}

TEventSource::TEventSource(const std::string& AName)
    : FHandle(RegisterEventSourceW(nullptr, WideFromUtf8(AName).c_str())) {}

TEventSource::~TEventSource() {
  if (FHandle) DeregisterEventSource(FHandle);
}

bool TEventSource::Report(TSystemEventType AType, uint32_t AEventId, const std::string& AText) {
  if (!FHandle) return false;
  const std::wstring Text = WideFromUtf8(AText);
  // Points into Text, which must stay alive until ReportEventW returns.
  const wchar_t* Strings[] = {Text.c_str()};
  return ReportEventW(FHandle, static_cast<WORD>(AType), 0, AEventId, nullptr, 1, 0, Strings, nullptr);
}
