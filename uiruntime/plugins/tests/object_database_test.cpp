// The SQLite database as the store opens it in its folder, and the fake.
#include <array>
#include <chrono>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/tests/fakes/scoped_umask.h"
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
    sqlite3* db = file->connection();
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE kept (v INTEGER); INSERT INTO kept VALUES (42);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
  }
  const auto file = database_.open(store());
  sqlite3* db = file->connection();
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
  } catch (const DatabaseOpenError& e) {
    EXPECT_TRUE(e.message().contains("file is not a database")) << e.message().toStdString();
    EXPECT_TRUE(e.unusable());
  }
  // Once the folder is wiped, the next open starts afresh.
  ASSERT_TRUE(QDir(store()).removeRecursively());
  EXPECT_NO_THROW(database_.open(store()));
}

TEST_F(SqliteObjectDatabaseTest, TheFolderAndEveryFileOfTheDatabaseAreTheUsersAloneWhateverTheUmask) {
  struct Case {
    const char* label;
    bool earlierRunLeftThemOpen;
  };
  const std::array<Case, 2> cases{{{"made now", false}, {"left open to everyone by an earlier run", true}}};
  const platform::testing::ScopedUmask umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString folder = root_.filePath(c.label);
    const QByteArray file = QDir(folder).filePath(SqliteObjectDatabase::kFileName).toUtf8();
    // An earlier run's connection, still open, keeps its journal files there.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> earlier(nullptr, &sqlite3_close_v2);
    if (c.earlierRunLeftThemOpen) {
      ASSERT_TRUE(QDir().mkpath(folder));
      sqlite3* raw = nullptr;
      ASSERT_EQ(sqlite3_open(file.constData(), &raw), SQLITE_OK);
      earlier.reset(raw);
      ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=WAL; CREATE TABLE t (v); INSERT INTO t VALUES (1);", nullptr,
                             nullptr, nullptr),
                SQLITE_OK);
      ASSERT_EQ(platform::testing::accessOf((file + "-wal").constData()), 0644);
    }
    const auto opened = database_.open(folder);
    ASSERT_EQ(sqlite3_exec(opened->connection(), "CREATE TABLE u (v); INSERT INTO u VALUES (2);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    EXPECT_EQ(platform::testing::accessOf(QFile::encodeName(folder).constData()), 0700);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      EXPECT_EQ(platform::testing::accessOf((file + suffix).constData()), 0600) << "objects.sqlite3" << suffix;
    }
  }
}

TEST_F(SqliteObjectDatabaseTest, AFolderThatCannotBeMadeIsRefused) {
  QFile blocker(root_.filePath("support"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(database_.open(store()), PluginError);
}

TEST_F(SqliteObjectDatabaseTest, AnotherConnectionsExclusiveLockFailsTheOpenAsNotUnusable) {
  SqliteObjectDatabase impatient(std::chrono::milliseconds(50));
  const auto holder = database_.open(store());
  ASSERT_EQ(sqlite3_exec(holder->connection(), "PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE t (v); BEGIN EXCLUSIVE;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  try {
    impatient.open(store());
    ADD_FAILURE() << "the locked file was opened";
  } catch (const DatabaseOpenError& e) {
    EXPECT_FALSE(e.unusable()) << e.message().toStdString();
  }
}

TEST_F(SqliteObjectDatabaseTest, FilesAreOpenedInWalMode) {
  const auto file = database_.open(store());
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(file->connection(), "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
}

TEST_F(SqliteObjectDatabaseTest, TheFakeFailsAsScriptedAndOtherwiseOpensTheRealFile) {
  FakeObjectDatabase database;
  database.mark_damaged(store());
  try {
    database.open(store());
    ADD_FAILURE() << "a damaged folder was opened";
  } catch (const DatabaseOpenError& e) {
    EXPECT_TRUE(e.unusable());
  }
  database.mark_sound(store());
  EXPECT_NE(database.open(store())->connection(), nullptr);
  database.script().fail("open", "disk full", 1);
  try {
    database.open(store());
    ADD_FAILURE() << "a scripted failure was not raised";
  } catch (const DatabaseOpenError& e) {
    EXPECT_FALSE(e.unusable());
  }
  database.fail_unusable("file is not a database", 1);
  EXPECT_THROW(database.open(store()), DatabaseOpenError);
  EXPECT_NO_THROW(database.open(store()));
  EXPECT_EQ(database.opened().size(), 5u);
}

}  // namespace
}  // namespace uiruntime
