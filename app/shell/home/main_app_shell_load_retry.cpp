// The home shell's retry of the sign-in's loads that failed: the personal
// dictionary's list and the user info (the profile, its flags and
// preferences), asked for again on the retry's timer and when the network
// comes back.
#include <memory>

#include "app/account/account_view_model.h"
#include "app/account/auth/auth_repository.h"
#include "app/connectivity/connectivity_world.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/service_registry.h"
#include "app/dictation/dictation_world.h"
#include "app/macros/dictionary/dictionary_world.h"
#include "app/shell/home/backend_load_retry.h"
#include "app/shell/home/main_app_shell.h"
#include "app/shell/registration/pending_services.h"

namespace app {

void MainAppShell::provideLoadRetry() {
  ServiceRegistry* registry = accountRegistry_ != nullptr ? accountRegistry_ : dictionaryRegistry_;
  DetachedTasks* tasks = accountTasks_ != nullptr ? accountTasks_ : dictionaryTasks_;
  if (loadRetry_ || registry == nullptr || tasks == nullptr || historyScheduler_ == nullptr) return;
  std::vector<RetriedLoad> loads;
  loads.push_back({.name = "personal dictionary",
                   .failed =
                       [this] {
                         return dictionaryWorld_ &&
                                dictionaryWorld_->dictionary().state().kind == DictionaryListState::Kind::error;
                       },
                   .reload = [this]() -> QCoro::Task<> {
                     if (dictionaryWorld_) dictionaryWorld_->dictionary().reloadIfFailed();
                     co_return;
                   }});
  // The profile shown came from the cache (or nothing came): the server
  // has not answered this sign-in's user info yet.
  loads.push_back({.name = "user info",
                   .failed =
                       [this] {
                         return accountProfile_ && accountRegistry_ != nullptr &&
                                !accountRegistry_->get<AuthRepository>().profileFromServer();
                       },
                   .reload = [this]() -> QCoro::Task<> {
                     ServiceRegistry* account = accountRegistry_;
                     if (account == nullptr || !account->isRegistered<UserInfoRefresh>()) co_return;
                     co_await account->get<UserInfoRefresh>().refresh();
                   }});
  loadRetry_ = std::make_unique<BackendLoadRetry>(*historyScheduler_, *tasks, registry->get<LoggingService>(),
                                                  std::move(loads));
  // A dictation starting: what failed is asked for before it goes on, at
  // the latest (the dictation asks for its dictionary itself too).
  if (dictation_) {
    DareduzivSessionController* controller = &dictation_->controller();
    auto was = std::make_shared<DareduzivStatus>(controller->state().status);
    loadRetryStartListener_ = controller->core().addListener([this, controller, was] {
      const DareduzivStatus now = controller->state().status;
      const bool starting = now != *was && now == DareduzivStatus::connecting;
      *was = now;
      if (starting && loadRetry_) loadRetry_->retryNow();
    });
  }
  // The network back after a loss: what failed meanwhile is asked at once
  // (not at the first status of the start, when the loads are on their way).
  if (connectivity_) {
    auto last = std::make_shared<ConnectivityStatus>(connectivity_->status().state());
    connectivity_->status().listen([this, last](ConnectivityStatus status) {
      const bool back = *last == ConnectivityStatus::disconnected && status == ConnectivityStatus::connected;
      *last = status;
      if (back && loadRetry_) loadRetry_->retryNow();
    });
  }
}

}  // namespace app
