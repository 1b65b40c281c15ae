#include "uiruntime/plugins/object_database/sqlite_object_database.h"

#include <utility>

#include <QDir>
#include <sqlite3.h>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

SqliteDatabaseFile::SqliteDatabaseFile(QString directory, sqlite3* connection)
    : directory_(std::move(directory)), connection_(connection) {}

SqliteDatabaseFile::~SqliteDatabaseFile() { sqlite3_close_v2(connection_); }

std::shared_ptr<ObjectDatabaseFile> SqliteObjectDatabase::open(const QString& directory) {
  if (!QDir().mkpath(directory)) throw PluginError("cannot create the database folder " + directory);
  const QByteArray path = QDir(directory).filePath(kFileName).toUtf8();
  sqlite3* connection = nullptr;
  const int opened = sqlite3_open_v2(path.constData(), &connection,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Reading the schema version reads the file's header: the first place a
  // damaged or foreign file shows.
  int checked = opened;
  if (opened == SQLITE_OK) checked = sqlite3_exec(connection, "PRAGMA schema_version;", nullptr, nullptr, nullptr);
  if (checked != SQLITE_OK) {
    const QString reason = connection != nullptr ? QString::fromUtf8(sqlite3_errmsg(connection))
                                                 : QString::fromUtf8(sqlite3_errstr(checked));
    sqlite3_close_v2(connection);
    throw PluginError("cannot open the database in " + directory + ": " + reason);
  }
  return std::make_shared<SqliteDatabaseFile>(directory, connection);
}

}  // namespace uiruntime
