#pragma once
// The store as start-up builds it, on real files in a temporary folder:
// the open, the recovery, the credential store with a fake key vault.
#include <memory>

#include <QTemporaryDir>

#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "app/tests/store/db/fakes/fake_store_folder.h"
#include "app/tests/store/db/support/run_task.h"
#include "platform/data_protection/fake_key_vault.h"
#include "uiruntime/plugins/known_folders/fake_known_folders.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"

namespace app::test {

class SignedInStore {
 public:
  explicit SignedInStore(std::chrono::milliseconds keyBound = SecureStorage::kKeyBound,
                         std::chrono::milliseconds keyRetry = SecureStorage::kKeyRetry)
      : secure(store, vault, &recovery, logger, keyBound, nullptr, keyRetry) {}
  ~SignedInStore() { vault->release(); }

  void init() { runTask(secure.init()); }
  void signIn(std::int64_t accountId) { secure.write("tarvik_account_id", std::to_string(accountId)); }
  Store& opened() { return store.store(); }

  CapturingLogger logger;
  QTemporaryDir root;
  uiruntime::FakeKnownFolders folders{root.filePath("support")};
  uiruntime::SqliteObjectDatabase database;
  FileSystemStoreFolder folder;
  FakeWaits waits;
  ObjectBoxStore store{folders, database, folder, waits, logger};
  LocalStorageRecovery recovery{logger};
  std::shared_ptr<platform::FakeKeyVault> vault = std::make_shared<platform::FakeKeyVault>();
  SecureStorage secure;
};

}  // namespace app::test
