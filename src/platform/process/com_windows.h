#pragma once
// COM for the Windows layers: the apartment a piece of code needs, held for a scope, and
// the owner of one interface pointer.

#include <objbase.h>

#include <memory>

enum class TComApartment { SingleThreaded, MultiThreaded };

// COM on this thread for as long as the object lives. A thread that has COM already keeps
// it as it is (in whichever apartment), and its CoUninitialize stays its own.
class TComScope {
 public:
  explicit TComScope(TComApartment AApartment)
      : FResult(CoInitializeEx(nullptr, AApartment == TComApartment::SingleThreaded
                                            ? COINIT_APARTMENTTHREADED
                                            : COINIT_MULTITHREADED)) {}
  ~TComScope() {
    if (SUCCEEDED(FResult)) CoUninitialize();
  }
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;

 private:
  HRESULT FResult;
};

struct TComRelease {
  void operator()(IUnknown* AObject) const { AObject->Release(); }
};
template <typename T>
using TComPtr = std::unique_ptr<T, TComRelease>;
