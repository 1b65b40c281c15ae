// The shell's macro screens: the list's one load, asked for by the home
// preload, the screens and the sign-in.
#include "app/macros/macro_screens.h"

#include <QTimer>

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

// The screens' world: the real list over a scripted server, the snackbar
// and the help link's launcher; `deps` the screens' own, which a test
// changes where it looks.
struct ScreensWorld {
  MacroScreenDeps deps() {
    return MacroScreenDeps{.viewModel = stack.viewModel,
                           .snackbar = snackbar,
                           .launcher = launcherService,
                           .logging = stack.logging.service,
                           .tasks = stack.tasks,
                           .helpUrl = QStringLiteral("https://docs.example.org/macros")};
  }

  ScriptedMacroRemote remote;
  MacroStack stack{remote};
  KeptToasts toasts;
  AppSnackbar snackbar{toasts, stack.logging.service};
  uiruntime::FakeUrlLauncher launcher;
  UrlLauncherService launcherService{launcher, stack.logging.service};
};

// The home preload asks before the sign-in, when the server refuses the
// list; the sign-in's ask must still load it, or voice matching and the
// library stay without macros for the whole session.
TEST(MacroScreens, AListThatCouldNotBeLoadedIsLoadedAtTheNextAsk) {
  ScreensWorld world;
  ScriptedMacroRemote& remote = world.remote;
  MacroStack& stack = world.stack;
  remote.sections = {{"Subjective", base::Json::array({macroJson(1, "Knee exam", "Knee: normal.", "DAREDUZIV", "on")})}};
  MacroScreenDeps deps = world.deps();
  MacroScreens screens{std::move(deps)};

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

// The home card is made under the sign-in page, before anyone signs in:
// it asks for no list then (the backend would refuse it without a token);
// the sign-in's ask loads it.
TEST(MacroScreens, NothingIsAskedBeforeTheSignInEnds) {
  ScreensWorld world;
  ScriptedMacroRemote& remote = world.remote;
  MacroStack& stack = world.stack;
  remote.sections = {{"Subjective", base::Json::array({macroJson(1, "Knee exam", "Knee: normal.", "DAREDUZIV", "on")})}};
  bool signedIn = false;
  MacroScreenDeps deps = world.deps();
  deps.signedIn = [&] { return signedIn; };
  MacroScreens screens{std::move(deps)};
  QObject owner;
  screens.openHomeCard(&owner);
  screens.ensureLoaded();
  ASSERT_TRUE(waitUntil([&] { return stack.tasks.running() == 0; }));
  EXPECT_EQ(remote.fetches, 0);

  signedIn = true;
  screens.ensureLoaded();
  ASSERT_TRUE(waitUntil([&] { return stack.viewModel.state().macros.has_value(); }));
  EXPECT_EQ(remote.fetches, 1);
}

// A macro screen asks once, after its first frame, for the macro tour of
// its surface (the editor's page does, the panel over a page does not);
// the editor of an existing macro also moves a tour step waiting for a
// macro on. A screen closed before that frame asks nothing.
TEST(MacroScreens, AnOpenedScreenAsksForItsTourAfterItsFirstFrame) {
  ScreensWorld world;
  MacroStack& stack = world.stack;
  std::vector<std::string> heard;
  MacroScreenDeps deps = world.deps();
  deps.tourSignal = [&](AdvanceSignal signal) { heard.push_back(std::string(memberName(signal))); };
  deps.offerTour = [&](MacroTourSurface surface) { heard.push_back("offer " + std::string(memberName(surface))); };
  MacroScreens screens{std::move(deps)};
  const struct {
    const char* name;
    std::function<QObject*(QObject&)> open;
    std::vector<std::string> heard;
  } rows[] = {
      {"the library", [&](QObject& owner) { return screens.openLibrary(&owner); }, {"offer library"}},
      {"the editor page of a new macro",
       [&](QObject& owner) { return screens.openEditorPage(QStringLiteral("new"), &owner); }, {"offer editor"}},
      {"the editor page of macro 7",
       [&](QObject& owner) { return screens.openEditorPage(QStringLiteral("7"), &owner); },
       {"offer editor", "macroSelected"}},
      {"the panel of macro 7", [&](QObject& owner) { return screens.openEditor(QStringLiteral("7"), &owner); },
       {"macroSelected"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    heard.clear();
    QObject owner;
    row.open(owner);
    EXPECT_TRUE(heard.empty()) << "not before the first frame";
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= row.heard.size(); }));
    EXPECT_EQ(heard, row.heard);
    ASSERT_TRUE(waitUntil([&] { return stack.tasks.running() == 0; }));
  }
  heard.clear();
  {
    QObject owner;
    delete screens.openEditorPage(QStringLiteral("7"), &owner);
    delete screens.openLibrary(&owner);
  }
  QObject later;
  screens.openLibrary(&later);
  ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, std::vector<std::string>{"offer library"}) << "only the screen still open asks";
  ASSERT_TRUE(waitUntil([&] { return stack.tasks.running() == 0; }));
}

// The editor page's route names another macro (a copy just opened): the
// same form says so in the log, shows that macro, and moves a tour step
// waiting for a macro on after the frame, as at its opening; back to a new
// macro it sends no signal.
TEST(MacroScreens, AnotherMacrosRouteLoadsItIntoTheSameForm) {
  ScreensWorld world;
  ScriptedMacroRemote& remote = world.remote;
  MacroStack& stack = world.stack;
  remote.sections = {{"Subjective", base::Json::array({macroJson(5, "Knee exam", "Knee: normal.", "DAREDUZIV", "on"),
                                                       macroJson(7, "Hip exam", "Hip: normal.", "DAREDUZIV", "on")})}};
  int selected = 0;
  MacroScreenDeps deps = world.deps();
  deps.tourSignal = [&](AdvanceSignal signal) {
    if (signal == AdvanceSignal::macroSelected) ++selected;
  };
  MacroScreens screens{std::move(deps)};
  screens.ensureLoaded();
  ASSERT_TRUE(waitUntil([&] { return stack.viewModel.state().macros.has_value(); }));
  QObject owner;
  auto* form = qobject_cast<MacroEditorModel*>(screens.openEditor(QStringLiteral("5"), &owner));
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(waitUntil([&] { return selected == 1; }));
  EXPECT_EQ(form->trigger(), QStringLiteral("Knee exam"));

  form->changeRoute(QStringLiteral("7"));
  EXPECT_EQ(form->routeId(), QStringLiteral("7"));
  EXPECT_EQ(form->trigger(), QStringLiteral("Hip exam"));
  EXPECT_EQ(stack.logging.messages("MacroEditor", LogLevel::fine),
            std::vector<std::string>{"Route changed from 5 to 7"});
  EXPECT_EQ(selected, 1) << "not before the frame";
  ASSERT_TRUE(waitUntil([&] { return selected == 2; }));

  form->changeRoute(QStringLiteral("7"));
  form->changeRoute(QStringLiteral("new"));
  EXPECT_EQ(form->trigger(), QString());
  EXPECT_EQ(stack.logging.messages("MacroEditor", LogLevel::fine).size(), 2u) << "the same route again logged";
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  ASSERT_TRUE(waitUntil([&] { return fired; }));
  EXPECT_EQ(selected, 2) << "a new macro moved the tour on";
  ASSERT_TRUE(waitUntil([&] { return stack.tasks.running() == 0; }));
}

// A macro's placeholders keep the keys the server gave them through the
// editor's changes: the save after one of them broke sends the other
// under its own key.
TEST(MacroScreens, TheServersPlaceholderKeysAreSavedAsTheyCame) {
  ScreensWorld world;
  ScriptedMacroRemote& remote = world.remote;
  MacroStack& stack = world.stack;
  base::Json knee = macroJson(20, "Knee exam", "Knee: left exam, normal gait", "DAREDUZIV", "on");
  knee["original_macro_text"] = "Knee: {{side}} exam, {{gait}} gait";
  knee["placeholders"] = {{"side", {{"type", "string"}, {"enum", {"left", "right"}}}},
                          {"gait", {{"type", "string"}, {"default", "normal"}}}};
  remote.sections = {{"Subjective", base::Json::array({knee})}};
  MacroScreenDeps deps = world.deps();
  MacroScreens screens{std::move(deps)};
  screens.ensureLoaded();
  ASSERT_TRUE(waitUntil([&] { return stack.viewModel.state().macros.has_value(); }));
  QObject owner;
  auto* form = qobject_cast<MacroEditorModel*>(screens.openEditor(QStringLiteral("20"), &owner));
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->content(), QStringLiteral("Knee: [left or right] exam, normal gait"));

  // An "i" deleted from the dropdown's text.
  form->textEdited(QStringLiteral("Knee: [left or rght] exam, normal gait"), 17, 17);
  ASSERT_EQ(form->placeholders().size(), 1);
  form->save();
  ASSERT_TRUE(waitUntil([&] { return stack.tasks.running() == 0 && !remote.sent.empty(); }));
  const base::Json& body = remote.sent.front().at("body");
  EXPECT_EQ(body.at("text"), "Knee: [left or rght] exam, {{gait}} gait");
  EXPECT_TRUE(body.at("placeholder_details").contains("gait")) << body.dump();
}

}  // namespace
}  // namespace app::test
