#pragma once
// The one handle of the module's local database. `init` opens the store in
// "<application support>/objectbox" once per process and caches it; a
// database that cannot be read as ours (not a database, corrupt, another
// model) is wiped and made again once. A failure that says nothing about
// the file's content (another process's lock, no permission, a full disk)
// wipes nothing: it is logged and reaches the caller, so good credentials
// and history survive. Calls that overlap await the open under way.
#include <array>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/store/db/app_logger.h"
#include "app/store/db/store_folder.h"

namespace uiruntime {
class KnownFolders;
class ObjectDatabase;
}  // namespace uiruntime

namespace app {

class Store;

// What a wipe of the account data does with the dictations the server has
// not taken yet (kept marked `uploadPending` until it does): keep them for
// their account's next sign-in, or remove them with the rest.
enum class UnsentDictationsAtWipe { keep, remove };

class ObjectBoxStore {
 public:
  static constexpr std::array<std::chrono::milliseconds, 3> kDeleteWaits{
      std::chrono::milliseconds(200), std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

  ObjectBoxStore(uiruntime::KnownFolders& folders, uiruntime::ObjectDatabase& database, StoreFolder& folder,
                 Waits& waits, AppLogger& logger);
  ObjectBoxStore(const ObjectBoxStore&) = delete;
  ObjectBoxStore& operator=(const ObjectBoxStore&) = delete;

  QCoro::Task<std::shared_ptr<Store>> init();
  // The application-support folder followed by "/objectbox". Fails with the
  // known folders' error, or when the folder is empty or relative.
  QCoro::Task<std::string> storeDirectory();
  // Opens (creating when missing) the database in `directory` with the
  // model definition. Throws; a failed open has closed its file.
  QCoro::Task<std::shared_ptr<Store>> openAt(std::string directory);
  // Deletes the folder, up to four attempts; failed attempts are logged,
  // only a failed existence check throws.
  QCoro::Task<> wipeDirectory(std::string directory);

  // The open store; a state error before `init` has succeeded.
  Store& store() const;
  bool isOpen() const { return store_ != nullptr; }

  // Removes every profile, session, hotkey binding, macro, analytics event
  // and dictionary enrichment of every account, but for the sessions the
  // server has not taken yet when `unsent` keeps them (their number is
  // logged then), in that order, and logs the counts. A removal that fails
  // ends the wipe with its error; the removals before it stay done. Nothing
  // happens before the store is open.
  void clearUserData(UnsentDictationsAtWipe unsent = UnsentDictationsAtWipe::keep);

 private:
  struct Outcome {
    std::exception_ptr error;
  };
  class OpenUnderWay;

  QCoro::Task<std::shared_ptr<Store>> openWithRecovery();
  void finishOpen(const std::exception_ptr& error);

  uiruntime::KnownFolders& folders_;
  uiruntime::ObjectDatabase& database_;
  StoreFolder& folder_;
  Waits& waits_;
  AppLogger& appLogger_;
  TaggedLogger logger_;
  std::shared_ptr<Store> store_;
  bool opening_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
  std::shared_ptr<Outcome> outcome_;
};

}  // namespace app
