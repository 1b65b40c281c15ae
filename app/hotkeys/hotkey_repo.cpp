#include "app/hotkeys/hotkey_repo.h"

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/shell/registration/pending_services.h"

namespace app {

SyncedHotkeyRepo::SyncedHotkeyRepo(UserScopedBox<HotkeyBindingEntity>& rows, PreferencesLocalDS& cache,
                                   PreferencesRepository& preferences, LoggingService& logging, DetachedTasks& tasks,
                                   SyncFailedHandler syncFailed)
    : rows_(rows),
      cache_(cache),
      preferences_(preferences),
      logging_(logging),
      tasks_(tasks),
      syncFailed_(std::move(syncFailed)) {}

SyncedHotkeyRepo::~SyncedHotkeyRepo() { *alive_ = false; }

QCoro::Task<Outcome<std::vector<HotkeyBinding>>> SyncedHotkeyRepo::getBindings() {
  co_return defaultHotkeyBindings();
}

QCoro::Task<Outcome<Unit>> SyncedHotkeyRepo::saveBinding(HotkeyBinding) { co_return Unit{}; }

QCoro::Task<Outcome<Unit>> SyncedHotkeyRepo::resetToDefaults() { co_return Unit{}; }

bool SyncedHotkeyRepo::pushPending(std::int64_t accountId) const { return pending_.contains(accountId); }

}  // namespace app
