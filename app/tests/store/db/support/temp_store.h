#pragma once
// A store opened on a real SQLite file in a temporary folder, and raw SQL
// on that file for tests that damage or inspect it.
#include <memory>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/store/db/box.h"
#include "app/store/db/model_definition.h"
#include "app/store/db/store.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"

namespace app::test {

class TempStore {
 public:
  TempStore() { open(); }

  std::string directory() const { return root_.filePath("objectbox").toStdString(); }
  void open() {
    store_.reset();
    store_ = std::make_unique<Store>(database_.open(QString::fromStdString(directory())), buildModelDefinition(), logger);
  }
  void close() { store_.reset(); }
  Store& store() { return *store_; }
  template <class T>
  Box<T>& box() {
    return store_->box<T>();
  }
  // Runs SQL on the open store's connection.
  void sql(const std::string& statement) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(store_->connection(), statement.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message != nullptr ? message : "");
  }

  CapturingLogger logger;

 private:
  QTemporaryDir root_;
  uiruntime::SqliteObjectDatabase database_;
  std::unique_ptr<Store> store_;
};

}  // namespace app::test
