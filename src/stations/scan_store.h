// The scans of the stations, kept in one SQLite database file in the server's data folder.
// A confirmed write is durable (WAL, synchronous=FULL): it survives a killed process and a
// power cut. Safe from every worker thread: one connection, one lock. A database that cannot
// be opened or written makes each call fail with the reason, never throw; a later call tries
// to open it again.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlite/database.h"

// One scan as the page recorded it.
struct TScan {
  int64_t Id = 0;
  int64_t TimeMs = 0;  // UTC, milliseconds since 1970
  int Station = 0;
  std::string StationName;
  std::string Code;                                // as scanned; "" for a look-up by ids
  std::string BatchNumber, MatID, PartID, Barcode;  // as found; "" when not found
  bool Found = false;
  std::string Client;      // the client's address
  std::string FormToken;   // the form the scan came from
  bool Undone = false;     // taken back
  int64_t UndoesId = 0;    // not 0: this row records the taking back of that scan
};

// What a recording did.
struct TRecordResult {
  enum class TOutcome { Recorded, Repeat, Failed } Outcome = TOutcome::Failed;
  int64_t Id = 0;     // the scan recorded, or the one it repeats
  std::string Error;  // Failed: the reason
};

struct TUndoResult {
  enum class TOutcome { Undone, NotAllowed, Failed } Outcome = TOutcome::Failed;
  std::string Error;
};

// The number of parts of a batch seen at a station.
struct TStationCount {
  std::string BatchNumber;
  int Station = 0;
  int Parts = 0;
};

class TScanStore {
 public:
  // The schema this program writes; older files are migrated forward when opened.
  static constexpr int SchemaVersion = 3;

  struct TOptions {
    int BusyTimeoutMs = 2000;
    int64_t MaxPageCount = 0;  // a limit on the file's size in pages; 0: none
  };

  explicit TScanStore(std::string AFileName, TOptions AOptions);
  TScanStore(std::string AFileName) : TScanStore(std::move(AFileName), TOptions{}) {}
  const std::string& FileName() const { return FFileName; }

  // Opens (making and migrating) the file; the reason in AError when it cannot.
  bool Open(std::string& AError);

  // Records AScan (its Id, Undone and UndoesId ignored) unless it repeats one: a scan of the
  // same form with the same code, or of the same part (or code not found) at the same
  // station less than ARepeatWindowMs before, that was not taken back.
  TRecordResult Record(const TScan& AScan, int64_t ARepeatWindowMs);
  // Takes scan AId back, as the station and client that made it, within AWindowMs of it.
  // The taking back is a row of its own, so that a program that follows the scans sees it.
  TUndoResult Undo(int64_t AId, int AStation, const std::string& AClient, int64_t ANowMs, int64_t AWindowMs);
  // Removes the rows older than ABeforeMs; the number removed, or -1.
  int64_t Prune(int64_t ABeforeMs);

  // Reads; false with the reason in AError when the database cannot be read.
  bool ScanById(int64_t AId, TScan& AScan, std::string& AError);
  bool ScansAfter(int64_t AAfterId, int ALimit, std::vector<TScan>& AScans, std::string& AError);
  // The scans that count (not taken back, no undo rows) of one batch, or of one part, by time.
  bool ScansOfBatch(const std::string& ABatch, std::vector<TScan>& AScans, std::string& AError);
  bool ScansOfPart(const std::string& ABatch, const std::string& AMatID, const std::string& APartID,
                   std::vector<TScan>& AScans, std::string& AError);
  // The scans that count of codes in no batch, newest first.
  bool ScansNotFound(int ALimit, std::vector<TScan>& AScans, std::string& AError);
  // For each of ABatches and each station, the parts seen there (stations with none left out).
  bool StationCounts(const std::vector<std::string>& ABatches, std::vector<TStationCount>& ACounts,
                     std::string& AError);
  int64_t CountScans(std::string& AError);

 private:
  bool EnsureOpen(std::string& AError);
  bool Migrate(std::string& AError);
  bool ReadScans(TSqliteStatement& AStatement, std::vector<TScan>& AScans, std::string& AError);
  // AWhat and the library's words for the last failure; the connection is dropped when the
  // file itself is at fault, so that the next call opens it anew.
  std::string Failure(const std::string& AWhat);

  const std::string FFileName;
  const TOptions FOptions;
  std::mutex FLock;
  TSqliteDatabase FDatabase;
  bool FReady = false;
};
