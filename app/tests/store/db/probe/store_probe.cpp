// The store as the program starts it (open, recovery, credential store on
// the Secret Service), driven by the keyring integration test: one process
// writes, another reads, one meets the keyring locked, one meets it locked
// and sees it unlocked while it runs, the last signs out. Exits 0 when
// every check holds; prints the first failed check otherwise.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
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

// The Secret Service's secret, as a collection's password is handed over.
struct ServiceSecret {
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};
Q_DECLARE_METATYPE(ServiceSecret)

QDBusArgument& operator<<(QDBusArgument& argument, const ServiceSecret& secret) {
  argument.beginStructure();
  argument << secret.session << secret.parameters << secret.value << secret.contentType;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ServiceSecret& secret) {
  argument.beginStructure();
  argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
  argument.endStructure();
  return argument;
}

namespace app {
namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::cerr << "check failed: " << what << "\n";
  ++failures;
}

struct Program {
  explicit Program(std::chrono::milliseconds keyRetry) : keyRetry(keyRetry) {}
  std::chrono::milliseconds keyRetry;
  platform::env::Environment& environment = platform::env::process_environment();
  uiruntime::XdgKnownFolders folders{environment, environment.get("HOME").value_or(""), "Ovelin/Ovelin Dareduziv"};
  uiruntime::SqliteObjectDatabase database;
  FileSystemStoreFolder folder;
  QtWaits waits;
  BaseAppLogger logger;
  ObjectBoxStore store{folders, database, folder, waits, logger};
  LocalStorageRecovery recovery{logger};
  SecureStorage secure{store, std::make_shared<platform::SecretServiceKeyVault>(), &recovery, logger,
                       SecureStorage::kKeyBound, nullptr, keyRetry};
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

// The keyring locked at the start and unlocked while the process runs:
// the stored sign-in waits for its key, the key's arrival is told, and the
// token reads from then on. `ready` is written once the process waits, so
// that the test unlocks the keyring only then.
QCoro::Task<> unlockedLater(Program& p, const std::string& token, const std::string& ready) {
  lockedKeyring(p);
  check(p.secure.waitingForKey(), "the stored values wait for their key");
  bool arrived = false;
  p.secure.listenKeyArrival([&] { arrived = true; });
  std::ofstream(ready) << "waiting\n";
  // A hang guard only: the arrival ends the wait.
  QTimer bound;
  bound.setSingleShot(true);
  bound.start(std::chrono::seconds(120));
  while (!arrived && bound.isActive()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  check(arrived, "the key's arrival is told once the keyring is unlocked");
  check(!p.secure.waitingForKey(), "nothing waits for the key any more");
  check(p.secure.read("jwt_token") == token, "the token reads once the key came");
  co_return;
}

QCoro::Task<> run(Program& p, std::string mode, std::string account, std::string token) {
  co_await p.store.init();
  co_await p.secure.init();
  if (mode == "locked") {
    lockedKeyring(p);
    co_return;
  }
  if (mode.rfind("unlocked-later=", 0) == 0) {
    co_await unlockedLater(p, token, mode.substr(std::string("unlocked-later=").size()));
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

namespace {

// Unlocks a collection of the keyring daemon that runs with its password,
// as the keyring's own unlock prompt does: the daemon the other processes
// talk to stays the same one. 0 when it did.
int unlockKeyring(const QString& collection, const QByteArray& password) {
  qDBusRegisterMetaType<ServiceSecret>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QStringLiteral("org.freedesktop.secrets");
  const QString root = QStringLiteral("/org/freedesktop/secrets");
  QDBusMessage open = QDBusMessage::createMethodCall(service, root, QStringLiteral("org.freedesktop.Secret.Service"),
                                                     QStringLiteral("OpenSession"));
  open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
  const QDBusMessage opened = bus.call(open);
  if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) {
    std::cerr << "no session with the Secret Service: " << opened.errorMessage().toStdString() << "\n";
    return 1;
  }
  const ServiceSecret secret{.session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1)),
                             .parameters = {},
                             .value = password,
                             .contentType = QStringLiteral("text/plain")};
  QDBusMessage unlock =
      QDBusMessage::createMethodCall(service, root, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                     QStringLiteral("UnlockWithMasterPassword"));
  unlock << QVariant::fromValue(QDBusObjectPath(collection)) << QVariant::fromValue(secret);
  const QDBusMessage unlocked = bus.call(unlock);
  if (unlocked.type() != QDBusMessage::ReplyMessage) {
    std::cerr << "the keyring was not unlocked: " << unlocked.errorMessage().toStdString() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "unlock") return unlockKeyring(argv[2], QByteArray(argv[3]));
  if (argc != 4) {
    std::cerr << "usage: store_probe write|read|locked|unlocked-later=READY_FILE|signout ACCOUNT TOKEN\n"
                 "       store_probe unlock COLLECTION PASSWORD\n";
    return 2;
  }
  // The key's retry after a failed lookup comes soon where the keyring is
  // unlocked during the run.
  const bool later = std::string(argv[1]).rfind("unlocked-later=", 0) == 0;
  app::Program program(later ? std::chrono::milliseconds(200) : app::SecureStorage::kKeyRetry);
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
