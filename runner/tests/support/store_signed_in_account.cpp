// Leaves a signed-in account in a user's credential store as a sign-in
// leaves it: the token, the account id, the e-mail and the backend it was
// signed in to, sealed with the protection key the user's keyring holds
// (made there when it is not yet). Its argument is the user's XDG data
// folder; the keyring is the one of the session bus in its environment.
// A program of its own: the keyring library keeps the first session bus it
// meets for the whole process, and each test has a session of its own.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>

#include <memory>

#include "app/core/environment/environment.h"
#include "app/store/db/app_logger.h"
#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store_folder.h"
#include "platform/data_protection/secret_service_key_vault.h"
#include "uiruntime/plugins/known_folders/fake_known_folders.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"

namespace {

bool storeSignedInAccount(const QString& dataHome) {
  // The program's application folder below the data folder.
  const QString support = dataHome + QStringLiteral("/Ovelin/Ovelin Dareduziv");
  if (!QDir().mkpath(support)) return false;
  uiruntime::FakeKnownFolders folders(support);
  uiruntime::SqliteObjectDatabase database;
  app::FileSystemStoreFolder folder;
  app::QtWaits waits;
  app::BaseAppLogger logger;
  app::ObjectBoxStore store(folders, database, folder, waits, logger);
  app::LocalStorageRecovery recovery(logger);
  app::SecureStorage secure(store, std::make_shared<platform::SecretServiceKeyVault>(), &recovery, logger);
  QCoro::waitFor(secure.init());
  if (!secure.hasKey()) return false;
  secure.write("jwt_token", "token-of-the-test-account");
  secure.write("tarvik_account_id", "4242");
  secure.write("user_email", "ada@example.org");
  // Another backend's sign-in is wiped at the start: this one is of the
  // backend the program will use, the run's override included.
  secure.write("auth_backend", app::AppEnvironment(app::runEnvironmentSettings({})).backendBaseUrl());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) return 2;
  return storeSignedInAccount(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
