// The SQLite database as the store opens it in its folder, and the fake.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "uiruntime/plugins/object_database/fake_object_database.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

class SqliteObjectDatabaseTest : public ::testing::Test {
 protected:
  QString store() const { return root_.filePath("support/store"); }

  QTemporaryDir root_;
  SqliteObjectDatabase database_;
};

TEST_F(SqliteObjectDatabaseTest, OpeningAMissingFolderCreatesAnEmptyDatabase) {
  const auto file = database_.open(store());
  EXPECT_EQ(file->directory(), store());
  EXPECT_TRUE(QFile::exists(QDir(store()).filePath(SqliteObjectDatabase::kFileName)));
}

TEST_F(SqliteObjectDatabaseTest, WhatWasWrittenIsThereAtTheNextOpen) {
  {
    const auto file = database_.open(store());
    sqlite3* db = static_cast<SqliteDatabaseFile&>(*file).connection();
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE kept (v INTEGER); INSERT INTO kept VALUES (42);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
  }
  const auto file = database_.open(store());
  sqlite3* db = static_cast<SqliteDatabaseFile&>(*file).connection();
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM kept", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 42);
  sqlite3_finalize(statement);
}

TEST_F(SqliteObjectDatabaseTest, ADamagedFileIsRefusedAtOpen) {
  ASSERT_TRUE(QDir().mkpath(store()));
  QFile damaged(QDir(store()).filePath(SqliteObjectDatabase::kFileName));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(QByteArray(4096, 'x'));
  damaged.close();
  try {
    database_.open(store());
    ADD_FAILURE() << "the damaged file was opened";
  } catch (const PluginError& e) {
    EXPECT_TRUE(e.message().contains("file is not a database")) << e.message().toStdString();
  }
  // Once the folder is wiped, the next open starts afresh.
  ASSERT_TRUE(QDir(store()).removeRecursively());
  EXPECT_NO_THROW(database_.open(store()));
}

TEST_F(SqliteObjectDatabaseTest, AFolderThatCannotBeMadeIsRefused) {
  QFile blocker(root_.filePath("support"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(database_.open(store()), PluginError);
}

TEST(FakeObjectDatabase, ADamagedFolderFailsUntilItIsSoundAgain) {
  FakeObjectDatabase database;
  database.mark_damaged("/support/store");
  EXPECT_THROW(database.open("/support/store"), PluginError);
  database.mark_sound("/support/store");
  EXPECT_EQ(database.open("/support/store")->directory(), "/support/store");
  database.script().fail("open", "disk full", 1);
  EXPECT_THROW(database.open("/other"), PluginError);
  EXPECT_EQ(database.opened(), (std::vector<QString>{"/support/store", "/support/store", "/other"}));
}

}  // namespace
}  // namespace uiruntime
