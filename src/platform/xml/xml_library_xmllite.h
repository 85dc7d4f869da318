// Windows only, internal to the XML layer (xml_*_xmllite.cpp): the system's XmlLite pull
// parser, set up safely. DTDs are prohibited (a file with one is not well-formed here), no
// resolver fetches anything, and the depth of elements is bounded.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <xmllite.h>

#include <string>

// A COM pointer released on every path.
template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  ~TComPtr() { Reset(); }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  T* Get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  T** Receive() {
    Reset();
    return &FPtr;
  }
  void Reset() {
    if (FPtr) FPtr->Release();
    FPtr = nullptr;
  }

 private:
  T* FPtr = nullptr;
};

class TOpenedFile;
class TXmlInputWatcher;

// A reader over the open file AFile, which must outlive the reader; false when there is no
// file or XmlLite is missing. AWatcher, when given, sees the file's bytes as XmlLite takes
// them, before any recoding (xml_input_watcher.h).
bool OpenXmlLiteReader(const TOpenedFile& AFile, TComPtr<IXmlReader>& AReader, TXmlInputWatcher* AWatcher = nullptr);

// The current node's qualified name (or value) as UTF-8; empty on failure.
std::string XmlLiteQualifiedName(IXmlReader* AReader);
std::string XmlLiteValue(IXmlReader* AReader);

// Reads the next node; S_OK, S_FALSE at the end, or an error. A reader that hands out the
// same kind of node at the same place twice (Wine's XmlLite does so at the end of a
// truncated file, over and over or with end tags that are not there) has met an error.
class TXmlLiteCursor {
 public:
  HRESULT Read(IXmlReader* AReader, XmlNodeType& AType);

 private:
  UINT FLine = 0;
  UINT FPosition = 0;
  XmlNodeType FType = XmlNodeType_None;
};
