#pragma once
// The app's local store opened as the program opens it, with its
// credential store ready: for the benchmarks that read it.
#include <memory>
#include <utility>

#include <QString>

#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store.h"
#include "platform/data_protection/fake_key_vault.h"
#include "uiruntime/plugins/known_folders/fake_known_folders.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"

namespace app::bench {

// The open as the program runs it, on the folder a first run filled.
struct OpenStore {
  explicit OpenStore(const QString& support, std::shared_ptr<platform::FakeKeyVault> vault)
      : folders(support), secure(store, std::move(vault), &recovery, logger) {
    QCoro::waitFor(secure.init());
  }

  uiruntime::FakeKnownFolders folders;
  uiruntime::SqliteObjectDatabase database;
  FileSystemStoreFolder folder;
  QtWaits waits;
  BaseAppLogger logger;
  ObjectBoxStore store{folders, database, folder, waits, logger};
  LocalStorageRecovery recovery{logger};
  SecureStorage secure;
};

}  // namespace app::bench
