// The interface for other programs: its answers against the index and the scans, and its errors.
#include "http/api_responder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/request_router_testing.h"
#include "serving_config.h"
#include "test_support.h"

namespace {

// What a test looks at in an answer; the body is already parsed and stays null when the answer had
// none.
struct TApiReply {
  int Status = 0;
  std::string ContentType;
  nlohmann::json Body;
};

// Sends requests straight to the router, with no network. Its folders hold a small production
// index, the file of one batch and an empty scan database, and a test fills in the scans it needs.
class Api : public ::testing::Test {
 protected:
  void SetUp() override {
    // The index knows batch 7, with parts 1 and 2 in material 1 and part 1 in material 2, and
    // batch 12 with a single part.
    Data.Write("production/partsfinder.xml",
               "<PARTSFINDER><PRODBATCH NUMBER=\"7\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"A1\"/><PART ID=\"2\" BC=\"A2\"/>"
               "</MAT><MAT ID=\"2\"><PART ID=\"1\" BC=\"B1\"/></MAT></PRODBATCH>"
               "<PRODBATCH NUMBER=\"12\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"C1\"/></MAT></PRODBATCH></PARTSFINDER>");
    // Only batch 7 has a file of its own. Its names hold quotes, semicolons and a leading "=" or
    // "-", which the JSON and CSV answers have to carry without harm to their form.
    Data.Write("production/batches/7.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PRODBATCH NUMBER=\"7\"><NAME>Kuchyň; horní</NAME>"
               "<MAT ID=\"1\"><NAME>Dub 18</NAME><PARTS><PART ID=\"1\"><NAME>=HYPERLINK(\"x\")</NAME><RESULTX>720</RESULTX>"
               "<RESULTY>560</RESULTY><TOPEDGES>ABS 2</TOPEDGES></PART><PART ID=\"2\"><NAME>Dvířka \"A\"; levá</NAME>"
               "<RESULTX>716.5</RESULTX><RESULTY>396</RESULTY></PART></PARTS></MAT>"
               "<MAT ID=\"2\"><NAME>Bílá</NAME><PARTS><PART ID=\"1\"><NAME>-5 mm</NAME></PART></PARTS></MAT></PRODBATCH>");
    TStationSettings Settings;
    Settings.Stations = {{1, "Pila"}, {2, "Olepovačka"}};
    Service = std::make_shared<TStationService>(Settings, Db.Dir() + "scans.sqlite");
  }

  // The router's answer to a GET of ADocument with AParams.
  void Answer(const std::string& ADocument, std::vector<std::string> AParams, TIdHTTPResponseInfo& AResponse) {
    // A new router for each request takes the service as it is at that moment, so a test can drop
    // the service and see the effect at once.
    const TRequestRouter Router{ConfigWith(Web.Dir(), Data.Dir(), Service)};
    TIdHTTPRequestInfo Request;
    Request.Command = "GET";
    Request.Document = ADocument;
    Request.Params.Lines = std::move(AParams);
    AnswerAtOnce(Router, Request, AResponse);
  }

  static std::string BodyOf(const TIdHTTPResponseInfo& AResponse) {
    // An answer without a stream gives an empty text; otherwise the stream is read whole from its
    // beginning.
    std::string Bytes(AResponse.ContentStream ? AResponse.ContentStream->Size() : 0, '\0');
    if (AResponse.ContentStream) AResponse.ContentStream->ReadAt(0, Bytes.data(), Bytes.size());
    return Bytes;
  }

  // The raw body and the content type, for the CSV.
  std::pair<std::string, std::string> GetRaw(const std::string& ADocument, std::vector<std::string> AParams) {
    TIdHTTPResponseInfo Response;
    Answer(ADocument, std::move(AParams), Response);
    return {Response.ContentTypeHeader(), BodyOf(Response)};
  }

  TApiReply Get(const std::string& ADocument, std::vector<std::string> AParams = {}) {
    TIdHTTPResponseInfo Response;
    Answer(ADocument, std::move(AParams), Response);
    TApiReply Reply{Response.ResponseNo, Response.ContentTypeHeader(), {}};
    // Parsing is told not to throw: an HTML page gives a discarded value, so a test can still
    // check the status and type of such an answer.
    if (Response.ContentStream) Reply.Body = nlohmann::json::parse(BodyOf(Response), nullptr, false);
    return Reply;
  }

  // Stores one scan and returns its id, which an undo needs later. For a part that was found the
  // ids are derived from the barcode: the letter gives the material, B for 2 and otherwise 1, and
  // the rest gives the part, so "B1" is part 1 of material 2, as in the index.
  int64_t Record(int AStation, const std::string& ACode, bool AFound, int64_t ATimeMs) {
    TScan Scan;
    Scan.TimeMs = ATimeMs;
    Scan.Station = AStation;
    Scan.StationName = AStation == 1 ? "Pila" : "Olepovačka";
    Scan.Client = "192.0.2.7";
    Scan.Code = ACode;
    Scan.Found = AFound;
    if (AFound) {
      Scan.BatchNumber = "7";
      Scan.MatID = "1";
      Scan.MatID = ACode[0] == 'B' ? "2" : "1";
      Scan.PartID = ACode.substr(1);
      Scan.Barcode = ACode;
    }
    // Code and time together, so the same part scanned again at another time has a token of its
    // own.
    Scan.FormToken = ACode + std::to_string(ATimeMs);
    return Service->Store().Record(Scan, 0).Id;
  }

  TTempDir Web, Data, Db;
  // Declared after the folders and so destroyed before them, while the folder with its database
  // still exists.
  std::shared_ptr<TStationService> Service;
};

}  // namespace

// Both ways of asking must lead to the same answer. The scan of A1 is there to be left out, since
// only the asked part's own scans belong in it.
TEST_F(Api, APartByItsBarcodeOrIdsWithItsNeighboursAndScans) {
  Record(1, "A2", true, 1'767'000'000'000);
  Record(2, "A2", true, 1'767'000'060'000);
  Record(1, "A1", true, 1'767'000'120'000);
  for (const std::vector<std::string>& Params :
       {std::vector<std::string>{"PartBC=A2"}, std::vector<std::string>{"BatchNumber=7", "MatID=1", "PartID=2"}}) {
    SCOPED_TRACE(Params.front());
    const TApiReply Reply = Get("/api/v1/part", Params);
    EXPECT_EQ(Reply.Status, 200);
    EXPECT_EQ(Reply.ContentType, "application/json; charset=utf-8");
    EXPECT_EQ(Reply.Body["batch"], "7");
    EXPECT_EQ(Reply.Body["part_id"], "2");
    EXPECT_EQ(Reply.Body["barcode"], "A2");
    EXPECT_EQ(Reply.Body["prev_part_id"], "1");
    // Part 2 is the last of its material, so there is no next one; the neighbour is not taken from
    // material 2.
    EXPECT_EQ(Reply.Body["next_part_id"], "");
    // As the batch file writes them: every element of the part that holds a value.
    EXPECT_EQ(Reply.Body["part"], nlohmann::json::parse(R"({"NAME":"Dvířka \"A\"; levá","RESULTX":"716.5","RESULTY":"396"})"));
    EXPECT_EQ(Reply.Body["material"], nlohmann::json::parse(R"({"NAME":"Dub 18"})"));
    EXPECT_EQ(Reply.Body["batch_file"], nlohmann::json::parse(R"({"NAME":"Kuchyň; horní"})"));
    ASSERT_EQ(Reply.Body["scans"].size(), 2u);
    EXPECT_EQ(Reply.Body["scans"][0]["station_name"], "Pila");
    // The stored milliseconds are shown in UTC, and the scans run from the oldest to the newest.
    EXPECT_EQ(Reply.Body["scans"][0]["time"], "2025-12-29T09:20:00.000Z");
    EXPECT_EQ(Reply.Body["scans"][1]["station_name"], "Olepovačka");
  }
}

// Reads five scans two at a time, each request going on from the last id of the one before: ids 1
// and 2, then 3 and 4, then 5. The fourth round finds nothing and must hand back 5 again, or a
// program that keeps asking would start over.
TEST_F(Api, ScansAfterAnIdFollowAlongWithoutGapOrRepeat) {
  for (int I = 0; I < 5; ++I) Record(1, "Z" + std::to_string(I), false, 1'767'000'000'000 + I);
  std::vector<std::string> Codes;
  int64_t After = 0;
  for (int Round = 0; Round < 4; ++Round) {
    const TApiReply Reply = Get("/api/v1/scans", {"after=" + std::to_string(After), "limit=2"});
    ASSERT_EQ(Reply.Status, 200);
    for (const auto& Scan : Reply.Body["scans"]) Codes.push_back(Scan["code"]);
    After = Reply.Body["next_after"];
  }
  EXPECT_EQ(Codes, (std::vector<std::string>{"Z0", "Z1", "Z2", "Z3", "Z4"}));
  EXPECT_EQ(After, 5);
}

TEST_F(Api, AMalformedQueryIs400AndAnUnknownThing404AsJson) {
  struct TCase {
    const char* Document;
    std::vector<std::string> Params;
    // 400 is for a query that cannot be understood: a number of the wrong form or range, or a part
    // with neither a barcode nor all three ids. 404 is for a proper query that finds nothing. A
    // limit of 0 or 1001 is refused, not quietly changed.
    int Status;
  } const Cases[] = {
      {"/api/v1/scans", {"after=abc"}, 400},
      {"/api/v1/scans", {"after=-1"}, 400},
      {"/api/v1/scans", {"limit=0"}, 400},
      {"/api/v1/scans", {"limit=1001"}, 400},
      {"/api/v1/part", {}, 400},
      {"/api/v1/part", {"BatchNumber=7", "MatID=1"}, 400},
      {"/api/v1/part", {"PartBC=<none>"}, 404},
      {"/api/v1/part", {"BatchNumber=7", "MatID=1", "PartID=9"}, 404},
      {"/api/v1/nothing", {}, 404},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Document) + (Case.Params.empty() ? "" : " " + Case.Params.front()));
    const TApiReply Reply = Get(Case.Document, Case.Params);
    EXPECT_EQ(Reply.Status, Case.Status);
    EXPECT_EQ(Reply.ContentType, "application/json; charset=utf-8");
    // The status is repeated in the body, so a program that keeps only the JSON still has it.
    EXPECT_EQ(Reply.Body["status"], Case.Status);
    EXPECT_TRUE(Reply.Body["error"].is_string());
  }
}

TEST_F(Api, WithoutStationsThereIsNoInterface) {
  // The router built for the next request gets no service, and the path is then answered like any
  // unknown page.
  Service.reset();
  const TApiReply Reply = Get("/api/v1/scans");
  EXPECT_EQ(Reply.Status, 404);
  EXPECT_EQ(Reply.ContentType, "text/html; charset=ISO-8859-1");  // the not-found page, as before
}

namespace {

// The rows of CSV text as a spreadsheet splits them: ";" between cells, quoted cells with
// doubled quotes, CR LF between rows.
std::vector<std::vector<std::string>> SplitCsv(std::string_view AText) {
  // Starts with one row of one empty cell, so there is a last cell to add to from the first
  // character on.
  std::vector<std::vector<std::string>> Rows(1, std::vector<std::string>(1));
  bool Quoted = false;
  for (size_t I = 0; I < AText.size(); ++I) {
    const char C = AText[I];
    if (Quoted) {
      // Two quotes inside a quoted cell stand for one and do not end it, so "a""b" in quotes reads
      // as a"b. The pair has to be tested before the single quote.
      if (C == '"' && I + 1 < AText.size() && AText[I + 1] == '"') {
        Rows.back().back() += '"';
        ++I;
      } else if (C == '"') {
        Quoted = false;
      } else {
        Rows.back().back() += C;
      }
    } else if (C == '"') {
      Quoted = true;
    } else if (C == ';') {
      Rows.back().emplace_back();
    } else if (C == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') {
      // A row begins with one empty cell, as at the start; a line break inside quotes never gets
      // here and stays part of its cell.
      Rows.emplace_back(1);
      ++I;
    } else {
      Rows.back().back() += C;
    }
  }
  // The line break after the last row opens one more row, which holds nothing and is dropped.
  if (Rows.back().size() == 1 && Rows.back().front().empty()) Rows.pop_back();
  return Rows;
}

}  // namespace

// The saw has seen A1, twice, and B1, which makes 2 parts of batch 7. The edge bander's only scan
// is taken back and counts as 0.
TEST_F(Api, TheBatchesNewestFirstWithThePartsSeenAtEachStation) {
  Record(1, "A1", true, 1'767'000'000'000);
  Record(1, "A1", true, 1'767'000'100'000);  // the same part again: counted once
  Record(1, "B1", true, 1'767'000'200'000);
  const int64_t Taken = Record(2, "A2", true, 1'767'000'300'000);
  // The undo names the station and the client that made the scan, one millisecond after it.
  ASSERT_EQ(Service->Store().Undo(Taken, 2, "192.0.2.7", 1'767'000'300'001, 60'000).Outcome,
            TUndoResult::TOutcome::Undone);
  Record(1, "Q9", false, 1'767'000'400'000);  // in no batch

  const TApiReply Reply = Get("/api/v1/batches");
  ASSERT_EQ(Reply.Status, 200);
  const auto& Batches = Reply.Body["batches"];
  ASSERT_EQ(Batches.size(), 2u);
  // Batch 12 comes after 7 in the index and yet is listed first; having no file of its own does
  // not keep it out.
  EXPECT_EQ(Batches[0]["batch"], "12");
  EXPECT_EQ(Batches[0]["parts"], 1);
  EXPECT_EQ(Batches[1]["batch"], "7");
  EXPECT_EQ(Batches[1]["parts"], 3);
  EXPECT_EQ(Batches[1]["progress"],
            nlohmann::json::parse(R"([{"station":1,"name":"Pila","parts":2},{"station":2,"name":"Olepovačka","parts":0}])"));
  EXPECT_EQ(Batches[0]["progress"][0]["parts"], 0);

  // The scan that belongs to no batch adds to no progress and is found in this list instead.
  const TApiReply Unknown = Get("/api/v1/unknown-scans");
  ASSERT_EQ(Unknown.Body["scans"].size(), 1u);
  EXPECT_EQ(Unknown.Body["scans"][0]["code"], "Q9");
}

// Part A1 goes from the saw to the edge bander and back, at 09:20, 09:21 and 09:22. The answer
// tells this in three ways: the first time at each station, the last scan of all, and every scan
// in order.
TEST_F(Api, OneBatchWithItsPartsAsTheBatchFileWritesThemAndWhereEachWasSeen) {
  Record(1, "A1", true, 1'767'000'000'000);
  Record(2, "A1", true, 1'767'000'060'000);
  Record(1, "A1", true, 1'767'000'120'000);  // back at the saw: the first time there stays
  const TApiReply Reply = Get("/api/v1/batch", {"BatchNumber=7"});
  ASSERT_EQ(Reply.Status, 200);
  EXPECT_EQ(Reply.Body["name"], "Kuchyň; horní");
  EXPECT_EQ(Reply.Body["materials"][1]["name"], "Bílá");
  const auto& Parts = Reply.Body["parts"];
  ASSERT_EQ(Parts.size(), 3u);
  EXPECT_EQ(Parts[0]["name"], "=HYPERLINK(\"x\")");
  EXPECT_EQ(Parts[0]["x"], "720");
  EXPECT_EQ(Parts[0]["edges"]["top"], "ABS 2");
  // The file has no left edge for this part, and the answer holds an empty text, not a missing
  // key.
  EXPECT_EQ(Parts[0]["edges"]["left"], "");
  EXPECT_EQ(Parts[0]["seen"], nlohmann::json::parse(R"([{"station":1,"time":"2025-12-29T09:20:00.000Z"},
                                                        {"station":2,"time":"2025-12-29T09:21:00.000Z"}])"));
  // The latest scan decides, so the part is at the saw again, although "seen" keeps 09:20 for that
  // station.
  EXPECT_EQ(Parts[0]["last_seen"]["name"], "Pila");
  EXPECT_EQ(Parts[0]["last_seen"]["time"], "2025-12-29T09:22:00.000Z");
  ASSERT_EQ(Parts[0]["scans"].size(), 3u);
  EXPECT_EQ(Parts[0]["scans"][2]["station"], 1);
  EXPECT_EQ(Parts[1]["x"], "716.5");
  // A part never scanned has an empty list and a null, so a reader must test for the null before
  // asking for its name.
  EXPECT_TRUE(Parts[1]["seen"].empty());
  EXPECT_TRUE(Parts[1]["last_seen"].is_null());
  // The parts of all materials stand in one list, so the third is material 2's part 1 and its id
  // alone would not tell it from the first.
  EXPECT_EQ(Parts[2]["mat_id"], "2");
  EXPECT_EQ(Reply.Body["progress"][0]["parts"], 1);

  // Only a whole number of a known batch counts: "../7" does not lead to the file of batch 7, and
  // "12/x" is not cut down to 12.
  for (const char* Asked : {"BatchNumber=99", "BatchNumber=../7", "BatchNumber=12/x"}) {
    SCOPED_TRACE(Asked);
    EXPECT_EQ(Get("/api/v1/batch", {Asked}).Status, 404);
  }
  EXPECT_EQ(Get("/api/v1/batch", {}).Status, 400);
  EXPECT_EQ(Get("/api/v1/batch.csv", {"BatchNumber=99"}).Status, 404);
}

TEST_F(Api, OneBatchAsCsvOpensInASpreadsheetWithFormulasMadeHarmless) {
  Record(2, "A2", true, 1'767'000'000'000);
  const auto [Type, Bytes] = GetRaw("/api/v1/batch.csv", {"BatchNumber=7"});
  EXPECT_EQ(Type, "text/csv; charset=utf-8");
  // The three bytes are the UTF-8 byte order mark, by which a spreadsheet knows the encoding; they
  // are no part of the first cell and are skipped before splitting.
  ASSERT_TRUE(Bytes.starts_with("\xEF\xBB\xBF"));
  const std::vector<std::vector<std::string>> Rows = SplitCsv(std::string_view(Bytes).substr(3));
  // The header and the three parts of batch 7.
  ASSERT_EQ(Rows.size(), 4u);
  EXPECT_EQ(Rows[0], (std::vector<std::string>{"Dávka", "Materiál", "Díl", "Čárový kód", "Název", "Délka", "Šířka", "Pila",
                                               "Olepovačka", "Naposledy viděn", "Kdy"}));
  // Names with semicolons and quotes must not spill into further cells.
  for (const auto& Row : Rows) EXPECT_EQ(Row.size(), Rows[0].size());
  // A spreadsheet would work out a cell that begins with "=" or "-", so the text gets an
  // apostrophe in front; names that begin otherwise stay as they are.
  EXPECT_EQ(Rows[1][4], "'=HYPERLINK(\"x\")");  // text, not a formula
  EXPECT_EQ(Rows[2][4], "Dvířka \"A\"; levá");
  EXPECT_EQ(Rows[3][4], "'-5 mm");
  // Columns 7 and 8 belong to the two stations, and this part was scanned at the second one only.
  EXPECT_EQ(Rows[2][7], "");
  // The text depends on the time zone of the computer running the test, so only its presence is
  // checked.
  EXPECT_FALSE(Rows[2][8].empty());  // seen at the edge bander, in local time
  EXPECT_EQ(Rows[2][9], "Olepovačka");
}
