// Opening the store: the cached handle, the wipe and retry of a file that
// cannot be read as ours, the delete back-off, failures that must not wipe,
// overlapping calls, and the sign-out wipe of account data.
#include <coroutine>
#include <filesystem>
#include <fstream>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/store/db/box.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/store.h"
#include "app/store/db/store_errors.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "app/tests/store/db/fakes/fake_store_folder.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/plugins/known_folders/fake_known_folders.h"
#include "uiruntime/plugins/object_database/fake_object_database.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"

namespace app::test {
namespace {

using Level = LogEntry::Level;

// Waits that stay suspended until the test releases them, so that a second
// init can arrive while the first is in its back-off.
class HeldWaits final : public Waits {
 public:
  // Never ready, so co_await always suspends and the handle reaches `held`; a ready awaiter would
  // let the back-off run on without the test.
  struct Suspend {
    HeldWaits& owner;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { owner.held.push_back(handle); }
    void await_resume() const noexcept {}
  };
  // The duration is ignored: the wait ends when releaseAll() resumes it, however long was asked
  // for.
  QCoro::Task<> wait(std::chrono::milliseconds) override { co_await Suspend{*this}; }
  void releaseAll() {
    // The list is taken out before anything is resumed, because a resumed coroutine may wait again
    // and push into `held`, which would break a loop running over it. Such a new wait stays held
    // for the next releaseAll().
    auto handles = std::move(held);
    held.clear();
    for (auto handle : handles) handle.resume();
  }
  std::vector<std::coroutine_handle<>> held;
};

// Gives each test its own temporary folder, fakes and logger, since googletest builds a new
// fixture object per test. Tests that loop over several cases share one fixture, so they reset the
// folder, the logger or the counters themselves between cases.
class ObjectBoxStoreTest : public ::testing::Test {
 public:
  // Must name the same folder the store works out for itself: the support folder given to
  // `folders_` plus "objectbox". If the two drift apart, the tests would damage or create a folder
  // that the store never looks at.
  std::string storeDir() const { return root_.filePath("support").toStdString() + "/objectbox"; }
  // The folder access and the logger are the fixture's, so `folder_` and `logger_` show what the
  // store did. Callers declare the database and the waits before the store, so that both outlive
  // it.
  ObjectBoxStore make(uiruntime::ObjectDatabase& database, Waits& waits) {
    return ObjectBoxStore(folders_, database, folder_, waits, logger_);
  }
  std::vector<std::string> messagesAt(Level level) const {
    std::vector<std::string> out;
    for (const LogEntry& entry : logger_.at(level)) out.push_back(entry.message);
    return out;
  }
  // Overwrites the page type of `table`'s first page in the closed store
  // file, as a torn write or a bad sector would leave it.
  void damageRootPageOf(const std::string& table) {
    const std::string file = storeDir() + "/" + uiruntime::SqliteObjectDatabase::kFileName;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                                 "WHERE type = 'table' AND name = ?",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const std::int64_t root = sqlite3_column_int64(statement, 0);
    const std::int64_t pageSize = sqlite3_column_int64(statement, 1);
    sqlite3_finalize(statement);
    // SQLite is done with the file before it is changed behind its back through a plain stream.
    sqlite3_close(db);
    // Page 1 carries the file header and the schema table. Damage there would spoil the whole
    // file, not the one table this is meant to hit.
    ASSERT_GT(root, 1);
    // Opened for reading as well as writing, because an output stream alone would truncate the
    // file.
    std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
    // Pages count from 1, so page 5 with 4096-byte pages starts at (5 - 1) * 4096 = 16384. On
    // pages after the first, the first byte is the b-tree page type, and 0 is not a valid type.
    bytes.seekp((root - 1) * pageSize);
    bytes.put('\0');
    ASSERT_TRUE(bytes.good());
  }
  void writeFile(const std::string& path, const std::string& content) {
    // An output stream does not create missing folders, and a new temporary root does not yet hold
    // the support folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // Declared before `folders_`, whose initializer asks it for a path; members are initialized in
  // declaration order.
  QTemporaryDir root_;
  uiruntime::FakeKnownFolders folders_{root_.filePath("support")};
  FakeStoreFolder folder_;
  FakeWaits waits_;
  CapturingLogger logger_;
  uiruntime::FakeObjectDatabase fakeDatabase_;
  uiruntime::SqliteObjectDatabase realDatabase_;
};

TEST_F(ObjectBoxStoreTest, ASecondInitReturnsTheSameHandleAndTouchesNothing) {
  ObjectBoxStore store = make(fakeDatabase_, waits_);
  EXPECT_THROW(store.store(), StateError);
  const auto first = runTask(store.init());
  const auto second = runTask(store.init());
  EXPECT_EQ(first, second);
  EXPECT_EQ(&store.store(), first.get());
  // Still one open after two calls: the second init answered from the cached handle.
  EXPECT_EQ(fakeDatabase_.opened().size(), 1u);
  EXPECT_TRUE(logger_.entries().empty());
}

// Each case leaves a store file that cannot be used, then a single init must replace it with an
// empty, working one. The test runs on the real SQLite database, so it is the actual open that has
// to notice the damage.
TEST_F(ObjectBoxStoreTest, AnUnreadableFileIsWipedOnceAndTheStoreStartsEmpty) {
  const struct {
    const char* name;
    std::function<void(ObjectBoxStoreTest&)> damage;
  } cases[] = {
      {"a file that is not a database",
       [](ObjectBoxStoreTest& t) {
         // 4096 bytes of 'x' do not begin with SQLite's header, so the file is refused as a
         // database.
         t.writeFile(t.storeDir() + "/" + uiruntime::SqliteObjectDatabase::kFileName, std::string(4096, 'x'));
       }},
      {"a file of another model",
       [](ObjectBoxStoreTest& t) {
         ObjectBoxStore earlier = t.make(t.realDatabase_, t.waits_);
         auto opened = runTask(earlier.init());
         OnboardingMilestoneEntity milestone{.key = U"k"};
         // The row makes the wipe visible: the count of 0 checked below would be 1 if the old file
         // had been kept.
         opened->box<OnboardingMilestoneEntity>().put(milestone);
         // Changes the uid stored for entity 10, so the model in the file no longer matches the
         // one the program opens with, although the file is still sound SQLite.
         sqlite3_exec(opened->connection(), "UPDATE store_model SET uid = 1 WHERE kind = 'entity' AND id = 10",
                      nullptr, nullptr, nullptr);
       }},
      // The header and the model read well; the first read of a
      // credential would meet the damage.
      {"a damaged page of the credentials",
       [](ObjectBoxStoreTest& t) {
         {
           // The inner block lets go of the store and its handle before the file is damaged
           // directly.
           ObjectBoxStore earlier = t.make(t.realDatabase_, t.waits_);
           auto opened = runTask(earlier.init());
           AuthStorageEntity token{.key = U"jwt_token", .value = U"sealed.v1:AAAA"};
           opened->box<AuthStorageEntity>().put(token);
         }
         t.damageRootPageOf("AuthStorageEntity");
       }},
  };
  for (const auto& c : cases) {
    // The previous case left a working store here, which must not reach the next one.
    std::filesystem::remove_all(storeDir());
    c.damage(*this);
    // The damage step may have run an init of its own; from here the log belongs to the init under
    // test.
    logger_.clear();
    ObjectBoxStore store = make(realDatabase_, waits_);
    const auto opened = runTask(store.init());
    EXPECT_EQ(opened->box<OnboardingMilestoneEntity>().count(), 0) << c.name;
    auto& credentials = opened->box<AuthStorageEntity>();
    // Reads the very table that the last case damages, which shows that its pages were rebuilt,
    // and that the old token is gone.
    EXPECT_FALSE(credentials.query(credentials.equals("key", "jwt_token")).findFirst()) << c.name;
    const auto warnings = messagesAt(Level::warning);
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    // rfind with position 0 tests for a prefix; the reason after it differs from case to case.
    EXPECT_EQ(warnings[0].rfind("Init failed, wiping DB and retrying: ", 0), 0u) << warnings[0];
    EXPECT_TRUE(messagesAt(Level::error).empty()) << c.name;
  }
}

// Each case fails the first open as unusable and then fails the given number of deletes. With 3
// failures the waits are 200, 500 and 1000 ms and the fourth delete succeeds. With 4 the waits are
// the same, because no wait follows the last attempt: the store gives up deleting and opens
// anyway.
TEST_F(ObjectBoxStoreTest, FailedDeletesBackOffThenSucceedOrGiveUp) {
  const struct {
    int failingRemoves;
    std::vector<std::chrono::milliseconds> waits;
    const char* lastWarning;
  } cases[] = {
      {0, {}, "Init failed, wiping DB and retrying: file is not a database"},
      {3, {std::chrono::milliseconds(200), std::chrono::milliseconds(500), std::chrono::milliseconds(1000)},
       "Delete attempt 3 failed, retrying in 1000ms: device or resource busy"},
      {4, {std::chrono::milliseconds(200), std::chrono::milliseconds(500), std::chrono::milliseconds(1000)},
       "Delete failed after 4 attempts, proceeding anyway: device or resource busy"},
  };
  for (const auto& c : cases) {
    // A missing folder is not deleted at all, so without this no delete would be tried. After the
    // case that gives up, the folder is still there, which create_directories accepts.
    std::filesystem::create_directories(storeDir());
    logger_.clear();
    FakeWaits waits;
    folder_.failingRemoves = c.failingRemoves;
    uiruntime::FakeObjectDatabase database;
    // One failure only: the open after the wipe must succeed, or init would throw.
    database.fail_unusable("file is not a database", 1);
    ObjectBoxStore store = make(database, waits);
    EXPECT_NO_THROW(runTask(store.init()));
    EXPECT_EQ(waits.waits, c.waits);
    EXPECT_EQ(messagesAt(Level::warning).back(), c.lastWarning);
    // One warning for the wipe plus one per failed delete: 3 failures give 4 warnings, and 4
    // failures give 5.
    EXPECT_EQ(messagesAt(Level::warning).size(), 1 + std::min<std::size_t>(c.failingRemoves, 4));
  }
  // Reads the log of the last case, which is not cleared after the loop. Entry 0 is the wipe
  // warning, so entry 1 is the first failed delete.
  EXPECT_EQ(messagesAt(Level::warning)[1], "Delete attempt 1 failed, retrying in 200ms: device or resource busy");
}

// The store folder is never created here, so the existence check answers false and the delete is
// skipped. In the second half the check itself throws, which must cost a warning but not the open.
TEST_F(ObjectBoxStoreTest, AMissingFolderIsNotDeletedAndAFailedCheckStillOpens) {
  uiruntime::FakeObjectDatabase database;
  database.fail_unusable("file is not a database", 1);
  ObjectBoxStore store = make(database, waits_);
  EXPECT_NO_THROW(runTask(store.init()));
  EXPECT_EQ(folder_.removeCalls, 0);
  EXPECT_EQ(messagesAt(Level::warning).size(), 1u);

  uiruntime::FakeObjectDatabase second;
  second.fail_unusable("file is not a database", 1);
  folder_.failExistenceCheck = true;
  // Drops the first store's warning, so that the last entry comes from the second store.
  logger_.clear();
  ObjectBoxStore other = make(second, waits_);
  EXPECT_NO_THROW(runTask(other.init()));
  EXPECT_EQ(messagesAt(Level::warning).back(), "Delete failed (existence check failed), attempting open anyway");
}

TEST_F(ObjectBoxStoreTest, BothOpensFailingLogOneErrorAndRaiseTheSecond) {
  fakeDatabase_.fail_unusable("first: file is not a database", 1);
  // Two different failures are queued: the first open reports an unusable file, which leads to the
  // wipe, and the retry then meets this one. The distinct texts show which of the two reaches the
  // caller.
  fakeDatabase_.script().fail("open", "second: disk I/O error", 1);
  ObjectBoxStore store = make(fakeDatabase_, waits_);
  // Caught by hand because the message is compared as well, not just the fact that something was
  // thrown.
  try {
    runTask(store.init());
    ADD_FAILURE() << "the open succeeded";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "second: disk I/O error");
  }
  const auto errors = logger_.at(Level::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "ObjectBox init failed after wipe + retry: second: disk I/O error");
  EXPECT_EQ(errors[0].code, "storage_init_failed");
  // The stage tells a failed retry from a failure of the first open, which is logged as "open" in
  // the locked-file test.
  EXPECT_EQ(errors[0].data, (LogData{{"stage", "open_retry"}}));
  EXPECT_EQ(errors[0].tag, "ObjectBoxStore");
  EXPECT_FALSE(store.isOpen());
  // A later call starts again.
  EXPECT_NO_THROW(runTask(store.init()));
}

// A lock says nothing against the content of the file, so this failure must not take the wipe
// path: that would delete data another connection is using. The error goes straight to the caller
// and is logged once.
TEST_F(ObjectBoxStoreTest, ALockedFileIsNeitherWipedNorOpened) {
  uiruntime::SqliteObjectDatabase impatient(std::chrono::milliseconds(50));
  ObjectBoxStore earlier = make(realDatabase_, waits_);
  auto holder = runTask(earlier.init());
  OnboardingMilestoneEntity milestone{.key = U"kept"};
  holder->box<OnboardingMilestoneEntity>().put(milestone);
  // Holds the file exclusively through the first store's connection, so the second store's open
  // cannot get at it until the COMMIT below.
  ASSERT_EQ(sqlite3_exec(holder->connection(), "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  logger_.clear();
  ObjectBoxStore store = make(impatient, waits_);
  EXPECT_THROW(runTask(store.init()), uiruntime::DatabaseOpenError);
  EXPECT_EQ(folder_.removeCalls, 0);
  const auto errors = logger_.at(Level::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, "storage_init_failed");
  EXPECT_EQ(errors[0].data, (LogData{{"stage", "open"}}));
  EXPECT_TRUE(messagesAt(Level::warning).empty());
  sqlite3_exec(holder->connection(), "COMMIT; PRAGMA locking_mode=NORMAL;", nullptr, nullptr, nullptr);
  // The row written before the lock is still there, so the failed init left the data alone.
  EXPECT_EQ(holder->box<OnboardingMilestoneEntity>().count(), 1);
}

// The first init is stopped in its back-off by one failed delete and HeldWaits, and the second one
// arrives while it is suspended. Both must end with the same handle, without a further open.
TEST_F(ObjectBoxStoreTest, OverlappingInitsShareOneOpen) {
  std::filesystem::create_directories(storeDir());
  folder_.failingRemoves = 1;
  HeldWaits waits;
  fakeDatabase_.fail_unusable("file is not a database", 1);
  ObjectBoxStore store = make(fakeDatabase_, waits);
  auto first = store.init();
  // The init has already run up to its wait without the event loop being driven. If nothing were
  // held here, the second call would not overlap the first.
  ASSERT_EQ(waits.held.size(), 1u);
  auto second = store.init();
  EXPECT_EQ(fakeDatabase_.opened().size(), 1u);
  waits.releaseAll();
  const auto a = runTask(std::move(first));
  const auto b = runTask(std::move(second));
  EXPECT_EQ(a, b);
  // Two opens in total, the unusable one and the retry after the wipe; a second init that opened
  // for itself would add to this.
  EXPECT_EQ(fakeDatabase_.opened().size(), 2u);
}

TEST_F(ObjectBoxStoreTest, TheStoreFolderIsAnAbsoluteSupportFolderPlusObjectbox) {
  const struct {
    QString support;
    std::optional<std::string> directory;
  } cases[] = {{"/home/u/.local/share/app", "/home/u/.local/share/app/objectbox"}, {"", std::nullopt},
               {"relative/folder", std::nullopt}};
  for (const auto& c : cases) {
    uiruntime::FakeKnownFolders folders(c.support);
    ObjectBoxStore store(folders, fakeDatabase_, folder_, waits_, logger_);
    if (c.directory) {
      // Asks for the path alone and does not run init, so nothing is created under the absolute
      // example folder.
      EXPECT_EQ(runTask(store.storeDirectory()), *c.directory);
    } else {
      EXPECT_THROW(runTask(store.storeDirectory()), StoreError) << c.support.toStdString();
      EXPECT_THROW(runTask(store.init()), StoreError);
      // The folder is checked before the database is touched, so a bad support folder cannot place
      // a store relative to the working directory.
      EXPECT_TRUE(fakeDatabase_.opened().empty());
    }
  }
}

// Deleting through the link would destroy files outside the store folder. The wipe has to remove
// the link itself and leave what it points to.
TEST_F(ObjectBoxStoreTest, TheWipeRemovesASymbolicLinkButNotItsTarget) {
  const std::string target = root_.filePath("elsewhere").toStdString();
  writeFile(target + "/keep.txt", "precious");
  // Creates just the parent, because the store folder's own name must be free for the link.
  std::filesystem::create_directories(std::filesystem::path(storeDir()).parent_path());
  std::filesystem::create_directory_symlink(target, storeDir());
  FileSystemStoreFolder real;
  ObjectBoxStore store(folders_, fakeDatabase_, real, waits_, logger_);
  runTask(store.wipeDirectory(storeDir()));
  // symlink_status looks at the link itself. A plain exists() follows it, and would also report a
  // leftover link as gone if its target had been deleted.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(storeDir())));
  EXPECT_TRUE(std::filesystem::exists(target + "/keep.txt"));
}

class ClearUserDataTest : public ObjectBoxStoreTest {
 protected:
  // Takes the entity by value, so a test can pass a temporary while put() gets a named object.
  template <class T>
  void putOne(Store& opened, T entity) {
    opened.box<T>().put(entity);
  }
  // Puts one row into each of the ten kinds, and a second session under another account, so that a
  // wipe limited to one account would show in the counts.
  void fill(Store& opened) {
    putOne(opened, UserProfileEntity{.tarvikAccountId = 1});
    putOne(opened, DareduzivSessionEntity{.sessionId = U"s", .tarvikAccountId = 1});
    putOne(opened, DareduzivSessionEntity{.sessionId = U"t", .tarvikAccountId = 2});
    putOne(opened, HotkeyBindingEntity{.tarvikAccountId = 1});
    putOne(opened, MacroEntity{.macroId = 1, .tarvikAccountId = 1});
    putOne(opened, AnalyticsEventEntity{.tarvikAccountId = 1});
    putOne(opened, DictionaryEnrichmentEntity{.tarvikAccountId = 1, .entryId = 1});
    putOne(opened, AuthStorageEntity{.key = U"jwt_token", .value = U"sealed"});
    putOne(opened, UserPreferenceEntity{.tarvikAccountId = 1, .name = U"p"});
    putOne(opened, TourProgressEntity{.tarvikAccountId = 1, .tourId = U"t"});
    putOne(opened, OnboardingMilestoneEntity{.tarvikAccountId = 1, .key = U"k"});
  }
};

TEST_F(ClearUserDataTest, BeforeTheOpenNothingHappens) {
  ObjectBoxStore store = make(realDatabase_, waits_);
  EXPECT_NO_THROW(store.clearUserData());
  EXPECT_TRUE(logger_.entries().empty());
}

TEST_F(ClearUserDataTest, SixKindsOfEveryAccountGoAndTheRestStays) {
  ObjectBoxStore store = make(realDatabase_, waits_);
  auto opened = runTask(store.init());
  store.clearUserData();
  // An empty store still writes its line, with every count at 0.
  EXPECT_EQ(logger_.messages().back(),
            "Cleared user data: profiles=0, sessions=0, hotkeys=0, macros=0, analytics=0, enrichments=0");
  fill(*opened);
  store.clearUserData();
  EXPECT_EQ(logger_.messages().back(),
            "Cleared user data: profiles=1, sessions=2, hotkeys=1, macros=1, analytics=1, enrichments=1");
  // The four kinds outside the wipe keep their row, the stored credential among them.
  EXPECT_EQ(opened->box<AuthStorageEntity>().count(), 1);
  EXPECT_EQ(opened->box<UserPreferenceEntity>().count(), 1);
  EXPECT_EQ(opened->box<TourProgressEntity>().count(), 1);
  EXPECT_EQ(opened->box<OnboardingMilestoneEntity>().count(), 1);
}

// A dictation the server has not taken is nowhere else: the sign-out's
// wipe keeps it, under its account; the wipe of another backend's data
// removes it with the rest.
TEST_F(ClearUserDataTest, TheDictationsTheServerHasNotTakenStayUnlessTheWipeRemovesThem) {
  // Both cases start from one sent and one unsent session. Keeping removes 1 and logs a second
  // line for the one kept; removing takes 2 and logs no second line.
  const struct {
    UnsentDictationsAtWipe unsent;
    std::vector<std::string> logged;
    std::vector<std::u32string> left;
  } cases[] = {
      {UnsentDictationsAtWipe::keep,
       {"Cleared user data: profiles=0, sessions=1, hotkeys=0, macros=0, analytics=0, enrichments=0",
        "Kept for their account's next sign-in, the dictations the server has not taken yet: 1"},
       {U"unsent"}},
      {UnsentDictationsAtWipe::remove,
       {"Cleared user data: profiles=0, sessions=2, hotkeys=0, macros=0, analytics=0, enrichments=0"},
       {}},
  };
  ObjectBoxStore store = make(realDatabase_, waits_);
  auto opened = runTask(store.init());
  for (const auto& c : cases) {
    putOne(*opened, DareduzivSessionEntity{.sessionId = U"sent", .tarvikAccountId = 1});
    // Belongs to a different account than the sent one, so the check in the loop shows that the
    // kept row stays under its own account.
    putOne(*opened, DareduzivSessionEntity{.sessionId = U"unsent", .tarvikAccountId = 2, .uploadPending = true});
    logger_.clear();
    store.clearUserData(c.unsent);
    EXPECT_EQ(logger_.messages(), c.logged);
    std::vector<std::u32string> left;
    for (const DareduzivSessionEntity& row : opened->box<DareduzivSessionEntity>().getAll()) {
      left.push_back(row.sessionId);
      EXPECT_EQ(row.tarvikAccountId, 2) << "kept under another account";
    }
    EXPECT_EQ(left, c.left);
    // Clears the row that the first case kept; otherwise the second case would remove 3 sessions
    // instead of 2.
    opened->box<DareduzivSessionEntity>().removeAll();
  }
}

// A removal that fails ends the wipe with its error: the kinds before it
// are gone, the later ones stay, and no "Cleared" line is written.
TEST_F(ClearUserDataTest, AFailedRemovalEndsTheWipe) {
  ObjectBoxStore store = make(realDatabase_, waits_);
  auto opened = runTask(store.init());
  fill(*opened);
  // The sessions cannot be removed: their table is gone.
  ASSERT_EQ(sqlite3_exec(opened->connection(), "DROP TABLE \"DareduzivSessionEntity\"", nullptr, nullptr, nullptr),
            SQLITE_OK);
  logger_.clear();
  EXPECT_THROW(store.clearUserData(), StoreError);
  EXPECT_TRUE(logger_.messages().empty());
  // The profiles were removed before the sessions failed, and that removal is not undone: the wipe
  // is not one transaction over all kinds. The kinds checked next come after the sessions and
  // still hold their rows.
  EXPECT_EQ(opened->box<UserProfileEntity>().count(), 0);
  EXPECT_EQ(opened->box<HotkeyBindingEntity>().count(), 1);
  EXPECT_EQ(opened->box<MacroEntity>().count(), 1);
  EXPECT_EQ(opened->box<DictionaryEnrichmentEntity>().count(), 1);
}

}  // namespace
}  // namespace app::test
