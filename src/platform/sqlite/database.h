// One SQLite database file and its prepared statements: the only place that calls the
// library. Every failure becomes a false or empty result with the library's words for it;
// nothing here throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class TSqliteStatement {
 public:
  enum class TStep { Row, Done, Failed };

  TSqliteStatement() = default;
  ~TSqliteStatement();
  TSqliteStatement(TSqliteStatement&& AOther) noexcept;
  TSqliteStatement& operator=(TSqliteStatement&& AOther) noexcept;
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;

  bool Valid() const { return FStatement != nullptr; }
  // Parameters count from 1, as in the SQL text's "?1".
  bool Bind(int AIndex, int64_t AValue);
  bool Bind(int AIndex, std::string_view AText);
  bool BindNull(int AIndex);
  TStep Step();
  // Clears the bindings and makes the statement ready to run again.
  void Reset();

  bool ColumnIsNull(int AColumn) const;
  int64_t ColumnInt(int AColumn) const;
  std::string ColumnText(int AColumn) const;

 private:
  friend class TSqliteDatabase;
  explicit TSqliteStatement(sqlite3_stmt* AStatement) : FStatement(AStatement) {}
  sqlite3_stmt* FStatement = nullptr;
};

class TSqliteDatabase {
 public:
  enum class TMode { ReadWriteCreate, ReadOnly };

  TSqliteDatabase() = default;
  ~TSqliteDatabase();
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  // Opens AFileName (closing what was open); false with the reason in LastError.
  bool Open(const std::string& AFileName, TMode AMode);
  void Close();
  bool IsOpen() const { return FDatabase != nullptr; }

  // Runs every statement of ASql, which binds nothing (the schema, pragmas, BEGIN).
  bool Execute(std::string_view ASql);
  // An invalid statement, with the reason in LastError, when ASql does not compile.
  TSqliteStatement Prepare(std::string_view ASql);
  // The first column of the first row of a query that binds nothing; ADefault without one.
  int64_t QueryInt(std::string_view ASql, int64_t ADefault);
  // How long a statement waits for another connection's lock before it fails.
  void SetBusyTimeout(int AMilliseconds);
  int64_t LastInsertId() const;
  // Rows changed by the last statement.
  int Changes() const;
  // The library's words for the last failure, e.g. "database or disk is full".
  std::string LastError() const;
  // The last failure's result code was one of a full disk or database.
  bool LastFailureWasFull() const;

 private:
  sqlite3* FDatabase = nullptr;
  std::string FOpenError;  // when the handle could not be made at all
};
