#pragma once
// A prepared SQLite statement, reset after each use. Failures raise
// StoreError with SQLite's message (which names tables and columns, never
// the values bound).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/store/db/entity_binding.h"

struct sqlite3;
struct sqlite3_stmt;

namespace app {

class SqlStatement {
 public:
  SqlStatement(sqlite3* connection, const std::string& sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // Binds from index 1 on; `reset` first clears the previous use.
  SqlStatement& reset();
  SqlStatement& bind(int index, std::int64_t value);
  SqlStatement& bind(int index, std::string_view text);
  SqlStatement& bind(int index, std::span<const std::uint8_t> blob);
  SqlStatement& bind(int index, const ColumnValue& value);

  // True while a row is available.
  bool step();
  // Runs to the end.
  void run();

  std::int64_t int64(int column) const;
  bool isNull(int column) const;
  std::string text(int column) const;
  std::span<const std::uint8_t> blob(int column) const;

 private:
  [[noreturn]] void fail(int code) const;

  sqlite3* connection_;
  sqlite3_stmt* statement_ = nullptr;
};

// Runs statements without results ("BEGIN", "CREATE TABLE …").
void execSql(sqlite3* connection, const std::string& sql);

// The error a failed SQLite call stands for.
[[noreturn]] void throwSqliteError(sqlite3* connection, int code);

}  // namespace app
