// The home shell over the registered services with a stored login: each
// sign-in gives the hotkey settings' model (the one the home card and the
// hotkey settings page show) for the signed-in user's bindings, sign-out
// leaves none behind, a failed server sync of the bindings reaches the
// user as a snackbar, and the field-navigation keys of the bindings reach
// the local text target.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/hotkey_repo.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/hotkeys/hotkey_settings_vm.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/shell/controls/toast_presenter_model.h"
#include "app/shell/home/user_scoped_reset.h"
#include "app/shell/registration/pending_services.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/shell/support/registration_world.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/failure.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;
using namespace uiruntime::keyids;

// The server refuses every preference write.
class UnreachablePreferences final : public PreferencesRepository {
 public:
  // The refusal comes back as a failed Outcome, not as an exception, so the caller decides what to
  // do with it. Its text, "server unreachable", is what the snackbar test looks for.
  QCoro::Task<Outcome<Unit>> updatePreference(std::string, base::Json, bool) override {
    co_return makeFailure<UnknownFailure>("server unreachable");
  }
};

// The stored login belongs to account 42, but SetUp signs nobody in: no settings model exists
// until a test enters the shell or runs the home start-up.
class MainAppShellHotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before registerAll, so that the registered services are built over the refusing
    // repository.
    world.overrides.preferencesRepository = [] { return std::make_shared<UnreachablePreferences>(); };
    ASSERT_EQ(world.registerAll(), nullptr);
    storeLogin(42);
    shell = std::make_unique<MainAppShell>(secure(), world.registry.get<LoggingService>(), world.scheduler,
                                           std::function<void()>{});
    shell->provideHotkeySettings(world.registry, world.tasks);
  }
  void TearDown() override { shell.reset(); }

  SecureStorage& secure() { return world.registry.get<SecureStorage>(); }
  // Writes the credentials only. The shell takes them up at the next sign-in, so a test that
  // changes accounts calls this after the sign-out and before navigating.
  void storeLogin(std::int64_t account) {
    secure().write("jwt_token", "user-token");
    secure().write("tarvik_account_id", std::to_string(account));
  }
  ShellViewModels& models() { return shell->models(); }
  HotkeySettingsVM* shownSettings() { return qobject_cast<HotkeySettingsVM*>(models().hotkeySettings()); }
  // The settings shown, once their bindings are loaded.
  bool settingsLoaded() {
    // Polled by waitUntil, also while no model exists yet, hence the null check before the state
    // is read.
    HotkeySettingsVM* settings = shownSettings();
    return settings != nullptr && settings->state()->bindings.size() == 9 && !settings->isLoading();
  }
  // Reads the model without a null check, so call it only once settingsLoaded() holds. An action
  // without a binding gives an empty string.
  std::string comboShown(HotkeyAction action) {
    for (const HotkeyBinding& b : shownSettings()->state()->bindings) {
      if (b->action == action) return formatHotkeyCombo(b).toStdString();
    }
    return {};
  }
  bool toastShown(const QString& title, const QString& message) {
    const QVariantList toasts = qobject_cast<ToastPresenterModel*>(models().toasts())->toasts();
    for (const QVariant& toast : toasts) {
      const QVariantMap map = toast.toMap();
      if (map["title"] == title && map["message"] == message) return true;
    }
    return false;
  }
  // Next field on F2 (the key after F1) for the stored account.
  void bindNextFieldToF2() {
    // Key ids of the function keys follow one another, so kF1 + 1 is shown as "F2". The save
    // succeeds although the server refuses the write: the sync's failure is reported apart from
    // the save's result.
    ASSERT_TRUE(runTask(world.registry.get<HotkeyRepo>().saveBinding(bound(HotkeyAction::nextField, {}, kF1 + 1))).ok());
  }

  // Declared before the shell, which uses its registry, tasks and scheduler: members are destroyed
  // in reverse order, so the world outlives the shell.
  RegistrationWorld world;
  std::unique_ptr<MainAppShell> shell;
};

struct SignInWay {
  const char* name;
  void (*signIn)(MainAppShell&);
  // GoogleTest finds this by argument-dependent lookup and prints the way's name in place of the
  // struct's raw bytes.
  friend void PrintTo(const SignInWay& way, std::ostream* out) { *out << way.name; }
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SignInWays : public MainAppShellHotkeysTest, public ::testing::WithParamInterface<SignInWay> {};

TEST_P(SignInWays, ShowTheSettingsOfTheSignedInUser) {
  bindNextFieldToF2();
  EXPECT_EQ(models().hotkeySettings(), nullptr) << "before sign-in";
  GetParam().signIn(*shell);
  ASSERT_TRUE(waitUntil([&] { return settingsLoaded(); }));
  EXPECT_EQ(shownSettings(), shell->hotkeySettings());
  EXPECT_EQ(comboShown(HotkeyAction::nextField), "F2");
}

// The last argument turns each way's name into the test's suffix, as in
// ".../RouterEntersTheShell", so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    MainAppShellHotkeys, SignInWays,
    ::testing::Values(SignInWay{"RouterEntersTheShell", [](MainAppShell& s) { s.models().appRouter().go("/"); }},
                      SignInWay{"HotkeySettingsPageOpens",
                                [](MainAppShell& s) { s.models().appRouter().go("/settings/dareduziv"); }},
                      SignInWay{"HomeStartUpRuns", [](MainAppShell& s) { s.models().homeModel().homeFirstFrame(); }}),
    [](const ::testing::TestParamInfo<SignInWay>& info) { return std::string(info.param.name); });

TEST_F(MainAppShellHotkeysTest, SignOutDropsTheSettingsAndTheNextSignInShowsTheNewUsers) {
  bindNextFieldToF2();
  models().appRouter().go("/");
  ASSERT_TRUE(waitUntil([&] { return settingsLoaded(); }));
  // A QPointer turns null when its object is destroyed, which lets the test see the old model go
  // without touching freed memory.
  const QPointer<QObject> first = models().hotkeySettings();
  // Navigating on within the shell keeps the same model.
  models().appRouter().go("/settings/dareduziv");
  EXPECT_EQ(models().hotkeySettings(), first.data());

  // Signed out while recording a combination, which pauses the global
  // hotkeys. What the sign-out runs over the user-scoped providers:
  runTask(shell->hotkeySettings()->startRecording(HotkeyAction::flowMode));
  // The service lives in the registry and outlasts the account's model, so a pause left by a
  // recording would carry over to the next account.
  HotkeyService& service = world.registry.get<HotkeyService>();
  // Without this check, the later one that the hotkeys are no longer paused could pass with no
  // pause ever made.
  ASSERT_TRUE(service.isPaused());
  shell->invalidateUserScopedProviders();
  EXPECT_EQ(models().hotkeySettings(), nullptr);
  EXPECT_EQ(shell->hotkeySettings(), nullptr);
  // The shell lets go of the model at once, but its destruction may come later, so this waits
  // where the two checks above do not.
  ASSERT_TRUE(waitUntil([&] { return first.isNull(); })) << "the old user's settings outlived the sign-out";
  EXPECT_FALSE(service.isPaused()) << "the next user's hotkeys stay off";

  storeLogin(7);
  models().appRouter().go("/settings/dareduziv");
  ASSERT_TRUE(waitUntil([&] { return settingsLoaded(); }));
  // F2 was saved under account 42; account 7 has saved nothing and gets the default, Tab.
  EXPECT_EQ(comboShown(HotkeyAction::nextField), "Tab") << "the new user sees the earlier user's binding";
}

TEST_F(MainAppShellHotkeysTest, AFailedServerSyncOfTheBindingsShowsTheSnackbar) {
  bindNextFieldToF2();
  // No navigation is needed: the save alone starts the sync whose failure is shown.
  EXPECT_TRUE(waitUntil([&] { return toastShown("Hotkey sync failed", "server unreachable"); }));
}

TEST_F(MainAppShellHotkeysTest, TheSignedInUsersFieldNavigationKeysReachTheLocalTextTarget) {
  bindNextFieldToF2();
  const LocalTextDatasource& local = world.registry.get<LocalTextDatasource>();
  models().appRouter().go("/");
  // 0x71 is the Windows virtual-key code of F2, so the wait ends once the saved binding has
  // replaced the default.
  ASSERT_TRUE(waitUntil([&] { return local.fieldNavigationKeys()->next->virtualKeyCode == 0x71; }));
  EXPECT_FALSE(local.fieldNavigationKeys()->next->shift);
  // Only the next-field key was rebound, so the previous-field key is still Shift+Tab: code 0x09
  // with shift set.
  EXPECT_EQ(local.fieldNavigationKeys()->previous->virtualKeyCode, 0x09);
  EXPECT_TRUE(local.fieldNavigationKeys()->previous->shift);
}

}  // namespace
}  // namespace app::test
