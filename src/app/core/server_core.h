// The server without any window: owns the HTTP server component, the two served
// directories and the part picture. The desktop window and the headless mode each own one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/https_certificate.h"
#include "platform/http/http_server.h"
#include "production/batch_part_reader.h"
#include "production/parts_finder_index.h"
#include "production/parts_finder_keeping.h"
#include "settings/process_environment.h"
#include "settings/server_settings.h"
#include "stations/station_service.h"

class TServerCore {
 public:
  // HTTPSrv takes at most 5 connections; each time it starts, it answers from a router
  // (http/request_router.h) built by StartRouting from the fields below as they then are.
  TServerCore();
  ~TServerCore();  // stops the server
  TServerCore(const TServerCore&) = delete;
  TServerCore& operator=(const TServerCore&) = delete;

  // The directories, port and listening address of the settings rules, and the server
  // software text VerFileDescription + " " + VerText. Call before the server first starts.
  // Answers the settings applied; AReport, where given, collects what the reading found.
  TServerSettings ApplySettings(const TProcessEnvironment& AEnv, TSettingsReport* AReport = nullptr);
  // "http://" + host + ":" + port of the first binding, host "0.0.0.0" shown as
  // AComputerName; "Žádný vhodný síťový adapter" when there is no binding.
  std::string BoundAddressText(const std::string& AComputerName) const;
 private:
  void PrepareStations(const TStationSettings& ASettings, TSettingsReport* AReport);
  // HTTPSrv.OnStarting: sets HTTPSrv.OnRoute to the router over the directories, the
  // picture, the HTTPS texts, the observers and the stations, and keeps the parts finder
  // index for it when LookupCache is on.
  void StartRouting();

 public:
  // The HTTPS addresses to open on a phone: the computer's name when the server listens on
  // every address, followed by each IPv4 address of the machine; otherwise the bound
  // address. None without HTTPS listening.
  std::vector<std::string> SecureAddressTexts(const std::string& AComputerName) const;
  // The ports the server listens on, HTTP's first, each once.
  std::vector<uint16_t> ListeningPorts() const;

  // Whether ApplySettings may make the computer's own certificates (a settings check
  // only reads them).
  bool MayWriteCertificates = true;

  TIdHTTPServer HTTPSrv;
  // The computer's own authority's PEM certificate while HTTPS uses it; empty otherwise.
  std::string AuthorityCertificate;
  // The computer's own authority while HTTPS uses it: its fingerprint and how near its end.
  TAuthorityState AuthorityState;
  // The configured HTTPS port as pages show it; empty without HTTPS or for a free port.
  std::string HTTPSPortText;
  std::string WWWRootDir, XMLDataDir;  // written only while the server is stopped
  // The part picture as PNG bytes (empty when it cannot be drawn); empty: no picture route.
  // Drawn from the embedded textures unless replaced.
  std::function<std::string(const TPartSchemeParams&)> RenderPicture;
  // Where lines about requests answered other than they asked go (a page sent unexpanded,
  // a picture that failed); empty: nowhere. Called on worker threads.
  std::function<void(const std::string&)> Warn;
  // Whether the parts finder index is kept between requests while the server serves, and
  // up to how many parts; from the settings.
  bool LookupCache = true;
  size_t LookupCacheMaxParts = DefaultKeptIndexMaxParts;
  // Told of every reading of the parts finder index by a look-up; empty: no one. Set
  // only while the server is stopped; called on worker threads.
  TIndexReadObserver IndexReadObserver;
  // Told of every reading of a batch file, likewise.
  TBatchReadObserver BatchReadObserver;
  // The stations and their scans' database, made by ApplySettings when stations are set;
  // null otherwise. Its Warn is set before the server starts.
  std::shared_ptr<TStationService> Stations;
};

// AScheme + "://" + host + ":" + port; an IPv6 host stands in brackets, or the text would
// be no usable address.
std::string AddressUrl(std::string_view AScheme, const std::string& AHost, uint16_t APort);
