// The stations on the look-up page: the station a device chose, carried as the request
// parameter "Station" (its number or its name), the recording of a deliberate scan, and
// taking it back. The page holds these placeholders, each empty without stations:
//   STATION.PANEL   the station's bar, or the choice of a station, or an unknown station
//   STATION.STATE   what became of the scan: recorded (with "Zpět"), a repeat, not recorded
//   STATION.FIELDS  the form's hidden fields: the station and the mark of a deliberate scan
//   STATION.QUERY   "&Station=..." for the page's links
//   STATION.NAME    the chosen station's name
#pragma once

#include <optional>
#include <string>

#include "http/page_template.h"
#include "platform/http/http_message_info.h"
#include "stations/station_service.h"

class TStationPage final : public IPageExtension {
 public:
  TStationPage(TStationService& AService, const TIdHTTPRequestInfo& ARequest) : FService(AService), FRequest(ARequest) {}
  std::optional<std::string> Value(const std::string& AUpperName, TParamList& AParams, TPageLookups& ALookups) override;

 private:
  enum class TMode { Choose, Unknown, Ready };
  enum class TState { None, Recorded, Repeat, Failed, Undone, UndoRefused, UndoFailed };

  // Chooses the mode and records or takes back, once per page.
  void Prepare(TParamList& AParams, TPageLookups& ALookups);
  void RecordScan(TParamList& AParams, TPageLookups& ALookups);
  void UndoScan(const std::string& AIdText);
  std::string Panel() const;
  std::string State() const;
  std::string Fields() const;
  std::string Query() const;

  TStationService& FService;
  const TIdHTTPRequestInfo& FRequest;
  bool FPrepared = false;
  TMode FMode = TMode::Choose;
  TState FState = TState::None;
  const TStation* FStation = nullptr;
  std::string FAsked;  // the Station parameter as given
  std::string FCode;   // the code the scan was recorded for
  int64_t FScanId = 0, FScanTimeMs = 0;
};

// Percent-encoding of a query value: every byte but letters, digits and "-._~".
std::string QueryEncode(std::string_view AText);
