#pragma once
// The embedded database's native side, as the local store opens it: one
// SQLite database per folder, created empty where none exists, in WAL mode
// with a bounded busy wait. What the store keeps in it, and how, is the
// store's; this is the one place that opens the file.
#include <memory>

#include <QString>

#include "uiruntime/plugins/plugin_error.h"

struct sqlite3;

namespace uiruntime {

class ObjectDatabaseFile {
 public:
  virtual ~ObjectDatabaseFile() = default;

  virtual QString directory() const = 0;
  // The open connection, owned by this object and closed with it.
  virtual sqlite3* connection() const = 0;
};

// A failed open. `unusable` says that the file is not a database or is
// corrupt (wiping it loses nothing readable); otherwise the file may be
// sound and merely locked, unreadable to us, or on a full disk.
class DatabaseOpenError : public PluginError {
 public:
  DatabaseOpenError(const QString& message, bool unusable) : PluginError(message), unusable_(unusable) {}
  bool unusable() const { return unusable_; }

 private:
  bool unusable_;
};

class ObjectDatabase {
 public:
  virtual ~ObjectDatabase() = default;

  // Opens the database in `directory`, creating the folder and an empty
  // database when they are missing; the folder and the files are made (or
  // restricted to be) the user's alone. Throws DatabaseOpenError when the
  // folder cannot be made or the database cannot be opened.
  virtual std::shared_ptr<ObjectDatabaseFile> open(const QString& directory) = 0;
};

}  // namespace uiruntime
