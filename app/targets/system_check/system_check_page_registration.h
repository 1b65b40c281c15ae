#pragma once
// The check page's place in the main window: the page's model over the
// signed-in user's run configuration and run controller, shown by the
// shell's "/account/diagnostics" page while this lives. The world that
// owns the two state holders makes one after them and drops it before.
#include <memory>

#include "app/targets/system_check/system_check_page_model.h"

namespace app {

class ShellViewModels;

class SystemCheckPageRegistration {
 public:
  SystemCheckPageRegistration(ShellViewModels& shell, SystemCheckController& controller,
                              SystemCheckConfigNotifier& config);
  ~SystemCheckPageRegistration();
  SystemCheckPageRegistration(const SystemCheckPageRegistration&) = delete;
  SystemCheckPageRegistration& operator=(const SystemCheckPageRegistration&) = delete;

  SystemCheckPageModel& model() { return *model_; }

 private:
  ShellViewModels& shell_;
  std::unique_ptr<SystemCheckPageModel> model_;
};

}  // namespace app
