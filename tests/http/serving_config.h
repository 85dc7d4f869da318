// What the router serves in the tests that call it as a plain function.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "http/request_router.h"

// The web root and the XML data directory given, with the stations given.
inline TServingConfig ConfigWith(const std::string& AWebRoot, const std::string& AXMLDataDir,
                                 std::shared_ptr<TStationService> AStations) {
  TServingConfig Config;
  Config.WWWRootDir = AWebRoot;
  Config.XMLDataDir = AXMLDataDir;
  Config.Stations = std::move(AStations);
  return Config;
}
