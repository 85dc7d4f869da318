// The interface for other programs: its answers against the index and the scans, and its errors.
#include "http/api_responder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/request_router.h"
#include "test_support.h"

namespace {

struct TApiReply {
  int Status = 0;
  std::string ContentType;
  nlohmann::json Body;
};

class Api : public ::testing::Test {
 protected:
  void SetUp() override {
    Data.Write("production/partsfinder.xml",
               "<PARTSFINDER><PRODBATCH NUMBER=\"7\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"A1\"/><PART ID=\"2\" BC=\"A2\"/>"
               "</MAT></PRODBATCH></PARTSFINDER>");
    TStationSettings Settings;
    Settings.Stations = {{1, "Pila"}, {2, "Olepovačka"}};
    Service = std::make_shared<TStationService>(Settings, Db.Dir() + "scans.sqlite");
  }

  TApiReply Get(const std::string& ADocument, std::vector<std::string> AParams = {}) {
    const TRequestRouter Router{{Web.Dir(), Data.Dir(), {}, {}, {}, {}, {}, Service}};
    TIdHTTPRequestInfo Request;
    Request.Command = "GET";
    Request.Document = ADocument;
    Request.Params.Lines = std::move(AParams);
    TIdHTTPResponseInfo Response;
    Router.Answer(Request, Response);
    TApiReply Reply{Response.ResponseNo, Response.ContentTypeHeader(), {}};
    if (Response.ContentStream) {
      std::string Bytes(Response.ContentStream->Size(), '\0');
      Response.ContentStream->ReadAt(0, Bytes.data(), Bytes.size());
      Reply.Body = nlohmann::json::parse(Bytes, nullptr, false);
    }
    return Reply;
  }

  int64_t Record(int AStation, const std::string& ACode, bool AFound, int64_t ATimeMs) {
    TScan Scan;
    Scan.TimeMs = ATimeMs;
    Scan.Station = AStation;
    Scan.StationName = AStation == 1 ? "Pila" : "Olepovačka";
    Scan.Code = ACode;
    Scan.Found = AFound;
    if (AFound) {
      Scan.BatchNumber = "7";
      Scan.MatID = "1";
      Scan.PartID = ACode.substr(1);
      Scan.Barcode = ACode;
    }
    Scan.FormToken = ACode + std::to_string(ATimeMs);
    return Service->Store().Record(Scan, 0).Id;
  }

  TTempDir Web, Data, Db;
  std::shared_ptr<TStationService> Service;
};

}  // namespace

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
    EXPECT_EQ(Reply.Body["next_part_id"], "");
    ASSERT_EQ(Reply.Body["scans"].size(), 2u);
    EXPECT_EQ(Reply.Body["scans"][0]["station_name"], "Pila");
    EXPECT_EQ(Reply.Body["scans"][0]["time"], "2025-12-29T09:20:00.000Z");
    EXPECT_EQ(Reply.Body["scans"][1]["station_name"], "Olepovačka");
  }
}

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
    EXPECT_EQ(Reply.Body["status"], Case.Status);
    EXPECT_TRUE(Reply.Body["error"].is_string());
  }
}

TEST_F(Api, WithoutStationsThereIsNoInterface) {
  Service.reset();
  const TApiReply Reply = Get("/api/v1/scans");
  EXPECT_EQ(Reply.Status, 404);
  EXPECT_EQ(Reply.ContentType, "text/html; charset=ISO-8859-1");  // the not-found page, as before
}
