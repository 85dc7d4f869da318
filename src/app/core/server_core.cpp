#include "app/core/server_core.h"

#include <algorithm>

#include "app/core/https_certificate.h"
#include "http/request_router.h"
#include "platform/files/private_files.h"
#include "platform/network/host_port.h"
#include "platform/process/heap_reuse.h"
#include "platform/process/system_info.h"
#include "platform/resources/string_table.h"
#include "platform/text/path_functions.h"
#include "platform/process/system_info.h"
#include "scheme/kept_pictures.h"
#include "scheme/part_scheme_image.h"
#include "settings/server_settings.h"

namespace {

// The part picture as PNG bytes, with the textures and break marks decoded once; empty
// when they cannot be decoded or the picture cannot be drawn.
std::string DrawPartPicture(const TPartSchemeParams& APart) {
  const TSchemeAssets* Assets = SchemeAssets();
  return Assets ? PartSchemePng(APart, *Assets) : std::string();
}

// What answers the requests of one run of the server, as HTTPSrv.OnRoute: the router, and
// the parts finder index kept for its look-ups while the run lasts (null when the settings
// keep none). The server's copies of the handler own both: a handler still running after
// a stop never outlives them.
struct TRunRouting {
  std::shared_ptr<const TRequestRouter> Router;
  std::shared_ptr<TPartsFinderKeeping> Kept;

  TWorkerStep operator()(TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) const {
    return Router->Route(ARequest, AResponse);
  }
};

}  // namespace

TServerCore::TServerCore() {
  KeepFreedMemoryForReuse();
  HTTPSrv.MaxConnections = 5;
  // The textures and break marks are decoded with the core, not by the first picture request.
  SchemeAssets();
  RenderPicture = DrawPartPicture;
  HTTPSrv.OnStarting = [this] { StartRouting(); };
}

// Built at every start rather than once: the directories, the picture and the observers
// are set after the core is made, and may change while the server is stopped.
void TServerCore::StartRouting() {
  // Old scans go while the server runs; the pruning starts once, with the first start.
  if (Stations && MayWriteCertificates) Stations->StartPruning();
  TRunRouting Routing;
  // With the look-ups kept, the pictures drawn lately are kept too.
  Routing.Router = std::make_shared<const TRequestRouter>(TServingConfig{
      WWWRootDir, XMLDataDir, LookupCache && RenderPicture ? KeepingPictures(RenderPicture) : RenderPicture, Warn,
      AuthorityCertificate, HTTPSPortText, IndexReadObserver, BatchReadObserver,
      AuthorityCertificate.empty() ? std::string() : AuthorityState.Fingerprint, Stations});
  if (LookupCache)
    Routing.Kept = std::make_shared<TPartsFinderKeeping>(XMLDataDir, TKeptIndexOptions{LookupCacheMaxParts});
  HTTPSrv.OnRoute = std::move(Routing);
}

TServerCore::~TServerCore() { HTTPSrv.SetActive(false); }

TServerSettings TServerCore::ApplySettings(const TProcessEnvironment& AEnv, TSettingsReport* AReport) {
  const TServerSettings Settings = ResolveServerSettings(AEnv, AReport);
  WWWRootDir = Settings.WWWRootDir;
  XMLDataDir = Settings.XMLDataDir;
  HTTPSrv.DefaultPort = Settings.DefaultPort;
  LookupCache = Settings.LookupCache;
  LookupCacheMaxParts = Settings.LookupCacheMaxParts;
  if (!Settings.BindingIP.empty()) HTTPSrv.Bindings.push_back({Settings.BindingIP, Settings.DefaultPort});
  HTTPSrv.ServerSoftware = AEnv.VerFileDescription + " " + AEnv.VerText;
  HTTPSrv.SecureContext.reset();
  AuthorityCertificate.clear();
  AuthorityState = {};
  HTTPSPortText.clear();
  if (Settings.HTTPSPort) {
    TSettingsReport Ignored;
    THttpsSetup Https = PrepareHttps(Settings, AEnv.ComputerName, ProgramDataDir(), MayWriteCertificates,
                                     AReport ? *AReport : Ignored);
    HTTPSrv.SecureContext = std::move(Https.Context);
    HTTPSrv.SecurePort = *Settings.HTTPSPort;
    AuthorityCertificate = std::move(Https.AuthorityPem);
    AuthorityState = Https.Authority;
    if (HTTPSrv.SecureContext && HTTPSrv.SecurePort != 0) HTTPSPortText = std::to_string(HTTPSrv.SecurePort);
  }
  Stations.reset();
  if (Settings.Stations.Enabled()) PrepareStations(Settings.Stations, AReport);
  return Settings;
}

void TServerCore::PrepareStations(const TStationSettings& ASettings, TSettingsReport* AReport) {
  // The data folder is made when the database lives there; a folder the operator named
  // must exist.
  const std::string DataDir = ASettings.DatabaseFile.empty() ? ProgramDataDir() : std::string();
  if (ASettings.DatabaseFile.empty() && DataDir.empty()) {
    if (AReport) AReport->Warn("no data folder is known for the scans' database: scans are not recorded");
    return;
  }
  const std::string File = DataDir.empty() ? ASettings.DatabaseFile : ScanDatabaseFile(DataDir);
  Stations = std::make_shared<TStationService>(ASettings, File);
  // A settings check writes nothing: it reads the file only when it exists.
  if (!MayWriteCertificates) {
    if (AReport) AReport->Inform("scans database " + File + (FileExists(File) ? "" : " (made at the first start)"));
    return;
  }
  std::string Error;
  if ((!DataDir.empty() && !MakePrivateDirectories(DataDir)) || !Stations->Store().Open(Error)) {
    if (AReport) {
      AReport->Warn("scans database " + File + " cannot be used (" + (Error.empty() ? "no folder" : Error) +
                    "): pages are served, scans are not recorded until it can be written");
    }
    return;
  }
  std::string CountError;
  const int64_t Count = Stations->Store().CountScans(CountError);
  if (AReport) AReport->Inform("scans database " + File + ": " + std::to_string(Count) + " scans");
}

std::string TServerCore::BoundAddressText(const std::string& AComputerName) const {
  if (HTTPSrv.Bindings.empty()) return LoadResString(IdNoNetworkAdapter);
  const TIdSocketHandle& Binding = HTTPSrv.Bindings.front();
  return AddressUrl("http", Binding.IP.starts_with("0.0.0.0") ? AComputerName : Binding.IP, Binding.Port);
}

std::vector<std::string> TServerCore::SecureAddressTexts(const std::string& AComputerName) const {
  std::vector<std::string> Texts;
  if (HTTPSrv.SecureBindings.empty()) return Texts;
  const TIdSocketHandle& First = HTTPSrv.SecureBindings.front();
  if (First.IP != "0.0.0.0" && First.IP != "::") return {AddressUrl("https", First.IP, First.Port)};
  Texts.push_back(AddressUrl("https", AComputerName, First.Port));
  for (const std::string& Address : GetLocalIPv4Addresses()) Texts.push_back(AddressUrl("https", Address, First.Port));
  return Texts;
}

std::vector<uint16_t> TServerCore::ListeningPorts() const {
  std::vector<uint16_t> Ports;
  for (const auto* Bindings : {&HTTPSrv.Bindings, &HTTPSrv.SecureBindings})
    for (const TIdSocketHandle& Binding : *Bindings)
      if (std::find(Ports.begin(), Ports.end(), Binding.Port) == Ports.end()) Ports.push_back(Binding.Port);
  return Ports;
}

std::string AddressUrl(std::string_view AScheme, const std::string& AHost, uint16_t APort) {
  return std::string(AScheme) + "://" + HostAndPort(AHost, APort);
}
