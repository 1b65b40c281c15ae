// The overlay's buttons in the program's composition: the home shell's
// hotkey orchestrator answers the requests the desktop program forwards
// from the pill and the pad (start, Transfer, Delete, close, a tip seen),
// and a tip seen stays seen after a restart. Over the real registry, the
// program's dictation world on a fake engine link and the overlay engine
// on a recording desktop program.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QTemporaryDir>

#include "app/account/account_screen.h"
#include "app/dictation/dictation_world.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/overlay/overlay_engine.h"
#include "app/overlay/signed_out_notice.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/scratchpad/scratchpad_tip_store.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/overlay/fakes/recording_overlay_host.h"
#include "app/tests/shell/support/fake_link_dictation.h"
#include "app/tests/shell/support/registration_world.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

// One run of the program, signed in as account 42, its preferences kept in
// `preferencesFile`.
class OverlayProgram {
 public:
  // With `ehrScratchpad` the account's EHR-scratchpad flag is on.
  explicit OverlayProgram(const std::string& preferencesFile, bool ehrScratchpad = false) {
    world.useBackend(server.baseUrl());
    world.preferencesFile = preferencesFile;
    world.overrides.overlayEngine = [this] {
      return std::make_shared<DesktopOverlayEngine>(OverlayEngineDeps{
          .host = host.host(),
          .screenInfo = host.screenInfo(),
          .registerHandler = [this](uiruntime::MethodHandler handler) { incoming = std::move(handler); },
          .scheduler = world.scheduler,
          .now = [this] { return world.scheduler.now(); },
          .preferences = overlayPreferences,
          .logger = overlayLog});
    };
    EXPECT_EQ(world.registerAll(), nullptr);
    shell = link.shell(world, [this, ehrScratchpad](DictationWorldDeps& deps) {
      deps.overlay = &world.registry.get<DesktopOverlayCtrl>();
      deps.signedOutNotice = &world.registry.get<SignedOutNotice>();
      deps.restoreWindowForRelogin = [this] { ++windowRestores; };
      deps.tipStore = &world.registry.get<ScratchpadTipStore>();
      if (ehrScratchpad) {
        deps.featureFlags = [] { return std::optional(FeatureFlag({.ehrScratchpadEnabled = true})); };
      }
    });
    shell->provideHotkeyOrchestrator(world.registry, nullptr, world.scheduler, world.tasks);
    shell->provideAccountPage(world.registry, world.tasks, [] {});
    SecureStorage& secure = world.registry.get<SecureStorage>();
    secure.write("jwt_token", "user-token");
    secure.write("tarvik_account_id", "42");
    shell->models().appRouter().go("/");
  }
  ~OverlayProgram() {
    shell.reset();
    waitUntil([&] { return world.tasks.running() == 0; });
  }

  // Moves both fake clocks on in small steps until `done` holds, at most a
  // minute of them.
  bool advanceUntil(const std::function<bool()>& done) {
    for (int step = 0; step < 3000 && !done(); ++step) {
      link.clock.advance(std::chrono::milliseconds(20));
      world.scheduler.advance(std::chrono::milliseconds(20));
      uiruntime::testing::drainEvents();
    }
    return done();
  }
  // The orchestrator has filled the overlay's slots.
  bool buttonsWired() {
    return waitUntil([&] { return static_cast<bool>(engine().handlerSlots().onScratchpadClose); });
  }
  // A button's request as the desktop program forwards it.
  void press(std::string method, ChannelValue arguments = {}) {
    incoming(uiruntime::MethodCall{std::move(method), std::move(arguments)}, uiruntime::MethodReply());
  }
  DesktopOverlayEngine& engine() { return world.registry.get<DesktopOverlayEngine>(); }
  DesktopOverlayCtrl& overlay() { return world.registry.get<DesktopOverlayCtrl>(); }
  ScratchpadController& pad() { return shell->dictation()->scratchpad(); }
  // The pad open over dictated words, on a shown overlay.
  void openPad(const Text& text) {
    ASSERT_TRUE(awaitTask(overlay().showOverlay()).value_or(false));
    pad().updateState([](ScratchpadStateFields& next) {
      next.phase = ScratchpadPhase::open;
      next.enabled = true;
    });
    shell->dictation()->padBuffer().loadText(text);
  }

  ScriptedHttpServer server;
  RegistrationWorld world;
  RecordingOverlayHost host{world.scheduler};
  FileLocalPreferences overlayPreferences{std::filesystem::path()};
  CapturingLogger overlayLog;
  uiruntime::MethodHandler incoming;
  FakeLinkDictation link;
  int windowRestores = 0;
  std::unique_ptr<MainAppShell> shell;
};

class MainAppShellOverlayTest : public ::testing::Test {
 protected:
  std::string preferencesFile() const { return folder.filePath("preferences.json").toStdString(); }
  QTemporaryDir folder;
};

TEST_F(MainAppShellOverlayTest, ThePillsStartAndThePadsButtonsReachTheDictation) {
  OverlayProgram program(preferencesFile());
  ASSERT_TRUE(program.buttonsWired());

  program.openPad(U"Chest clear.");
  program.press("scratchpadDelete");
  EXPECT_EQ(program.shell->dictation()->padBuffer().text(), U"");
  EXPECT_EQ(program.pad().state()->phase, ScratchpadPhase::open);

  program.shell->dictation()->padBuffer().loadText(U"No wheeze.");
  program.press("scratchpadTransfer", ChannelMap{{"withoutFormatting", true}});
  EXPECT_TRUE(program.advanceUntil([&] { return !program.host.callsOf("setScratchpadTransferring").empty(); }))
      << "the Transfer never ran";
  EXPECT_TRUE(program.advanceUntil([&] { return !program.pad().transferInProgress(); }));

  program.press("scratchpadClose");
  EXPECT_EQ(program.pad().state()->phase, ScratchpadPhase::idle);
  EXPECT_EQ(program.shell->dictation()->padBuffer().text(), U"");

  // The pill's start button starts a dictation: the engine link is asked
  // for.
  EXPECT_TRUE(program.link.sockets.sockets.empty());
  program.press("startDareduziv");
  EXPECT_TRUE(waitUntil([&] { return !program.link.sockets.sockets.empty(); })) << "the start never reached the engine";
  EXPECT_EQ(program.shell->dictation()->controller().state().status, DareduzivStatus::connecting);
  // The engine refuses each link asked for, so that the start ends before
  // the program does.
  EXPECT_TRUE(program.advanceUntil([&] {
    program.link.refuseNewLinks();
    return program.shell->dictation()->controller().state().status != DareduzivStatus::connecting;
  }));
}

// The pill's start while the sign-in has gone: no dictation starts, the
// main window's snackbar and the overlay say "Please log in again.", and
// the main window comes back for the new sign-in.
TEST_F(MainAppShellOverlayTest, APillStartWhileSignedOutAsksToLogInAgainAndBringsTheWindowBack) {
  OverlayProgram program(preferencesFile());
  ASSERT_TRUE(program.buttonsWired());
  ASSERT_TRUE(awaitTask(program.overlay().showOverlay()).value_or(false));
  program.world.registry.get<SecureStorage>().delete_("jwt_token");
  program.press("startDareduziv");
  EXPECT_TRUE(waitUntil([&] { return !program.world.warningSnackbars.empty(); })) << "no snackbar";
  EXPECT_EQ(program.world.warningSnackbars, std::vector<std::string>{"Please log in again."});
  std::vector<ChannelValue> errors;
  for (const HostCall* call : program.host.callsOf("setOverlayError")) errors.push_back(*argument(*call, "message"));
  EXPECT_EQ(errors, std::vector<ChannelValue>{ChannelValue("Please log in again.")});
  EXPECT_EQ(program.windowRestores, 1);
  EXPECT_TRUE(program.link.sockets.sockets.empty()) << "the start reached the engine";
  EXPECT_TRUE(program.advanceUntil([&] { return !program.overlay().visible(); }));
}

// The no-field notice the pad reported seen is not shown again by the next
// run of the program: the pad's flow state carries it as seen.
TEST_F(MainAppShellOverlayTest, ATipSeenOnThePadStaysSeenAfterARestart) {
  const auto flowStates = [](OverlayProgram& program) {
    std::vector<const HostCall*> states;
    for (const HostCall* call : program.host.callsOf("setOverlayFlowState")) {
      if (const ChannelValue* header = argument(*call, "headerLabel"); header != nullptr && *header == ChannelValue("Scratchpad")) {
        states.push_back(call);
      }
    }
    return states;
  };
  {
    OverlayProgram program(preferencesFile());
    ASSERT_TRUE(program.buttonsWired());
    program.openPad(U"Chest clear.");
    program.press("scratchpadClose");
    const std::vector<const HostCall*> before = flowStates(program);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(*argument(*before.back(), "noFieldNoticeSeen"), ChannelValue(false));
    program.press("scratchpadTipSeen", ChannelMap{{"uiElementKey", std::string(kNoFieldNoticeTipKey)}});
    EXPECT_TRUE(program.world.registry.get<ScratchpadTipStore>().seen(kNoFieldNoticeTipKey));
  }
  OverlayProgram again(preferencesFile());
  ASSERT_TRUE(again.buttonsWired());
  again.openPad(U"Heart rate 72.");
  again.press("scratchpadClose");
  const std::vector<const HostCall*> after = flowStates(again);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(*argument(*after.back(), "noFieldNoticeSeen"), ChannelValue(true));
  EXPECT_EQ(*argument(*after.back(), "resizeHintSeen"), ChannelValue(false));
}

// The pad tells the overlay it stands for an EHR field only when it was
// opened over one, whatever the account's EHR-scratchpad switch: a pad
// opened without a field must not take the keyboard focus.
TEST_F(MainAppShellOverlayTest, ThePadIsAnEhrPadOnlyWhenOpenedOverAnEhrField) {
  struct Case {
    const char* name;
    bool overEhrField;
    bool ehrScratchpad;
  };
  for (const Case c : {Case{"no field", false, false}, Case{"over an EHR field", true, true}}) {
    SCOPED_TRACE(c.name);
    OverlayProgram program(preferencesFile(), true);
    ASSERT_TRUE(program.buttonsWired());
    ASSERT_TRUE(program.shell->dictation()->pad().ehrScratchpadMode()) << "the account's switch is off";
    program.openPad(U"Chest clear.");
    program.pad().setEhrFieldMode(c.overEhrField);
    // The pad shown again after a session pushes its state.
    auto reshown = program.pad().reshowPadAfterSession();
    const HostCall* pushed = nullptr;
    ASSERT_TRUE(program.advanceUntil([&] {
      for (const HostCall* call : program.host.callsOf("setOverlayFlowState")) {
        if (const ChannelValue* header = argument(*call, "headerLabel");
            header != nullptr && *header == ChannelValue("Scratchpad")) {
          pushed = call;
        }
      }
      return pushed != nullptr;
    })) << "the pad's flow state was not pushed";
    ASSERT_TRUE(program.advanceUntil([&] { return reshown.isReady(); }));
    const ChannelValue* ehr = argument(*pushed, "ehrScratchpad");
    ASSERT_NE(ehr, nullptr);
    EXPECT_EQ(*ehr, ChannelValue(c.ehrScratchpad));
  }
}

// Dictated with no field to take it, the words wait in the pad for
// Transfer or Delete; the clinician signs out. The pad leaves with the
// account: emptied and off the screen, and the next clinician's Transfer
// finds nothing to type.
TEST_F(MainAppShellOverlayTest, ThePadLeavesWithTheAccountThatDictatedIntoIt) {
  OverlayProgram program(preferencesFile());
  ASSERT_TRUE(program.buttonsWired());
  program.openPad(U"Ann Example reports chest pain since Monday.");
  program.pad().onSessionStopped();
  auto* page = qobject_cast<AccountScreen*>(program.shell->models().account());
  ASSERT_NE(page, nullptr);

  page->logout();
  AppRouter& router = program.shell->models().appRouter();
  ASSERT_TRUE(program.advanceUntil([&] { return router.locationPath() == "/login"; }));
  EXPECT_EQ(program.pad().state()->phase, ScratchpadPhase::idle);
  EXPECT_EQ(program.shell->dictation()->padBuffer().text(), U"");
  // The overlay, which stays up as the idle pill while another window has
  // the focus, shows the pad no longer: its last flow state is inactive and
  // its last text empty.
  const auto last = [&](const std::string& method, const char* key) -> std::optional<ChannelValue> {
    const std::vector<const HostCall*> calls = program.host.callsOf(method);
    if (calls.empty() || argument(*calls.back(), key) == nullptr) return std::nullopt;
    return *argument(*calls.back(), key);
  };
  EXPECT_TRUE(program.advanceUntil([&] {
    return last("setOverlayFlowState", "flowState") == ChannelValue(std::string("inactive")) &&
           last("updateOverlayTranscript", "text") == ChannelValue(std::string());
  })) << "the pad stayed on the overlay";

  SecureStorage& secure = program.world.registry.get<SecureStorage>();
  secure.write("jwt_token", "next-token");
  secure.write("tarvik_account_id", "43");
  router.go("/");
  const std::size_t transfersBefore = program.host.callsOf("setScratchpadTransferring").size();
  program.press("scratchpadTransfer", ChannelMap{{"withoutFormatting", true}});
  program.advanceUntil([&] { return program.host.callsOf("setScratchpadTransferring").size() > transfersBefore; });
  EXPECT_EQ(program.host.callsOf("setScratchpadTransferring").size(), transfersBefore)
      << "the next account's Transfer ran over the last account's pad";
  EXPECT_EQ(program.shell->dictation()->padBuffer().text(), U"");
}

}  // namespace
}  // namespace app::test
