/*
 * Joins the batches and parts of the production files with the scans in the store.
 * ReadBatchesProgress takes finished counts per batch and station from the store, while
 * ReadBatchDetail goes through the scans of one batch and works out first times, last scans and
 * counts itself. Both begin with a zero entry for each configured station, so a station without
 * scans still shows and one no longer configured gets no entry.
 */
#include "stations/batch_progress.h"

#include <map>

namespace {

std::vector<TStationProgress> NoProgress(const TStationSettings& ASettings) {
  std::vector<TStationProgress> Stations;
  for (const TStation& Station : ASettings.Stations) Stations.push_back({Station.Number, Station.Name, 0});
  return Stations;
}

// The separator keeps different pairs apart: "1" with "23" and "12" with "3" would otherwise both
// give "123".
std::string PartKey(const std::string& AMatID, const std::string& APartID) { return AMatID + '\x1f' + APartID; }

}  // namespace

TProgressOutcome ReadBatchesProgress(TStationService& AStations, const std::string& AXMLDataDir,
                                     std::vector<TBatchProgress>& ABatches) {
  ABatches.clear();
  std::vector<TIndexBatch> Index;
  if (!ReadIndexBatches(AXMLDataDir, Index)) return TProgressOutcome::Failed;
  std::vector<std::string> Numbers;
  for (const TIndexBatch& Batch : Index) Numbers.push_back(Batch.Number);
  std::vector<TStationCount> Counts;
  std::string Error;
  if (!AStations.Store().StationCounts(Numbers, Counts, Error)) return TProgressOutcome::Failed;
  std::map<std::pair<std::string, int>, int> Seen;
  // Assigned, not added: a batch number listed twice in the index is counted twice by the store,
  // and the second equal count replaces the first.
  for (const TStationCount& Count : Counts) Seen[{Count.BatchNumber, Count.Station}] = Count.Parts;
  for (const TIndexBatch& Batch : Index) {
    TBatchProgress Progress{Batch.Number, static_cast<int>(Batch.Parts.size()), NoProgress(AStations.Settings())};
    for (TStationProgress& Station : Progress.Stations) {
      // The store returns no count for a station without scans, so the 0 from NoProgress stays.
      if (const auto Found = Seen.find({Batch.Number, Station.Station}); Found != Seen.end()) Station.Parts = Found->second;
    }
    ABatches.push_back(std::move(Progress));
  }
  return TProgressOutcome::Found;
}

TProgressOutcome ReadBatchDetail(TStationService& AStations, const std::string& AXMLDataDir,
                                 const std::string& ANumber, TBatchDetail& ADetail) {
  ADetail = {};
  ADetail.Number = ANumber;
  std::vector<TIndexBatch> Index;
  ReadIndexBatches(AXMLDataDir, Index);  // a broken index leaves the batch file to tell
  TBatchFile File;
  const bool HaveFile = ReadBatchFile(AXMLDataDir, ANumber, File);
  // Points into Index, which must not change while Listed is in use. If the number is listed
  // twice, the later entry is taken.
  const TIndexBatch* Listed = nullptr;
  for (const TIndexBatch& Batch : Index)
    if (Batch.Number == ANumber) Listed = &Batch;
  if (!Listed && !HaveFile) return TProgressOutcome::Unknown;
  // Without a batch file these are empty, as ReadBatchFile clears File before it tries to read.
  ADetail.Name = File.Name;
  ADetail.Mats = File.Mats;
  // Points into File.Parts, so File must outlive the map. For a repeated part the first entry
  // stays.
  std::map<std::string, const TBatchFilePart*> FileParts;
  for (const TBatchFilePart& Part : File.Parts) FileParts.emplace(PartKey(Part.MatID, Part.PartID), &Part);
  // The index lists the parts in production; a batch file without an index entry shows its own.
  std::vector<TIndexPart> Parts = Listed ? Listed->Parts : std::vector<TIndexPart>();
  if (!Listed)
    for (const TBatchFilePart& Part : File.Parts) Parts.push_back({Part.MatID, Part.PartID, ""});

  std::vector<TScan> Scans;
  std::string Error;
  if (!AStations.Store().ScansOfBatch(ANumber, Scans, Error)) return TProgressOutcome::Failed;
  const std::vector<TStation>& Route = AStations.Settings().Stations;
  std::map<std::string, size_t> Row;
  for (const TIndexPart& Part : Parts) {
    TPartProgress Progress;
    Progress.Index = Part;
    if (const auto Found = FileParts.find(PartKey(Part.MatID, Part.PartID)); Found != FileParts.end())
      Progress.File = *Found->second;
    Progress.SeenMs.assign(Route.size(), 0);
    // Holds a position rather than a pointer, because the push_back below may move the rows. A
    // part listed twice keeps its first row, which then receives all its scans.
    Row.emplace(PartKey(Part.MatID, Part.PartID), ADetail.Parts.size());
    ADetail.Parts.push_back(std::move(Progress));
  }
  ADetail.Stations = NoProgress(AStations.Settings());
  for (const TScan& Scan : Scans) {  // by time: the first one at a station, the last one overall
    const auto Found = Row.find(PartKey(Scan.MatID, Scan.PartID));
    if (Found == Row.end()) continue;
    TPartProgress& Part = ADetail.Parts[Found->second];
    for (size_t I = 0; I < Route.size(); ++I) {
      // Only the first scan of a part at a station sets the time and raises the count. With scans
      // at times 100 and 200 at one station, SeenMs is 100, the count rises by 1, and Last ends as
      // the scan at 200.
      if (Route[I].Number != Scan.Station || Part.SeenMs[I] != 0) continue;
      Part.SeenMs[I] = Scan.TimeMs;
      ++ADetail.Stations[I].Parts;
    }
    Part.Last = Scan;
    Part.Scans.push_back(Scan);
  }
  return TProgressOutcome::Found;
}
