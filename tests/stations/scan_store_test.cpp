/*
 * Exercises the scan store against real SQLite files in temporary folders. Scans go in through
 * Record, which answers Recorded, Repeat or Failed, and are read back as counts, pages and single
 * rows; Undo takes one back and Prune drops old ones. Times are passed in as numbers, so windows
 * and time limits are tested without waiting. Ids written as plain numbers rely on a new file
 * counting from 1, with one id for each recorded scan or undo. Several tests open the same file
 * through TSqliteDatabase as well, to prepare a schema, hold a lock or check what is on disk.
 */
#include "stations/scan_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/sqlite/database.h"
#include "test_support.h"

namespace {

using TOutcome = TRecordResult::TOutcome;

constexpr int64_t Minute = 60'000;
constexpr int64_t Window = 10'000;  // a repeat within 10 s counts once
// The row inserted by hand in the migration test carries this same time, so Start + 1 there is one
// millisecond after that scan.
constexpr int64_t Start = 1'767'000'000'000;

// Builds a scan of a part that was found. The form token is AToken followed by the time, so two
// calls with equal token and time stand for the same form sent twice, and another time makes
// another form. Part "2" gets the code "240170102".
TScan PartScan(int AStation, const std::string& APartID, int64_t ATimeMs, const std::string& AToken = "t") {
  TScan Scan;
  Scan.TimeMs = ATimeMs;
  Scan.Station = AStation;
  Scan.StationName = "Stanoviště " + std::to_string(AStation);
  Scan.Code = "24017010" + APartID;
  Scan.BatchNumber = "24017";
  Scan.MatID = "1";
  Scan.PartID = APartID;
  Scan.Barcode = Scan.Code;
  Scan.Found = true;
  Scan.Client = "192.0.2.7";
  Scan.FormToken = AToken + std::to_string(ATimeMs);
  return Scan;
}

// Leaves the batch and part fields and Found at their defaults, which is how ScansNotFound comes
// to list it. The "u" keeps its token apart from that of a PartScan with the same time, which
// would otherwise pass for the same form.
TScan UnknownScan(int AStation, const std::string& ACode, int64_t ATimeMs) {
  TScan Scan;
  Scan.TimeMs = ATimeMs;
  Scan.Station = AStation;
  Scan.StationName = "Pila";
  Scan.Code = ACode;
  Scan.Client = "192.0.2.7";
  Scan.FormToken = "u" + std::to_string(ATimeMs);
  return Scan;
}

bool RunsAsSuperuser() {
#ifdef _WIN32
  return true;  // folder rights are not the owner's mode bits there
#else
  return geteuid() == 0;
#endif
}

std::string DatabaseIn(const TTempDir& ADir) { return ADir.Dir() + "scans.sqlite"; }

}  // namespace

TEST(ScanStore, AScanIsRecordedOnceAndARepeatCountsAsTheFirst) {
  TTempDir Dir;
  TScanStore Store(DatabaseIn(Dir));
  const TRecordResult First = Store.Record(PartScan(1, "2", Start), Window);
  ASSERT_EQ(First.Outcome, TOutcome::Recorded) << First.Error;

  TScan Reload = PartScan(1, "2", Start);  // the same form sent again, much later
  // The token was built from Start before the time is moved, so the token alone ties this scan to
  // the first; an hour is far outside the window.
  Reload.TimeMs = Start + 60 * Minute;
  struct TCase {
    const char* Name;
    TScan Scan;
    TOutcome Outcome;
  } const Cases[] = {
      {"the same form again (a reload)", Reload, TOutcome::Repeat},
      {"the same part at the same station within the window", PartScan(1, "2", Start + Window - 1), TOutcome::Repeat},
      {"the same part at another station", PartScan(2, "2", Start + 1), TOutcome::Recorded},
      {"another part at the same station", PartScan(1, "3", Start + 2), TOutcome::Recorded},
      {"the same part after the window", PartScan(1, "2", Start + Window + 1), TOutcome::Recorded},
      {"a code in no batch", UnknownScan(1, "999", Start), TOutcome::Recorded},
      {"that code again within the window", UnknownScan(1, "999", Start + 5), TOutcome::Repeat},
      {"another code in no batch", UnknownScan(1, "998", Start + 6), TOutcome::Recorded},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TRecordResult Result = Store.Record(Case.Scan, Window);
    EXPECT_EQ(Result.Outcome, Case.Outcome) << Result.Error;
    if (Case.Outcome == TOutcome::Repeat) {
      EXPECT_GT(Result.Id, 0);
    }
  }
  std::string Error;
  // The first scan and the five cases marked Recorded make six; a repeat adds no row.
  EXPECT_EQ(Store.CountScans(Error), 6);
  std::vector<TScan> NotFound;
  ASSERT_TRUE(Store.ScansNotFound(10, NotFound, Error));
  ASSERT_EQ(NotFound.size(), 2u);
  EXPECT_EQ(NotFound[0].Code, "998");  // newest first
  EXPECT_FALSE(NotFound[0].Found);

  std::vector<TStationCount> Counts;
  // Batch 99 has no scans and gives no entry. Station 1 scanned part 2 twice and part 3 once,
  // which makes 2 parts; its unknown codes belong to no batch and are not counted.
  ASSERT_TRUE(Store.StationCounts({"24017", "99"}, Counts, Error));
  ASSERT_EQ(Counts.size(), 2u);  // parts counted once per station, however often scanned
  EXPECT_EQ(Counts[0].Station, 1);
  EXPECT_EQ(Counts[0].Parts, 2);
  EXPECT_EQ(Counts[1].Station, 2);
  EXPECT_EQ(Counts[1].Parts, 1);
}

TEST(ScanStore, AScanIsTakenBackByItsStationAndClientForAShortWhile) {
  TTempDir Dir;
  TScanStore Store(DatabaseIn(Dir));
  const int64_t Id = Store.Record(PartScan(1, "2", Start), Window).Id;
  ASSERT_GT(Id, 0);
  using TUndo = TUndoResult::TOutcome;
  // Station, client and id must all match the recorded scan, and the time must lie within the
  // limit: Start + 60'001 is just past it. A refusal leaves the scan as it was, so the matching
  // call further down still succeeds.
  EXPECT_EQ(Store.Undo(Id, 2, "192.0.2.7", Start + 1, Minute).Outcome, TUndo::NotAllowed);  // another station
  EXPECT_EQ(Store.Undo(Id, 1, "192.0.2.8", Start + 1, Minute).Outcome, TUndo::NotAllowed);  // another client
  EXPECT_EQ(Store.Undo(Id, 1, "192.0.2.7", Start + Minute + 1, Minute).Outcome, TUndo::NotAllowed);  // too late
  EXPECT_EQ(Store.Undo(Id + 100, 1, "192.0.2.7", Start + 1, Minute).Outcome, TUndo::NotAllowed);  // no such scan
  EXPECT_EQ(Store.Undo(Id, 1, "192.0.2.7", Start + 5, Minute).Outcome, TUndo::Undone);
  EXPECT_EQ(Store.Undo(Id, 1, "192.0.2.7", Start + 6, Minute).Outcome, TUndo::NotAllowed);  // once

  std::string Error;
  // Neither the scan taken back nor the row that takes it back counts here, though ScansAfter
  // below returns both.
  EXPECT_EQ(Store.CountScans(Error), 0);
  std::vector<TStationCount> Counts;
  ASSERT_TRUE(Store.StationCounts({"24017"}, Counts, Error));
  EXPECT_TRUE(Counts.empty());
  // A program that follows the scans sees the taking back as a row of its own.
  std::vector<TScan> After;
  ASSERT_TRUE(Store.ScansAfter(0, 10, After, Error));
  ASSERT_EQ(After.size(), 2u);
  // The original row is marked rather than deleted, so its id stays valid for the row that refers
  // to it.
  EXPECT_TRUE(After[0].Undone);
  EXPECT_EQ(After[1].UndoesId, Id);
  EXPECT_EQ(After[1].TimeMs, Start + 5);
  // The reload of the form that was taken back records nothing; a new scan of the part does.
  EXPECT_EQ(Store.Record(PartScan(1, "2", Start), Window).Outcome, TOutcome::Repeat);
  // It takes two things to be recorded here: a new token, and the earlier scan being undone. Start
  // + 7 lies well within the window, so a scan that still counted would make this a repeat.
  EXPECT_EQ(Store.Record(PartScan(1, "2", Start + 7, "new"), Window).Outcome, TOutcome::Recorded);
}

TEST(ScanStore, ScansAfterAnIdComeInOrderAndPruningKeepsTheNewer) {
  TTempDir Dir;
  TScanStore Store(DatabaseIn(Dir));
  // The parts differ, so none is a repeat, and the scans get the ids 1 to 5.
  for (int I = 0; I < 5; ++I) ASSERT_EQ(Store.Record(PartScan(1, std::to_string(I), Start + I * Minute), Window).Outcome, TOutcome::Recorded);
  std::string Error;
  std::vector<TScan> Page;
  // At most 2 rows with ids above 2: the given id itself is not included, and 5 is left for the
  // next page.
  ASSERT_TRUE(Store.ScansAfter(2, 2, Page, Error));
  ASSERT_EQ(Page.size(), 2u);
  EXPECT_EQ(Page[0].Id, 3);
  EXPECT_EQ(Page[1].Id, 4);
  // Rows before the limit go and one exactly at it stays. The scans at Start and one minute later
  // are dropped, which leaves three.
  EXPECT_EQ(Store.Prune(Start + 2 * Minute), 2);
  EXPECT_EQ(Store.CountScans(Error), 3);
  // Ids are never given again after rows went, so a follower misses none.
  EXPECT_EQ(Store.Record(PartScan(1, "9", Start + 9 * Minute), Window).Id, 6);
}

TEST(ScanStore, AFileOfTheOlderSchemaIsMigratedWithItsScans) {
  TTempDir Dir;
  {
    // In a block of its own, so that this object is destroyed before the store opens the file.
    TSqliteDatabase Old;
    ASSERT_TRUE(Old.Open(DatabaseIn(Dir), TSqliteDatabase::TMode::ReadWriteCreate));
    // The table has no columns for the form token or for taking back, and user_version 1 marks it
    // as the older schema. The row is given id 7, and AUTOINCREMENT goes on from the highest id
    // used, so the next row gets 8.
    ASSERT_TRUE(Old.Execute(
        "CREATE TABLE scans (id INTEGER PRIMARY KEY AUTOINCREMENT, time_ms INTEGER NOT NULL,"
        " station INTEGER NOT NULL, station_name TEXT NOT NULL, code TEXT NOT NULL,"
        " batch TEXT NOT NULL, mat TEXT NOT NULL, part TEXT NOT NULL, barcode TEXT NOT NULL,"
        " found INTEGER NOT NULL, client TEXT NOT NULL);"
        "CREATE INDEX scans_time ON scans(time_ms);"
        "INSERT INTO scans VALUES (7, 1767000000000, 2, 'Olepovačka', '2401701002', '24017', '1', '2', '2401701002', 1,"
        " '192.0.2.1');"
        "PRAGMA user_version=1;"));
  }
  TScanStore Store(DatabaseIn(Dir));
  std::string Error;
  // Other tests leave the opening to the first Record; asking for it here shows a failed migration
  // with its own reason.
  ASSERT_TRUE(Store.Open(Error)) << Error;
  TScan Old;
  ASSERT_TRUE(Store.ScanById(7, Old, Error)) << Error;
  EXPECT_EQ(Old.StationName, "Olepovačka");
  EXPECT_EQ(Old.PartID, "2");
  EXPECT_FALSE(Old.Undone);
  EXPECT_EQ(Old.FormToken, "");
  // The migrated file takes the newer rows and the taking back.
  EXPECT_EQ(Store.Undo(7, 2, "192.0.2.1", Start + 1, Minute).Outcome, TUndoResult::TOutcome::Undone);
  // The id is 9 because the taking back above used 8 for its own row. The migrated scan has the
  // same part and time but another station, so this is no repeat.
  EXPECT_EQ(Store.Record(PartScan(1, "2", Start), Window).Id, 9);

  TSqliteDatabase Check;
  ASSERT_TRUE(Check.Open(DatabaseIn(Dir), TSqliteDatabase::TMode::ReadOnly));
  EXPECT_EQ(Check.QueryInt("PRAGMA user_version", -1), TScanStore::SchemaVersion);
  // In LIKE the underscore matches any one character. The older file had a single index of this
  // kind, scans_time.
  EXPECT_EQ(Check.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'scans_%'", -1), 4);
  // SQLite keeps write-ahead logging as a property of the file, so a separate connection sees the
  // mode the store has set.
  TSqliteStatement Mode = Check.Prepare("PRAGMA journal_mode");
  ASSERT_EQ(Mode.Step(), TSqliteStatement::TStep::Row);
  EXPECT_EQ(Mode.ColumnText(0), "wal");
}

TEST(ScanStore, AFileOfANewerSchemaIsLeftAlone) {
  TTempDir Dir;
  {
    TSqliteDatabase Newer;
    ASSERT_TRUE(Newer.Open(DatabaseIn(Dir), TSqliteDatabase::TMode::ReadWriteCreate));
    ASSERT_TRUE(Newer.Execute("CREATE TABLE future (x); PRAGMA user_version=99;"));
  }
  TScanStore Store(DatabaseIn(Dir));
  const TRecordResult Result = Store.Record(PartScan(1, "2", Start), Window);
  EXPECT_EQ(Result.Outcome, TOutcome::Failed);
  EXPECT_NE(Result.Error.find("schema 99 of a newer program"), std::string::npos) << Result.Error;
  TSqliteDatabase Check;
  ASSERT_TRUE(Check.Open(DatabaseIn(Dir), TSqliteDatabase::TMode::ReadOnly));
  // The refusal must come before anything is migrated, so the version on disk is still the newer
  // one.
  EXPECT_EQ(Check.QueryInt("PRAGMA user_version", -1), 99);
}

// Each fault fails the write with the library's reason, and the store works again once the
// fault is gone.
TEST(ScanStore, AFileThatCannotBeWrittenFailsTheScanWithTheReason) {
  {
    SCOPED_TRACE("a folder that cannot be written");
    TTempDir Dir;
    // The superuser writes into any folder; a path through a file is one that nobody can.
    const bool Root = RunsAsSuperuser();
    const std::string Folder = Root ? Dir.Write("file", "x").string() + "/scans/" : Dir.Dir() + "locked/";
    if (!Root) {
      std::filesystem::create_directory(Folder);
      // Read and execute rights let the owner enter the folder but create no file in it.
      std::filesystem::permissions(Folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    TScanStore Store(Folder + "scans.sqlite");
    const TRecordResult Result = Store.Record(PartScan(1, "2", Start), Window);
    EXPECT_EQ(Result.Outcome, TOutcome::Failed);
    EXPECT_NE(Result.Error.find("unable to open database file"), std::string::npos) << Result.Error;
    // The destructor of TTempDir restores the rights of the top folder alone, so this one is
    // opened again here.
    if (!Root) std::filesystem::permissions(Folder, std::filesystem::perms::owner_all);
  }
  {
    SCOPED_TRACE("a full database");
    TTempDir Dir;
    TScanStore::TOptions Options;
    Options.MaxPageCount = 8;  // the schema takes a few pages, the scans soon fill the rest
    TScanStore Store(DatabaseIn(Dir), Options);
    TRecordResult Result;
    int Recorded = 0;
    // Each scan has its own part and minute, since a Repeat would end the loop as well. With
    // SQLite's usual pages of 4096 bytes, eight pages hold 32,768 bytes, while 2000 names of 200
    // bytes would need 400,000, so the limit is met long before the last round.
    for (int I = 0; I < 2000; ++I) {
      TScan Scan = PartScan(1, std::to_string(I), Start + I * Minute);
      Scan.StationName = std::string(200, 'x');
      Result = Store.Record(Scan, Window);
      if (Result.Outcome != TOutcome::Recorded) break;
      ++Recorded;
    }
    EXPECT_EQ(Result.Outcome, TOutcome::Failed);
    EXPECT_NE(Result.Error.find("full"), std::string::npos) << Result.Error;
    std::string Error;
    EXPECT_EQ(Store.CountScans(Error), Recorded);  // what was confirmed stays
  }
  {
    SCOPED_TRACE("a file that is no database");
    TTempDir Dir;
    // The file needs some content, since SQLite takes an empty one for a new database.
    Dir.Write("scans.sqlite", std::string(4096, 'Z'));
    TScanStore Store(DatabaseIn(Dir));
    const TRecordResult Result = Store.Record(PartScan(1, "2", Start), Window);
    EXPECT_EQ(Result.Outcome, TOutcome::Failed);
    EXPECT_NE(Result.Error.find("not a database"), std::string::npos) << Result.Error;
  }
  {
    SCOPED_TRACE("a database another program holds locked");
    TTempDir Dir;
    TScanStore::TOptions Options;
    Options.BusyTimeoutMs = 50;
    TScanStore Store(DatabaseIn(Dir), Options);
    std::string Error;
    // Opened before the other connection takes its lock: the INSERT below needs the table, and the
    // failure then comes from writing the scan, not from creating the schema.
    ASSERT_TRUE(Store.Open(Error)) << Error;
    TSqliteDatabase Other;
    ASSERT_TRUE(Other.Open(DatabaseIn(Dir), TSqliteDatabase::TMode::ReadWriteCreate));
    // The transaction is left open, so its lock lasts until the ROLLBACK, well beyond the 50 ms
    // the store waits.
    ASSERT_TRUE(Other.Execute("BEGIN EXCLUSIVE; INSERT INTO scans (time_ms, station, station_name, code, batch, mat,"
                              " part, barcode, found, client) VALUES (1, 1, '', '', '', '', '', '', 0, '');"));
    const TRecordResult Result = Store.Record(PartScan(1, "2", Start), Window);
    EXPECT_EQ(Result.Outcome, TOutcome::Failed);
    EXPECT_NE(Result.Error.find("locked"), std::string::npos) << Result.Error;
    ASSERT_TRUE(Other.Execute("ROLLBACK"));
    // The same form is sent again and is recorded, so the failed attempt left no row behind;
    // otherwise this would be a Repeat.
    EXPECT_EQ(Store.Record(PartScan(1, "2", Start), Window).Outcome, TOutcome::Recorded);
  }
}
