#include "app/store/db/object_box_store.h"

#include <filesystem>

#include "app/store/db/box.h"
#include "app/store/db/model_definition.h"
#include "app/store/db/store.h"
#include "app/store/db/store_errors.h"
#include "uiruntime/plugins/known_folders/known_folders.h"
#include "uiruntime/plugins/object_database/object_database.h"

namespace app {

namespace {

// Only a file that cannot be read as ours is worth wiping. A sound file
// that another process holds locked would lose, with the wipe, the
// credentials and the dictations the server has not taken yet, which
// exist nowhere else.
bool unusableFile(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const uiruntime::DatabaseOpenError& e) {
    return e.unusable();
  } catch (const StoreError& e) {
    return e.kind() == StoreErrorKind::unusableFile;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Suspends a second caller of `init` until the open under way has ended.
class ObjectBoxStore::OpenUnderWay {
 public:
  explicit OpenUnderWay(ObjectBoxStore& owner) : owner_(owner), outcome_(owner.outcome_) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) { owner_.waiters_.push_back(waiter); }
  std::shared_ptr<Outcome> await_resume() const noexcept { return outcome_; }

 private:
  ObjectBoxStore& owner_;
  std::shared_ptr<Outcome> outcome_;
};

ObjectBoxStore::ObjectBoxStore(uiruntime::KnownFolders& folders, uiruntime::ObjectDatabase& database,
                               StoreFolder& folder, Waits& waits, AppLogger& logger)
    : folders_(folders),
      database_(database),
      folder_(folder),
      waits_(waits),
      appLogger_(logger),
      logger_(logger, "ObjectBoxStore") {}

Store& ObjectBoxStore::store() const {
  if (!store_) throw StateError("ObjectBox store not initialized. Call ObjectBoxStore.init() first.");
  return *store_;
}

// The handle is returned as a copy made here: QCoro moves from a non-const
// lvalue given to co_return, which would empty the cache.
QCoro::Task<std::shared_ptr<Store>> ObjectBoxStore::init() {
  if (store_) co_return std::shared_ptr<Store>(store_);
  if (opening_) {
    const std::shared_ptr<Outcome> outcome = co_await OpenUnderWay(*this);
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return std::shared_ptr<Store>(store_);
  }
  opening_ = true;
  outcome_ = std::make_shared<Outcome>();
  std::exception_ptr failure;
  try {
    store_ = co_await openWithRecovery();
  } catch (...) {
    failure = std::current_exception();
  }
  finishOpen(failure);
  if (failure) std::rethrow_exception(failure);
  co_return std::shared_ptr<Store>(store_);
}

void ObjectBoxStore::finishOpen(const std::exception_ptr& error) {
  opening_ = false;
  outcome_->error = error;
  std::vector<std::coroutine_handle<>> waiters;
  waiters.swap(waiters_);
  for (std::coroutine_handle<> waiter : waiters) waiter.resume();
}

QCoro::Task<std::shared_ptr<Store>> ObjectBoxStore::openWithRecovery() {
  const std::string directory = co_await storeDirectory();
  std::exception_ptr first;
  try {
    co_return co_await openAt(directory);
  } catch (...) {
    first = std::current_exception();
  }
  if (!unusableFile(first)) {
    logger_.error("ObjectBox init failed: " + errorText(first), "storage_init_failed", {{"stage", "open"}}, first);
    std::rethrow_exception(first);
  }
  logger_.warning("Init failed, wiping DB and retrying: " + errorText(first));
  std::exception_ptr wipeFailure;
  try {
    co_await wipeDirectory(directory);
  } catch (...) {
    wipeFailure = std::current_exception();
  }
  if (wipeFailure) logger_.warning("Delete failed (" + errorText(wipeFailure) + "), attempting open anyway");
  std::exception_ptr second;
  try {
    co_return co_await openAt(directory);
  } catch (...) {
    second = std::current_exception();
  }
  logger_.error("ObjectBox init failed after wipe + retry: " + errorText(second), "storage_init_failed",
                {{"stage", "open_retry"}}, second);
  std::rethrow_exception(second);
}

QCoro::Task<std::string> ObjectBoxStore::storeDirectory() {
  const std::string support = folders_.application_support().toStdString();
  // An empty or relative folder would put the store at "/objectbox" or
  // under whatever the working directory happens to be.
  if (support.empty() || !std::filesystem::path(support).is_absolute()) {
    throw StoreError(StoreErrorKind::openFailed, "the application-support folder is not an absolute path");
  }
  co_return support + "/objectbox";
}

QCoro::Task<std::shared_ptr<Store>> ObjectBoxStore::openAt(std::string directory) {
  std::shared_ptr<uiruntime::ObjectDatabaseFile> file = database_.open(QString::fromStdString(directory));
  co_return std::make_shared<Store>(std::move(file), buildModelDefinition(), appLogger_);
}

QCoro::Task<> ObjectBoxStore::wipeDirectory(std::string directory) {
  if (!folder_.exists(directory)) co_return;
  constexpr int kAttempts = static_cast<int>(kDeleteWaits.size()) + 1;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    std::string failure;
    try {
      folder_.remove(directory);
      co_return;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (attempt == kAttempts) {
      logger_.warning("Delete failed after " + std::to_string(kAttempts) + " attempts, proceeding anyway: " + failure);
      co_return;
    }
    const std::chrono::milliseconds wait = kDeleteWaits[static_cast<std::size_t>(attempt - 1)];
    logger_.warning("Delete attempt " + std::to_string(attempt) + " failed, retrying in " + std::to_string(wait.count()) +
                    "ms: " + failure);
    co_await waits_.wait(wait);
  }
}

void ObjectBoxStore::clearUserData(UnsentDictationsAtWipe unsent) {
  if (!store_) return;
  // Each removal is its own write: a failed one ends the wipe with its
  // error, the ones before it stay done.
  auto removeAllOf = [](auto& box) { return std::to_string(box.removeAll()); };
  std::int64_t kept = 0;
  // A dictation the server has not taken is nowhere else: it stays, under
  // its account, until that account signs in again and posts it.
  auto removeSentSessions = [&](Box<DareduzivSessionEntity>& box) -> std::string {
    if (unsent == UnsentDictationsAtWipe::remove) return removeAllOf(box);
    kept = box.query(box.equals("uploadPending", std::int64_t{1})).count();
    return std::to_string(box.query(box.equals("uploadPending", std::int64_t{0})).remove());
  };
  const std::string profiles = removeAllOf(store_->box<UserProfileEntity>());
  const std::string sessions = removeSentSessions(store_->box<DareduzivSessionEntity>());
  const std::string hotkeys = removeAllOf(store_->box<HotkeyBindingEntity>());
  const std::string macros = removeAllOf(store_->box<MacroEntity>());
  const std::string analytics = removeAllOf(store_->box<AnalyticsEventEntity>());
  const std::string enrichments = removeAllOf(store_->box<DictionaryEnrichmentEntity>());
  logger_.info("Cleared user data: profiles=" + profiles + ", sessions=" + sessions + ", hotkeys=" + hotkeys +
               ", macros=" + macros + ", analytics=" + analytics + ", enrichments=" + enrichments);
  if (kept > 0) {
    logger_.info("Kept for their account's next sign-in, the dictations the server has not taken yet: " +
                 std::to_string(kept));
  }
}

}  // namespace app
