#include "app/shell/home/main_app_shell.h"

#include <utility>

namespace app {

MainAppShell::MainAppShell(SecureStorage& storage, LoggingService& log, Scheduler& scheduler,
                           std::function<void()> connectEngine)
    : login_(storage), start_services_(std::move(connectEngine)) {
  models_ = std::make_unique<ShellViewModels>(login_, log, scheduler, controller_, start_services_);
  // The user-data sources the preload waits for belong to later features:
  // with none, the workspace opens at once.
  models_->homeModel().startPreload({});
}

}  // namespace app
