#include "uiruntime/plugins/object_database/sqlite_object_database.h"

#include <utility>

#include <QDir>
#include <sqlite3.h>

namespace uiruntime {

SqliteDatabaseFile::SqliteDatabaseFile(QString directory, sqlite3* connection)
    : directory_(std::move(directory)), connection_(connection) {}

SqliteDatabaseFile::~SqliteDatabaseFile() { sqlite3_close_v2(connection_); }

namespace {

bool unusableCode(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Switching to WAL reads the file's header: the first place a damaged or
// foreign file shows, and where another process's exclusive lock is met.
int enableWal(sqlite3* connection) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(connection, "PRAGMA journal_mode=WAL", -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return code;
}

}  // namespace

std::shared_ptr<ObjectDatabaseFile> SqliteObjectDatabase::open(const QString& directory) {
  if (!QDir().mkpath(directory)) throw DatabaseOpenError("cannot create the database folder " + directory, false);
  const QByteArray path = QDir(directory).filePath(kFileName).toUtf8();
  sqlite3* connection = nullptr;
  int code = sqlite3_open_v2(path.constData(), &connection,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, static_cast<int>(busyTimeout_.count()));
    code = enableWal(connection);
  }
  if (code != SQLITE_OK) {
    const QString reason = connection != nullptr ? QString::fromUtf8(sqlite3_errmsg(connection))
                                                 : QString::fromUtf8(sqlite3_errstr(code));
    sqlite3_close_v2(connection);
    throw DatabaseOpenError("cannot open the database: " + reason, unusableCode(code));
  }
  return std::make_shared<SqliteDatabaseFile>(directory, connection);
}

}  // namespace uiruntime
