// What the router serves in the tests that call it as a plain function.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "http/request_router.h"
#include "platform/http/http_message_info.h"

// The web root and the XML data directory given, with the stations given.
inline TServingConfig ConfigWith(const std::string& AWebRoot, const std::string& AXMLDataDir,
                                 std::shared_ptr<TStationService> AStations) {
  TServingConfig Config;
  Config.WWWRootDir = AWebRoot;
  Config.XMLDataDir = AXMLDataDir;
  Config.Stations = std::move(AStations);
  return Config;
}

// An answer's body as it would leave: its text, else its stream read whole.
inline std::string AnswerBody(const TIdHTTPResponseInfo& AResponse) {
  if (!AResponse.ContentText.empty()) return AResponse.ContentText;
  if (!AResponse.ContentStream) return {};
  std::string Bytes(AResponse.ContentStream->Size(), '\0');
  AResponse.ContentStream->ReadAt(0, Bytes.data(), Bytes.size());
  return Bytes;
}
