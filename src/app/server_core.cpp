#include "app/server_core.h"

#include "http/request_router.h"
#include "platform/system/string_table.h"
#include "scheme/part_scheme_image.h"
#include "settings/server_settings.h"

TServerCore::TServerCore() {
  HTTPSrv.MaxConnections = 5;
  HTTPSrv.OnCommandGet = [this](TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo) {
    HTTPSrvCommandGet(ARequestInfo, AResponseInfo);
  };
  // The textures and break marks are decoded with the core, not by the first picture request.
  RenderPartScheme = [this, Assets = SchemeAssets()](const TIdHTTPRequestInfo& ARequestInfo,
                                                     TIdHTTPResponseInfo& AResponseInfo) {
    return ::RenderPartScheme(&ARequestInfo, &AResponseInfo, XMLDataDir, Assets);
  };
}

// Stopped in the body, before any member goes: the starting callback captures this and reads
// members that are destroyed before HTTPSrv.
TServerCore::~TServerCore() { HTTPSrv.SetActive(false); }

TServerSettings TServerCore::ApplySettings(const TProcessEnvironment& AEnv, TSettingsReport* AReport) {
  const TServerSettings Settings = ResolveServerSettings(AEnv, AReport);
  WWWRootDir = Settings.WWWRootDir;
  XMLDataDir = Settings.XMLDataDir;
  HTTPSrv.DefaultPort = Settings.DefaultPort;
  if (!Settings.BindingIP.empty()) HTTPSrv.Bindings.push_back({Settings.BindingIP, Settings.DefaultPort});
  HTTPSrv.ServerSoftware = AEnv.VerFileDescription + " " + AEnv.VerText;
  return Settings;
}

void TServerCore::HTTPSrvCommandGet(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo) {
  const TRequestRoots Roots{WWWRootDir, XMLDataDir, RenderPartScheme};
  ::HTTPSrvCommandGet(Roots, ARequestInfo, AResponseInfo);
}

std::string TServerCore::BoundAddressText(const std::string& AComputerName) const {
  if (HTTPSrv.Bindings.empty()) return LoadResString(IdNoNetworkAdapter);
  const TIdSocketHandle& Binding = HTTPSrv.Bindings.front();
  std::string Host = Binding.IP;
  if (Host.starts_with("0.0.0.0")) Host = AComputerName;
  // An IPv6 address stands in brackets, or the text would be no usable address.
  if (Host.find(':') != std::string::npos) Host = "[" + Host + "]";
  return "http://" + Host + ":" + std::to_string(Binding.Port);
}
