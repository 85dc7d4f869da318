/*
 * Carries the background pruning of old scans and a few helpers around the scan database. The
 * pruning thread prunes, then sleeps until the interval is over or the destructor sets FStopping,
 * wakes it and joins it.
 */
#include "stations/station_service.h"

#include <random>

#include "stations/scan_time.h"

TStationService::TStationService(TStationSettings ASettings, std::string ADatabaseFile, TScanStore::TOptions AOptions)
    : FSettings(std::move(ASettings)), FStore(std::move(ADatabaseFile), AOptions) {}

TStationService::~TStationService() {
  {
    // Changed under the lock, so the pruner cannot miss the signal between testing FStopping and
    // falling asleep.
    const std::lock_guard<std::mutex> Lock(FStopLock);
    FStopping = true;
  }
  FStopSignal.notify_all();
  if (FPruner.joinable()) FPruner.join();
}

void TStationService::StartPruning() {
  if (FPruner.joinable()) return;
  FPruner = std::thread([this] {
    std::unique_lock<std::mutex> Lock(FStopLock);
    while (!FStopping) {
      // Pruning runs unlocked, so the stop flag can be set meanwhile.
      Lock.unlock();
      PruneNow(NowMs());
      Lock.lock();
      FStopSignal.wait_for(Lock, std::chrono::milliseconds(PruneIntervalMs), [this] { return FStopping; });
    }
  });
}

int64_t TStationService::PruneNow(int64_t ANowMs) {
  // Widened first: 30 days are 2,592,000,000 ms, too many for a 32-bit int.
  const int64_t Removed = FStore.Prune(ANowMs - int64_t{FSettings.KeepDays} * 86'400'000);
  if (Removed < 0 && Warn) Warn("old scans could not be removed from " + FStore.FileName());
  return Removed;
}

std::string TStationService::NewFormToken() {
  static thread_local std::mt19937_64 Generator{std::random_device{}()};
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Token;
  uint64_t Bits = Generator();
  for (int I = 0; I < 16; ++I, Bits >>= 4) Token += Digits[Bits & 15];
  return Token;
}

std::string ScanDatabaseFile(const std::string& ADataDir) { return ADataDir + "scans.sqlite"; }
