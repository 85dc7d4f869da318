// The server without any window: owns the HTTP server component and the two served
// directories. The desktop window and the headless mode each own one.
#pragma once

#include <functional>
#include <string>

#include "platform/http/http_server.h"
#include "settings/process_environment.h"
#include "settings/server_settings.h"

class TServerCore {
 public:
  // HTTPSrv takes at most 5 connections and hands every request to HTTPSrvCommandGet.
  TServerCore();
  ~TServerCore();  // stops the server before the directories go
  TServerCore(const TServerCore&) = delete;
  TServerCore& operator=(const TServerCore&) = delete;

  // The directories, port and listening address of the settings rules, and the server
  // software text VerFileDescription + " " + VerText. Call before the server first starts.
  // Answers the settings applied; AReport, where given, collects what the reading found.
  TServerSettings ApplySettings(const TProcessEnvironment& AEnv, TSettingsReport* AReport = nullptr);
  void HTTPSrvCommandGet(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo);
  // "http://" + host + ":" + port of the first binding, host "0.0.0.0" shown as
  // AComputerName; "Žádný vhodný síťový adapter" when there is no binding.
  std::string BoundAddressText(const std::string& AComputerName) const;

  TIdHTTPServer HTTPSrv;
  std::string WWWRootDir, XMLDataDir;  // written only before the server first starts
  // The part scheme picture route; empty: the route answers false.
  std::function<bool(const TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)> RenderPartScheme;
};
