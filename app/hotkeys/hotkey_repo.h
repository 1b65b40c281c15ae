#pragma once
// The signed-in user's hotkey bindings, kept in two places: one row per
// action in the account's local store, and the server preference
// "dareduziv_hotkeys", which follows the user between machines and reaches
// the app through the preference cache. While the cache holds the server
// copy it wins and the rows are rewritten to mirror it; otherwise the rows
// win. A save pushes the changed bindings and drops the cached server copy,
// so the rows win until the next preference sync brings it back; pushes are
// not waited for and go out in the order of the saves (the preference
// repository sends those of one name one after another). A failed push is
// not sent again: the next preference sync's server copy wins.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/db/entities.h"
#include "app/store/db/user_scoped_box.h"
#include "app/store/records/hotkey_records.h"
#include "base/json.h"

namespace app {

class DetachedTasks;
class LoggingService;
class PreferencesLocalDS;
class PreferencesRepository;

class HotkeyRepo {
 public:
  virtual ~HotkeyRepo() = default;
  // The nine bindings in the default order.
  virtual QCoro::Task<Outcome<std::vector<HotkeyBinding>>> getBindings() = 0;
  // Writes the action's row and starts the server push; does not wait for
  // the server.
  virtual QCoro::Task<Outcome<Unit>> saveBinding(HotkeyBinding binding) = 0;
  // Deletes the account's rows and clears the server entry (its other
  // platforms' member stays).
  virtual QCoro::Task<Outcome<Unit>> resetToDefaults() = 0;
};

inline constexpr std::string_view kHotkeyPreferenceName = "dareduziv_hotkeys";
// Another platform's bindings inside the preference: copied, never read.
inline constexpr std::string_view kOtherPlatformMember = "macos";
// A stored key name longer than this is refused.
inline constexpr std::size_t kMaxHotkeyKeyNameLength = 32;

// The row of a binding; `id` 0 writes a new one.
HotkeyBindingEntity hotkeyRowOf(const HotkeyBinding& binding, std::int64_t id);
// The binding of a row: unknown modifier keys are dropped, an unknown main
// key reads as Space; none when the row's action is not one this app has.
std::optional<HotkeyBinding> hotkeyBindingOfRow(const HotkeyBindingEntity& row);
// The defaults with each member of the preference applied over its action;
// a member, or a part of one, that does not read keeps the default.
std::vector<HotkeyBinding> parseHotkeyPreference(const base::Json& preference);
// The bindings that differ from their default (and whose key has a stored
// name), with `otherPlatform` copied in when given.
base::Json hotkeyPreferenceOf(const std::vector<HotkeyBinding>& bindings, const base::Json* otherPlatform);

class SyncedHotkeyRepo final : public HotkeyRepo {
 public:
  // Shown to the user ("Hotkey sync failed") with the failure's message.
  using SyncFailedHandler = std::function<void(const std::string& message)>;

  SyncedHotkeyRepo(UserScopedBox<HotkeyBindingEntity>& rows, PreferencesLocalDS& cache,
                   PreferencesRepository& preferences, LoggingService& logging, DetachedTasks& tasks,
                   SyncFailedHandler syncFailed);
  SyncedHotkeyRepo(const SyncedHotkeyRepo&) = delete;
  SyncedHotkeyRepo& operator=(const SyncedHotkeyRepo&) = delete;
  ~SyncedHotkeyRepo() override;

  QCoro::Task<Outcome<std::vector<HotkeyBinding>>> getBindings() override;
  QCoro::Task<Outcome<Unit>> saveBinding(HotkeyBinding binding) override;
  QCoro::Task<Outcome<Unit>> resetToDefaults() override;

  void setSyncFailedHandler(SyncFailedHandler handler) { syncFailed_ = std::move(handler); }

 private:
  enum class Send { push, reset };

  std::optional<base::Json> readServerPreference();
  // Builds the map from the rows as they are now and sends it without
  // waiting for the reply.
  void send(Send kind);
  QCoro::Task<> awaitReply(Send kind, base::Json sent);
  base::Json buildPushMap();
  std::vector<HotkeyBindingEntity> accountRows();

  UserScopedBox<HotkeyBindingEntity>& rows_;
  PreferencesLocalDS& cache_;
  PreferencesRepository& preferences_;
  LoggingService& logging_;
  DetachedTasks& tasks_;
  SyncFailedHandler syncFailed_;
  std::optional<base::Json> lastKnownServerMap_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
