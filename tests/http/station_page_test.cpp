// The stations on a page: which requests record a scan, taking it back, an unknown code or
// station, and a database that cannot be written. The router as a plain function.
#include "http/station_page.h"

#include <gtest/gtest.h>

#include "http/request_router_testing.h"
#include "platform/sqlite/database.h"
#include "platform/text/unicode_text.h"
#include "serving_config.h"
#include "test_support.h"

namespace {

// Works like AnswerBody, but also decodes the stream's bytes, so that a page's accented letters
// compare equal to the literals in the tests. ContentText is returned as it stands, and an answer
// with neither text nor stream gives an empty string.
std::string Body(const TIdHTTPResponseInfo& AResponse) {
  if (!AResponse.ContentText.empty()) return AResponse.ContentText;
  if (!AResponse.ContentStream) return {};
  std::string Bytes(AResponse.ContentStream->Size(), '\0');
  AResponse.ContentStream->ReadAt(0, Bytes.data(), Bytes.size());
  // The page is stored without a byte-order mark and so goes out in Windows-1250.
  return DecodeWithByteOrderMark(Bytes).Text;
}

bool Has(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// The value of the hidden field AName in APage.
std::string FieldValue(const std::string& APage, const std::string& AName) {
  // Matches only a field written with value directly after name, a single space between them; any
  // other attribute order reads as a missing field.
  const std::string Start = "name=\"" + AName + "\" value=\"";
  const size_t At = APage.find(Start);
  // A missing field and a field with an empty value both give "", so tests read an empty result as
  // "the page offers no such field".
  if (At == std::string::npos) return {};
  const size_t From = At + Start.size();
  // The value is returned as written in the page, with character references left in. Without a
  // closing quote, substr stops at the end of the page.
  return APage.substr(From, APage.find('"', From) - From);
}

// STATION.QUERY stands between MatID and PartID, so a chosen station 2 must turn the link into
// "MatID=1&amp;Station=2&amp;PartID=3", and no station must leave no trace there.
const char* const PageText =
    "<body><%brnr=STATION.PANEL%>\r\n"
    "<form><%brnr=STATION.FIELDS%></form>\r\n"
    "<main data-part=\"<%brnr=PartID%>\"><%brnr=STATION.STATE%>\r\n"
    "<a href=\"index.htm?BatchNumber=<%brnr=BatchNumber%>&amp;MatID=<%brnr=MatID%><%brnr=STATION.QUERY%>&amp;PartID="
    "<%brnr=NextPartID%>\">next</a>\r\n";

class StationPage : public ::testing::Test {
 protected:
  void SetUp() override {
    Web.Write("index.htm", PageText);
    // A2 is the part most tests scan: it lies between two others, so its page has a next part, 3,
    // to link to.
    Data.Write("production/partsfinder.xml",
               "<PARTSFINDER><PRODBATCH NUMBER=\"7\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"A1\"/><PART ID=\"2\" BC=\"A2\"/>"
               "<PART ID=\"3\" BC=\"A3\"/></MAT></PRODBATCH></PARTSFINDER>");
    TStationSettings Settings;
    // The names are chosen for the tests: the second has a letter outside ASCII, and the third is
    // markup that must reach the page escaped.
    Settings.Stations = {{1, "Pila"}, {2, "Olepovačka"}, {3, "<b>Vrtání</b>"}};
    Service = std::make_shared<TStationService>(Settings, Db.Dir() + "scans.sqlite");
    Service->Warn = [this](const std::string& ALine) { Warnings.push_back(ALine); };
  }

  // Sends one request through a router built afresh for it. What lasts from one call to the next,
  // such as a recorded scan, is held by Service and its database, so a test may replace or reset
  // Service between calls.
  std::string Ask(std::vector<std::string> AParams, const std::string& ACommand = "GET",
                  const std::string& APurpose = "", const std::string& APeer = "192.0.2.7") {
    const TRequestRouter Router{ConfigWith(Web.Dir(), Data.Dir(), Service)};
    TIdHTTPRequestInfo Request;
    Request.Command = ACommand;
    Request.Document = "/index.htm";
    // The parameters go in as plain name=value lines, with no URL decoding in between; a code may
    // therefore hold spaces or brackets as typed.
    Request.Params.Lines = std::move(AParams);
    Request.PeerIP = APeer;
    Request.Purpose = APurpose;
    TIdHTTPResponseInfo Response;
    AnswerAtOnce(Router, Request, Response);
    return Body(Response);
  }

  int64_t Scans() {
    std::string Error;
    return Service->Store().CountScans(Error);
  }

  // A form of the page of station 1, as a device would send it with the code typed.
  std::vector<std::string> FormScan(const std::string& ACode, const std::string& AStation = "1") {
    // Opens the station's page first to get a fresh mark, which records nothing because no part is
    // asked. Each call thus costs one extra request and stands for a new form; to repeat a form,
    // keep the returned lines and send them again.
    const std::string Token = FieldValue(Ask({"Station=" + AStation}), "Scan");
    EXPECT_FALSE(Token.empty());
    return {"Station=" + AStation, "Scan=" + Token, "PartBC=" + ACode};
  }

  // Declared before Service, so the service goes first and its database file is no longer in use
  // when the folders are removed.
  TTempDir Web, Data, Db;
  std::shared_ptr<TStationService> Service;
  std::vector<std::string> Warnings;
};

}  // namespace

TEST_F(StationPage, OnlyADeliberateScanRecordsAndARepeatCountsOnce) {
  const std::vector<std::string> Form = FormScan("A2");
  const std::string First = Ask(Form);
  EXPECT_TRUE(Has(First, "data-part=\"2\"")) << First;
  EXPECT_TRUE(Has(First, "Zaznamenáno: Pila")) << First;
  EXPECT_TRUE(Has(First, "name=\"Undo\"")) << First;
  ASSERT_EQ(Scans(), 1);

  struct TCase {
    const char* Name;
    std::vector<std::string> Params;
    std::string Purpose;
    const char* Shown;  // on the page; nullptr: no scan state at all
  };
  // The FormScan calls run while this table is built, before the first case is asked. The scan
  // count must still be 1 then, since fetching a form records nothing.
  const TCase Cases[] = {
      {"the same form again (a reload)", Form, "", "Už zaznamenáno: Pila"},
      {"the link to the next part", {"Station=1", "BatchNumber=7", "MatID=1", "PartID=3"}, "", nullptr},
      {"the part asked without the form's mark", {"Station=1", "PartBC=A3"}, "", nullptr},
      {"a browser's prefetch of a form", FormScan("A3"), "prefetch", nullptr},
      {"the same part from a new form at once", FormScan("A2"), "", "Už zaznamenáno"},
      {"a mark without anything asked", {"Station=1", "Scan=abc"}, "", nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Page = Ask(Case.Params, "GET", Case.Purpose);
    if (Case.Shown) {
      EXPECT_TRUE(Has(Page, Case.Shown)) << Page;
    } else {
      EXPECT_FALSE(Has(Page, "scan-state")) << Page;
    }
    // Checked after every case, so that the trace names the one that recorded too much.
    EXPECT_EQ(Scans(), 1);
  }
  // Another station records the same part.
  EXPECT_TRUE(Has(Ask(FormScan("A2", "Olepovačka")), "Zaznamenáno: Olepovačka"));
  EXPECT_EQ(Scans(), 2);
  EXPECT_TRUE(Warnings.empty());
}

TEST_F(StationPage, TheStationIsCarriedThroughTheFormAndTheLinks) {
  // The station is given by name in lower case, accented letter included; the page answers with
  // its proper name and carries its number, 2, from there on.
  const std::string Page = Ask({"Station=olepovačka", "PartBC=A2"});
  EXPECT_TRUE(Has(Page, "<b class=\"station-name\">Olepovačka</b>")) << Page;
  EXPECT_EQ(FieldValue(Page, "Station"), "2");
  EXPECT_EQ(FieldValue(Page, "Scan").size(), 16u);
  EXPECT_TRUE(Has(Page, "MatID=1&amp;Station=2&amp;PartID=3")) << Page;
  // Every page has a form of its own.
  EXPECT_NE(FieldValue(Ask({"Station=2"}), "Scan"), FieldValue(Page, "Scan"));
}

TEST_F(StationPage, AnUnknownCodeIsRecordedAsNotFound) {
  const std::string Page = Ask(FormScan("ZZ 9"));
  EXPECT_TRUE(Has(Page, "Zaznamenáno: Pila")) << Page;
  EXPECT_TRUE(Has(Page, "data-part=\"\"")) << Page;
  std::vector<TScan> NotFound;
  std::string Error;
  ASSERT_TRUE(Service->Store().ScansNotFound(10, NotFound, Error));
  // Stops the test here if the list is empty, as the lines below read its first element.
  ASSERT_EQ(NotFound.size(), 1u);
  EXPECT_EQ(NotFound[0].Code, "ZZ 9");
  EXPECT_FALSE(NotFound[0].Found);
  EXPECT_EQ(NotFound[0].BatchNumber, "");
  EXPECT_EQ(NotFound[0].Client, "192.0.2.7");
}

TEST_F(StationPage, ACodeWithWhatAReaderAddsIsRecordedAsScannedAndThePartAsFound) {
  const std::string Page = Ask(FormScan("]C1*A2* "));
  EXPECT_TRUE(Has(Page, "Zaznamenáno: Pila")) << Page;
  EXPECT_TRUE(Has(Page, "data-part=\"2\"")) << Page;
  // This local hides the fixture's Scans(), which cannot be called in this test.
  std::vector<TScan> Scans;
  std::string Error;
  ASSERT_TRUE(Service->Store().ScansAfter(0, 10, Scans, Error));
  ASSERT_EQ(Scans.size(), 1u);
  EXPECT_EQ(Scans[0].Code, "]C1*A2* ");
  EXPECT_TRUE(Scans[0].Found);
  EXPECT_EQ(Scans[0].Barcode, "A2");
  EXPECT_EQ(Scans[0].PartID, "2");
}

TEST_F(StationPage, AnUnknownStationIsShownAsSuchAndRecordsNothing) {
  // One name checks two escapings: character references where it is shown as text, percent codes
  // (%3C1%3E) where it goes into the link.
  const std::string Page = Ask({"Station=Lakovna<1>", "Scan=abc", "PartBC=A2"});
  EXPECT_TRUE(Has(Page, "Neznámé stanoviště „<b>Lakovna&lt;1&gt;</b>“")) << Page;
  EXPECT_TRUE(Has(Page, "data-part=\"2\"")) << Page;  // the part is still shown
  // Without a mark the page cannot send a scan for a station that does not exist.
  EXPECT_EQ(FieldValue(Page, "Scan"), "");
  EXPECT_TRUE(Has(Page, "MatID=1&amp;Station=Lakovna%3C1%3E&amp;PartID=3")) << Page;
  EXPECT_EQ(Scans(), 0);
}

TEST_F(StationPage, WithoutAStationThePageOffersTheChoiceEscaped) {
  const std::string Page = Ask({"PartBC=A2", "Scan=abc"});
  EXPECT_TRUE(Has(Page, "href=\"index.htm?Station=1\""));
  EXPECT_TRUE(Has(Page, "Olepovačka</a>"));
  EXPECT_TRUE(Has(Page, "&lt;b&gt;Vrtání&lt;/b&gt;</a>")) << Page;
  EXPECT_FALSE(Has(Page, "<b>Vrtání"));
  EXPECT_EQ(Scans(), 0);
  // Asking for the choice shows it even when a valid station is given.
  EXPECT_TRUE(Has(Ask({"Station=1", "ChooseStation=1"}), "station-choice"));
}

TEST_F(StationPage, ZpetTakesTheScanBackOnlyByTheFormOfItsStationAndClient) {
  const std::string Page = Ask(FormScan("A2"));
  const std::string Id = FieldValue(Page, "Undo");
  ASSERT_FALSE(Id.empty()) << Page;
  EXPECT_FALSE(Has(Ask({"Station=1", "Undo=" + Id}), "scan-state"));  // a link does nothing
  // The next three differ from the valid request in one thing each: the client's address, the
  // station, the scan's number. The count of 1 after them shows that none took the scan back.
  EXPECT_TRUE(Has(Ask({"Station=1", "Undo=" + Id}, "POST", "", "192.0.2.99"), "Sken už nelze vzít zpět"));
  EXPECT_TRUE(Has(Ask({"Station=2", "Undo=" + Id}, "POST"), "Sken už nelze vzít zpět"));
  EXPECT_TRUE(Has(Ask({"Station=1", "Undo=x" + Id}, "POST"), "Sken už nelze vzít zpět"));
  EXPECT_EQ(Scans(), 1);
  EXPECT_TRUE(Has(Ask({"Station=1", "Undo=" + Id}, "POST"), "Sken byl vzat zpět"));
  EXPECT_EQ(Scans(), 0);
  EXPECT_TRUE(Has(Ask({"Station=1", "Undo=" + Id}, "POST"), "Sken už nelze vzít zpět"));
}

TEST_F(StationPage, ADatabaseThatCannotBeWrittenLeavesThePageServedAndSaysSo) {
  TStationSettings Settings;
  Settings.Stations = {{1, "Pila"}};
  TSqliteDatabase Holder;  // another program's connection, holding the file locked
  struct TCase {
    const char* Name;
    // Called in the loop, not while the table is built, so each obstacle is set up just before its
    // own case.
    std::function<std::string()> Prepare;  // answers the database file
    TScanStore::TOptions Options;
    const char* Reason;
  };
  const TCase Cases[] = {
      // A path through a file: no folder can be made there, whoever runs the test.
      {"no folder can be made", [&] { return Db.Write("file", "x").string() + "/scans.sqlite"; }, {}, "cannot open"},
      {"a file that is no database", [&] { return Db.Write("foreign.sqlite", std::string(4096, 'Z')).string(); }, {},
       "not a database"},
      {"a full database (a limit of 3 pages, fewer than the schema needs)", [&] { return Db.Dir() + "full.sqlite"; },
       {2000, 3}, "full"},
      {"a lock held by another program",
       [&] {
         const std::string File = Db.Dir() + "locked.sqlite";
         std::string Ignored;
         // The temporary store creates the tables and is gone at the end of the statement; without
         // it the DELETE below would find no scans table.
         TScanStore(File).Open(Ignored);  // made at its schema
         Holder.Open(File, TSqliteDatabase::TMode::ReadWriteCreate);
         // The transaction is left open on purpose: Holder outlives the loop, so the lock still
         // stands when the service tries to write.
         Holder.Execute("BEGIN EXCLUSIVE; DELETE FROM scans;");
         return File;
       },
       {50, 0}, "locked"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Warnings.clear();
    Service = std::make_shared<TStationService>(Settings, Case.Prepare(), Case.Options);
    // The service is a new object, so the fixture's Warn has to be set on it again.
    Service->Warn = [this](const std::string& ALine) { Warnings.push_back(ALine); };
    const std::string Page = Ask(FormScan("A2"));
    EXPECT_TRUE(Has(Page, "data-part=\"2\"")) << Page;  // the part is served as without stations
    EXPECT_TRUE(Has(Page, "Sken nebyl zaznamenán")) << Page;
    // FormScan and the scan itself are two requests, yet one warning is expected: showing the form
    // must not warn, only the scan that was lost.
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_TRUE(Has(Warnings[0], "scan of \"A2\" at station 1 Pila from 192.0.2.7 not recorded: ")) << Warnings[0];
    EXPECT_TRUE(Has(Warnings[0], Case.Reason)) << Warnings[0];
  }
}

TEST_F(StationPage, WithoutStationsThePlaceholdersShowNothing) {
  Service.reset();
  const std::string Page = Ask({"Station=1", "Scan=abc", "PartBC=A2"});
  // Compared whole, so that any leftover of a station placeholder shows up. The line break after
  // STATION.PANEL stays, as it belongs to the template.
  EXPECT_EQ(Page,
            "<body>\r\n<form></form>\r\n<main data-part=\"2\">\r\n"
            "<a href=\"index.htm?BatchNumber=7&amp;MatID=1&amp;PartID=3\">next</a>\r\n");
}
