#include "uiruntime/plugins/object_database/sqlite_object_database.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include <QDir>
#include <sqlite3.h>

#include "platform/files/private_files.h"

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

// Every page of every table and index, read through once (a few
// milliseconds for a store of this size): damage that the header does not
// show would otherwise first be met by a read in the middle of the start.
// SQLITE_CORRUPT with `finding` when the check found damage.
int checkPages(sqlite3* connection, QString& finding) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(connection, "PRAGMA quick_check(1)", -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
      const char* result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      if (result != nullptr && std::string_view(result) == "ok") {
        code = SQLITE_OK;
      } else {
        finding = QString::fromUtf8(result != nullptr ? result : "no result").replace('\n', "; ");
        code = SQLITE_CORRUPT;
      }
    }
  }
  sqlite3_finalize(statement);
  return code;
}

// The folder and the database's files are the user's alone. SQLite gives
// the journal files it makes the database file's access, so the file is
// made (or restricted) before SQLite opens it; journal files left by an
// earlier run are restricted too.
void makePrivate(const QString& directory) {
  const std::filesystem::path folder = directory.toStdString();
  platform::files::make_private_folder(folder);
  const std::filesystem::path file = folder / SqliteObjectDatabase::kFileName;
  platform::files::make_private_file(file, platform::files::IfMissing::create);
  for (const char* suffix : {"-wal", "-shm"}) {
    platform::files::make_private_file(file.string() + suffix, platform::files::IfMissing::skip);
  }
}

}  // namespace

std::shared_ptr<ObjectDatabaseFile> SqliteObjectDatabase::open(const QString& directory) {
  try {
    makePrivate(directory);
  } catch (const std::system_error& e) {
    throw DatabaseOpenError("cannot create the database folder " + directory + ": " + QString::fromUtf8(e.what()),
                            false);
  }
  const QByteArray path = QDir(directory).filePath(kFileName).toUtf8();
  sqlite3* connection = nullptr;
  int code = sqlite3_open_v2(path.constData(), &connection,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  QString finding;
  if (code == SQLITE_OK) {
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, static_cast<int>(busyTimeout_.count()));
    code = enableWal(connection);
  }
  if (code == SQLITE_OK) code = checkPages(connection, finding);
  if (code != SQLITE_OK) {
    QString reason = connection != nullptr ? QString::fromUtf8(sqlite3_errmsg(connection))
                                           : QString::fromUtf8(sqlite3_errstr(code));
    if (!finding.isEmpty()) reason = "the file is damaged (" + finding + ")";
    sqlite3_close_v2(connection);
    throw DatabaseOpenError("cannot open the database: " + reason, unusableCode(code));
  }
  return std::make_shared<SqliteDatabaseFile>(directory, connection);
}

}  // namespace uiruntime
