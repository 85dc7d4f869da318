// Makes the demo's scans database: batch 24017 part way through its route (every part sawn,
// most edged, a few drilled), batch 24018 begun, and two labels from no batch. The times lie
// in the hours before the run, so that the demo shows a working day.
//   make_demo_scans <database file>   (the file is made anew)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "stations/scan_store.h"
#include "stations/scan_time.h"

namespace {

struct TDemoStation {
  int Number;
  const char* Name;
};
constexpr TDemoStation Saw{1, "Pila"}, EdgeBander{2, "Olepovačka"}, Drilling{3, "Vrtání"};

struct TDemoPart {
  const char* Batch;
  const char* Mat;
  const char* Part;
};

std::string BarcodeOf(const TDemoPart& APart) {
  return std::string(APart.Batch) + "0" + APart.Mat + "00" + APart.Part;
}

}  // namespace

int main(int AArgCount, char** AArgs) {
  if (AArgCount != 2) {
    std::fprintf(stderr, "usage: make_demo_scans <database file>\n");
    return 2;
  }
  const std::string File = AArgs[1];
  for (const char* Suffix : {"", "-wal", "-shm"}) std::filesystem::remove(File + Suffix);
  TScanStore Store(File);
  std::string Error;
  if (!Store.Open(Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  const std::vector<TDemoPart> Batch24017 = {{"24017", "1", "1"}, {"24017", "1", "2"}, {"24017", "1", "3"},
                                             {"24017", "1", "4"}, {"24017", "1", "5"}, {"24017", "1", "6"},
                                             {"24017", "2", "1"}, {"24017", "2", "2"}, {"24017", "2", "3"}};
  const int64_t Start = NowMs() - 5 * 3'600'000;
  int64_t Time = Start;
  auto Scan = [&](const TDemoStation& AStation, const TDemoPart* APart, const std::string& ACode) {
    TScan Record;
    Record.TimeMs = (Time += 97'000);
    Record.Station = AStation.Number;
    Record.StationName = AStation.Name;
    Record.Code = ACode;
    Record.Found = APart != nullptr;
    if (APart) {
      Record.BatchNumber = APart->Batch;
      Record.MatID = APart->Mat;
      Record.PartID = APart->Part;
      Record.Barcode = ACode;
    }
    Record.Client = "192.168.1.21";
    Record.FormToken = "demo" + std::to_string(Record.TimeMs);
    if (Store.Record(Record, 0).Outcome != TRecordResult::TOutcome::Recorded) {
      std::fprintf(stderr, "cannot record a demo scan in %s\n", File.c_str());
      std::exit(1);
    }
  };
  for (const TDemoPart& Part : Batch24017) Scan(Saw, &Part, BarcodeOf(Part));
  for (size_t I = 0; I < 6; ++I) Scan(EdgeBander, &Batch24017[I], BarcodeOf(Batch24017[I]));
  for (size_t I = 0; I < 2; ++I) Scan(Drilling, &Batch24017[I], BarcodeOf(Batch24017[I]));
  const TDemoPart Begun[] = {{"24018", "1", "1"}, {"24018", "1", "2"}};
  for (const TDemoPart& Part : Begun) Scan(Saw, &Part, BarcodeOf(Part));
  Scan(Saw, nullptr, "2399901001");
  Scan(EdgeBander, nullptr, "ZBYTEK-17");
  return 0;
}
