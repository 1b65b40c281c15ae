#pragma once
// A database for tests: every open is recorded; opens succeed with a handle
// naming the folder unless a failure is scripted for them ("open"), and a
// folder can be marked damaged so that opens there fail until it is wiped
// (marked sound again).
#include <memory>
#include <set>
#include <vector>

#include "uiruntime/plugins/object_database/object_database.h"
#include "uiruntime/plugins/scripted_failures.h"

namespace uiruntime {

class FakeObjectDatabase final : public ObjectDatabase {
 public:
  std::shared_ptr<ObjectDatabaseFile> open(const QString& directory) override;

  void mark_damaged(const QString& directory) { damaged_.insert(directory); }
  void mark_sound(const QString& directory) { damaged_.erase(directory); }

  const std::vector<QString>& opened() const { return opened_; }
  ScriptedFailures& script() { return script_; }

 private:
  ScriptedFailures script_;
  std::set<QString> damaged_;
  std::vector<QString> opened_;
};

}  // namespace uiruntime
