#pragma once
// A database for tests: every open is recorded; opens that are not
// scripted to fail open the real SQLite database in the folder (tests give
// temporary folders). "open" failures scripted through script() are
// ordinary failures (the file may be sound); fail_unusable() scripts
// failures of a damaged file, and a folder marked damaged fails that way
// until it is marked sound again.
#include <memory>
#include <set>
#include <vector>

#include "uiruntime/plugins/object_database/sqlite_object_database.h"
#include "uiruntime/plugins/scripted_failures.h"

namespace uiruntime {

class FakeObjectDatabase final : public ObjectDatabase {
 public:
  std::shared_ptr<ObjectDatabaseFile> open(const QString& directory) override;

  void mark_damaged(const QString& directory) { damaged_.insert(directory); }
  void mark_sound(const QString& directory) { damaged_.erase(directory); }
  // The next `times` opens fail as a damaged file would (before any
  // scripted failure is consulted).
  void fail_unusable(const QString& message, int times);

  const std::vector<QString>& opened() const { return opened_; }
  ScriptedFailures& script() { return script_; }

 private:
  ScriptedFailures script_;
  std::set<QString> damaged_;
  std::vector<QString> opened_;
  QString unusableMessage_;
  int unusableRemaining_ = 0;
  SqliteObjectDatabase real_;
};

}  // namespace uiruntime
