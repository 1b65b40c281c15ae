#pragma once
// The database on SQLite: one file, "objects.sqlite3", in the store's
// folder, both (and the journal files beside it) open to their owner only.
// Opening switches the file to WAL mode, which reads its header, and reads
// every page through once, so a damaged or foreign file is refused at open
// rather than at the first query; another process's lock is waited for up
// to the busy timeout.
#include <chrono>
#include <memory>

#include "uiruntime/plugins/object_database/object_database.h"

namespace uiruntime {

class SqliteDatabaseFile final : public ObjectDatabaseFile {
 public:
  SqliteDatabaseFile(QString directory, sqlite3* connection);
  ~SqliteDatabaseFile() override;
  SqliteDatabaseFile(const SqliteDatabaseFile&) = delete;
  SqliteDatabaseFile& operator=(const SqliteDatabaseFile&) = delete;

  QString directory() const override { return directory_; }
  sqlite3* connection() const override { return connection_; }

 private:
  QString directory_;
  sqlite3* connection_ = nullptr;
};

class SqliteObjectDatabase final : public ObjectDatabase {
 public:
  static constexpr const char* kFileName = "objects.sqlite3";
  static constexpr std::chrono::milliseconds kBusyTimeout{2000};

  explicit SqliteObjectDatabase(std::chrono::milliseconds busyTimeout = kBusyTimeout) : busyTimeout_(busyTimeout) {}

  std::shared_ptr<ObjectDatabaseFile> open(const QString& directory) override;

 private:
  std::chrono::milliseconds busyTimeout_;
};

}  // namespace uiruntime
