#include "app/store/db/secure_storage.h"

#include <charconv>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>
#include <openssl/crypto.h>

#include "app/store/db/box.h"
#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/orphaned_threads.h"
#include "app/store/db/store_errors.h"
#include "app/store/db/world_end.h"
#include "platform/data_protection/key_vault.h"
#include "platform/data_protection/value_sealer.h"

namespace app {

namespace {

struct KeyFetch {
  std::optional<base::Secret> key;
  std::string error;
};


Condition keyEquals(const Box<AuthStorageEntity>& box, std::string_view key) {
  return box.equals("key", std::string(key));
}

}  // namespace

// One value the store holds sealed, with the entry's key it is bound to:
// the key to take is the one that opens it.
struct SealedSample {
  std::string value;
  std::string key;
};

std::optional<std::int64_t> parseAccountId(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

SecureStorage::SecureStorage(ObjectBoxStore& store, std::shared_ptr<platform::KeyVault> vault,
                             LocalStorageRecovery* recovery, AppLogger& logger, std::chrono::milliseconds keyBound,
                             WorldEnd* end, std::chrono::milliseconds keyRetry)
    : store_(store),
      vault_(std::move(vault)),
      recovery_(recovery),
      logger_(logger, "SecureStorage"),
      keyBound_(keyBound),
      keyRetry_(keyRetry),
      end_(end),
      retry_(std::make_unique<QTimer>()) {
  retry_->setSingleShot(true);
  QObject::connect(retry_.get(), &QTimer::timeout, retry_.get(), [this] { startKeyLookup(false); });
}

// The vault's answer, on its way from a worker. Kept when the start stops
// waiting for it, so that a key that comes after the bound is still taken;
// it goes with this store, and no answer is taken after that.
class SecureStorage::KeyLookup {
 public:
  QFuture<KeyFetch> fetch;
  QFutureWatcher<KeyFetch> watcher;
  bool taken = false;
  // The start went on without the key.
  bool late = false;
  // The thread the vault is asked on, and its end: ready once the thread
  // has nothing left to do but return.
  std::thread worker;
  std::shared_future<void> ended;
};

SecureStorage::~SecureStorage() {
  // A key fetch still running has no one left to take its key; the store's
  // end never waits for the vault.
  if (vault_) vault_->cancel();
  if (lookup_ && lookup_->worker.joinable()) {
    OrphanedThreads::ofThisProcess().keep(std::move(lookup_->worker), std::move(lookup_->ended));
  }
}

void SecureStorage::startKeyLookup(bool mayPrompt) {
  // The vault may talk to another process and block, even for good: a
  // keyring that prompts on a desktop nobody answers, or a keyring daemon
  // that dies in the middle of the call, which can leave the library
  // waiting for an answer that never comes, whatever cancels it. So it runs
  // on a thread of its own, not one of the shared pool's, whose workers the
  // end of the process waits for without a bound; this store's end cancels
  // it and hands it on (OrphanedThreads), and the answer reaches nobody once
  // the store is gone.
  // A finished lookup before it (a retry) has ended its thread.
  if (lookup_ && lookup_->worker.joinable()) lookup_->worker.join();
  const bool late = lookup_ != nullptr;
  lookup_ = std::make_unique<KeyLookup>();
  lookup_->late = late;
  platform::KeyRequest request;
  request.may_prompt = mayPrompt;
  if (std::optional<SealedSample> sample = sealedSample()) {
    // Values were sealed with a key that exists somewhere: take that one,
    // never a new one.
    request.may_create = false;
    request.opens = [sample = std::move(*sample)](const base::Secret& key) {
      return key.reveal().size() == platform::kProtectionKeyBytes &&
             platform::ValueSealer(key).open(sample.value, sample.key).has_value();
    };
  }
  QPromise<KeyFetch> promise;
  promise.start();
  lookup_->fetch = promise.future();
  std::promise<void> ended;
  lookup_->ended = ended.get_future().share();
  std::shared_ptr<platform::KeyVault> vault = vault_;
  lookup_->worker = std::thread([vault = std::move(vault), request = std::move(request), promise = std::move(promise),
                                 ended = std::move(ended)]() mutable {
    KeyFetch result;
    try {
      result.key = vault->loadOrCreateKey(request);
    } catch (const std::exception& e) {
      result.error = e.what();
    }
    vault.reset();
    // A new key's random bytes leave OpenSSL state on this thread; free it
    // before the thread ends.
    OPENSSL_thread_stop();
    promise.addResult(std::move(result));
    promise.finish();
    ended.set_value();
  });
  // Connected before any wait is: the key is in place when a wait resumes.
  QObject::connect(&lookup_->watcher, &QFutureWatcherBase::finished, &lookup_->watcher, [this] { takeKey(); });
  lookup_->watcher.setFuture(lookup_->fetch);
}

std::optional<SealedSample> SecureStorage::sealedSample() const {
  for (const AuthStorageEntity& row : store_.store().box<AuthStorageEntity>().query().find()) {
    std::string value = toUtf8(row.value);
    if (platform::ValueSealer::isSealed(value)) return SealedSample{std::move(value), toUtf8(row.key)};
  }
  return std::nullopt;
}

void SecureStorage::takeKey() {
  if (!lookup_ || lookup_->taken || !lookup_->fetch.isFinished()) return;
  lookup_->taken = true;
  KeyFetch result = lookup_->fetch.result();
  if (!result.key) {
    // Said once; the quiet lookups after it wait for the keyring to be
    // unlocked (or to come up) and ask nobody.
    if (!retrying_) {
      logger_.warning("The protection key is unavailable (" + result.error +
                      "); protected values cannot be read or written");
    }
    retrying_ = true;
    if (keyRetry_.count() > 0) retry_->start(keyRetry_);
    return;
  }
  sealer_ = std::make_unique<platform::ValueSealer>(std::move(*result.key));
  if (!lookup_->late) return;
  logger_.info("The protection key arrived; protected values can be read and written");
  // Only once the start went on without it: a key that came within the
  // bound is the start's own.
  if (box_ != nullptr) keyArrival_.notify();
}

bool SecureStorage::waitingForKey() const {
  if (sealer_ != nullptr || box_ == nullptr) return false;
  try {
    return sealedSample().has_value();
  } catch (...) {
    return false;
  }
}

QCoro::Task<> SecureStorage::init() {
  if (box_ != nullptr) co_return;
  co_await store_.init();
  if (box_ != nullptr) co_return;
  if (!lookup_) startKeyLookup();
  if (!lookup_->fetch.isFinished()) {
    // Until the key comes, the bound passes or the world ends; the timer is
    // this frame's own, and so is the link from the lookup to this wait.
    EndableWait wait(end_);
    const QMetaObject::Connection answered =
        QObject::connect(&lookup_->watcher, &QFutureWatcherBase::finished, &lookup_->watcher, wait.finisher());
    const std::unique_ptr<const QMetaObject::Connection, void (*)(const QMetaObject::Connection*)> unlink(
        &answered, [](const QMetaObject::Connection* c) { QObject::disconnect(*c); });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &bound, wait.finisher());
    bound.start(keyBound_);
    EndableWait::Awaiter until = wait.awaiter();
    co_await until;
  }
  if (box_ != nullptr) co_return;
  box_ = &store_.store().box<AuthStorageEntity>();
  if (lookup_->fetch.isFinished()) {
    takeKey();
  } else {
    lookup_->late = true;
    logger_.warning(
        "The protection key was not available in time; protected values cannot be read or written until it comes");
  }
}

Box<AuthStorageEntity>& SecureStorage::requireStore() const {
  if (box_ == nullptr) throw StateError("SecureStorage not initialized. Call init() first.");
  return *box_;
}

std::optional<std::string> SecureStorage::read(std::string_view key) {
  Box<AuthStorageEntity>& box = requireStore();
  const std::optional<AuthStorageEntity> row = box.query(keyEquals(box, key)).findFirst();
  if (!row) return std::nullopt;
  const std::string stored = toUtf8(row->value);
  if (!platform::ValueSealer::isSealed(stored)) return stored;
  if (!sealer_) {
    logger_.warning("A protected value cannot be read without the protection key");
    return std::nullopt;
  }
  std::optional<std::string> opened = sealer_->open(stored, key);
  if (!opened) logger_.warning("A protected value failed authentication and reads as absent");
  return opened;
}

std::optional<std::int64_t> SecureStorage::accountId() {
  const std::optional<std::string> text = read("tarvik_account_id");
  if (!text) return std::nullopt;
  return parseAccountId(*text);
}

std::string SecureStorage::seal(std::string_view key, std::string_view value) const {
  if (!sealer_) {
    throw StateError("SecureStorage cannot protect values: the protection key is unavailable.");
  }
  return sealer_->seal(value, key);
}

void SecureStorage::write(std::string_view key, std::string_view value) { writeRecovering(key, value, true); }

void SecureStorage::writeKeepingOtherKeys(std::string_view key, std::string_view value) {
  writeRecovering(key, value, false);
}

void SecureStorage::writeRecovering(std::string_view key, std::string_view value, bool mayClearAll) {
  requireStore();
  auto writeFresh = [this, key, value] {
    writeEntry(key, value, true);
    return 0;
  };
  const std::function<int()> action = [this, key, value] {
    writeEntry(key, value);
    return 0;
  };
  std::vector<RecoveryStep<int>> plan{
      {[this, key](const std::exception_ptr&) { delete_(key); }, writeFresh, RecoveryLogTiming::afterSuccess}};
  if (mayClearAll) {
    plan.push_back({[this](const std::exception_ptr&) { clearAll(); }, writeFresh, RecoveryLogTiming::afterSuccess});
  }
  if (recovery_ == nullptr) {
    action();
    return;
  }
  recovery_->run(action, plan);
}

void SecureStorage::writeEntry(std::string_view key, std::string_view value, bool fresh) {
  Box<AuthStorageEntity>& box = requireStore();
  AuthStorageEntity entity{.id = 0, .key = toText(key), .value = toText(seal(key, value))};
  if (!fresh) {
    if (const auto ids = box.query(keyEquals(box, key)).findIds(); !ids.empty()) entity.id = ids.front();
  }
  box.put(entity);
}

void SecureStorage::delete_(std::string_view key) {
  Box<AuthStorageEntity>& box = requireStore();
  box.query(keyEquals(box, key)).remove();
}

void SecureStorage::clearAll() { requireStore().removeAll(); }

void SecureStorage::endImpersonation() {
  const std::optional<std::string> realAccountId = read("real_tarvik_account_id");
  const std::optional<std::string> realEmail = read("real_user_email");
  for (std::string_view key : {"impersonate_jwt_token", "impersonate_email", "real_tarvik_account_id", "real_user_email"}) {
    delete_(key);
  }
  if (realAccountId && !realAccountId->empty()) write("tarvik_account_id", *realAccountId);
  if (realEmail && !realEmail->empty()) write("user_email", *realEmail);
}

void SecureStorage::clearCredentials() {
  endImpersonation();
  for (std::string_view key : {"jwt_token", "refresh_token", "user_email", "tarvik_account_id"}) delete_(key);
}

void SecureStorage::recordManualLogout() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  write("manual_logout_timestamp", std::to_string(now.count()));
}

}  // namespace app
