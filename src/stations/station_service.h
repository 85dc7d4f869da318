// The stations while the server runs: their settings, the scans' database, and the pruning
// of old scans on a thread of its own. Made by the server core when stations are set.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "settings/station_settings.h"
#include "stations/scan_store.h"

class TStationService {
 public:
  // A scan of the same part at the same station within this time counts once.
  static constexpr int64_t RepeatWindowMs = 10'000;
  // How long the page of a scan offers to take it back.
  static constexpr int64_t UndoWindowMs = 120'000;
  // How often old scans are looked for.
  static constexpr int64_t PruneIntervalMs = 3'600'000;

  TStationService(TStationSettings ASettings, std::string ADatabaseFile, TScanStore::TOptions AOptions = {});
  ~TStationService();  // stops the pruning
  TStationService(const TStationService&) = delete;
  TStationService& operator=(const TStationService&) = delete;

  const TStationSettings& Settings() const { return FSettings; }
  TScanStore& Store() { return FStore; }
  // A warning for the journal: a scan that was not recorded, a prune that failed. Set before
  // the server starts; called on worker threads and on the pruning thread.
  std::function<void(const std::string&)> Warn;

  // Prunes now and then every PruneIntervalMs, on a thread of its own, until destroyed.
  void StartPruning();
  // Removes the scans older than KeepDays; the number removed, or -1.
  int64_t PruneNow(int64_t ANowMs);
  // A new random text that marks one form of the look-up page.
  static std::string NewFormToken();

 private:
  const TStationSettings FSettings;
  TScanStore FStore;
  std::mutex FStopLock;
  std::condition_variable FStopSignal;
  bool FStopping = false;
  std::thread FPruner;
};

// The file of the scans in the program's data folder ADataDir (ending in its separator).
std::string ScanDatabaseFile(const std::string& ADataDir);
