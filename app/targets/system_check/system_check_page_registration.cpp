#include "app/targets/system_check/system_check_page_registration.h"

#include "app/shell/home/shell_view_models.h"

namespace app {

SystemCheckPageRegistration::SystemCheckPageRegistration(ShellViewModels& shell, SystemCheckController& controller,
                                                         SystemCheckConfigNotifier& config)
    : shell_(shell), model_(std::make_unique<SystemCheckPageModel>(controller, config)) {
  // A copy lands on the clipboard; the shell's snackbar says so.
  AppSnackbar* snackbar = &shell_.snackbar();
  QObject::connect(model_.get(), &SystemCheckPageModel::resultsCopied, model_.get(),
                   [snackbar](const QString& message) { snackbar->showSuccess(message.toStdString()); });
  shell_.setSystemCheck(model_.get());
}

// The screens let go of the model before it goes.
SystemCheckPageRegistration::~SystemCheckPageRegistration() { shell_.setSystemCheck(nullptr); }

}  // namespace app
