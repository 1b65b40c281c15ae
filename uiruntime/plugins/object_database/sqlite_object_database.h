#pragma once
// The database on SQLite: one file, "objects.sqlite3", in the store's
// folder. Opening reads the file's header, so a damaged or foreign file is
// refused at open rather than at the first query.
#include <memory>

#include "uiruntime/plugins/object_database/object_database.h"

struct sqlite3;

namespace uiruntime {

class SqliteDatabaseFile final : public ObjectDatabaseFile {
 public:
  SqliteDatabaseFile(QString directory, sqlite3* connection);
  ~SqliteDatabaseFile() override;
  SqliteDatabaseFile(const SqliteDatabaseFile&) = delete;
  SqliteDatabaseFile& operator=(const SqliteDatabaseFile&) = delete;

  QString directory() const override { return directory_; }
  // The open connection, owned by this object.
  sqlite3* connection() const { return connection_; }

 private:
  QString directory_;
  sqlite3* connection_ = nullptr;
};

class SqliteObjectDatabase final : public ObjectDatabase {
 public:
  static constexpr const char* kFileName = "objects.sqlite3";

  std::shared_ptr<ObjectDatabaseFile> open(const QString& directory) override;
};

}  // namespace uiruntime
