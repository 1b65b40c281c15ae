// The signed-in home shell in the program's composition, over the real
// registry, the program's dictation world on a fake engine link, its tours,
// its hotkey orchestrator on a scripted desktop's global hotkeys and its
// microphones scripted.
// - The guided practice: while a tour's practice takes dictation, the
//   contextual-edit and Flow hotkeys are the practice's, and the Autofill
//   practice answers the Flow hotkey itself (its first press starts
//   listening, its second maps what was said onto the practice form); with
//   the main window in the background the hotkeys act on the dictation
//   again.
// - The handheld-microphone card and its customisation screen read the
//   current microphone (the selected one, else the first listed) of the
//   list the Audio Settings page shows, and follow it as it changes.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/dictation/dictation_world.h"
#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/audio/local_input_devices.h"
#include "app/hotkeys/handheld/handheld_mic_customization_vm.h"
#include "app/injection/in_app_text_target.h"
#include "app/onboarding/tour_host.h"
#include "app/onboarding/tour_world.h"
#include "app/shell/focus/focus_handlers.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/shell/support/fake_link_dictation.h"
#include "app/tests/shell/support/registration_world.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"
#include "uiruntime/plugins/audio_recorder/fake_audio_recorder.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::HotkeyModifier;
using uiruntime::testing::waitUntil;

const uiruntime::AudioInputDevice kSpeechMike{"alsa:speechmike", "Philips SpeechMike Premium Air"};
const uiruntime::AudioInputDevice kBuiltIn{"alsa:builtin", "Built-in Mic"};

class SignedInShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.useBackend(server.baseUrl());
    world.globalHotkeys = hotkeys;
    recorders.script().devices = {kSpeechMike, kBuiltIn};
    world.audioRecorders = std::make_shared<uiruntime::AudioRecorderFactory>(recorders.factory());
    ASSERT_EQ(world.registerAll(), nullptr);
    shell = link.shell(world, [this](DictationWorldDeps& deps) {
      deps.postSignedUrls = [this](base::Json) -> QCoro::Task<Outcome<base::Json>> {
        ++signedUrlPosts;
        co_return Outcome<base::Json>(base::Json{
            {"signed_urls_map",
             {{"session.wav", "https://uploads.example/session.wav"},
              {"session.json", "https://uploads.example/session.json"}}}});
      };
      deps.uploadIdentity = [] { return std::string("42:token"); };
      deps.uploadsEnabled = [] { return true; };
    });
    shell->provideTours(world.registry, world.tasks);
    shell->provideHotkeyOrchestrator(world.registry, nullptr, world.scheduler, world.tasks);
    shell->provideHotkeySettings(world.registry, world.tasks);
    shell->provideMicrophoneScreens(world.registry);
    // The main window is up and holds the focus, which the boot's in-app
    // dictation follows.
    world.window.show(uiruntime::ShowActivation::activate);
    world.registry.get<InAppDareduziv>().install();
    SecureStorage& secure = world.registry.get<SecureStorage>();
    secure.write("jwt_token", "user-token");
    secure.write("tarvik_account_id", "42");
    shell->models().appRouter().go("/");
    ASSERT_NE(shell->tours(), nullptr) << "the sign-in built no tours";
    ASSERT_TRUE(waitUntil([&] { return hotkeyCount() > 0; })) << "the orchestrator registered no hotkeys";
  }
  void TearDown() override {
    // A dictation a test started ends before the program does.
    for (int step = 0; step < 3000 && shell && shell->dictation() != nullptr &&
                       shell->dictation()->controller().state().status == DareduzivStatus::connecting;
         ++step) {
      link.refuseNewLinks();
      link.clock.advance(std::chrono::milliseconds(20));
      world.scheduler.advance(std::chrono::milliseconds(20));
      uiruntime::testing::drainEvents();
    }
    shell.reset();
    waitUntil([&] { return world.tasks.running() == 0; });
  }

  std::size_t hotkeyCount() const { return hotkeys->registered().size(); }
  // The user presses and lets go of Ctrl+Shift and `key`.
  void chord(char key) {
    ASSERT_EQ(hotkeys->press(key, kChord), 1) << "no hotkey on Ctrl+Shift+" << key;
    hotkeys->release(key, kChord);
  }
  // The Autofill practice of the "flow" tour on screen. Its area, once
  // shown, asks for the practice dictation, which the engine refuses here:
  // the hotkeys then meet an idle dictation.
  TourHost& flowPractice() {
    shell->tours()->controller().startTour(U"flow", true, false);
    TourHost& host = shell->tours()->host();
    EXPECT_EQ(host.layerView().stepId(), "flow_start");
    world.scheduler.advance(TourHost::kPracticeReveal);
    EXPECT_TRUE(waitUntil([&] { return !link.sockets.sockets.empty(); })) << "the practice asked for no dictation";
    for (int step = 0; step < 3000 && dictating(); ++step) {
      link.refuseNewLinks();
      link.clock.advance(std::chrono::milliseconds(20));
      world.scheduler.advance(std::chrono::milliseconds(20));
      uiruntime::testing::drainEvents();
    }
    EXPECT_FALSE(dictating()) << "the refused practice dictation still runs";
    practiceLinks = link.sockets.sockets.size();
    EXPECT_EQ(host.flowPhase(), "waiting");
    return host;
  }
  // A dictation beyond the practice's own.
  bool dictationStarted() const { return link.sockets.sockets.size() > practiceLinks; }
  bool dictating() const {
    const DareduzivStatus status = shell->dictation()->controller().state().status;
    return status == DareduzivStatus::connecting || status == DareduzivStatus::active ||
           status == DareduzivStatus::stopping;
  }
  std::size_t practiceLinks = 0;

  const std::vector<HotkeyModifier> kChord{HotkeyModifier::control, HotkeyModifier::shift};
  ScriptedHttpServer server;
  uiruntime::FakeAudioRecorders recorders;
  RegistrationWorld world;
  std::shared_ptr<uiruntime::FakeGlobalHotkeys> hotkeys = std::make_shared<uiruntime::FakeGlobalHotkeys>();
  FakeLinkDictation link;
  int signedUrlPosts = 0;
  std::unique_ptr<MainAppShell> shell;
};

// The sign-in fetches the upload addresses of the account's first
// dictation, so that its recording is uploaded: the engine link's own
// prefetch may have run before anyone was signed in.
TEST_F(SignedInShellTest, TheSignInFetchesTheUploadAddressesOfTheFirstDictation) {
  ASSERT_TRUE(waitUntil([&] { return shell->dictation()->controller().signedUrls().hasRecord(); }))
      << "no upload addresses after the sign-in (" << signedUrlPosts << " requests)";
  EXPECT_EQ(signedUrlPosts, 1);
}

TEST_F(SignedInShellTest, TheAutofillPracticeTakesTheFlowHotkeyAndNoDictationStarts) {
  TourHost& host = flowPractice();
  ASSERT_TRUE(host.practiceClaimsHotkeys());

  chord('f');
  EXPECT_EQ(host.flowPhase(), "listening") << "the Flow hotkey did not start the practice";
  chord('e');
  world.registry.get<InAppTextTargetRegistry>().deliverCommit("Temperature 98.6, heart rate 72", 1);
  chord('f');
  EXPECT_TRUE(waitUntil([&] { return host.flowPhase() == "filled"; })) << host.flowPhase().toStdString();
  uiruntime::testing::drainEvents();
  EXPECT_FALSE(dictationStarted()) << "a mode hotkey started a dictation during the practice";
  EXPECT_FALSE(dictating());
}

TEST_F(SignedInShellTest, WithTheWindowInTheBackgroundTheFlowHotkeyDictatesAgain) {
  TourHost& host = flowPractice();
  world.window.set_user_focus(false);
  EXPECT_FALSE(host.practiceClaimsHotkeys());

  chord('f');
  EXPECT_TRUE(waitUntil([&] { return dictationStarted(); })) << "the Flow hotkey started no dictation";
  EXPECT_EQ(host.flowPhase(), "waiting");
}

// The user info the sign-in could not fetch (the backend down, here not
// answering it) is asked for again as a dictation starts, at the latest.
TEST_F(SignedInShellTest, ADictationStartAsksAgainForTheUserInfoThatFailed) {
  const auto userInfoAsks = [&] {
    return std::count_if(server.requests().begin(), server.requests().end(),
                         [](const SeenRequest& r) { return r.path == "/v1/tarvik/tarvik_user/user_info"; });
  };
  shell->provideAccountPage(world.registry, world.tasks, [] {});
  ASSERT_TRUE(waitUntil([&] { return userInfoAsks() >= 1 && world.tasks.running() == 0; }));
  const auto asked = userInfoAsks();
  QCoro::Task<Outcome<Unit>> starting = shell->dictation()->controller().start(StartOptions{.trigger = "hotkey"});
  EXPECT_TRUE(waitUntil([&] { return userInfoAsks() > asked; })) << "the start asked nothing again";
}

TEST_F(SignedInShellTest, TheHandheldCardAndScreenShowTheMicrophoneOfTheListAndFollowIt) {
  auto* card = qobject_cast<HandheldMicrophoneCardVM*>(shell->models().handheldMicCard());
  auto* screen = qobject_cast<HandheldMicCustomizationVM*>(shell->models().handheldMic());
  ASSERT_NE(card, nullptr);
  ASSERT_NE(screen, nullptr);
  int cardChanges = 0;
  QObject::connect(card, &HandheldMicrophoneCardVM::changed, [&] { ++cardChanges; });

  // The first listed microphone, chosen as the list loads.
  AudioSettingsViewModel& list = world.registry.get<AudioSettingsViewModel>();
  ASSERT_TRUE(waitUntil([&] { return list.state().selectedDevice.has_value(); })) << "the list never loaded";
  EXPECT_TRUE(card->hasHandheld());
  EXPECT_EQ(card->deviceName(), "Philips SpeechMike Premium Air");
  EXPECT_EQ(card->status(), "Detected");
  EXPECT_EQ(screen->detectedLabel(), "Philips SpeechMike Premium");
  EXPECT_EQ(screen->shownLabel(), "Philips SpeechMike Premium");

  // The user selects the built-in microphone.
  cardChanges = 0;
  runTask(list.selectDevice(localInputDevices({kBuiltIn})[0]));
  EXPECT_GT(cardChanges, 0) << "the card did not follow the list";
  EXPECT_FALSE(card->hasHandheld());
  EXPECT_EQ(screen->detectedLabel(), "");
  EXPECT_EQ(screen->shownLabel(), "Nuance PowerMic III");

  // A label the user picked stays as the list changes.
  screen->chooseModel("Nuance PowerMic IV");
  runTask(list.selectDevice(localInputDevices({kSpeechMike})[0]));
  EXPECT_EQ(card->deviceName(), "Philips SpeechMike Premium Air");
  EXPECT_EQ(screen->detectedLabel(), "Philips SpeechMike Premium");
  EXPECT_EQ(screen->shownLabel(), "Nuance PowerMic IV");
}

}  // namespace
}  // namespace app::test
