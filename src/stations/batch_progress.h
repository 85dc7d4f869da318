// How far each batch is at each station: the index's batches and parts joined with the
// scans that count. Plain data for the foreman's page and the interface for other programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stations/production_overview.h"
#include "stations/station_service.h"

struct TStationProgress {
  int Station = 0;
  std::string Name;
  int Parts = 0;  // parts of the batch seen there
};

struct TBatchProgress {
  std::string Number;
  int Parts = 0;                           // in the index
  std::vector<TStationProgress> Stations;  // in the order of the route
};

enum class TProgressOutcome { Found, Unknown, Failed };

// Every batch of the index, newest first. Failed when the index or the scans cannot be read.
TProgressOutcome ReadBatchesProgress(TStationService& AStations, const std::string& AXMLDataDir,
                                     std::vector<TBatchProgress>& ABatches);

struct TPartProgress {
  TIndexPart Index;
  TBatchFilePart File;           // empty where the batch file does not have the part
  std::vector<int64_t> SeenMs;   // per station in the order of the route: the first scan there, 0 for none
  TScan Last;                    // the latest scan that counts; Id 0 for none
  std::vector<TScan> Scans;      // every scan of the part that counts, by time
};

struct TBatchDetail {
  std::string Number, Name;
  std::vector<TBatchFileMat> Mats;
  std::vector<TPartProgress> Parts;  // in the index's order
  std::vector<TStationProgress> Stations;
};

// One batch in full. Unknown when neither the index nor a batch file has it; Failed when
// the scans cannot be read.
TProgressOutcome ReadBatchDetail(TStationService& AStations, const std::string& AXMLDataDir,
                                 const std::string& ANumber, TBatchDetail& ADetail);
