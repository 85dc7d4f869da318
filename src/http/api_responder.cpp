/*
 * Answers requests for paths under /api/v1/ with JSON, or with CSV for one of them. AnswerApi cuts
 * off the prefix, picks a handler by the rest of the path and turns exceptions into a 500 answer.
 * A handler checks its parameters first, then reads the station settings, the scan store or the
 * batch data, and fills the response last. JSON results and errors alike go out through Answer,
 * while the CSV table sets the response fields itself. IsApiDocument must have accepted the path
 * before AnswerApi is called, since the prefix is cut without another check.
 */
#include "http/api_responder.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "production/parts_finder_index.h"
#include "stations/batch_progress.h"
#include "stations/csv_text.h"
#include "stations/production_overview.h"
#include "stations/scan_time.h"

namespace {

using TJson = nlohmann::ordered_json;

constexpr std::string_view ApiPrefix = "/api/v1/";
// Serves as the default and the ceiling of the limit for scans, and as the ceiling alone for
// unknown-scans. The error texts spell out 1000, so change them together with this value.
constexpr int MaxScansPerAnswer = 1000;

// TJson is the ordered variant, so keys appear in the order the handlers insert them. The body is
// indented by two spaces and ends with a newline.
void Answer(TIdHTTPResponseInfo& AResponse, int AStatus, const TJson& ABody) {
  AResponse.ResponseNo = AStatus;
  // The character set is part of the type: JSON is UTF-8, whatever the pages are.
  AResponse.SetContentType("application/json; charset=utf-8");
  // The body travels in ContentStream alone, so text set earlier is dropped.
  AResponse.ContentText.clear();
  // Invalid UTF-8 from a request or a file becomes U+FFFD rather than failing the answer.
  AResponse.ContentStream = std::make_unique<TMemoryContentStream>(
      ABody.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

// Repeats the status inside the body, so a 404 reads {"status": 404, "error": "..."} and a client
// can tell the failure from the JSON alone.
void Error(TIdHTTPResponseInfo& AResponse, int AStatus, const std::string& AText) {
  Answer(AResponse, AStatus, TJson{{"status", AStatus}, {"error", AText}});
}

TJson ScanJson(const TScan& AScan) {
  TJson Scan{{"id", AScan.Id},
             {"time", UtcText(AScan.TimeMs)},
             {"station", AScan.Station},
             {"station_name", AScan.StationName},
             {"code", AScan.Code},
             {"found", AScan.Found}};
  // The four part keys are left out, not set to null, when the code matched no part; clients must
  // test "found" or the presence of the key.
  if (AScan.Found) {
    Scan["batch"] = AScan.BatchNumber;
    Scan["mat_id"] = AScan.MatID;
    Scan["part_id"] = AScan.PartID;
    Scan["barcode"] = AScan.Barcode;
  }
  Scan["client"] = AScan.Client;
  Scan["undone"] = AScan.Undone;
  // An id of 0 means that this scan undoes no other, and the key is then left out.
  if (AScan.UndoesId != 0) Scan["undoes"] = AScan.UndoesId;
  return Scan;
}

// Element names as keys; a name given twice keeps its first value, as the page shows it.
TJson ValuesJson(const TElementValues& AValues) {
  // Starting from an explicit object makes an empty list come out as {}; a default TJson would
  // come out as null, which AnswerPart uses for a part that is not in the file.
  TJson Object = TJson::object();
  for (const auto& [Name, Text] : AValues)
    if (!Object.contains(Name)) Object[Name] = Text;
  return Object;
}

// Returns the default for a missing or empty parameter and nullopt for a bad one, so callers can
// answer 400 instead of silently using the default.
std::optional<int64_t> NumberParam(const TParamList& AParams, std::string_view AName, int64_t ADefault) {
  const std::string Text = AParams.Value(AName);
  if (Text.empty()) return ADefault;
  int64_t Value = 0;
  const auto [End, Fault] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The whole text must be one non-negative number. "12x" stops before its end, "-1" is below
  // zero, "+5" is not accepted by from_chars, and a value beyond 64 bits reports a fault; all four
  // give nullopt.
  if (Fault != std::errc() || End != Text.data() + Text.size() || Value < 0) return std::nullopt;
  return Value;
}

// GET /api/v1/scans?after=ID&limit=N: the scans after that id, in order, with the id to ask
// after next, so that a program following along misses and repeats none.
void AnswerScans(TStationService& AStations, const TParamList& AParams, TIdHTTPResponseInfo& AResponse) {
  const std::optional<int64_t> After = NumberParam(AParams, "after", 0);
  const std::optional<int64_t> Limit = NumberParam(AParams, "limit", MaxScansPerAnswer);
  // The upper bound also keeps the narrowing of the limit to int below lossless.
  if (!After || !Limit || *Limit < 1 || *Limit > MaxScansPerAnswer)
    return Error(AResponse, 400, "after must be a scan id (0 or more), limit a number from 1 to 1000");
  std::vector<TScan> Scans;
  std::string Fault;
  if (!AStations.Store().ScansAfter(*After, static_cast<int>(*Limit), Scans, Fault))
    return Error(AResponse, 503, "the scans cannot be read");
  TJson List = TJson::array();
  for (const TScan& Scan : Scans) List.push_back(ScanJson(Scan));
  // With after=40 and scans 41, 42 and 45 the next id is 45. With no new scans the caller gets its
  // own 40 back and can ask again from the same place.
  const int64_t Next = Scans.empty() ? *After : Scans.back().Id;
  Answer(AResponse, 200, TJson{{"after", *After}, {"next_after", Next}, {"scans", std::move(List)}});
}

// GET /api/v1/part?PartBC=... or ?BatchNumber=&MatID=&PartID=: the part as the index lists
// it, its neighbours and its scans.
void AnswerPart(TStationService& AStations, const std::string& AXMLDataDir, const TParamList& AParams,
                TIdHTTPResponseInfo& AResponse) {
  const std::string Barcode = AParams.Value("PartBC");
  const std::string Batch = AParams.Value("BatchNumber"), Mat = AParams.Value("MatID"), Part = AParams.Value("PartID");
  // A barcode is enough by itself and wins when the ids are given too; without one, all three ids
  // are required.
  if (Barcode.empty() && (Batch.empty() || Mat.empty() || Part.empty()))
    return Error(AResponse, 400, "name the part by PartBC, or by BatchNumber, MatID and PartID");
  TPartsFinderLookups Index(AXMLDataDir);
  TPartsFinderResult Found = Barcode.empty() ? Index.FindPartByIDs(Batch, Mat, Part) : Index.FindPartByBarcode(Barcode);
  if (!Found.Found) return Error(AResponse, 404, "no such part in the parts finder index");
  // The keys the query was made with are copied into the result, because the scan lookup, the file
  // lookup and the answer below all take them from Found. PartID is taken from the index result in
  // both cases.
  if (Barcode.empty()) {
    Found.BatchNumber = Batch;
    Found.MatID = Mat;
  } else {
    Found.Barcode = Barcode;
  }
  std::vector<TScan> Scans;
  std::string Fault;
  if (!AStations.Store().ScansOfPart(Found.BatchNumber, Found.MatID, Found.PartID, Scans, Fault))
    return Error(AResponse, 503, "the scans cannot be read");
  TJson List = TJson::array();
  for (const TScan& Scan : Scans) List.push_back(ScanJson(Scan));
  // The elements as the batch file writes them; null where the file does not hold the part.
  TPartElements Elements;
  // A part missing from the batch file is no error: the answer is still 200, with "part",
  // "material" and "batch_file" all null. A failed read of the scans, in contrast, ends the
  // request with 503 above.
  const bool InFile = ReadPartElements(AXMLDataDir, Found.BatchNumber, Found.MatID, Found.PartID, Elements);
  Answer(AResponse, 200,
         TJson{{"batch", Found.BatchNumber},
               {"mat_id", Found.MatID},
               {"part_id", Found.PartID},
               {"barcode", Found.Barcode},
               {"prev_part_id", Found.PrevPartID},
               {"next_part_id", Found.NextPartID},
               {"part", InFile ? ValuesJson(Elements.Part) : TJson()},
               {"material", InFile ? ValuesJson(Elements.Mat) : TJson()},
               {"batch_file", InFile ? ValuesJson(Elements.Batch) : TJson()},
               {"scans", std::move(List)}});
}

// Shared by the list of batches and the single batch, so both show progress in the same form.
TJson ProgressJson(const std::vector<TStationProgress>& AStations) {
  TJson List = TJson::array();
  for (const TStationProgress& Station : AStations)
    List.push_back(TJson{{"station", Station.Station}, {"name", Station.Name}, {"parts", Station.Parts}});
  return List;
}

// GET /api/v1/batches: the batches of the index, newest first, with their progress per station.
void AnswerBatches(TStationService& AStations, const std::string& AXMLDataDir, TIdHTTPResponseInfo& AResponse) {
  std::vector<TBatchProgress> Batches;
  // No particular batch is asked for here, so every outcome other than Found is answered as a
  // failed read; there is no 404 case.
  if (ReadBatchesProgress(AStations, AXMLDataDir, Batches) != TProgressOutcome::Found)
    return Error(AResponse, 503, "the parts finder index or the scans cannot be read");
  TJson List = TJson::array();
  for (const TBatchProgress& Batch : Batches)
    List.push_back(TJson{{"batch", Batch.Number}, {"parts", Batch.Parts}, {"progress", ProgressJson(Batch.Stations)}});
  Answer(AResponse, 200, TJson{{"batches", std::move(List)}});
}

// The batch the query names, or an error answer (false).
bool ReadAskedBatch(TStationService& AStations, const std::string& AXMLDataDir, const TParamList& AParams,
                    TBatchDetail& ADetail, TIdHTTPResponseInfo& AResponse) {
  // On false the response is already complete and the caller must return without touching it. On
  // true ADetail is filled and the response is still untouched.
  const std::string Number = AParams.Value("BatchNumber");
  if (Number.empty()) {
    Error(AResponse, 400, "name the batch by BatchNumber");
    return false;
  }
  switch (ReadBatchDetail(AStations, AXMLDataDir, Number, ADetail)) {
    case TProgressOutcome::Found:
      return true;
    case TProgressOutcome::Unknown:
      Error(AResponse, 404, "no such batch: " + Number);
      return false;
    // Leaves the switch for the shared 503 below, which also gives the function a return value on
    // the path after the switch.
    case TProgressOutcome::Failed:
      break;
  }
  Error(AResponse, 503, "the scans cannot be read");
  return false;
}

// GET /api/v1/batch?BatchNumber=...: one batch with its materials, its parts and, for each
// part, when it was first seen at each station and where it was seen last.
void AnswerBatch(TStationService& AStations, const std::string& AXMLDataDir, const TParamList& AParams,
                 TIdHTTPResponseInfo& AResponse) {
  TBatchDetail Detail;
  if (!ReadAskedBatch(AStations, AXMLDataDir, AParams, Detail, AResponse)) return;
  TJson Mats = TJson::array();
  for (const TBatchFileMat& Mat : Detail.Mats) Mats.push_back(TJson{{"mat_id", Mat.ID}, {"name", Mat.Name}});
  TJson Parts = TJson::array();
  const std::vector<TStation>& Route = AStations.Settings().Stations;
  for (const TPartProgress& Part : Detail.Parts) {
    TJson Seen = TJson::array();
    for (size_t I = 0; I < Route.size(); ++I) {
      // A time of 0 means the part was not seen there, and the station is left out. For times {T,
      // 0, U} the list names the first and third stations.
      if (Part.SeenMs[I] != 0) Seen.push_back(TJson{{"station", Route[I].Number}, {"time", UtcText(Part.SeenMs[I])}});
    }
    TJson Row{{"mat_id", Part.Index.MatID},
              {"part_id", Part.Index.PartID},
              {"barcode", Part.Index.Barcode},
              {"name", Part.File.Name},
              {"x", Part.File.X},
              {"y", Part.File.Y},
              {"edges", TJson{{"top", Part.File.Top}, {"bottom", Part.File.Bottom}, {"left", Part.File.Left},
                              {"right", Part.File.Right}}},
              {"seen", std::move(Seen)}};
    // A last scan with id 0 means that there is none. The key stays in the row with null, so the
    // rows have the same keys.
    Row["last_seen"] = Part.Last.Id == 0 ? TJson() : TJson{{"station", Part.Last.Station},
                                                           {"name", Part.Last.StationName},
                                                           {"time", UtcText(Part.Last.TimeMs)}};
    // A shorter form than ScanJson gives, since the enclosing row already names the part.
    TJson Scans = TJson::array();
    for (const TScan& Scan : Part.Scans)
      Scans.push_back(TJson{{"id", Scan.Id}, {"station", Scan.Station}, {"time", UtcText(Scan.TimeMs)}});
    Row["scans"] = std::move(Scans);
    Parts.push_back(std::move(Row));
  }
  Answer(AResponse, 200,
         TJson{{"batch", Detail.Number},
               {"name", Detail.Name},
               {"progress", ProgressJson(Detail.Stations)},
               {"materials", std::move(Mats)},
               {"parts", std::move(Parts)}});
}

// GET /api/v1/batch.csv?BatchNumber=...: the same as a table for a spreadsheet, the times in
// the server's local time.
void AnswerBatchCsv(TStationService& AStations, const std::string& AXMLDataDir, const TParamList& AParams,
                    TIdHTTPResponseInfo& AResponse) {
  TBatchDetail Detail;
  if (!ReadAskedBatch(AStations, AXMLDataDir, AParams, Detail, AResponse)) return;
  // Seven fixed columns, then one per station, then two for the last scan; with three stations
  // that makes twelve. The rows below must be filled in the same order.
  std::vector<std::string> Head = {"Dávka", "Materiál", "Díl", "Čárový kód", "Název", "Délka", "Šířka"};
  for (const TStation& Station : AStations.Settings().Stations) Head.push_back(Station.Name);
  Head.push_back("Naposledy viděn");
  Head.push_back("Kdy");
  // The byte order mark lets spreadsheet programs recognize UTF-8, which the accented headings
  // need.
  std::string Csv = std::string(CsvByteOrderMark) + CsvRow(Head);
  for (const TPartProgress& Part : Detail.Parts) {
    std::vector<std::string> Row = {Detail.Number,    Part.Index.MatID, Part.Index.PartID, Part.Index.Barcode,
                                    Part.File.Name,   Part.File.X,      Part.File.Y};
    // An unseen station still gets an empty cell, otherwise the later cells would slide under the
    // wrong headings. For the same reason SeenMs must have exactly one entry per station.
    for (const int64_t Seen : Part.SeenMs) Row.push_back(Seen ? LocalDateTimeText(Seen) : std::string());
    // Without a last scan both closing cells stay empty, so no time is made up from a zero
    // timestamp.
    Row.push_back(Part.Last.Id ? Part.Last.StationName : std::string());
    Row.push_back(Part.Last.Id ? LocalDateTimeText(Part.Last.TimeMs) : std::string());
    Csv += CsvRow(Row);
  }
  // Set by hand because Answer writes JSON only; the fields are the same ones it fills.
  AResponse.ResponseNo = 200;
  AResponse.SetContentType("text/csv; charset=utf-8");
  AResponse.ContentText.clear();
  AResponse.ContentStream = std::make_unique<TMemoryContentStream>(std::move(Csv));
}

// GET /api/v1/unknown-scans?limit=N: the latest scans of codes in no batch.
void AnswerUnknownScans(TStationService& AStations, const TParamList& AParams, TIdHTTPResponseInfo& AResponse) {
  // Defaults to 100, lower than for scans, but accepts the same maximum.
  const std::optional<int64_t> Limit = NumberParam(AParams, "limit", 100);
  if (!Limit || *Limit < 1 || *Limit > MaxScansPerAnswer)
    return Error(AResponse, 400, "limit must be a number from 1 to 1000");
  std::vector<TScan> Scans;
  std::string Fault;
  if (!AStations.Store().ScansNotFound(static_cast<int>(*Limit), Scans, Fault))
    return Error(AResponse, 503, "the scans cannot be read");
  TJson List = TJson::array();
  for (const TScan& Scan : Scans) List.push_back(ScanJson(Scan));
  Answer(AResponse, 200, TJson{{"scans", std::move(List)}});
}

// GET /api/v1/stations: the stations in the order of the route.
void AnswerStations(TStationService& AStations, TIdHTTPResponseInfo& AResponse) {
  TJson List = TJson::array();
  for (const TStation& Station : AStations.Settings().Stations)
    List.push_back(TJson{{"number", Station.Number}, {"name", Station.Name}});
  Answer(AResponse, 200, TJson{{"stations", std::move(List)}});
}

}  // namespace

// The trailing slash is part of the prefix and case matters, so "/api/v1" and "/API/v1/scans" are
// not API documents.
bool IsApiDocument(const std::string& ADocument) { return ADocument.starts_with(ApiPrefix); }

void AnswerApi(TStationService& AStations, const std::string& AXMLDataDir, const TIdHTTPRequestInfo& ARequest,
               TIdHTTPResponseInfo& AResponse) {
  // For "/api/v1/batch.csv" this leaves "batch.csv". The path must be at least as long as the
  // prefix.
  const std::string Resource = ARequest.Document.substr(ApiPrefix.size());
  try {
    // Names are compared whole, so "batch" does not catch "batch.csv" and the order of these tests
    // does not matter. "scans/" with a trailing slash matches none and gets the 404 below.
    if (Resource == "scans") return AnswerScans(AStations, ARequest.Params, AResponse);
    if (Resource == "part") return AnswerPart(AStations, AXMLDataDir, ARequest.Params, AResponse);
    if (Resource == "stations") return AnswerStations(AStations, AResponse);
    if (Resource == "batches") return AnswerBatches(AStations, AXMLDataDir, AResponse);
    if (Resource == "batch") return AnswerBatch(AStations, AXMLDataDir, ARequest.Params, AResponse);
    if (Resource == "batch.csv") return AnswerBatchCsv(AStations, AXMLDataDir, ARequest.Params, AResponse);
    if (Resource == "unknown-scans") return AnswerUnknownScans(AStations, ARequest.Params, AResponse);
    Error(AResponse, 404, "no such resource: " + ARequest.Document);
  } catch (const std::exception& AFault) {
    // Error sets status, type and body anew, so nothing a handler put there before the exception
    // remains in them.
    Error(AResponse, 500, AFault.what());
  }
}
