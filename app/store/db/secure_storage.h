#pragma once
// The credential store: one AuthStorageEntity row per key, every value
// sealed at rest (platform/data_protection) with the entry's key as
// associated data. A value stored without the seal marker by an earlier
// installation reads unchanged and is sealed at its next write. When the
// key vault does not answer within the bound, `init` still completes (with
// a warning): sealed values then read as none and writes fail with a state
// error; nothing is ever written in clear. The vault's answer is still
// taken when it comes later (a keyring whose unlock prompt was answered
// after the bound): from then on values are sealed and opened as usual. A
// lookup that found no key is tried again, quietly, until one is found
// (a keyring unlocked later); a store that holds sealed values never has a
// new key made for it, and takes the stored key that opens them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QCoro/QCoroTask>

#include "app/store/db/app_logger.h"
#include "app/store/db/entities.h"
#include "uiruntime/plugins/listeners.h"

namespace platform {
class KeyVault;
class ValueSealer;
}  // namespace platform

class QTimer;

namespace app {

struct SealedSample;
template <class T>
class Box;
class LocalStorageRecovery;
class ObjectBoxStore;
class WorldEnd;

class SecureStorage {
 public:
  static constexpr std::chrono::milliseconds kKeyBound{10000};
  // Between a lookup that found no key and the next one.
  static constexpr std::chrono::milliseconds kKeyRetry{15000};

  SecureStorage(ObjectBoxStore& store, std::shared_ptr<platform::KeyVault> vault, LocalStorageRecovery* recovery,
                AppLogger& logger, std::chrono::milliseconds keyBound = kKeyBound, WorldEnd* end = nullptr,
                std::chrono::milliseconds keyRetry = kKeyRetry);
  ~SecureStorage();
  SecureStorage(const SecureStorage&) = delete;
  SecureStorage& operator=(const SecureStorage&) = delete;

  // Opens the store (shared with every other caller) and fetches the key
  // off this thread; a second call does nothing. The world's end (when
  // given) ends the wait for the key with WorldEnded.
  QCoro::Task<> init();
  Box<AuthStorageEntity>& requireStore() const;
  bool hasKey() const { return sealer_ != nullptr; }
  // Protected values are stored but the key that opens them has not come
  // (a keyring still locked): a stored sign-in cannot be read yet.
  bool waitingForKey() const;
  // Told once, when the key arrives after `init` went on without it: the
  // stored values read from then on.
  uiruntime::ListenerId listenKeyArrival(std::function<void()> listener) {
    return keyArrival_.add(std::move(listener));
  }
  void stopListeningKeyArrival(uiruntime::ListenerId id) { keyArrival_.remove(id); }

  std::optional<std::string> read(std::string_view key);
  // "tarvik_account_id" as a whole decimal number within 64 bits.
  std::optional<std::int64_t> accountId();
  void write(std::string_view key, std::string_view value);
  void writeEntry(std::string_view key, std::string_view value, bool fresh = false);
  void delete_(std::string_view key);
  void clearAll();
  // Restores the real account saved when an impersonation began.
  void endImpersonation();
  void clearCredentials();
  // "manual_logout_timestamp": now, in whole milliseconds since the Unix
  // epoch as decimal text. A rejected token within the next 10 s is the
  // logout's own request being refused, not an expired session.
  void recordManualLogout();

  // A write whose id-sequence recovery rewrites this key alone (delete its
  // rows, insert afresh) and never clears the other keys; when that fails
  // too the error is thrown and nothing else is touched.
  void writeKeepingOtherKeys(std::string_view key, std::string_view value);

 private:
  class KeyLookup;

  // The write with its id-sequence recovery: the key's own rewrite, then,
  // when allowed, the clear of every key.
  void writeRecovering(std::string_view key, std::string_view value, bool mayClearAll);
  // The first lookup of a run may ask the user to unlock the keyring; the
  // retries after it do not.
  void startKeyLookup(bool mayPrompt = true);
  // The lookup's answer, once: the key, or the warning why there is none
  // (and the next try).
  void takeKey();
  // One value the store holds sealed, if any.
  std::optional<SealedSample> sealedSample() const;
  std::string seal(std::string_view key, std::string_view value) const;

  ObjectBoxStore& store_;
  std::shared_ptr<platform::KeyVault> vault_;
  LocalStorageRecovery* recovery_;
  TaggedLogger logger_;
  std::chrono::milliseconds keyBound_;
  std::chrono::milliseconds keyRetry_;
  WorldEnd* end_;
  std::unique_ptr<QTimer> retry_;
  bool retrying_ = false;
  Box<AuthStorageEntity>* box_ = nullptr;
  std::unique_ptr<platform::ValueSealer> sealer_;
  std::unique_ptr<KeyLookup> lookup_;
  uiruntime::Listeners<> keyArrival_;
};

// The account id text as a whole decimal number within 64 bits; none for
// anything else ("12abc", "99999999999999999999", "").
std::optional<std::int64_t> parseAccountId(std::string_view text);

}  // namespace app
