// A handle of the system that its owner closes: a file descriptor on Linux; a file, kernel
// object, registry key or service handle on Windows. It is closed once on every path out
// of its scope, unless handed over by Release; Close closes it at once and tells whether
// the system reported a failure (a write-back that did not succeed).
#pragma once

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// TKind names the handle's type, the value that holds no handle and the call that closes it:
//   struct TKind { using THandle = ...; static THandle None(); static bool Close(THandle); };
template <class TKind>
class TOwnedHandle {
 public:
  using THandle = typename TKind::THandle;

  TOwnedHandle() = default;
  explicit TOwnedHandle(THandle AHandle) : FHandle(AHandle) {}
  ~TOwnedHandle() { Close(); }
  TOwnedHandle(TOwnedHandle&& AOther) noexcept : FHandle(AOther.Release()) {}
  TOwnedHandle& operator=(TOwnedHandle&& AOther) noexcept {
    if (this != &AOther) {
      Close();
      FHandle = AOther.Release();
    }
    return *this;
  }
  TOwnedHandle(const TOwnedHandle&) = delete;
  TOwnedHandle& operator=(const TOwnedHandle&) = delete;

  explicit operator bool() const { return FHandle != TKind::None(); }
  THandle Get() const { return FHandle; }
  // Where a call that answers a handle through a pointer writes it; a handle held before
  // is closed first.
  THandle* Out() {
    Close();
    return &FHandle;
  }
  THandle Release() { return std::exchange(FHandle, TKind::None()); }
  // True when the handle closed without a failure, or none was held.
  bool Close() { return !*this || TKind::Close(Release()); }

 private:
  THandle FHandle = TKind::None();
};

#ifdef _WIN32

// A file opened with CreateFileW, which answers INVALID_HANDLE_VALUE when it fails.
struct TFileHandleKind {
  using THandle = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Close(HANDLE AHandle) { return CloseHandle(AHandle) != 0; }
};
using TOwnedFileHandle = TOwnedHandle<TFileHandleKind>;

// A kernel object (a mutex, an event), whose creation answers null when it fails.
struct TObjectHandleKind {
  using THandle = HANDLE;
  static HANDLE None() { return nullptr; }
  static bool Close(HANDLE AHandle) { return CloseHandle(AHandle) != 0; }
};
using TOwnedObjectHandle = TOwnedHandle<TObjectHandleKind>;

struct TRegistryKeyKind {
  using THandle = HKEY;
  static HKEY None() { return nullptr; }
  static bool Close(HKEY AKey) { return RegCloseKey(AKey) == ERROR_SUCCESS; }
};
using TOwnedRegistryKey = TOwnedHandle<TRegistryKeyKind>;

// The service control manager, or a service opened through it.
struct TServiceHandleKind {
  using THandle = SC_HANDLE;
  static SC_HANDLE None() { return nullptr; }
  static bool Close(SC_HANDLE AHandle) { return CloseServiceHandle(AHandle) != 0; }
};
using TOwnedServiceHandle = TOwnedHandle<TServiceHandleKind>;

#else

struct TDescriptorKind {
  using THandle = int;
  static int None() { return -1; }
  static bool Close(int AFd) { return ::close(AFd) == 0; }
};
using TOwnedDescriptor = TOwnedHandle<TDescriptorKind>;

#endif
