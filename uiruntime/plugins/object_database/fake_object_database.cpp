#include "uiruntime/plugins/object_database/fake_object_database.h"

#include <utility>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

class FakeDatabaseFile final : public ObjectDatabaseFile {
 public:
  explicit FakeDatabaseFile(QString directory) : directory_(std::move(directory)) {}
  QString directory() const override { return directory_; }

 private:
  QString directory_;
};

}  // namespace

std::shared_ptr<ObjectDatabaseFile> FakeObjectDatabase::open(const QString& directory) {
  opened_.push_back(directory);
  script_.enter("open");
  if (damaged_.count(directory) != 0) throw PluginError("cannot open the database in " + directory + ": file is not a database");
  return std::make_shared<FakeDatabaseFile>(directory);
}

}  // namespace uiruntime
