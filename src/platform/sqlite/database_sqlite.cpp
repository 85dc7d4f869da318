/*
 * Wraps a SQLite connection and its statements so that each handle has one owner and is released
 * by its destructor. A statement comes from Prepare, takes its bindings, is stepped row by row
 * while the columns are read, and is Reset before it runs again. A null handle makes the calls
 * fail or return empty values. Reasons for a failed step or bind are kept by the connection, so
 * they are read from the database's LastError.
 */
#include "platform/sqlite/database.h"

#include <sqlite3.h>

#include <utility>

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(FStatement); }

TSqliteStatement::TSqliteStatement(TSqliteStatement&& AOther) noexcept
    : FStatement(std::exchange(AOther.FStatement, nullptr)) {}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& AOther) noexcept {
  if (this != &AOther) {
    sqlite3_finalize(FStatement);
    FStatement = std::exchange(AOther.FStatement, nullptr);
  }
  return *this;
}

bool TSqliteStatement::Bind(int AIndex, int64_t AValue) {
  return FStatement && sqlite3_bind_int64(FStatement, AIndex, AValue) == SQLITE_OK;
}

bool TSqliteStatement::Bind(int AIndex, std::string_view AText) {
  // SQLITE_TRANSIENT makes the library copy the text, so AText need not outlive the call.
  return FStatement &&
         sqlite3_bind_text64(FStatement, AIndex, AText.data(), AText.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

bool TSqliteStatement::BindNull(int AIndex) { return FStatement && sqlite3_bind_null(FStatement, AIndex) == SQLITE_OK; }

TSqliteStatement::TStep TSqliteStatement::Step() {
  if (!FStatement) return TStep::Failed;
  switch (sqlite3_step(FStatement)) {
    case SQLITE_ROW:
      return TStep::Row;
    case SQLITE_DONE:
      return TStep::Done;
    // Any other code ends here, a lock still held after the busy timeout included.
    default:
      return TStep::Failed;
  }
}

void TSqliteStatement::Reset() {
  if (!FStatement) return;
  // Its result is ignored because it only repeats the failure of the last step. Resetting alone
  // would keep the old bindings.
  sqlite3_reset(FStatement);
  sqlite3_clear_bindings(FStatement);
}

bool TSqliteStatement::ColumnIsNull(int AColumn) const {
  return !FStatement || sqlite3_column_type(FStatement, AColumn) == SQLITE_NULL;
}

int64_t TSqliteStatement::ColumnInt(int AColumn) const {
  return FStatement ? sqlite3_column_int64(FStatement, AColumn) : 0;
}

std::string TSqliteStatement::ColumnText(int AColumn) const {
  if (!FStatement) return {};
  const unsigned char* Text = sqlite3_column_text(FStatement, AColumn);
  if (!Text) return {};
  // The length is asked after the text, since sqlite3_column_text may convert the value and so
  // change its byte count.
  return std::string(reinterpret_cast<const char*>(Text), static_cast<size_t>(sqlite3_column_bytes(FStatement, AColumn)));
}

TSqliteDatabase::~TSqliteDatabase() { Close(); }

bool TSqliteDatabase::Open(const std::string& AFileName, TMode AMode) {
  Close();
  // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock: two threads must not use it or its
  // statements at the same time.
  const int Flags = (AMode == TMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX;
  sqlite3* Database = nullptr;
  const int Result = sqlite3_open_v2(AFileName.c_str(), &Database, Flags, nullptr);
  if (Result == SQLITE_OK) {
    FDatabase = Database;
    sqlite3_extended_result_codes(FDatabase, 1);
    return true;
  }
  // A handle is made even for most failures, and holds the reason.
  FOpenError = Database ? sqlite3_errmsg(Database) : sqlite3_errstr(Result);
  // Closed only after the message has been copied, as the text belongs to the handle.
  sqlite3_close(Database);
  return false;
}

void TSqliteDatabase::Close() {
  // Statements are the caller's and are finalised first; close_v2 waits for any left.
  sqlite3_close_v2(FDatabase);
  FDatabase = nullptr;
}

bool TSqliteDatabase::Execute(std::string_view ASql) {
  if (!FDatabase) return false;
  // sqlite3_exec needs a terminated string, which a view does not promise.
  const std::string Sql(ASql);
  return sqlite3_exec(FDatabase, Sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

TSqliteStatement TSqliteDatabase::Prepare(std::string_view ASql) {
  if (!FDatabase) return {};
  sqlite3_stmt* Statement = nullptr;
  // Only the first statement of ASql is compiled. Blank text succeeds with a null handle, so the
  // result is invalid without an error.
  if (sqlite3_prepare_v2(FDatabase, ASql.data(), static_cast<int>(ASql.size()), &Statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(Statement);
    return {};
  }
  return TSqliteStatement(Statement);
}

int64_t TSqliteDatabase::QueryInt(std::string_view ASql, int64_t ADefault) {
  TSqliteStatement Statement = Prepare(ASql);
  // An invalid statement steps to Failed, so bad SQL gives ADefault too. A NULL in the row gives 0
  // instead.
  if (Statement.Step() != TSqliteStatement::TStep::Row) return ADefault;
  return Statement.ColumnInt(0);
}

void TSqliteDatabase::SetBusyTimeout(int AMilliseconds) {
  if (FDatabase) sqlite3_busy_timeout(FDatabase, AMilliseconds);
}

int64_t TSqliteDatabase::LastInsertId() const { return FDatabase ? sqlite3_last_insert_rowid(FDatabase) : 0; }

int TSqliteDatabase::Changes() const { return FDatabase ? sqlite3_changes(FDatabase) : 0; }

std::string TSqliteDatabase::LastError() const { return FDatabase ? sqlite3_errmsg(FDatabase) : FOpenError; }

bool TSqliteDatabase::LastFailureWasFull() const {
  // Extended codes keep the primary code in the low byte: 266 (a read error) gives 10, not
  // SQLITE_FULL's 13.
  return FDatabase && (sqlite3_errcode(FDatabase) & 0xFF) == SQLITE_FULL;
}
