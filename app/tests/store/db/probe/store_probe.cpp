// The store as the program starts it (open, recovery, credential store on
// the Secret Service), driven by the keyring integration test: one process
// writes, another reads, one meets the keyring locked, the last signs out.
// Exits 0 when every check holds; prints the first failed check otherwise.
#include <cstdlib>
#include <iostream>
#include <string>

#include <QCoreApplication>
#include <QTimer>

#include "app/store/db/box.h"
#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store_errors.h"
#include "app/store/db/user_scoped_box.h"
#include "platform/data_protection/secret_service_key_vault.h"
#include "platform/env/environment.h"
#include "uiruntime/plugins/known_folders/xdg_known_folders.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"

namespace app {
namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::cerr << "check failed: " << what << "\n";
  ++failures;
}

struct Program {
  platform::env::Environment& environment = platform::env::process_environment();
  uiruntime::XdgKnownFolders folders{environment, environment.get("HOME").value_or(""), "Ovelin/Ovelin Dareduziv"};
  uiruntime::SqliteObjectDatabase database;
  FileSystemStoreFolder folder;
  QtWaits waits;
  BaseAppLogger logger;
  ObjectBoxStore store{folders, database, folder, waits, logger};
  LocalStorageRecovery recovery{logger};
  SecureStorage secure{store, std::make_shared<platform::SecretServiceKeyVault>(), &recovery, logger};
};

void write(Program& p, const std::string& account, const std::string& token) {
  p.secure.write("jwt_token", token);
  p.secure.write("user_email", "probe@example.org");
  p.secure.write("tarvik_account_id", account);
  UserScopedBox<DareduzivSessionEntity> sessions(p.store, p.secure, &p.recovery);
  std::vector<DareduzivSessionEntity> batch{{.sessionId = U"s-1", .transcript = U"first"},
                                            {.sessionId = U"s-2", .transcript = U"second"}};
  sessions.putAll(batch);
  UserScopedBox<MacroEntity> macros(p.store, p.secure, &p.recovery);
  MacroEntity macro{.macroId = 501, .name = U"Normal exam", .text = U"Heart regular."};
  macros.put(macro);
  UserScopedBox<UserPreferenceEntity> preferences(p.store, p.secure, &p.recovery);
  UserPreferenceEntity preference{.name = U"theme", .valueJson = "\"dark\""};
  preferences.put(preference);
  UserScopedBox<TourProgressEntity> tours(p.store, p.secure);
  TourProgressEntity tour{.tourId = U"welcome", .tourVersion = 1, .status = U"completed"};
  tours.put(tour);
  UserScopedBox<OnboardingMilestoneEntity> milestones(p.store, p.secure);
  OnboardingMilestoneEntity milestone{.key = U"first_seen_day", .value = 20250101};
  milestones.put(milestone);
}

void read(Program& p, const std::string& account, const std::string& token) {
  check(p.secure.read("jwt_token") == token, "the token reads back");
  check(p.secure.accountId() == std::stoll(account), "the account id reads back");
  UserScopedBox<DareduzivSessionEntity> sessions(p.store, p.secure);
  UserScopedBox<MacroEntity> macros(p.store, p.secure);
  check(sessions.query().count() == 2, "two sessions for the account");
  check(macros.query().count() == 1, "one macro for the account");
  p.secure.write("tarvik_account_id", std::to_string(std::stoll(account) + 1));
  check(sessions.query().count() == 0 && macros.query().count() == 0, "nothing for another account");
  p.secure.write("tarvik_account_id", account);
}

void signOut(Program& p) {
  p.store.clearUserData();
  p.secure.clearCredentials();
  Store& store = p.store.store();
  check(store.box<UserProfileEntity>().count() + store.box<DareduzivSessionEntity>().count() +
                store.box<HotkeyBindingEntity>().count() + store.box<MacroEntity>().count() +
                store.box<AnalyticsEventEntity>().count() + store.box<DictionaryEnrichmentEntity>().count() ==
            0,
        "the six kinds are gone");
  check(store.box<UserPreferenceEntity>().count() == 1 && store.box<TourProgressEntity>().count() == 1 &&
            store.box<OnboardingMilestoneEntity>().count() == 1,
        "preferences, tours and milestones stay");
  check(!p.secure.read("jwt_token") && !p.secure.accountId(), "the credentials are gone");
}

// The keyring that holds the key is locked and its unlock prompt goes
// unanswered; another collection, unlocked, is the default one.
void lockedKeyring(Program& p) {
  check(!p.secure.hasKey(), "no protection key while the keyring holding it stays locked");
  check(!p.secure.read("jwt_token"), "the sealed token does not read");
  bool refused = false;
  try {
    p.secure.write("jwt_token", "another");
  } catch (const StateError&) {
    refused = true;
  }
  check(refused, "nothing is written without the protection key");
}

QCoro::Task<> run(Program& p, std::string mode, std::string account, std::string token) {
  co_await p.store.init();
  co_await p.secure.init();
  if (mode == "locked") {
    lockedKeyring(p);
    co_return;
  }
  check(p.secure.hasKey(), "the protection key came from the Secret Service");
  if (!p.secure.hasKey()) co_return;
  if (mode == "write") write(p, account, token);
  else if (mode == "read") read(p, account, token);
  else if (mode == "signout") signOut(p);
  else check(false, "a known mode");
}

}  // namespace
}  // namespace app

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 4) {
    std::cerr << "usage: store_probe write|read|locked|signout ACCOUNT TOKEN\n";
    return 2;
  }
  app::Program program;
  QTimer::singleShot(0, [&] {
    auto task = [&]() -> QCoro::Task<> {
      try {
        co_await app::run(program, argv[1], argv[2], argv[3]);
      } catch (const std::exception& e) {
        app::check(false, std::string("no exception: ") + e.what());
      }
      QCoreApplication::exit(app::failures == 0 ? 0 : 1);
    };
    task();
  });
  return application.exec();
}
