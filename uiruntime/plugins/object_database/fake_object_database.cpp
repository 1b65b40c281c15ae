#include "uiruntime/plugins/object_database/fake_object_database.h"

namespace uiruntime {

void FakeObjectDatabase::fail_unusable(const QString& message, int times) {
  unusableMessage_ = message;
  unusableRemaining_ = times;
}

std::shared_ptr<ObjectDatabaseFile> FakeObjectDatabase::open(const QString& directory) {
  opened_.push_back(directory);
  if (unusableRemaining_ > 0) {
    --unusableRemaining_;
    throw DatabaseOpenError(unusableMessage_, true);
  }
  try {
    script_.enter("open");
  } catch (const PluginError& e) {
    throw DatabaseOpenError(e.message(), false);
  }
  if (damaged_.count(directory) != 0) throw DatabaseOpenError("cannot open the database: file is not a database", true);
  return real_.open(directory);
}

}  // namespace uiruntime
