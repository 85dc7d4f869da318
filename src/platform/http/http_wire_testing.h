// For the tests and fuzz targets of the wire layer: a whole request read from bytes at
// once. The server itself reads a connection's bytes as they arrive (TRequestReader).
#pragma once

#include <string_view>

#include "platform/http/http_wire.h"

// One request read from bytes already received, as a connection reads it; where ABytes
// end, the client stopped sending.
struct TRequestReadResult {
  bool Complete = false;  // ARequestInfo is filled and goes to the handler
  int ErrorStatus = 0;    // otherwise the status the server answers with; 0: no answer at all
};

inline TRequestReadResult ReadRequestFromBytes(std::string_view ABytes, TIdHTTPRequestInfo& ARequestInfo) {
  TRequestReader Reader;
  TRequestReader::TState State = Reader.Put(ABytes);
  if (State == TRequestReader::TState::NeedMore) State = Reader.PutEnd();
  if (State != TRequestReader::TState::Complete) return {false, Reader.ErrorStatus()};
  Reader.FillRequestInfo(ARequestInfo);
  return {true, 0};
}
