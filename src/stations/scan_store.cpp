/*
 * Keeps the scans in an SQLite file that is opened on first use. The calls that record, take back,
 * prune and read hold FLock and go through EnsureOpen, which connects, sets the journal mode and
 * brings the schema up to date. Taking a scan back deletes nothing: Undo marks the row and adds
 * another that points to it, and the queries for progress leave both out. When a statement fails,
 * Failure rolls back and closes the connection, so the next call starts afresh.
 */
#include "stations/scan_store.h"

namespace {

using TStep = TSqliteStatement::TStep;

// Each step takes the schema from the version before it to its own number; a new file runs
// them all. A step is never changed once released: a new one is added.
const char* const MigrationSteps[] = {
    // 1: the scans.
    "CREATE TABLE scans (id INTEGER PRIMARY KEY AUTOINCREMENT, time_ms INTEGER NOT NULL,"
    " station INTEGER NOT NULL, station_name TEXT NOT NULL, code TEXT NOT NULL,"
    " batch TEXT NOT NULL, mat TEXT NOT NULL, part TEXT NOT NULL, barcode TEXT NOT NULL,"
    " found INTEGER NOT NULL, client TEXT NOT NULL);"
    "CREATE INDEX scans_time ON scans(time_ms);",
    // 2: the form a scan came from, and taking a scan back.
    "ALTER TABLE scans ADD COLUMN form_token TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE scans ADD COLUMN undone_ms INTEGER;"
    "ALTER TABLE scans ADD COLUMN undoes INTEGER;"
    "CREATE INDEX scans_part ON scans(batch, mat, part);"
    "CREATE INDEX scans_station_time ON scans(station, time_ms);",
    // 3: the parts seen per batch and station, read from the index alone.
    "CREATE INDEX scans_counting ON scans(batch, station, mat, part)"
    " WHERE found = 1 AND undoes IS NULL AND undone_ms IS NULL;",
};
// The number of steps is the schema version: adding a step without raising SchemaVersion does not
// compile.
static_assert(std::size(MigrationSteps) == TScanStore::SchemaVersion);

// ReadScans takes these columns by position, 0 to 13, so a change here must be made there as well.
// The text ends in a space because each query appends its WHERE directly.
constexpr const char* ScanColumns =
    "SELECT id, time_ms, station, station_name, code, batch, mat, part, barcode, found, client, form_token,"
    " undone_ms IS NOT NULL, IFNULL(undoes, 0) FROM scans ";
// The scans that count: not taken back, and no row of a taking back.
constexpr const char* Counting = "undoes IS NULL AND undone_ms IS NULL";

}  // namespace

// Only stores the name and options; a file that cannot be used shows at the first call.
TScanStore::TScanStore(std::string AFileName, TOptions AOptions)
    : FFileName(std::move(AFileName)), FOptions(AOptions) {}

// The message is taken first, since the ROLLBACK may replace the last error. Outside a transaction
// the ROLLBACK merely fails, which is ignored. FReady must fall together with the connection, or
// EnsureOpen would hand out a closed one.
std::string TScanStore::Failure(const std::string& AWhat) {
  const std::string Text = AWhat + ": " + FDatabase.LastError();
  FDatabase.Execute("ROLLBACK");
  // A file that is not a database, or gone read-only, is opened anew by the next call; a
  // lock or a full disk may pass and needs no new connection, but one does no harm.
  FDatabase.Close();
  FReady = false;
  return Text;
}

bool TScanStore::Open(std::string& AError) {
  const std::lock_guard<std::mutex> Lock(FLock);
  return EnsureOpen(AError);
}

// The caller must hold FLock. It is not taken here, because a std::mutex cannot be locked twice by
// one thread.
bool TScanStore::EnsureOpen(std::string& AError) {
  if (FReady) return true;
  if (!FDatabase.Open(FFileName, TSqliteDatabase::TMode::ReadWriteCreate)) {
    AError = "cannot open " + FFileName + ": " + FDatabase.LastError();
    return false;
  }
  FDatabase.SetBusyTimeout(FOptions.BusyTimeoutMs);
  // Every commit reaches the disk before the page says it is recorded.
  TSqliteStatement Wal = FDatabase.Prepare("PRAGMA journal_mode=WAL");
  if (Wal.Step() != TStep::Row || Wal.ColumnText(0) != "wal") {
    AError = Failure("cannot use " + FFileName);
    return false;
  }
  Wal = {};
  if (!FDatabase.Execute("PRAGMA synchronous=FULL")) {
    AError = Failure("cannot use " + FFileName);
    return false;
  }
  // With 0 SQLite's own limit stays. Once the limit is reached, writes fail as they do on a full
  // disk.
  if (FOptions.MaxPageCount > 0) FDatabase.Execute("PRAGMA max_page_count=" + std::to_string(FOptions.MaxPageCount));
  if (!Migrate(AError)) return false;
  // Set only after the schema is current; a failure earlier makes the next call go through all the
  // steps again.
  FReady = true;
  return true;
}

// The schema version is kept in user_version, which is 0 in a new file. The caller must hold
// FLock.
bool TScanStore::Migrate(std::string& AError) {
  TSqliteStatement Version = FDatabase.Prepare("PRAGMA user_version");
  if (Version.Step() != TStep::Row) {
    AError = Failure("cannot read " + FFileName);
    return false;
  }
  const int64_t Found = Version.ColumnInt(0);
  Version = {};
  // A file of a newer schema is closed before anything is written to its tables, and FReady stays
  // false, so later calls get the same answer.
  if (Found > SchemaVersion) {
    AError = FFileName + " has the schema " + std::to_string(Found) + " of a newer program (this one writes " +
             std::to_string(SchemaVersion) + "): it is left as it is";
    FDatabase.Close();
    return false;
  }
  if (Found == SchemaVersion) return true;
  // All steps and the new version number form one transaction: a failure halfway leaves the old
  // schema with its old number.
  if (!FDatabase.Execute("BEGIN IMMEDIATE")) {
    AError = Failure("cannot migrate " + FFileName);
    return false;
  }
  // The version found is also the index of the next step: a file at schema 1 runs
  // MigrationSteps[1] and [2] and ends at 3.
  for (int64_t Step = Found; Step < SchemaVersion; ++Step) {
    if (!FDatabase.Execute(MigrationSteps[Step])) {
      AError = Failure("cannot migrate " + FFileName + " to schema " + std::to_string(Step + 1));
      return false;
    }
  }
  if (!FDatabase.Execute("PRAGMA user_version=" + std::to_string(SchemaVersion)) || !FDatabase.Execute("COMMIT")) {
    AError = Failure("cannot migrate " + FFileName);
    return false;
  }
  return true;
}

// Looks for a repeat and inserts within one write transaction, so two equal requests at the same
// moment cannot both be recorded. On failure Error holds the reason and Id does not name a row.
TRecordResult TScanStore::Record(const TScan& AScan, int64_t ARepeatWindowMs) {
  const std::lock_guard<std::mutex> Lock(FLock);
  TRecordResult Result;
  if (!EnsureOpen(Result.Error)) return Result;
  if (!FDatabase.Execute("BEGIN IMMEDIATE")) {
    Result.Error = Failure("cannot write " + FFileName);
    return Result;
  }
  // The same form sent again (a reload) repeats whether or not its scan was taken back.
  TSqliteStatement Repeat = FDatabase.Prepare(
      "SELECT id FROM scans WHERE undoes IS NULL AND ("
      " (?1 <> '' AND form_token = ?1 AND code = ?2 AND batch = ?5 AND mat = ?6 AND part = ?7)"
      " OR (undone_ms IS NULL AND station = ?3 AND time_ms > ?4 AND found = ?8 AND"
      "     CASE WHEN ?8 THEN batch = ?5 AND mat = ?6 AND part = ?7 ELSE code = ?2 END))"
      " ORDER BY id DESC LIMIT 1");
  // An earlier row is a repeat in two cases. One is the same non-empty form token with the same
  // code and part, however old. The other is a scan at the same station within the window that was
  // not taken back: found scans are compared by part, others by code.
  Repeat.Bind(1, AScan.FormToken);
  Repeat.Bind(2, AScan.Code);
  Repeat.Bind(3, int64_t{AScan.Station});
  // The bound itself is outside the window: at time 100000 with a window of 30000, a scan at 70000
  // is no repeat and one at 70001 is.
  Repeat.Bind(4, AScan.TimeMs - ARepeatWindowMs);
  Repeat.Bind(5, AScan.BatchNumber);
  Repeat.Bind(6, AScan.MatID);
  Repeat.Bind(7, AScan.PartID);
  Repeat.Bind(8, int64_t{AScan.Found});
  const TStep Step = Repeat.Step();
  if (Step == TStep::Row) {
    Result.Outcome = TRecordResult::TOutcome::Repeat;
    // The id of the newest matching row, so the caller can refer to the scan already stored.
    Result.Id = Repeat.ColumnInt(0);
    Repeat = {};
    // Nothing was written; this only ends the transaction and gives up the write lock.
    FDatabase.Execute("ROLLBACK");
    return Result;
  }
  Repeat = {};
  TSqliteStatement Insert = FDatabase.Prepare(
      "INSERT INTO scans (time_ms, station, station_name, code, batch, mat, part, barcode, found, client, form_token)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  // undone_ms and undoes are not set and stay NULL, which is what makes the new row count.
  Insert.Bind(1, AScan.TimeMs);
  Insert.Bind(2, int64_t{AScan.Station});
  Insert.Bind(3, AScan.StationName);
  Insert.Bind(4, AScan.Code);
  Insert.Bind(5, AScan.BatchNumber);
  Insert.Bind(6, AScan.MatID);
  Insert.Bind(7, AScan.PartID);
  Insert.Bind(8, AScan.Barcode);
  Insert.Bind(9, int64_t{AScan.Found});
  Insert.Bind(10, AScan.Client);
  Insert.Bind(11, AScan.FormToken);
  // Step is still the result of the search for a repeat. If that failed, the insert is not run and
  // both failures end here.
  if (Step == TStep::Failed || Insert.Step() != TStep::Done) {
    Insert = {};
    Result.Error = Failure("cannot write " + FFileName);
    return Result;
  }
  Insert = {};
  // Read while the lock is held, so no other insert on this connection can come between.
  Result.Id = FDatabase.LastInsertId();
  if (!FDatabase.Execute("COMMIT")) {
    Result.Error = Failure("cannot write " + FFileName);
    // The row was not kept, so its id must not reach the caller.
    Result.Id = 0;
    return Result;
  }
  Result.Outcome = TRecordResult::TOutcome::Recorded;
  return Result;
}

// Takes back a scan only for the station and client that made it, within the window, and only
// once. The conditions are part of the UPDATE, so checking and marking are one step.
TUndoResult TScanStore::Undo(int64_t AId, int AStation, const std::string& AClient, int64_t ANowMs,
                             int64_t AWindowMs) {
  const std::lock_guard<std::mutex> Lock(FLock);
  TUndoResult Result;
  if (!EnsureOpen(Result.Error)) return Result;
  if (!FDatabase.Execute("BEGIN IMMEDIATE")) {
    Result.Error = Failure("cannot write " + FFileName);
    return Result;
  }
  TSqliteStatement Mark = FDatabase.Prepare(
      "UPDATE scans SET undone_ms = ?5 WHERE id = ?1 AND station = ?2 AND client = ?3 AND time_ms >= ?4"
      " AND undone_ms IS NULL AND undoes IS NULL");
  Mark.Bind(1, AId);
  Mark.Bind(2, int64_t{AStation});
  Mark.Bind(3, AClient);
  // Here the bound is inside the window: at 500000 with a window of 60000, scans from 440000 on
  // can be taken back.
  Mark.Bind(4, ANowMs - AWindowMs);
  Mark.Bind(5, ANowMs);
  if (Mark.Step() != TStep::Done) {
    Mark = {};
    Result.Error = Failure("cannot write " + FFileName);
    return Result;
  }
  Mark = {};
  // No row met all the conditions. Which one failed is not told apart, and an unknown id gives the
  // same outcome.
  if (FDatabase.Changes() == 0) {
    FDatabase.Execute("ROLLBACK");
    Result.Outcome = TUndoResult::TOutcome::NotAllowed;
    return Result;
  }
  TSqliteStatement Insert = FDatabase.Prepare(
      "INSERT INTO scans (time_ms, station, station_name, code, batch, mat, part, barcode, found, client, undoes)"
      " SELECT ?2, station, station_name, code, batch, mat, part, barcode, found, client, id FROM scans WHERE id = ?1");
  // Copies the marked scan under a new id with the present time, and undoes holds the id of the
  // original. A reader that goes by id thus learns of the taking back even if it passed the
  // original long ago.
  Insert.Bind(1, AId);
  Insert.Bind(2, ANowMs);
  const bool Inserted = Insert.Step() == TStep::Done;
  Insert = {};
  // If the insert or the commit fails, Failure rolls the mark back too, so the scan still counts.
  if (!Inserted || !FDatabase.Execute("COMMIT")) {
    Result.Error = Failure("cannot write " + FFileName);
    return Result;
  }
  Result.Outcome = TUndoResult::TOutcome::Undone;
  return Result;
}

// Returns the number of rows deleted, or -1 on failure. A scan exactly at ABeforeMs stays.
// AUTOINCREMENT does not give out deleted ids again, so a position remembered for ScansAfter stays
// valid.
int64_t TScanStore::Prune(int64_t ABeforeMs) {
  const std::lock_guard<std::mutex> Lock(FLock);
  std::string Error;
  if (!EnsureOpen(Error)) return -1;
  TSqliteStatement Delete = FDatabase.Prepare("DELETE FROM scans WHERE time_ms < ?1");
  Delete.Bind(1, ABeforeMs);
  if (Delete.Step() != TStep::Done) {
    Delete = {};
    // Called for closing the connection; its text is dropped because the caller gets only -1.
    Failure("cannot prune");
    return -1;
  }
  return FDatabase.Changes();
}

// Expects a statement built on ScanColumns, its values bound, and FLock held. On failure AScans
// may hold the rows read so far.
bool TScanStore::ReadScans(TSqliteStatement& AStatement, std::vector<TScan>& AScans, std::string& AError) {
  AScans.clear();
  TStep Step;
  while ((Step = AStatement.Step()) == TStep::Row) {
    TScan Scan;
    Scan.Id = AStatement.ColumnInt(0);
    Scan.TimeMs = AStatement.ColumnInt(1);
    Scan.Station = static_cast<int>(AStatement.ColumnInt(2));
    Scan.StationName = AStatement.ColumnText(3);
    Scan.Code = AStatement.ColumnText(4);
    Scan.BatchNumber = AStatement.ColumnText(5);
    Scan.MatID = AStatement.ColumnText(6);
    Scan.PartID = AStatement.ColumnText(7);
    Scan.Barcode = AStatement.ColumnText(8);
    Scan.Found = AStatement.ColumnInt(9) != 0;
    Scan.Client = AStatement.ColumnText(10);
    Scan.FormToken = AStatement.ColumnText(11);
    Scan.Undone = AStatement.ColumnInt(12) != 0;
    Scan.UndoesId = AStatement.ColumnInt(13);
    AScans.push_back(std::move(Scan));
  }
  if (Step == TStep::Done) return true;
  // Frees the caller's statement before Failure closes the connection it belongs to.
  AStatement = {};
  AError = Failure("cannot read " + FFileName);
  return false;
}

// An unknown id also gives false, but leaves AError untouched, which is how the caller can tell it
// from a failure. Scans taken back are found as well.
bool TScanStore::ScanById(int64_t AId, TScan& AScan, std::string& AError) {
  const std::lock_guard<std::mutex> Lock(FLock);
  if (!EnsureOpen(AError)) return false;
  TSqliteStatement Select = FDatabase.Prepare(std::string(ScanColumns) + "WHERE id = ?1");
  Select.Bind(1, AId);
  std::vector<TScan> Scans;
  if (!ReadScans(Select, Scans, AError)) return false;
  if (Scans.empty()) return false;
  AScan = std::move(Scans.front());
  return true;
}

// Meant for reading on from the last id seen: with ids 1 to 5, after 2 and a limit of 2, it gives
// 3 and 4. Scans taken back and the rows that took them back are included.
bool TScanStore::ScansAfter(int64_t AAfterId, int ALimit, std::vector<TScan>& AScans, std::string& AError) {
  const std::lock_guard<std::mutex> Lock(FLock);
  if (!EnsureOpen(AError)) return false;
  TSqliteStatement Select = FDatabase.Prepare(std::string(ScanColumns) + "WHERE id > ?1 ORDER BY id LIMIT ?2");
  Select.Bind(1, AAfterId);
  Select.Bind(2, int64_t{ALimit});
  return ReadScans(Select, AScans, AError);
}

// ReadBatchDetail relies on this order for the first and last scan of a part; the id decides
// between scans of the same millisecond.
bool TScanStore::ScansOfBatch(const std::string& ABatch, std::vector<TScan>& AScans, std::string& AError) {
  const std::lock_guard<std::mutex> Lock(FLock);
  if (!EnsureOpen(AError)) return false;
  TSqliteStatement Select = FDatabase.Prepare(std::string(ScanColumns) + "WHERE batch = ?1 AND found = 1 AND " +
                                              Counting + " ORDER BY time_ms, id");
  Select.Bind(1, ABatch);
  return ReadScans(Select, AScans, AError);
}

bool TScanStore::ScansOfPart(const std::string& ABatch, const std::string& AMatID, const std::string& APartID,
                             std::vector<TScan>& AScans, std::string& AError) {
  const std::lock_guard<std::mutex> Lock(FLock);
  if (!EnsureOpen(AError)) return false;
  TSqliteStatement Select = FDatabase.Prepare(std::string(ScanColumns) +
                                              "WHERE batch = ?1 AND mat = ?2 AND part = ?3 AND found = 1 AND " +
                                              Counting + " ORDER BY time_ms, id");
  Select.Bind(1, ABatch);
  Select.Bind(2, AMatID);
  Select.Bind(3, APartID);
  return ReadScans(Select, AScans, AError);
}

// Newest first, so the limit cuts off the oldest.
bool TScanStore::ScansNotFound(int ALimit, std::vector<TScan>& AScans, std::string& AError) {
  const std::lock_guard<std::mutex> Lock(FLock);
  if (!EnsureOpen(AError)) return false;
  TSqliteStatement Select = FDatabase.Prepare(std::string(ScanColumns) + "WHERE found = 0 AND " + Counting +
                                              " ORDER BY time_ms DESC, id DESC LIMIT ?1");
  Select.Bind(1, int64_t{ALimit});
  return ReadScans(Select, AScans, AError);
}

// A part scanned several times at a station counts once. SQLite can use the partial index
// scans_counting only while the query's conditions imply the index's own, so found = 1 and
// Counting must stay in step with migration step 3.
bool TScanStore::StationCounts(const std::vector<std::string>& ABatches, std::vector<TStationCount>& ACounts,
                               std::string& AError) {
  const std::lock_guard<std::mutex> Lock(FLock);
  ACounts.clear();
  if (!EnsureOpen(AError)) return false;
  // One batch at a time, each a range of the counting index: the scans of batches long
  // gone from production are never read.
  TSqliteStatement Select = FDatabase.Prepare(
      std::string("SELECT station, COUNT(DISTINCT mat || char(31) || part) FROM scans WHERE batch = ?1 AND found = 1"
                  " AND ") + Counting + " GROUP BY station ORDER BY station");
  for (const std::string& Batch : ABatches) {
    // A statement that has been stepped must be reset before SQLite accepts new values for it.
    Select.Reset();
    Select.Bind(1, Batch);
    TStep Step;
    // A batch without counting scans adds no row, so the caller must take a missing pair as 0.
    while ((Step = Select.Step()) == TStep::Row)
      ACounts.push_back({Batch, static_cast<int>(Select.ColumnInt(0)), static_cast<int>(Select.ColumnInt(1))});
    if (Step == TStep::Done) continue;
    Select = {};
    AError = Failure("cannot read " + FFileName);
    return false;
  }
  return true;
}

// Includes scans whose code was not found; -1 means failure.
int64_t TScanStore::CountScans(std::string& AError) {
  const std::lock_guard<std::mutex> Lock(FLock);
  if (!EnsureOpen(AError)) return -1;
  TSqliteStatement Select = FDatabase.Prepare(std::string("SELECT COUNT(*) FROM scans WHERE ") + Counting);
  // COUNT(*) gives a row even for an empty table, so any other answer is a failure.
  if (Select.Step() != TStep::Row) {
    Select = {};
    AError = Failure("cannot read " + FFileName);
    return -1;
  }
  return Select.ColumnInt(0);
}
