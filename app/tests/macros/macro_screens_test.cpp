// The shell's macro screens: the list's one load, asked for by the home
// preload, the screens and the sign-in.
#include "app/macros/macro_screens.h"

#include <gtest/gtest.h>

#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/tests/macros/fakes/kept_toasts.h"
#include "app/tests/macros/fakes/macro_stack.h"
#include "app/tests/macros/fakes/scripted_macro_remote.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"

namespace app::test {
namespace {

// The home preload asks before the sign-in, when the server refuses the
// list; the sign-in's ask must still load it, or voice matching and the
// library stay without macros for the whole session.
TEST(MacroScreens, AListThatCouldNotBeLoadedIsLoadedAtTheNextAsk) {
  ScriptedMacroRemote remote;
  remote.sections = {{"Subjective", base::Json::array({macroJson(1, "Knee exam", "Knee: normal.", "DAREDUZIV", "on")})}};
  MacroStack stack{remote};
  KeptToasts toasts;
  AppSnackbar snackbar{toasts, stack.logging.service};
  uiruntime::FakeUrlLauncher launcher;
  UrlLauncherService launcherService{launcher, stack.logging.service};
  MacroScreens screens{MacroScreenDeps{.viewModel = stack.viewModel,
                                       .snackbar = snackbar,
                                       .launcher = launcherService,
                                       .logging = stack.logging.service,
                                       .tasks = stack.tasks,
                                       .helpUrl = QStringLiteral("https://docs.example.org/macros")}};

  remote.failFetch = true;
  screens.ensureLoaded();
  ASSERT_TRUE(waitUntil([&] { return stack.tasks.running() == 0; }));
  EXPECT_FALSE(stack.viewModel.state().macros.has_value());

  remote.failFetch = false;
  screens.ensureLoaded();
  ASSERT_TRUE(waitUntil([&] { return stack.tasks.running() == 0; }));
  ASSERT_TRUE(stack.viewModel.state().macros.has_value());
  ASSERT_EQ(stack.viewModel.state().macros->size(), 1u);

  // Once loaded, a later ask loads nothing again.
  const int asked = remote.fetches;
  screens.ensureLoaded();
  ASSERT_TRUE(waitUntil([&] { return stack.tasks.running() == 0; }));
  EXPECT_EQ(remote.fetches, asked);
}

}  // namespace
}  // namespace app::test
