#pragma once
// The embedded database's native side, as the local store opens it: one
// database per folder, created empty where none exists. What the store keeps
// in it, and how, is the store's.
#include <memory>

#include <QString>

namespace uiruntime {

class ObjectDatabaseFile {
 public:
  virtual ~ObjectDatabaseFile() = default;

  virtual QString directory() const = 0;
};

class ObjectDatabase {
 public:
  virtual ~ObjectDatabase() = default;

  // Opens the database in `directory`, creating the folder and an empty
  // database when they are missing. Throws PluginError when the folder
  // cannot be made or the database in it cannot be read (damaged, or not a
  // database at all); the store then wipes the folder and opens again.
  virtual std::shared_ptr<ObjectDatabaseFile> open(const QString& directory) = 0;
};

}  // namespace uiruntime
