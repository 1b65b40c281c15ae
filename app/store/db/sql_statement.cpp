/*
 * Wraps one prepared SQLite statement from preparation to finalization. A use goes reset, bind,
 * step, then column reads (columns count from 0) while that row is current. Failures in preparing,
 * binding, stepping or direct execution all end in one function that picks the StoreError kind.
 */
#include "app/store/db/sql_statement.h"

#include <sqlite3.h>

#include "app/store/db/store_errors.h"

namespace app {

void throwSqliteError(sqlite3* connection, int code) {
  // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX, 779, gives 11,
  // SQLITE_CORRUPT. Unique violations need the full code, since every constraint failure shares
  // one primary code.
  const int primary = code & 0xff;
  StoreErrorKind kind = StoreErrorKind::failed;
  if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) kind = StoreErrorKind::uniqueViolation;
  else if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) kind = StoreErrorKind::unusableFile;
  const char* message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
  throw StoreError(kind, std::string("database error: ") + message);
}

SqlStatement::SqlStatement(sqlite3* connection, const std::string& sql) : connection_(connection) {
  const int code = sqlite3_prepare_v3(connection, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &statement_, nullptr);
  if (code != SQLITE_OK) fail(code);
}

SqlStatement::~SqlStatement() { sqlite3_finalize(statement_); }

void SqlStatement::fail(int code) const { throwSqliteError(connection_, code); }

SqlStatement& SqlStatement::reset() {
  // Resetting alone keeps the old bindings, so they are cleared separately; a parameter left
  // unbound then counts as NULL.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  return *this;
}

SqlStatement& SqlStatement::bind(int index, std::int64_t value) {
  if (const int code = sqlite3_bind_int64(statement_, index, value); code != SQLITE_OK) fail(code);
  return *this;
}

SqlStatement& SqlStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may go
  // before the statement runs.
  if (const int code = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      code != SQLITE_OK) {
    fail(code);
  }
  return *this;
}

SqlStatement& SqlStatement::bind(int index, std::span<const std::uint8_t> blob) {
  if (const int code = sqlite3_bind_blob(statement_, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
      code != SQLITE_OK) {
    fail(code);
  }
  return *this;
}

SqlStatement& SqlStatement::bind(int index, const ColumnValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return bind(index, *number);
  return bind(index, std::string_view(std::get<std::string>(value)));
}

bool SqlStatement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // Ends the failed execution so the cached statement does not stay active; the code was saved
  // above.
  sqlite3_reset(statement_);
  fail(code);
}

void SqlStatement::run() {
  while (step()) {
  }
}

std::int64_t SqlStatement::int64(int column) const { return sqlite3_column_int64(statement_, column); }

bool SqlStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::string SqlStatement::text(int column) const {
  // The text is fetched before its length, because fetching may convert the value and change its
  // byte count. NULL reads as an empty string; isNull tells them apart.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// The span points into SQLite's memory and is valid only until the next step, reset or
// finalization; copy what must outlive that.
std::span<const std::uint8_t> SqlStatement::blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  return {data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

void execSql(sqlite3* connection, const std::string& sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message);
  sqlite3_free(message);
  // sqlite3_exec may return just the primary code, so the extended one is asked for to recognise
  // unique violations.
  if (code != SQLITE_OK) throwSqliteError(connection, sqlite3_extended_errcode(connection));
}

}  // namespace app
