/*
 * Answers the "STATION." placeholders of a page and, on the way, records or takes back the scan
 * its request carries. The first such placeholder makes Value call Prepare, which settles the mode
 * (choose, unknown or ready) and lets RecordScan or UndoScan set the state. Panel, State, Fields
 * and Query then only turn these results into HTML, so their order on the page does not matter.
 * The forms close the circle: the hidden fields written here are the parameters that Prepare reads
 * from the next request.
 */
#include "http/station_page.h"

#include <charconv>

#include "http/html_escape.h"
#include "platform/text/unicode_text.h"
#include "stations/scan_time.h"

namespace {

// A browser that fetches a page ahead of a click says so; such a fetch records nothing.
bool IsPrefetch(const std::string& APurpose) {
  // Searched as a part of the text, since the value may hold more than the one word, as
  // "prefetch;prerender" does.
  const std::string Purpose = LowerCase(APurpose);
  return Purpose.find("prefetch") != std::string::npos || Purpose.find("prerender") != std::string::npos;
}

// Only AValue is escaped; AName goes in as it is and must be a plain literal.
std::string Hidden(std::string_view AName, std::string_view AValue) {
  return "<input type=\"hidden\" name=\"" + std::string(AName) + "\" value=\"" + HtmlEscape(AValue) + "\">";
}

// The datetime attribute carries the moment in UTC for scripts, the text the local clock for
// people.
std::string TimeElement(int64_t ATimeMs) {
  return "<time datetime=\"" + UtcText(ATimeMs) + "\">" + LocalClockText(ATimeMs) + "</time>";
}

constexpr std::string_view ChooseLink = "index.htm?ChooseStation=1";

}  // namespace

// Works byte by byte, so a UTF-8 letter gives one group for each of its bytes: "ř" (C5 99) becomes
// "%C5%99", and a blank "%20".
std::string QueryEncode(std::string_view AText) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Encoded;
  for (const char C : AText) {
    // The shift and mask below index Hex, so the byte must not be negative.
    const unsigned char Byte = static_cast<unsigned char>(C);
    if ((Byte >= 'A' && Byte <= 'Z') || (Byte >= 'a' && Byte <= 'z') || (Byte >= '0' && Byte <= '9') ||
        C == '-' || C == '.' || C == '_' || C == '~') {
      Encoded += C;
    } else {
      Encoded += '%';
      Encoded += Hex[Byte >> 4];
      Encoded += Hex[Byte & 15];
    }
  }
  return Encoded;
}

std::optional<std::string> TStationPage::Value(const std::string& AUpperName, TParamList& AParams,
                                               TPageLookups& ALookups) {
  // Other names go back to the page's ordinary look-up. A "STATION." name not listed below shows
  // as empty text instead, and never as a request parameter of that name.
  if (!AUpperName.starts_with("STATION.")) return std::nullopt;
  Prepare(AParams, ALookups);
  if (AUpperName == "STATION.PANEL") return Panel();
  if (AUpperName == "STATION.STATE") return State();
  if (AUpperName == "STATION.FIELDS") return Fields();
  if (AUpperName == "STATION.QUERY") return Query();
  if (AUpperName == "STATION.NAME") return FStation ? HtmlEscape(FStation->Name) : std::string();
  return std::string();
}

void TStationPage::Prepare(TParamList& AParams, TPageLookups& ALookups) {
  // A page may hold several station placeholders, but its scan must be recorded once. The flag is
  // set before the work, so the early returns below count as done too.
  if (FPrepared) return;
  FPrepared = true;
  FAsked = AParams.Value("Station");
  // ChooseStation wins over a Station given along with it, and such a request records nothing.
  if (FAsked.empty() || !AParams.Value("ChooseStation").empty()) {
    FMode = TMode::Choose;
    return;
  }
  // FStation is set from here on whenever the mode is Ready; the methods that use it without a
  // test rely on that.
  FStation = FService.Settings().Find(FAsked);
  if (!FStation) {
    FMode = TMode::Unknown;
    return;
  }
  FMode = TMode::Ready;
  // Taking back changes data, so only a form's POST does it, never a link a browser follows.
  if (const std::string Undo = AParams.Value("Undo"); !Undo.empty() && FRequest.Command == "POST") {
    UndoScan(Undo);
    return;
  }
  if (!AParams.Value("Scan").empty() && !IsPrefetch(FRequest.Purpose)) RecordScan(AParams, ALookups);
}

void TStationPage::RecordScan(TParamList& AParams, TPageLookups& ALookups) {
  TScan Scan;
  // Read before FillPartParams, which may clean PartBC or fill it in from the ids: Code stays as
  // it was scanned, while Barcode below takes the settled value.
  Scan.Code = AParams.Value("PartBC");
  if (Scan.Code.empty() && AParams.Value("BatchNumber").empty()) return;  // nothing asked
  // A code the index does not know is still passed to the store, with Found false and its ids left
  // empty.
  Scan.Found = FillPartParams(AParams, ALookups);
  if (Scan.Found) {
    Scan.BatchNumber = AParams.Value("BatchNumber");
    Scan.MatID = AParams.Value("MatID");
    Scan.PartID = AParams.Value("PartID");
    Scan.Barcode = AParams.Value("PartBC");
  }
  Scan.TimeMs = NowMs();
  Scan.Station = FStation->Number;
  Scan.StationName = FStation->Name;
  Scan.Client = FRequest.PeerIP;
  Scan.FormToken = AParams.Value("Scan");
  // Names the scan in the journal: without a code, batch "B7", material "12" and part "3" give
  // "B7/12/3".
  FCode = Scan.Code.empty() ? Scan.BatchNumber + "/" + Scan.MatID + "/" + Scan.PartID : Scan.Code;
  const TRecordResult Result = FService.Store().Record(Scan, TStationService::RepeatWindowMs);
  switch (Result.Outcome) {
    case TRecordResult::TOutcome::Recorded:
      FState = TState::Recorded;
      FScanId = Result.Id;
      FScanTimeMs = Scan.TimeMs;
      return;
    case TRecordResult::TOutcome::Repeat: {
      // The id answered is that of an earlier scan, so the time shown is read from that scan and
      // not taken from this one.
      FState = TState::Repeat;
      FScanId = Result.Id;
      TScan First;
      std::string Ignored;
      if (FService.Store().ScanById(Result.Id, First, Ignored)) FScanTimeMs = First.TimeMs;
      return;
    }
    // The page is still shown with its part; the failure reaches the user through State and the
    // journal through Warn, where one is given.
    case TRecordResult::TOutcome::Failed:
      FState = TState::Failed;
      if (FService.Warn) {
        FService.Warn("scan of \"" + FCode + "\" at station " + std::to_string(Scan.Station) + " " + Scan.StationName +
                      " from " + Scan.Client + " not recorded: " + Result.Error);
      }
      return;
  }
}

void TStationPage::UndoScan(const std::string& AIdText) {
  int64_t Id = 0;
  const auto [End, Error] = std::from_chars(AIdText.data(), AIdText.data() + AIdText.size(), Id);
  // The whole text must be a number: "12x" parses as 12 but stops before the "x", and is refused
  // without asking the store.
  if (Error != std::errc() || End != AIdText.data() + AIdText.size()) {
    FState = TState::UndoRefused;
    return;
  }
  // The station, the client's address and the time go along with the id; the store's outcome alone
  // decides what the page says.
  const TUndoResult Result =
      FService.Store().Undo(Id, FStation->Number, FRequest.PeerIP, NowMs(), TStationService::UndoWindowMs);
  switch (Result.Outcome) {
    case TUndoResult::TOutcome::Undone:
      FState = TState::Undone;
      return;
    case TUndoResult::TOutcome::NotAllowed:
      FState = TState::UndoRefused;
      return;
    case TUndoResult::TOutcome::Failed:
      FState = TState::UndoFailed;
      if (FService.Warn) FService.Warn("scan " + AIdText + " could not be taken back: " + Result.Error);
      return;
  }
}

// The stylesheet and the script come with the panel in every mode, so the page needs this
// placeholder for the look of the other station parts.
std::string TStationPage::Panel() const {
  std::string Html = "<link rel=\"stylesheet\" href=\"stations.css\"><script src=\"stations.js\" defer></script>";
  switch (FMode) {
    case TMode::Choose: {
      Html += "<nav class=\"station-choice\" aria-label=\"Stanoviště\"><h2>Vyberte stanoviště tohoto zařízení</h2><ul>";
      for (const TStation& Station : FService.Settings().Stations) {
        Html += "<li><a href=\"index.htm?Station=" + std::to_string(Station.Number) + "\" data-station=\"" +
                std::to_string(Station.Number) + "\"><small>" + std::to_string(Station.Number) + "</small> " +
                HtmlEscape(Station.Name) + "</a></li>";
      }
      Html += "</ul><p>Zařízení si stanoviště pamatuje. Bez skriptů si uložte stránku stanoviště jako záložku."
              " <a class=\"station-office\" href=\"vedouci.htm\">Přehled výroby</a></p></nav>";
      return Html;
    }
    case TMode::Unknown:
      // FAsked is text from the request, so it is escaped in the attribute and in the sentence
      // alike.
      return Html + "<div class=\"station-bar unknown\" role=\"alert\" data-station-unknown=\"" + HtmlEscape(FAsked) +
             "\">Neznámé stanoviště „<b>" + HtmlEscape(FAsked) + "</b>“: skeny se nezaznamenávají. <a href=\"" +
             std::string(ChooseLink) + "\">Vybrat stanoviště</a></div>";
    case TMode::Ready:
      break;
  }
  return Html + "<div class=\"station-bar\" data-station=\"" + std::to_string(FStation->Number) +
         "\"><span class=\"station-label\">Stanoviště</span> <b class=\"station-name\">" + HtmlEscape(FStation->Name) +
         "</b> <a class=\"station-change\" href=\"" + std::string(ChooseLink) +
         "\">Změnit</a> <a class=\"station-office\" href=\"vedouci.htm\">Přehled výroby</a></div>";
}

std::string TStationPage::State() const {
  const std::string Station = FStation ? HtmlEscape(FStation->Name) : std::string();
  switch (FState) {
    case TState::None:
      return {};
    case TState::Recorded:
      // The end of the undo time is given in milliseconds, the scan's time plus the window, for
      // use by a script. The form posts because Prepare takes an Undo only from a POST, and it
      // carries Station because without one Prepare stops at the choice of stations.
      return "<div class=\"scan-state recorded\" role=\"status\" data-scan=\"" + std::to_string(FScanId) +
             "\" data-undo-until=\"" + std::to_string(FScanTimeMs + TStationService::UndoWindowMs) +
             "\">Zaznamenáno: " + Station + ", " + TimeElement(FScanTimeMs) +
             " <form class=\"undo\" method=\"post\" action=\"index.htm\">" + Hidden("Station", std::to_string(FStation->Number)) +
             Hidden("Undo", std::to_string(FScanId)) + "<button type=\"submit\">Zpět</button></form></div>";
    // Offers no undo form, and leaves the time out when it is 0.
    case TState::Repeat:
      return "<div class=\"scan-state repeat\" role=\"status\" data-scan=\"" + std::to_string(FScanId) +
             "\">Už zaznamenáno: " + Station + (FScanTimeMs ? ", " + TimeElement(FScanTimeMs) : std::string()) +
             " (počítá se jednou)</div>";
    case TState::Failed:
      return "<div class=\"scan-state failed\" role=\"alert\">Sken nebyl zaznamenán. Díl se zobrazuje, ale stanoviště"
             " o něm neví; dejte vědět vedoucímu.</div>";
    case TState::Undone:
      return "<div class=\"scan-state undone\" role=\"status\">Sken byl vzat zpět.</div>";
    case TState::UndoRefused:
      return "<div class=\"scan-state failed\" role=\"alert\">Sken už nelze vzít zpět.</div>";
    case TState::UndoFailed:
      return "<div class=\"scan-state failed\" role=\"alert\">Sken se nepodařilo vzít zpět.</div>";
  }
  return {};
}

std::string TStationPage::Fields() const {
  switch (FMode) {
    case TMode::Choose:
      return {};
    case TMode::Unknown:
      // Keeps the unknown station in the form, so the next page warns again instead of offering
      // the choice.
      return Hidden("Station", FAsked);
    case TMode::Ready:
      break;
  }
  // Each call makes a new token. Its presence as Scan is what asks for a recording, and RecordScan
  // hands it to the store as the scan's FormToken.
  return Hidden("Station", std::to_string(FStation->Number)) + Hidden("Scan", TStationService::NewFormToken());
}

// Made to be appended to a link that already has a "?" parameter, hence the leading "&amp;". It
// adds the station but no Scan, so it does not itself ask for a recording.
std::string TStationPage::Query() const {
  switch (FMode) {
    case TMode::Choose:
      return {};
    case TMode::Unknown:
      return "&amp;Station=" + HtmlEscape(QueryEncode(FAsked));
    case TMode::Ready:
      break;
  }
  return "&amp;Station=" + std::to_string(FStation->Number);
}
