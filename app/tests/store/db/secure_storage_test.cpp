// The credential store: every value sealed at rest, earlier clear values
// still read, a broken seal or a missing key never falling back to clear
// text, the recovery of a failed write, and sign-out's credential removal.
#include <algorithm>

#include <QThreadPool>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/store/db/box.h"
#include "app/store/db/store_errors.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {
namespace {

using Level = LogEntry::Level;

std::string storedValue(Store& store, const std::string& key) {
  auto& box = store.box<AuthStorageEntity>();
  const auto row = box.query(box.equals("key", key)).findFirst();
  return row ? toUtf8(row->value) : std::string("<none>");
}

TEST(SecureStorage, EveryOperationWaitsForInit) {
  SignedInStore s;
  EXPECT_THROW(s.secure.read("jwt_token"), StateError);
  EXPECT_THROW(s.secure.write("jwt_token", "t"), StateError);
  try {
    s.secure.requireStore();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "SecureStorage not initialized. Call init() first.");
  }
  s.init();
  EXPECT_TRUE(s.store.isOpen());
  EXPECT_NO_THROW(s.init());
  EXPECT_EQ(s.vault->calls(), 1);
}

TEST(SecureStorage, ValuesAreSealedAtRestAndReadBack) {
  SignedInStore s;
  s.init();
  s.secure.write("jwt_token", "header.payload.signature");
  s.secure.write("jwt_token", "second.token.value");
  EXPECT_EQ(s.secure.read("jwt_token"), "second.token.value");
  EXPECT_EQ(s.opened().box<AuthStorageEntity>().count(), 1);
  const std::string stored = storedValue(s.opened(), "jwt_token");
  EXPECT_EQ(stored.rfind("sealed.v1:", 0), 0u);
  EXPECT_EQ(stored.find("second.token.value"), std::string::npos);
  EXPECT_EQ(s.secure.read("refresh_token"), std::nullopt);
}

TEST(SecureStorage, AClearValueOfAnEarlierInstallationReadsAndIsSealedAtItsNextWrite) {
  SignedInStore s;
  s.init();
  AuthStorageEntity legacy{.key = U"user_email", .value = U"old@example.org"};
  s.opened().box<AuthStorageEntity>().put(legacy);
  EXPECT_EQ(s.secure.read("user_email"), "old@example.org");
  s.secure.write("user_email", "new@example.org");
  EXPECT_EQ(storedValue(s.opened(), "user_email").rfind("sealed.v1:", 0), 0u);
  EXPECT_EQ(s.secure.read("user_email"), "new@example.org");
}

TEST(SecureStorage, ASealThatFailsAuthenticationReadsAsNoneWithAWarning) {
  const struct {
    const char* name;
    std::function<void(SignedInStore&)> damage;
  } cases[] = {
      {"tampered", [](SignedInStore& s) {
         auto& box = s.opened().box<AuthStorageEntity>();
         auto row = *box.query(box.equals("key", "jwt_token")).findFirst();
         Text value = row.value;
         // A character of the nonce: all six of its bits are data.
         value[12] = value[12] == U'A' ? U'Q' : U'A';
         row.value = value;
         box.put(row);
       }},
      {"moved to another entry", [](SignedInStore& s) {
         auto& box = s.opened().box<AuthStorageEntity>();
         auto row = *box.query(box.equals("key", "jwt_token")).findFirst();
         AuthStorageEntity moved{.key = U"refresh_token", .value = row.value};
         box.put(moved);
       }},
  };
  for (const auto& c : cases) {
    SignedInStore s;
    s.init();
    s.secure.write("jwt_token", "the token");
    c.damage(s);
    s.logger.clear();
    const std::string key = std::string(c.name) == "tampered" ? "jwt_token" : "refresh_token";
    EXPECT_EQ(s.secure.read(key), std::nullopt) << c.name;
    ASSERT_EQ(s.logger.at(Level::warning).size(), 1u) << c.name;
  }
}

TEST(SecureStorage, WithoutTheKeyInitCompletesSealedValuesReadAsNoneAndWritesFail) {
  const struct {
    const char* name;
    std::function<void(platform::FakeKeyVault&)> breakVault;
    std::chrono::milliseconds bound;
  } cases[] = {
      {"vault unavailable", [](platform::FakeKeyVault& v) { v.setUnavailable(true); }, SecureStorage::kKeyBound},
      {"vault silent past the bound", [](platform::FakeKeyVault& v) { v.hold(); }, std::chrono::milliseconds(100)},
  };
  for (const auto& c : cases) {
    SignedInStore earlier;
    earlier.init();
    earlier.secure.write("jwt_token", "the token");
    AuthStorageEntity legacy{.key = U"user_email", .value = U"clear@example.org"};
    earlier.opened().box<AuthStorageEntity>().put(legacy);

    // The same files, another process's start with a vault that does not help.
    SignedInStore s(c.bound);
    s.folders.set_application_support(earlier.root.filePath("support"));
    c.breakVault(*s.vault);
    EXPECT_NO_THROW(s.init()) << c.name;
    EXPECT_FALSE(s.secure.hasKey());
    EXPECT_EQ(s.logger.at(Level::warning).size(), 1u) << c.name;
    EXPECT_EQ(s.secure.read("jwt_token"), std::nullopt) << c.name;
    EXPECT_EQ(s.secure.read("user_email"), "clear@example.org") << c.name;
    EXPECT_THROW(s.secure.write("jwt_token", "new"), StateError) << c.name;
    EXPECT_EQ(storedValue(s.opened(), "jwt_token").rfind("sealed.v1:", 0), 0u) << c.name;
  }
}

TEST(SecureStorage, AKeyThatComesAfterTheBoundIsTakenWhenItComes) {
  SignedInStore earlier;
  earlier.init();
  earlier.secure.write("jwt_token", "the token");
  const base::Secret key = earlier.vault->loadOrCreateKey();

  // The next start's keyring answers only after its unlock prompt was
  // answered, long after the start stopped waiting.
  SignedInStore s(std::chrono::milliseconds(100));
  s.folders.set_application_support(earlier.root.filePath("support"));
  s.vault->setKey(key);
  s.vault->hold();
  s.init();
  ASSERT_FALSE(s.secure.hasKey());
  EXPECT_THROW(s.secure.write("user_email", "me@example.org"), StateError);
  s.logger.clear();
  s.vault->release();
  ASSERT_TRUE(waitUntil([&] { return s.secure.hasKey(); }));
  EXPECT_EQ(s.secure.read("jwt_token"), "the token");
  s.secure.write("user_email", "me@example.org");
  EXPECT_EQ(s.secure.read("user_email"), "me@example.org");
  EXPECT_EQ(s.vault->calls(), 1);
  ASSERT_EQ(s.logger.at(Level::info).size(), 1u);
  EXPECT_TRUE(s.logger.at(Level::warning).empty());
}

// A keyring daemon that dies in the middle of the call can leave the
// lookup waiting for good, deaf to the store's cancel. The end of the
// process waits for the shared pool's workers: the lookup must not be one
// of them, or quitting the program hangs.
TEST(SecureStorage, ALookupThatNeverReturnsLeavesTheProcessFreeToEnd) {
  SignedInStore s;
  const auto deaf = std::make_shared<platform::FakeKeyVault>();
  deaf->hold();
  {
    SecureStorage stuck(s.store, deaf, &s.recovery, s.logger, std::chrono::milliseconds(100));
    runTask(stuck.init());
    EXPECT_FALSE(stuck.hasKey());
  }
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0)) << "the process's end would wait for the lookup";
  deaf->release();
  // The lookup's thread lets go of the vault as it ends; the test's own end
  // must not race it (a thread still running into the exit handlers).
  EXPECT_TRUE(waitUntil([&] { return deaf.use_count() == 1; }));
}

// A keyring that cannot give the key at start (locked, or not loaded yet)
// and gives it later: the store waits for that key, asking nobody again,
// and never makes a new one while it holds values sealed with the old.
TEST(SecureStorage, SealedValuesWaitForTheirOwnKeyAndNeverGetANewOne) {
  const struct {
    const char* name;
    std::function<void(platform::FakeKeyVault&)> hide;
    std::function<void(platform::FakeKeyVault&, const base::Secret&)> show;
    int storedWhileHidden;
  } cases[] = {
      {"a keyring locked at start, unlocked later",
       [](platform::FakeKeyVault& v) { v.setLocked(true); },
       [](platform::FakeKeyVault& v, const base::Secret&) { v.setLocked(false); }, 1},
      {"a keyring whose items are not there yet",
       [](platform::FakeKeyVault& v) { v.forgetKey(); },
       [](platform::FakeKeyVault& v, const base::Secret& key) { v.setKey(key); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignedInStore earlier;
    earlier.init();
    earlier.secure.write("jwt_token", "the token");
    const base::Secret key = earlier.vault->loadOrCreateKey();

    SignedInStore s(std::chrono::milliseconds(100), std::chrono::milliseconds(20));
    s.folders.set_application_support(earlier.root.filePath("support"));
    s.vault->setKey(key);
    c.hide(*s.vault);
    int arrivals = 0;
    s.secure.listenKeyArrival([&] {
      ++arrivals;
      // Readable by the time the listeners hear of it.
      EXPECT_EQ(s.secure.read("jwt_token"), "the token");
    });
    s.init();
    EXPECT_FALSE(s.secure.hasKey());
    EXPECT_TRUE(s.secure.waitingForKey()) << "the stored sign-in waits for its key";
    EXPECT_EQ(s.secure.read("jwt_token"), std::nullopt);
    // Tried again until it comes; no new key in the meantime.
    ASSERT_TRUE(waitUntil([&] { return s.vault->calls() >= 3; }));
    EXPECT_EQ(s.vault->keysStored(), c.storedWhileHidden);
    EXPECT_EQ(arrivals, 0);
    c.show(*s.vault, key);
    ASSERT_TRUE(waitUntil([&] { return s.secure.hasKey(); }));
    EXPECT_EQ(arrivals, 1);
    EXPECT_FALSE(s.secure.waitingForKey());
    EXPECT_EQ(s.secure.read("jwt_token"), "the token");
    EXPECT_EQ(s.vault->keysStored(), 1);
    const std::vector<platform::KeyRequest> requests = s.vault->requests();
    ASSERT_GE(requests.size(), 2u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_FALSE(requests[i].may_create) << "request " << i;
      EXPECT_EQ(requests[i].may_prompt, i == 0) << "request " << i;
    }
    // Said once, however many tries it took.
    const auto warnings = s.logger.at(Level::warning);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const LogEntry& e) { return e.message.find("key is unavailable") != std::string::npos; }),
              1);
  }
}

// A keyring that took a second key once (in front of the store's own): the
// key taken is the one that opens the store's values.
TEST(SecureStorage, OfTwoStoredKeysTheOneThatOpensTheValuesIsTaken) {
  SignedInStore earlier;
  earlier.init();
  earlier.secure.write("jwt_token", "the token");
  const base::Secret key = earlier.vault->loadOrCreateKey();

  SignedInStore s;
  s.folders.set_application_support(earlier.root.filePath("support"));
  s.vault->setKey(key);
  s.vault->addKeyInFront(base::Secret(std::string(platform::kProtectionKeyBytes, 'x')));
  s.init();
  ASSERT_TRUE(s.secure.hasKey());
  EXPECT_EQ(s.secure.read("jwt_token"), "the token");
  EXPECT_TRUE(s.logger.at(Level::warning).empty());
}

// An empty store on a keyring with no key of ours makes the key.
TEST(SecureStorage, AnEmptyStoreMakesItsKeyOnce) {
  SignedInStore s;
  int arrivals = 0;
  s.secure.listenKeyArrival([&] { ++arrivals; });
  s.init();
  ASSERT_TRUE(s.secure.hasKey());
  EXPECT_FALSE(s.secure.waitingForKey());
  EXPECT_EQ(arrivals, 0) << "a key there at the start is not a late arrival";
  ASSERT_EQ(s.vault->requests().size(), 1u);
  EXPECT_TRUE(s.vault->requests().front().may_create);
  EXPECT_EQ(s.vault->keysStored(), 1);
}

TEST(SecureStorage, AnIdSequenceFailureRemovesTheKeysRowsAndInsertsAfresh) {
  SignedInStore s;
  s.init();
  s.secure.write("jwt_token", "old");
  s.secure.write("user_email", "a@example.org");
  // The sequence lost track of the rows' ids: rewriting the row by its id
  // fails, a fresh insert with the next id does not.
  sqlite3_exec(s.opened().connection(), "UPDATE sqlite_sequence SET seq = 0 WHERE name = 'AuthStorageEntity'",
               nullptr, nullptr, nullptr);
  s.logger.clear();
  // The fresh insert takes id 1, which the deleted row of the key held.
  s.secure.write("jwt_token", "new");
  EXPECT_EQ(s.secure.read("jwt_token"), "new");
  EXPECT_EQ(s.secure.read("user_email"), "a@example.org");
  auto& box = s.opened().box<AuthStorageEntity>();
  EXPECT_EQ(box.query(box.equals("key", "jwt_token")).count(), 1);
  ASSERT_EQ(s.logger.entries().size(), 1u);
  EXPECT_EQ(s.logger.entries()[0].code, "storage_corruption_recovered");
}

TEST(SecureStorage, EndingAnImpersonationRestoresTheRealAccountAndSignOutClearsCredentials) {
  SignedInStore s;
  s.init();
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"jwt_token", "j"}, {"refresh_token", "r"}, {"user_email", "imp@example.org"}, {"tarvik_account_id", "9"},
           {"impersonate_jwt_token", "ij"}, {"impersonate_email", "imp@example.org"},
           {"real_tarvik_account_id", "4"}, {"real_user_email", "me@example.org"}, {"auth_backend", "b"}}) {
    s.secure.write(key, value);
  }
  s.secure.endImpersonation();
  EXPECT_EQ(s.secure.accountId(), 4);
  EXPECT_EQ(s.secure.read("user_email"), "me@example.org");
  EXPECT_EQ(s.secure.read("impersonate_jwt_token"), std::nullopt);
  EXPECT_EQ(s.secure.read("real_user_email"), std::nullopt);
  s.secure.clearCredentials();
  for (const char* key : {"jwt_token", "refresh_token", "user_email", "tarvik_account_id"}) {
    EXPECT_EQ(s.secure.read(key), std::nullopt) << key;
  }
  EXPECT_EQ(s.secure.read("auth_backend"), "b");
}

// The session-expiry grace window compares this stamp with the wall clock
// in milliseconds; seconds, or any other text, would open no window.
TEST(SecureStorage, AManualLogoutIsStampedInWholeMillisecondsSinceTheEpoch) {
  SignedInStore s;
  s.init();
  const auto nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const std::int64_t before = nowMs();
  s.secure.recordManualLogout();
  const std::int64_t after = nowMs();
  const std::optional<std::string> stamp = s.secure.read("manual_logout_timestamp");
  ASSERT_TRUE(stamp.has_value());
  const std::optional<std::int64_t> at = parseAccountId(*stamp);
  ASSERT_TRUE(at.has_value()) << *stamp;
  EXPECT_GE(*at, before);
  EXPECT_LE(*at, after);
}

TEST(SecureStorage, TheAccountIdIsAWholeDecimalNumberWithin64Bits) {
  const struct {
    const char* text;
    std::optional<std::int64_t> id;
  } cases[] = {{"42", 42},          {"9223372036854775807", INT64_MAX}, {"12abc", std::nullopt},
               {"99999999999999999999", std::nullopt}, {"", std::nullopt}, {" 7", std::nullopt},
               {"7.0", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parseAccountId(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace app::test
