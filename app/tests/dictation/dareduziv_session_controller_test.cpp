// The dictation controller over the real engine link client on scripted
// sockets: the test plays the engine, answering the requests the
// controller sends and sending it events, on a clock it advances.
#include "app/dictation/dareduziv_session_controller.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/engine_session_driver.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;
using Status = DareduzivStatus;

// Fixture shared by the tests below. Each test gets its own rig and controller: the test triggers
// something, plays the engine's reply or event, moves the clock, then reads the state, the sent
// requests, the log and what the rig's scripted parts recorded.
class DareduzivControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { controller = makeController(); }

  // `adjust` runs on the rig's dependencies before the fixture fills in its own, so whatever it
  // puts in `debug`, `postSignedUrls`, `uploadIdentity`, `uploadsEnabled` or `listenDeviceChanges`
  // is overwritten. It suits the remaining dependencies, such as the store listeners of the later
  // fixtures.
  std::unique_ptr<DareduzivSessionController> makeController(
      std::function<void(DareduzivControllerDeps&)> adjust = {}) {
    DareduzivControllerDeps deps = rig.deps(logger);
    if (adjust) adjust(deps);
    deps.debug = [this](std::string_view line) { debugLines.emplace_back(line); };
    // Every request for upload URLs fails as if offline and is counted. Starts in these tests
    // therefore run without signed URLs, and `signedUrlPosts` tells how often the controller
    // asked.
    deps.postSignedUrls = [this](base::Json) -> QCoro::Task<Outcome<base::Json>> {
      ++signedUrlPosts;
      co_return Outcome<base::Json>(makeFailure<NetworkFailure>("offline"));
    };
    deps.uploadIdentity = [] { return std::string("user-1"); };
    deps.uploadsEnabled = [] { return true; };
    // Keeps one listener, which a test calls directly to play a device change. Unsubscribing
    // empties it, so an empty `deviceListener` means that the controller is not watching.
    deps.listenDeviceChanges = [this](std::function<void(const AudioDeviceChangeEvent&)> listener) {
      deviceListener = std::move(listener);
      return Unsubscribe([this] { deviceListener = nullptr; });
    };
    return std::make_unique<DareduzivSessionController>(std::move(deps));
  }

  // Requests still open end at their limits, so that no task is left
  // suspended.
  void TearDown() override {
    // The limits run on the scripted clock, so they pass here without real waiting. The controller
    // still exists at this point, and `drainEvents` lets the tasks that were woken run to their
    // end.
    clock.advance(60s);
    drainEvents();
  }

  void connectLink() { engine.connect(); }
  // The first warning logged with this message.
  std::optional<test::LogEntry> warningLogged(const std::string& message) const {
    for (const test::LogEntry& entry : logger.at(test::LogEntry::Level::warning)) {
      if (entry.message == message) return entry;
    }
    return std::nullopt;
  }
  // The requests of one type that the engine has not answered yet.
  std::vector<base::Json> unanswered(const std::string& type) { return engine.unanswered(type); }
  // Counts every request of the type, answered or not, whereas `unanswered` drops those that
  // already have a reply.
  int sentCount(const std::string& type) { return static_cast<int>(engine.sent(type).size()); }
  // Answers the oldest open request of `type`, once one was sent.
  base::Json answer(const std::string& type, base::Json reply = {{"success", true}}) {
    return engine.answer(type, std::move(reply));
  }
  void event(const std::string& type, base::Json payload) { engine.event(type, std::move(payload)); }
  // The usual successful reply. Its device id "7" and endpoint "{usb}" are those of the USB
  // Headset that the boot prewarm puts in the cache, so the tests look for the same "7" in the
  // active microphone and in the engine's device choices.
  static base::Json openedUsb() {
    return {{"success", true},
            {"session_id", "s1"},
            {"opened_device", {{"device_id", "7"}, {"device_name", "USB Headset"}, {"windows_endpoint_id", "{usb}"}}}};
  }
  // A hotkey start answered by the engine: the session.start request (its
  // keys beside "type" and "request_id").
  base::Json startSession(base::Json reply = openedUsb(), StartOptions options = {.trigger = "hotkey"}) {
    // The start is launched but not awaited until its request has been answered; awaiting it first
    // would wait for a reply that nobody has given yet. The outcome goes to `result`, because the
    // return value is the request.
    auto starting = controller->start(options);
    const base::Json request = answer("session.start", std::move(reply));
    result = awaitTask(std::move(starting));
    return request;
  }
  // Matches a whole message; `loggedStarting` takes a prefix, for lines whose end holds details
  // the test does not fix.
  bool logged(const std::string& message) const {
    const auto all = logger.messages();
    return std::find(all.begin(), all.end(), message) != all.end();
  }
  bool loggedStarting(const std::string& prefix) const {
    const auto all = logger.messages();
    return std::any_of(all.begin(), all.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }
  const DareduzivState& state() const { return controller->state(); }
  // Puts the controller in a status directly, keeping the other fields through `copyWith`. None of
  // the work of a real start or stop happens, so neither a request is sent nor the start
  // generation raised.
  void setStatus(Status status) {
    controller->updateState([status](const DareduzivState& s) {
      DareduzivState next = s.copyWith();
      next.status = status;
      return next;
    });
  }
  // An active phone-microphone session whose stop leaves it stopping.
  void startPhoneSessionWithASlowStop() {
    connectLink();
    // A live relay makes the start choose the phone, and the stream must be there too: without one
    // the start fails with "Phone microphone disconnected".
    relay.live = {true};
    relay.stream = PhoneAudioStream{};
    startSession();
    // A failed ASSERT returns from this helper and not from the test that called it, so the
    // callers check `relay.onLost` themselves before using it.
    ASSERT_TRUE(result->ok());
    // The scripted stop leaves the status at stopping until the test sets it to idle, which lets
    // the test decide how long the stop lasts.
    end.duringStop = [this] { setStatus(Status::stopping); };
  }

  // Declared first because the references below and `engine` are bound to it during construction,
  // and destroyed after them.
  test::ScriptedControllerRig rig;
  test::FakeEngineClock& clock = rig.clock;
  test::FakeSocketFactory& sockets = rig.sockets;
  CorvaneClient& client = rig.client;
  test::EngineSessionDriver engine{rig};
  test::CapturingLogger logger;
  // Lines given to the `debug` dependency, kept apart from the entries that `logger` captures.
  std::vector<std::string> debugLines;
  test::Calls& calls = rig.calls;
  test::ScriptedDictationOverlay& overlay = rig.overlay;
  test::ScriptedPostEdit& postEdit = rig.postEdit;
  test::ScriptedPhoneRelay& relay = rig.relay;
  test::ScriptedDictationSettings& settings = rig.settings;
  test::RecordingTelemetry& telemetry = rig.telemetry;
  test::ScriptedSessionEnd& end = rig.end;
  test::ScriptedAudioSettings& audio = rig.audio;
  test::ScriptedEngineMicrophones& mics = rig.mics;
  int signedUrlPosts = 0;
  // Outcome of the last `startSession`; empty until that helper has run, so it is tested before it
  // is dereferenced where the start itself is in question.
  std::optional<Outcome<Unit>> result;
  std::function<void(const AudioDeviceChangeEvent&)> deviceListener;
  // Declared last, so it is destroyed first. Its dependencies capture this fixture and write to
  // `debugLines` and `deviceListener`, which therefore have to outlive it.
  std::unique_ptr<DareduzivSessionController> controller;
};

// A manual pick: the chosen device is both the whole device list and the selection. `sequence`
// orders the picks, and a prewarm for sequence 1 counts as stale once 2 has arrived.
AudioDeviceChangeEvent picked(Text id, Text label, std::int64_t sequence) {
  LocalInputDevice device({.id = id, .label = label});
  return AudioDeviceChangeEvent{.devices = {device},
                                .selected = device,
                                .origin = AudioDeviceChangeOrigin::manualSelection,
                                .sequence = sequence};
}

// Follows a whole start from a cold microphone cache: resolution, prime, request, activation, then
// the records kept about it.
TEST_F(DareduzivControllerTest, AStartResolvesTheMicrophoneStartsTheSessionAndBecomesActive) {
  connectLink();
  // The boot prewarm resolved the saved microphone already.
  EXPECT_EQ(mics.requests, (std::vector<std::string>{"audio.sync_local_devices", "devices.list", "audio.select_device"}));
  // Emptying the cache makes the start resolve the microphone itself, and clearing the two
  // recordings below removes what the boot prewarm left in them. Otherwise the checks after the
  // start could be met by the prewarm's requests.
  controller->micCache().invalidate();
  audio.saved = test::micPreference(U"{usb}", Text(U"USB Headset"));
  mics.requests.clear();
  mics.choices.clear();
  const base::Json request = startSession();
  ASSERT_TRUE(result && result->ok()) << (result ? toUtf8(result->failure().message()) : "no result");
  EXPECT_EQ(state().status, Status::active);
  EXPECT_EQ(state().engineConnection, EngineConnectionState::connected);
  EXPECT_EQ(state().sttUpstream, SttUpstreamState::connecting);
  EXPECT_EQ(mics.requests, (std::vector<std::string>{"audio.sync_local_devices", "devices.list", "audio.select_device"}));
  ASSERT_EQ(mics.choices.size(), 1u);
  // The resolution asks the engine for exactly the chosen device, so that it cannot quietly open
  // another one.
  EXPECT_TRUE(mics.choices[0].requireExactOpen);
  const base::Json& payload = request;
  ASSERT_TRUE(controller->activeStartAttemptId());
  EXPECT_EQ(payload["start_attempt_id"], *controller->activeStartAttemptId());
  const std::string dictationId = payload["dareduziv_uuid"].get<std::string>();
  // The attempt and the dictation carry separate ids: one names this try at starting, the other is
  // the id that the tracker keeps for the dictation.
  EXPECT_NE(dictationId, *controller->activeStartAttemptId());
  // The failed prefetch leaves the URL out of the request altogether, and a local microphone
  // leaves out `audio_source`, which the phone case sets to "websocket".
  EXPECT_FALSE(payload.contains("wav_signed_url"));
  EXPECT_FALSE(payload.contains("audio_source"));
  EXPECT_EQ(payload["stt_mode"], "ASSEMBLY");
  EXPECT_EQ(payload["auth_token"], "jwt-1");
  EXPECT_EQ(payload["build_channel"], "dev");
  EXPECT_EQ(sentCount("audio.prime_capture"), 1);
  EXPECT_TRUE(std::count(debugLines.begin(), debugLines.end(),
                         "Signed URL prefetch not ready — starting without upload URLs"));
  EXPECT_TRUE(logged("Dareduziv session active"));
  EXPECT_EQ(controller->events().activeMicrophone().engineDeviceId, std::optional<Text>(U"7"));
  EXPECT_EQ(relay.dictating, (std::vector<bool>{false, true}));
  EXPECT_EQ(settings.currentMode, "ASSEMBLY");
  EXPECT_EQ(controller->tracker().current().trigger, "hotkey");
  EXPECT_EQ(controller->tracker().current().dareduzivId, dictationId);
  ASSERT_FALSE(telemetry.events.empty());
  EXPECT_EQ(telemetry.events.back(), R"(START {"trigger":"hotkey","machine_id":"m-1"})");
  EXPECT_EQ(controller->perf().samples("dareduziv_start").size(), 1u);
  EXPECT_TRUE(controller->health().state()->timeToStartMs.has_value());
  // The session's pushes follow activation.
  answer("personal_dictionary.update");
  answer("commands.configure");
}

// The boot prewarm has filled the cache, so the start goes without the sync, list and select
// requests. Clearing `mics.requests` first keeps the prewarm's own three from being counted.
TEST_F(DareduzivControllerTest, AWarmCacheHitSendsNoDeviceRequest) {
  connectLink();
  mics.requests.clear();
  startSession();
  ASSERT_TRUE(result->ok());
  EXPECT_TRUE(mics.requests.empty());
  EXPECT_TRUE(logged("Skipping mic pre-select — warm cache hit (local=\"USB Headset\", engineRef=\"7\", endpoint=\"{usb}\")"));
}

// The phone's audio comes over the link, so there is no local device to resolve or to prime. The
// request says so with `audio_source`, and the stream is attached to the client once the engine
// has accepted.
TEST_F(DareduzivControllerTest, ThePhoneMicrophoneStartsWithoutAPrimeOrAResolution) {
  connectLink();
  mics.requests.clear();
  relay.live = {true};
  relay.stream = PhoneAudioStream{};
  const base::Json request = startSession({{"success", true}, {"opened_device", {{"device_id", "phone"}}}});
  ASSERT_TRUE(result->ok());
  EXPECT_TRUE(mics.requests.empty());
  EXPECT_EQ(request["audio_source"], "websocket");
  EXPECT_EQ(sentCount("audio.prime_capture"), 0);
  EXPECT_TRUE(logged("Remote audio forwarding started (phone mic active)"));
  EXPECT_TRUE(client.phoneAudioAttached());
}

// The engine's event overtakes its own reply, so its timings have to be held until the session
// becomes active.
TEST_F(DareduzivControllerTest, ThePipelineStartedBeforeTheReplyGivesTheTimingLinesAtActivation) {
  connectLink();
  auto starting = controller->start({.trigger = "hotkey"});
  // The request has to be out before the clock moves. The steps up to the request are then stamped
  // 0 ms, and what follows it 120 ms.
  ASSERT_TRUE(waitUntil([&] { return !unanswered("session.start").empty(); }));
  clock.advance(120ms);
  // The 42 is the engine's own measurement and is passed on unchanged, while the 120 is read from
  // the controller's clock as this event arrives.
  event("pipeline.started", {{"capture_live_ms", 42}, {"opened_device", {{"device_name", "USB Headset"}}}});
  answer("session.start", openedUsb());
  ASSERT_TRUE(awaitTask(std::move(starting))->ok());
  EXPECT_TRUE(loggedStarting("start_path_breakdown mic_resolve_done_ms=0 prime_capture_fired_ms=0 "
                             "start_session_rpc_begin_ms=0 start_session_rpc_done_ms=120 overlay_connecting_ms=120 "
                             "pipeline_started_received_ms=120 engine_capture_live_ms=42 (capture_live"));
  EXPECT_TRUE(logged("Capture live timing: time_to_audio_feed_ms=42 (engine session_start→PCM in ring for STT "
                     "backlog); time_to_pipeline_started_ms=120 (press→pipeline.started). Overlay "
                     "Starting/Connecting are visual-only. fallbackReason=none opened=USB Headset"));
  EXPECT_EQ(controller->health().state()->timeToAudioFeedMs, 42);
  EXPECT_EQ(controller->health().state()->timeToPipelineStartedMs, 120);
  ASSERT_TRUE(controller->events().activeMicrophone().engineDeviceId);
  // A second pipeline.started in the session gives no second timing; naming
  // no opened device, it leaves the session's microphone unknown.
  event("pipeline.started", {{"capture_live_ms", 7}, {"fallback_reason", "busy"}});
  EXPECT_EQ(controller->events().activeMicrophone(), SessionEventHandlers::ActiveMicrophone{});
  const auto all = logger.messages();
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& m) { return m.rfind("Capture live", 0) == 0; }),
            1);
  EXPECT_TRUE(logged("Engine reported pipeline.started fallback_reason=\"busy\""));
}

// The counterpart of the test above: the timing lines depend on `pipeline.started`, and a session
// that becomes active without it logs neither of them.
TEST_F(DareduzivControllerTest, WithoutAPipelineStartedNoTimingLineAtActivation) {
  connectLink();
  startSession();
  ASSERT_TRUE(result->ok());
  EXPECT_FALSE(loggedStarting("start_path_breakdown"));
  EXPECT_FALSE(loggedStarting("Capture live timing"));
}

// Starts that are turned away before any work. In each row the status, the start generation and
// the number of "session.start" requests must be the same afterwards.
TEST_F(DareduzivControllerTest, StartGuards) {
  connectLink();
  // A null `line` means that no particular log line is checked. A null `failure` means that the
  // call reports success although nothing was started: asking again during a dictation is no
  // error. `tracked` tells whether the refusal is logged as a failed start.
  struct Row {
    const char* name;
    Status status;
    bool signedIn;
    const char* line;
    const char* failure;
    bool tracked;
  };
  const std::array rows{
      Row{"signed out", Status::idle, false, "Refusing dictation start while signed out (trigger=hotkey)",
          "Please log in again.", true},
      Row{"already active", Status::active, true, nullptr, nullptr, false},
      Row{"already connecting", Status::connecting, true,
          "Ignoring start request while dictation is already connecting (trigger=hotkey)", nullptr, false},
  };
  for (const Row& row : rows) {
    // Written out rather than through `setStatus`, with the same effect: the status is forced and
    // the other fields are copied.
    controller->updateState([&](const DareduzivState& s) {
      DareduzivState next = s.copyWith();
      next.status = row.status;
      return next;
    });
    settings.signedIn = row.signedIn;
    logger.clear();
    const int starts = sentCount("session.start");
    // Read before the call, because a start that got past the guards would raise it and so
    // supersede the session already running.
    const std::int64_t generation = controller->core().startGeneration();
    const auto outcome = awaitTask(controller->start({.trigger = "hotkey"}));
    ASSERT_TRUE(outcome) << row.name;
    EXPECT_EQ(outcome->ok(), row.failure == nullptr) << row.name;
    if (row.failure) {
      EXPECT_EQ(toUtf8(outcome->failure().message()), row.failure) << row.name;
    }
    if (row.line) {
      EXPECT_TRUE(logged(row.line)) << row.name;
    }
    EXPECT_EQ(logged("Dareduziv failed to start"), row.tracked) << row.name;
    EXPECT_EQ(state().status, row.status) << row.name;
    EXPECT_EQ(controller->core().startGeneration(), generation) << row.name;
    EXPECT_EQ(sentCount("session.start"), starts) << row.name;
  }
  // The recorded calls are not cleared between rows; this one belongs to the signed-out row, the
  // one row in which `signedIn` is false.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "overlay signed out"), calls.end());
}

// A logout that is waiting at the gate already refuses new dictations with the signed-out message,
// and the status stays idle instead of turning to error.
TEST_F(DareduzivControllerTest, ADeferredLogoutCountsAsSignedOut) {
  controller->gate().deferLogout([] {});
  const auto outcome = awaitTask(controller->start({.trigger = "hotkey"}));
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(toUtf8(outcome->failure().message()), "Please log in again.");
  EXPECT_EQ(state().status, Status::idle);
}

// Stopping does not block a new start the way connecting and active do. The new start takes over
// and reaches active.
TEST_F(DareduzivControllerTest, AStartWhileStoppingSupersedesThePriorSession) {
  connectLink();
  controller->updateState([](const DareduzivState& s) {
    DareduzivState next = s.copyWith();
    next.status = Status::stopping;
    return next;
  });
  startSession();
  ASSERT_TRUE(result->ok());
  EXPECT_TRUE(logged("Start requested while stopping — superseding prior session (trigger=hotkey)"));
  // The stopping status was set by hand and no start came before, so this start is generation 1.
  EXPECT_EQ(controller->core().startGeneration(), 1);
  EXPECT_EQ(state().status, Status::active);
}

// Unlike the signed-out refusal, a policy block sets the error status and records in
// `startBlocked` which kind of block it was. The link is not connected here, so the refusal does
// not depend on the engine.
TEST_F(DareduzivControllerTest, AnUpdatePolicyBlockFailsTheStartWithItsMessage) {
  settings.decision = UpdateDecisionState({.lastSuccessful = UpdateDecisionRequiredUpdate({.reasonCode =
                                                                                               UpdateReasonCode::belowHardMinimum})});
  const auto outcome = awaitTask(controller->start({.trigger = "hotkey"}));
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(state().status, Status::error);
  EXPECT_EQ(state().startBlocked, StartBlock(RequiredUpdateStartBlock{}));
  EXPECT_TRUE(logged("Blocking dictation start due to update policy: belowHardMinimum"));
  ASSERT_FALSE(telemetry.events.empty());
  // Compares the start of the event only, since the JSON after the name may hold further fields.
  EXPECT_EQ(telemetry.events.front().rfind("UPDATE_POLICY_BLOCKED_DAREDUZIV_START {", 0), 0u);
  EXPECT_EQ(telemetry.errors, (std::vector<std::string>{"start_failed"}));
}

// A refused start is seen where it was asked for: the pill for a hotkey or
// a microphone's button, even while it was hidden; the main window for its
// own button and the tour.
TEST_F(DareduzivControllerTest, ARefusedStartIsShownWhereItWasAskedFor) {
  const std::string blocked = "A required update must be installed before you can start dictation. Please update to "
                              "continue.";
  struct Row {
    const char* trigger;
    bool onThePill;
  };
  const std::array rows{
      Row{"hotkey", true},
      Row{"hid_device_record", true},
      Row{"icon_click", false},
      Row{"onboarding_tour", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.trigger);
    settings.decision = UpdateDecisionState(
        {.lastSuccessful = UpdateDecisionRequiredUpdate({.reasonCode = UpdateReasonCode::belowHardMinimum})});
    // The previous row ended in an error, so each row begins again from idle, with a hidden
    // overlay and empty recordings. What is found afterwards then belongs to this row's trigger.
    setStatus(Status::idle);
    overlay.shown = false;
    calls.clear();
    telemetry.snackbars.clear();
    const auto outcome = awaitTask(controller->start({.trigger = row.trigger, .showOverlay = true}));
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->ok());
    // `calls` holds the overlay's refusal together with its full text, so this checks the message
    // as well as the place.
    const bool onPill = std::find(calls.begin(), calls.end(), "overlay refusal " + blocked) != calls.end();
    EXPECT_EQ(onPill, row.onThePill);
    EXPECT_EQ(overlay.shown, row.onThePill);
    // In the main window the refusal stands in the state's error strip.
    if (!row.onThePill) {
      EXPECT_EQ(state().errorMessage, blocked);
    }
    EXPECT_TRUE(telemetry.snackbars.empty());
    // Whatever the pill was shown for goes again.
    clock.advance(DareduzivSessionController::kErrorOverlayHide);
    EXPECT_FALSE(overlay.shown);
  }
}

// A success that names no opened device does not prove that the right microphone is recording. The
// start therefore counts as failed, and the session that the engine reports as started is stopped
// again.
TEST_F(DareduzivControllerTest, AReplyWithoutAnOpenedDeviceFailsClosed) {
  connectLink();
  startSession({{"success", true}, {"session_id", "s1"}});
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(state().status, Status::error);
  EXPECT_EQ(state().errorMessage,
            std::optional<std::string>("Could not start dictation on \"USB Headset\". Please re-select the microphone "
                                       "and try again."));
  EXPECT_EQ(sentCount("session.stop"), 1);
  // The cached microphone is dropped with the failure, so the next start cannot take the warm path
  // with the same device and has to resolve it anew.
  EXPECT_FALSE(controller->micCache().entry());
  EXPECT_FALSE(logged("Dareduziv session active"));
  // The error hides the overlay 3 s later.
  overlay.shown = true;
  clock.advance(3000ms);
  EXPECT_FALSE(overlay.shown);
}

// The engine's own error text becomes both the outcome's message and the one shown in the state. A
// stop is sent even though the engine reported that the start had failed.
TEST_F(DareduzivControllerTest, AFailedSessionStartStopsAndFails) {
  connectLink();
  startSession({{"success", false}, {"error", "Audio device busy"}});
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(toUtf8(result->failure().message()), "Audio device busy");
  EXPECT_EQ(state().errorMessage, std::optional<std::string>("Audio device busy"));
  EXPECT_EQ(sentCount("session.stop"), 1);
  const std::optional<test::LogEntry> warning = warningLogged("Dareduziv failed to start");
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->tag, "SessionTracker");
  EXPECT_EQ(warning->code, "dareduziv_start_failed");
  // The two parts of the entry differ: `data` has the reason sorted into a class, here "mic" for
  // "Audio device busy", while `values` carries the text itself.
  EXPECT_EQ(warning->data, (LogData{{"trigger", "hotkey"}, {"reason", "mic"}}));
  EXPECT_EQ(warning->values, (LogValues{{"reason", std::string("Audio device busy")}}));
}

// The relay is live when the microphone is chosen, so the start takes the phone path and sends no
// prime. With no stream left to attach after the reply, the start fails and stops the session that
// the engine has just opened.
TEST_F(DareduzivControllerTest, ThePhoneGoneBeforeTheReplyFailsTheStart) {
  connectLink();
  relay.live = {true};
  relay.stream = std::nullopt;
  startSession({{"success", true}, {"opened_device", {{"device_id", "phone"}}}});
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(toUtf8(result->failure().message()), "Phone microphone disconnected");
  EXPECT_EQ(state().errorMessage, std::optional<std::string>("Phone microphone disconnected"));
  EXPECT_EQ(sentCount("session.stop"), 1);
  EXPECT_EQ(sentCount("audio.prime_capture"), 0);
}

// The user lets go between the request and its reply. The start still counts as a success, but it
// goes straight to stopping, so that what was spoken can be drained and committed.
TEST_F(DareduzivControllerTest, AReplyAfterTheUserLetGoGoesToStopping) {
  connectLink();
  auto starting = controller->start({.trigger = "hotkey"});
  // The stop request must fall while the reply is outstanding, so the test waits for the request
  // to leave before it calls `noteStopRequested`.
  ASSERT_TRUE(waitUntil([&] { return !unanswered("session.start").empty(); }));
  controller->noteStopRequested();
  answer("session.start", openedUsb());
  ASSERT_TRUE(awaitTask(std::move(starting))->ok());
  EXPECT_EQ(state().status, Status::stopping);
  EXPECT_FALSE(logged("Dareduziv session active"));
  EXPECT_TRUE(logged("Start completed after stop was requested — arming commit drain without entering active"));
  EXPECT_EQ(sentCount("session.stop"), 1);
  // The dictation id is kept although the session was not active, so the drain still belongs to a
  // known dictation.
  EXPECT_TRUE(controller->tracker().current().dareduzivId.has_value());
}

// Two timelines run side by side on the clock: the link's reconnect at 2000 ms and the end of the
// error display at 3000 ms. The reconnect must not clear the error early.
TEST_F(DareduzivControllerTest, AnEngineDropWhileActiveEndsTheSessionAndStopsTheOrphanOnReconnect) {
  connectLink();
  startSession();
  ASSERT_TRUE(result->ok());
  overlay.shown = true;
  // Code 1006 is the WebSocket code for a connection that ended without a close frame, which is
  // how a lost engine appears.
  closeSocket(sockets.last(), 1006, "");
  drainEvents();
  EXPECT_EQ(state().status, Status::error);
  ASSERT_TRUE(state().errorMessage);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "overlay error " + *state().errorMessage), calls.end());
  EXPECT_EQ(*controller->health().state()->failureBreakdown.find(U"websocket_dropped_during_session"), 1);
  // The link comes back within the engine's grace: the orphaned session is
  // stopped once.
  clock.advance(2000ms);
  openSocket(sockets.last());
  drainEvents();
  EXPECT_EQ(sentCount("session.stop"), 1);
  EXPECT_EQ(state().status, Status::error);
  EXPECT_TRUE(overlay.shown);
  // 3 s after the drop the error goes: the overlay hides at once and the
  // dictation is idle.
  clock.advance(1000ms);
  // 2000 ms passed before the reconnect and 1000 ms after it, which makes the 3000 ms counted from
  // the drop.
  EXPECT_FALSE(overlay.shown);
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_FALSE(state().errorMessage);
}

// Each connection sends the dictionary and the command hints again. With one connection before the
// drop and one after it, every count below is two.
TEST_F(DareduzivControllerTest, ALinkFlapWhileIdlePushesTwiceAndRaisesTheGeneration) {
  connectLink();
  answer("personal_dictionary.update");
  closeSocket(sockets.last(), 1006, "");
  drainEvents();
  // Gives the client time for its next attempt, so that `sockets.last()` below is the socket of
  // the new connection.
  clock.advance(2000ms);
  openSocket(sockets.last());
  drainEvents();
  EXPECT_TRUE(waitUntil([&] { return sentCount("personal_dictionary.update") == 2; }));
  EXPECT_EQ(sentCount("commands.configure"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "overlay engine"), 2);
  // The first prefetch failed, so the second connection asks again.
  EXPECT_EQ(signedUrlPosts, 2);
}

// The recognition upstream's state follows the engine's reports once the session is active; a
// report that comes earlier must not show the overlay as live.
TEST_F(DareduzivControllerTest, TheRecognitionUpstreamConnectsOnlyWhileActiveAndRemembersAFailover) {
  connectLink();
  auto starting = controller->start({.trigger = "hotkey"});
  ASSERT_TRUE(waitUntil([&] { return !unanswered("session.start").empty(); }));
  // Called directly while the start still waits for its reply. The report is ignored and the state
  // stays at connecting.
  controller->onSttUpstreamConnected(true, std::nullopt);
  EXPECT_EQ(state().sttUpstream, SttUpstreamState::connecting);
  answer("session.start", openedUsb());
  ASSERT_TRUE(awaitTask(std::move(starting))->ok());
  // The code that names the failover comes with this event, while the "connected" event after it
  // carries none. `usingBackupProvider` can be true afterwards only because the controller
  // remembered the failover.
  event("stt.status", {{"state", "reconnecting"}, {"code", "provider_failover"}, {"attempts", 1}});
  EXPECT_EQ(state().sttUpstream, SttUpstreamState::reconnecting);
  event("stt.status", {{"state", "connected"}});
  EXPECT_EQ(state().sttUpstream, SttUpstreamState::connected);
  EXPECT_TRUE(state().usingBackupProvider);
  EXPECT_TRUE(logged("STT upstream connected — overlay live (backup provider)"));
  EXPECT_TRUE(controller->health().state()->timeToSttConnectedMs.has_value());
  // Connected is not final: a later "connecting" takes the state back.
  event("stt.status", {{"state", "connecting"}});
  EXPECT_EQ(state().sttUpstream, SttUpstreamState::connecting);
}

// Both kinds of event feed several records at once, so each is checked wherever it should arrive.
TEST_F(DareduzivControllerTest, LevelsAndActivityReachTheOverlayAndTheHealthRecord) {
  connectLink();
  startSession();
  ASSERT_TRUE(result->ok());
  overlay.shown = true;
  // Moves the clock before the first activity, so the time to the first token is 250 ms. The
  // second activity leaves that time alone and adds to the characters: 12 + 3 = 15.
  clock.advance(250ms);
  event("stt.activity", {{"char_count", 12}});
  event("stt.activity", {{"char_count", 3}});
  event("audio.amplitude", {{"rms", 0.4}});
  EXPECT_EQ(controller->health().state()->timeToFirstTokenMs, 250);
  EXPECT_EQ(controller->health().state()->transcriptCharsReceived, 15);
  EXPECT_EQ(postEdit.tokenActivity, 2);
  EXPECT_EQ(overlay.levels, (std::vector<double>{0.4}));
  EXPECT_DOUBLE_EQ(state().audioLevel, 0.4);
  // After the session's listeners are gone, nothing more arrives.
  controller->cancelSessionSubscriptions();
  event("audio.amplitude", {{"rms", 0.9}});
  EXPECT_EQ(overlay.levels.size(), 1u);
  EXPECT_FALSE(controller->core().sessionRunning());
}

// The first event has an empty `user_message`, so the built-in text is shown; the second brings
// its own text, which is used as it is.
TEST_F(DareduzivControllerTest, PreInjectUnavailable) {
  connectLink();
  startSession();
  ASSERT_TRUE(result->ok());
  event("pre_inject.unavailable", {{"reason", "timeout"}, {"user_message", ""}, {"disable_verbatim", false}});
  const std::string shown = "Speak your own punctuation is unavailable right now. Automatic punctuation is on.";
  EXPECT_NE(std::find(calls.begin(), calls.end(), "overlay warning " + shown), calls.end());
  EXPECT_EQ(telemetry.snackbars, (std::vector<std::string>{shown}));
  // `disable_verbatim` was false in the first event, so the user is warned but the setting is left
  // alone. The second event sets it to true and causes the one disabling call.
  EXPECT_EQ(settings.disableCalls, 0);
  const std::optional<test::LogEntry> warning = warningLogged("Pre-inject unavailable");
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->code, "qwen_pre_inject_failed");
  EXPECT_EQ(warning->data, (LogData{{"reason", "timeout"}}));
  EXPECT_EQ(*controller->health().state()->failureBreakdown.find(U"qwen_pre_inject_failed"), 1);
  event("pre_inject.unavailable", {{"reason", "x"}, {"user_message", "Off for now"}, {"disable_verbatim", true}});
  // Waits instead of checking at once, because the setting may be changed by a task that finishes
  // after the event has been handled.
  EXPECT_TRUE(waitUntil([&] { return settings.disableCalls == 1; }));
  EXPECT_EQ(telemetry.snackbars.back(), "Off for now");
}

// A correction replaces the first match in the last segment and nothing else. With pain → ache,
// the last segment becomes "ache in arm, pain again", while the "pain" in the earlier segment
// stays; a word that does not occur changes nothing.
TEST_F(DareduzivControllerTest, PostEditCorrectionsChangeTheLatestSegmentOnce) {
  connectLink();
  startSession();
  ASSERT_TRUE(result->ok());
  controller->updateState([](const DareduzivState& s) {
    DareduzivState next = s.copyWith();
    next.transcriptSegments = std::vector<std::string>{"the pain in chest", "pain in arm, pain again"};
    // An unrelated field set beforehand, to show that applying corrections keeps the rest of the
    // state.
    next.errorMessage = "kept";
    return next;
  });
  ASSERT_TRUE(postEdit.corrections);
  postEdit.corrections({{"pain", "ache"}, {"missing", "none"}});
  EXPECT_EQ(state().transcriptSegments.get(),
            (std::vector<std::string>{"the pain in chest", "ache in arm, pain again"}));
  // The whole transcript is rebuilt from the segments, joined with a space, so it shows the
  // correction too.
  EXPECT_EQ(state().transcript.get(), "the pain in chest ache in arm, pain again");
  EXPECT_EQ(state().errorMessage, std::optional<std::string>("kept"));
  // A publication for an older session's generation is ignored.
  const auto corrections = postEdit.corrections;
  // Raises the generation as a new start would. The callback copied above still belongs to the
  // former one, and its correction is dropped.
  controller->core().beginStart();
  corrections({{"chest", "back"}});
  EXPECT_EQ(state().transcriptSegments.get()[0], "the pain in chest");
}

// The notice has to wait until the stop is over. The order is loss, stop with its own reason,
// idle, and then the message.
TEST_F(DareduzivControllerTest, ThePhoneMicrophoneLostMidSessionStopsAndTellsTheUser) {
  startPhoneSessionWithASlowStop();
  ASSERT_TRUE(relay.onLost);
  relay.onLost();
  // Handling the loss removes the handler, so the same loss cannot stop the session twice.
  EXPECT_FALSE(relay.onLost);
  EXPECT_EQ(end.stops, (std::vector<std::string>{"phone_mic_lost"}));
  clock.advance(50ms);
  // Plays the end of the stop, 50 ms after the loss. The next 25 ms step lets the controller see
  // the idle status and show the notice.
  setStatus(Status::idle);
  clock.advance(25ms);
  EXPECT_EQ(state().errorMessage, std::optional<std::string>("Phone microphone disconnected — dictation stopped."));
  EXPECT_NE(std::find(calls.begin(), calls.end(), "overlay error Phone microphone disconnected — dictation stopped."),
            calls.end());
  // 3 s later the overlay hides at once.
  overlay.shown = true;
  // Stops one millisecond short of the 3000 ms, so the two checks fix the exact moment at which
  // the overlay hides.
  clock.advance(2999ms);
  EXPECT_TRUE(overlay.shown);
  clock.advance(1ms);
  EXPECT_FALSE(overlay.shown);
}

// The wait for the stop has a limit. After it, the message would come too late to be linked with
// the loss, so none is shown even when the dictation becomes idle.
TEST_F(DareduzivControllerTest, APhoneLossWhoseStopOutlastsFourSecondsShowsNoNotice) {
  startPhoneSessionWithASlowStop();
  ASSERT_TRUE(relay.onLost);
  relay.onLost();
  // 170 steps of 25 ms make 4250 ms, just beyond the four seconds.
  for (int i = 0; i < 170; ++i) clock.advance(25ms);
  setStatus(Status::idle);
  clock.advance(25ms);
  EXPECT_FALSE(state().errorMessage);
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "overlay error Phone microphone disconnected — dictation stopped."),
            calls.end());
}

// Two starts overlap, and the older one fails after the newer has begun. The older start reports
// its failure to its own caller but must not touch the state or stop the engine, since both now
// belong to the newer one.
TEST_F(DareduzivControllerTest, AnErrorInASupersededStartLeavesTheNewerSession) {
  connectLink();
  test::ManualGate gate;
  // The start that reaches this gate waits there and throws once it is opened, which lets the test
  // place the error after the second start.
  settings.throwAfter = &gate;
  auto first = controller->start({.trigger = "hotkey"});
  ASSERT_TRUE(waitUntil([&] { return gate.waiting(); }));
  // The first start was cancelled meanwhile and a second one began.
  setStatus(Status::idle);
  auto second = controller->start({.trigger = "hotkey"});
  gate.open();
  const auto firstOutcome = awaitTask(std::move(first));
  ASSERT_TRUE(firstOutcome);
  EXPECT_FALSE(firstOutcome->ok());
  EXPECT_EQ(state().status, Status::connecting);
  EXPECT_FALSE(state().errorMessage);
  // A "session.stop" here would end the session that the second start is about to open.
  EXPECT_EQ(sentCount("session.stop"), 0);
  EXPECT_TRUE(loggedStarting("Error in superseded start ignored (gen=1 currentGen=2)"));
  answer("session.start", openedUsb());
  ASSERT_TRUE(awaitTask(std::move(second))->ok());
  EXPECT_EQ(state().status, Status::active);
}

// The same error as above with no newer start, so it is handled in full: the engine is stopped and
// the state shows the failure. The caller and the state get the same cause under different
// prefixes.
TEST_F(DareduzivControllerTest, AnErrorInTheCurrentStartStopsTheEngineAndFails) {
  connectLink();
  test::ManualGate gate;
  settings.throwAfter = &gate;
  auto starting = controller->start({.trigger = "hotkey"});
  ASSERT_TRUE(waitUntil([&] { return gate.waiting(); }));
  gate.open();
  const auto outcome = awaitTask(std::move(starting));
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(toUtf8(outcome->failure().message()), "Start failed: settings store closed");
  EXPECT_EQ(state().errorMessage, std::optional<std::string>("Unexpected error: settings store closed"));
  EXPECT_EQ(sentCount("session.stop"), 1);
}

// The watch begins with the connection and ends with its loss, so a device change has no listener
// while there is no engine to prepare.
TEST_F(DareduzivControllerTest, DeviceChangesAreWatchedOnlyWhileTheLinkIsUp) {
  EXPECT_FALSE(deviceListener);
  connectLink();
  ASSERT_TRUE(deviceListener);
  closeSocket(sockets.last(), 1006, "");
  drainEvents();
  EXPECT_FALSE(deviceListener);
}

// A pick made outside a dictation prepares the engine and the cache, so that the next start finds
// them warm. The saved preference is left as it was, which the unchanged count of `audio.writes`
// shows.
TEST_F(DareduzivControllerTest, AnIdlePickPrewarmsTheEngineAndCachesWithoutSaving) {
  connectLink();
  // The engine has to list the device as well, since the local pick is matched to the engine's
  // device, here through the endpoint "{desk}".
  mics.devices.push_back(test::engineAudioDevice(U"9", U"Desk Mic", U"Windows WASAPI", U"{desk}"));
  mics.requests.clear();
  const std::size_t writes = audio.writes.size();
  deviceListener(picked(U"{desk}", U"Desk Mic", 1));
  ASSERT_TRUE(waitUntil([&] { return logged("Prewarm select ok: \"Desk Mic\" (endpoint=\"{desk}\", reason=idle_manual_selection)"); }));
  EXPECT_EQ(mics.requests, (std::vector<std::string>{"audio.sync_local_devices", "devices.list", "audio.select_device"}));
  ASSERT_TRUE(controller->micCache().entry());
  EXPECT_EQ(controller->micCache().entry()->preference->localEndpointId->value, U"{desk}");
  EXPECT_EQ(audio.writes.size(), writes);
}

// Of two quick picks, the later one wins, even if the earlier one's device sync finishes last.
TEST_F(DareduzivControllerTest, AnOvertakenIdlePrewarmSendsNothingMore) {
  connectLink();
  mics.devices.push_back(test::engineAudioDevice(U"9", U"Desk Mic", U"Windows WASAPI", U"{desk}"));
  mics.requests.clear();
  mics.choices.clear();
  test::ManualGate gate;
  mics.syncGate = &gate;
  deviceListener(picked(U"{desk}", U"Desk Mic", 1));
  ASSERT_TRUE(waitUntil([&] { return gate.waiting(); }));
  // The first prewarm is already held at the gate. Removing the gate here lets the second one pass
  // and finish while the first still waits.
  mics.syncGate = nullptr;
  deviceListener(picked(U"{usb}", U"USB Headset", 2));
  ASSERT_TRUE(waitUntil([&] { return logged("Prewarm select ok: \"USB Headset\" (endpoint=\"{usb}\", reason=idle_manual_selection)"); }));
  // The first prewarm resumes only now, with sequence 1 against the current 2. It stops before
  // selecting a device, so the one recorded choice is "7" and the cache still holds "{usb}".
  gate.open();
  drainEvents();
  ASSERT_EQ(mics.choices.size(), 1u);
  EXPECT_EQ(mics.choices[0].deviceId, std::optional<std::string>("7"));
  EXPECT_TRUE(std::count(debugLines.begin(), debugLines.end(),
                         "Ignoring stale idle mic prewarm completion (seq=1 current=2 device=\"Desk Mic\")"));
  EXPECT_EQ(controller->micCache().entry()->preference->localEndpointId->value, U"{usb}");
}

// The link was not brought up, so the watch is started by hand. The pick then meets an engine that
// is not connected, and the prewarm ends with a debug line and no request.
TEST_F(DareduzivControllerTest, AnIdleChangeWithoutTheEngineSendsNothing) {
  controller->watchDeviceChanges();
  ASSERT_TRUE(deviceListener);
  mics.connected = false;
  mics.requests.clear();
  deviceListener(picked(U"{usb}", U"USB Headset", 1));
  ASSERT_TRUE(waitUntil([&] {
    return std::count(debugLines.begin(), debugLines.end(),
                      "Idle mic prewarm skipped — Engine not connected (reason=idle_manual_selection)") == 1;
  }));
  EXPECT_TRUE(mics.requests.empty());
}

// During a dictation a pick changes the microphone without leaving the active status. In contrast
// to a pick made while idle, this one is also written to the saved settings.
TEST_F(DareduzivControllerTest, APickDuringASessionSwitchesTheEngineMicrophoneInPlace) {
  connectLink();
  startSession();
  ASSERT_TRUE(result->ok());
  mics.devices.push_back(test::engineAudioDevice(U"9", U"Desk Mic", U"Windows WASAPI", U"{desk}"));
  deviceListener(picked(U"{desk}", U"Desk Mic", 1));
  ASSERT_TRUE(waitUntil([&] { return controller->events().activeMicrophone().localId == std::optional<Text>(U"{desk}"); }));
  EXPECT_EQ(state().status, Status::active);
  EXPECT_TRUE(waitUntil([&] { return !audio.writes.empty() && audio.writes.back()->localEndpointId->value == U"{desk}"; }));
}

// The controller goes (the program quits) while one of its microphone
// helpers waits on the engine; the engine's reply comes afterwards.
class ControllerEndTest;
// Uses member pointers of the class declared above, while that class takes this struct as its
// parameter type; the forward declaration breaks the circle.
struct WaitingHelperCase {
  const char* name;
  // Leaves the helper waiting at the engine's device sync.
  void (ControllerEndTest::*leaveWaiting)();
};
// GoogleTest calls this to print a parameter. Without it a failure would show the bytes of the
// struct instead of the case's name.
void PrintTo(const WaitingHelperCase& c, std::ostream* out) { *out << c.name; }

// The three ways into a waiting helper are public because the instantiation below takes their
// addresses from outside the class.
class ControllerEndTest : public DareduzivControllerTest, public ::testing::WithParamInterface<WaitingHelperCase> {
 public:
  void bootResolution() {
    // Set before connecting, because the connection itself starts the boot resolution that is to
    // be held.
    mics.syncGate = &gate;
    connectLink();
  }
  void idlePrewarm() {
    // The boot resolution runs ungated here, so the helper that later waits at the gate is the one
    // started by the pick.
    connectLink();
    pickDeskMic();
  }
  void midSessionSwitch() {
    connectLink();
    // With a session active, the same pick starts a switch of the running microphone instead of an
    // idle prewarm.
    startSession();
    ASSERT_TRUE(result->ok());
    pickDeskMic();
  }

 protected:
  void pickDeskMic() {
    mics.devices.push_back(test::engineAudioDevice(U"9", U"Desk Mic", U"Windows WASAPI", U"{desk}"));
    mics.syncGate = &gate;
    deviceListener(picked(U"{desk}", U"Desk Mic", 1));
  }
  test::ManualGate gate;
};

TEST_P(ControllerEndTest, AHelperWaitingOnTheEngineEndsWithTheController) {
  (this->*GetParam().leaveWaiting)();
  // The helper has to be suspended at the sync before the controller goes; otherwise the test
  // would not cover the resumption.
  ASSERT_TRUE(waitUntil([&] { return gate.waiting(); }));
  controller.reset();
  // Counted after the controller has gone. The opened gate delivers the engine's reply, and a
  // helper that still went on would add its next request to this number.
  const std::size_t requests = mics.requests.size();
  gate.open();
  drainEvents();
  EXPECT_EQ(mics.requests.size(), requests);
}

INSTANTIATE_TEST_SUITE_P(Helpers, ControllerEndTest,
                         ::testing::Values(WaitingHelperCase{"BootResolution", &ControllerEndTest::bootResolution},
                                           WaitingHelperCase{"IdlePrewarm", &ControllerEndTest::idlePrewarm},
                                           WaitingHelperCase{"MidSessionSwitch", &ControllerEndTest::midSessionSwitch}),
                         [](const ::testing::TestParamInfo<WaitingHelperCase>& info) { return std::string(info.param.name); });

// The controller goes while its start waits on the engine (the link's
// connect, then "session.start"): the start ends with it, and the engine's
// late answer resumes nothing.
TEST_F(DareduzivControllerTest, AStartWaitingOnTheEngineEndsWithTheController) {
  struct Case {
    const char* name;
    bool linkUp;
  };
  // The first case holds the start at the connect and the second at the reply to "session.start",
  // the two places where it waits on the engine.
  for (const Case& c : {Case{"connect", false}, Case{"session.start", true}}) {
    SCOPED_TRACE(c.name);
    // Each round needs a new controller, since the round before destroyed its own. The first round
    // replaces the one made by `SetUp`.
    controller = makeController();
    if (c.linkUp) connectLink();
    const std::size_t socketsBefore = sockets.sockets.size();
    auto starting = controller->start({.trigger = "hotkey"});
    if (c.linkUp) {
      ASSERT_TRUE(waitUntil([&] { return !unanswered("session.start").empty(); }));
    } else {
      ASSERT_TRUE(waitUntil([&] { return sockets.sockets.size() > socketsBefore; }));
    }
    controller.reset();
    // Checked with no event processing in between: destroying the controller finishes the start's
    // task at once, so a caller awaiting it is not left hanging.
    ASSERT_TRUE(starting.isReady());
    // Counts the four request types that the controller sends. The link client belongs to the rig
    // and outlives the controller, so other traffic on the link says nothing about it.
    const auto controllerFrames = [&] {
      int n = 0;
      for (const char* type : {"session.start", "session.stop", "personal_dictionary.update", "commands.configure"}) {
        n += sentCount(type);
      }
      return n;
    };
    const int sent = controllerFrames();
    if (c.linkUp) {
      answer("session.start", openedUsb());
    } else {
      // The connection that the start was waiting for comes up late. No session request and no
      // dictionary or command push may follow it.
      openSocket(sockets.last());
    }
    drainEvents();
    EXPECT_EQ(controllerFrames(), sent);
    // Also runs out any time limit that is still pending, in case one of them would resume the
    // start.
    clock.advance(60s);
    drainEvents();
  }
}

// The stores' changes reach the engine: the dictionary as it changes, new
// enrichments with the current dictionary, the macro list's hints during a
// session.
class StorePushTest : public DareduzivControllerTest {
 protected:
  // Builds the controller itself instead of calling the base `SetUp`, because the listeners have
  // to be in place when the controller subscribes.
  void SetUp() override {
    controller = makeController([this](DareduzivControllerDeps& deps) {
      deps.dictionaryEntries = [this] { return dictionary; };
      deps.listenDictionary = [this](auto listener) {
        subscribed.push_back("dictionary");
        dictionaryListener = std::move(listener);
        // A list that is already known is reported at once on subscribing, as the later check for
        // "dictionary 0 entries" relies on. The enrichments and the macros are reported only when
        // a test calls their listeners.
        if (dictionary) dictionaryListener(*dictionary);
        return Unsubscribe([this] { dictionaryListener = nullptr; });
      };
      deps.listenEnrichments = [this](auto listener) {
        subscribed.push_back("enrichments");
        enrichmentListener = std::move(listener);
        return Unsubscribe([this] { enrichmentListener = nullptr; });
      };
      deps.listenMacros = [this](auto listener) {
        subscribed.push_back("macros");
        macroListener = std::move(listener);
        return Unsubscribe([this] { macroListener = nullptr; });
      };
    });
  }
  // The controller's end cancels the listeners held here.
  void TearDown() override {
    // The base part comes first, since it finishes open requests while the controller still
    // exists. The controller is then reset here and not by the base's destructor: unsubscribing
    // writes to the listeners of this class, which are destroyed before the base's members.
    DareduzivControllerTest::TearDown();
    controller.reset();
  }
  void changeDictionary(std::vector<PersonalDictionaryEntry> entries) {
    // Stored before the listener is called, because the controller can also read the current list
    // through `dictionaryEntries` and both must agree.
    dictionary = std::move(entries);
    dictionaryListener(*dictionary);
    drainEvents();
  }
  // The entries of the last dictionary push the engine has not answered.
  base::Json openPushEntries() {
    const auto open = unanswered("personal_dictionary.update");
    // With no open push this is an empty value, so a wait on its size goes on until the push has
    // been sent.
    return open.empty() ? base::Json() : open.back()["entries"];
  }

  // The correct text is all capitals, from which the push derives the casing rule "uppercase".
  static PersonalDictionaryEntry dvt() {
    return PersonalDictionaryEntry({.id = 4, .misspelledText = U"dvt", .correctText = U"DVT"});
  }
  // The two texts have 9 and 10 characters, the numbers expected in the debug line that hides the
  // words.
  static PersonalDictionaryEntry metoprolol() {
    return PersonalDictionaryEntry({.id = 5, .misspelledText = U"metoprolo", .correctText = U"metoprolol"});
  }

  // The stores the controller listened to, in its order.
  std::vector<std::string> subscribed;
  // None: the list is not known yet (loading or failed).
  std::optional<std::vector<PersonalDictionaryEntry>> dictionary = std::vector<PersonalDictionaryEntry>();
  // These three are called by the tests to play a change in a store, and are empty once the
  // controller has unsubscribed.
  std::function<void(const std::vector<PersonalDictionaryEntry>&)> dictionaryListener;
  std::function<void(const std::vector<DictionaryEnrichment>&)> enrichmentListener;
  std::function<void()> macroListener;
};

// The macro list, then the dictionary, then its enrichments: a push of the
// dictionary with its enrichments comes after the dictionary's own.
TEST_F(StorePushTest, TheControllerListensToTheMacrosTheDictionaryThenItsEnrichments) {
  EXPECT_EQ(subscribed, (std::vector<std::string>{"macros", "dictionary", "enrichments"}));
}

TEST_F(StorePushTest, TheDictionaryAndItsEnrichmentsArePushedWhenTheyChange) {
  connectLink();
  // Answers the pushes made on connecting, so that the entries read below come from the change and
  // not from the first push of the empty list.
  answer("personal_dictionary.update");
  answer("commands.configure");
  changeDictionary({dvt(), metoprolol()});
  ASSERT_TRUE(waitUntil([&] { return openPushEntries().size() == 2; }));
  EXPECT_EQ(openPushEntries()[0]["misspelled"], "dvt");
  EXPECT_EQ(openPushEntries()[0]["casing_rule"], "uppercase");
  EXPECT_FALSE(openPushEntries()[1].contains("category"));
  EXPECT_NE(std::find(calls.begin(), calls.end(), "dictionary 2 entries"), calls.end());
  // The entries are the user's words: the line gives their shapes.
  EXPECT_EQ(std::count(debugLines.begin(), debugLines.end(),
                       "Personal dict from API: id=5 misspelled=\u2039" "9 chars\u203a correct=\u2039" "10 chars\u203a"),
            1);
  // "metoprolo" is also the beginning of "metoprolol", so one search covers both the misspelled
  // and the correct word.
  for (const std::string& line : debugLines) EXPECT_EQ(line.find("metoprolo"), std::string::npos) << line;
  answer("personal_dictionary.update");

  // An empty enrichment list pushes nothing; a new one goes with the
  // current dictionary.
  enrichmentListener({});
  drainEvents();
  EXPECT_TRUE(unanswered("personal_dictionary.update").empty());
  // The enrichment is joined to its entry by id: 5 is metoprolol, the second entry, which now
  // carries the category it lacked in the push before.
  enrichmentListener({DictionaryEnrichment({.entryId = 5, .preferredDisplay = U"Metoprolol", .category = U"drug"})});
  ASSERT_TRUE(waitUntil([&] { return openPushEntries().size() == 2; }));
  EXPECT_EQ(openPushEntries()[1]["category"], "drug");
  EXPECT_EQ(openPushEntries()[1]["preferred_display"], "Metoprolol");
  answer("personal_dictionary.update");
  // One push on connecting, one for the changed list and one for the enrichment; the empty
  // enrichment list added none.
  EXPECT_EQ(sentCount("personal_dictionary.update"), 3);
}

// A connection while the list is still loading must not clear the
// engine's dictionary with an empty one; the list goes once it is known.
class UnknownDictionaryPushTest : public StorePushTest {
 protected:
  void SetUp() override {
    // Cleared before the base builds the controller, because subscribing would otherwise report
    // the default list, which is known and empty. An empty list may be pushed; an unknown one may
    // not.
    dictionary.reset();
    StorePushTest::SetUp();
  }
};

TEST_F(UnknownDictionaryPushTest, AConnectionBeforeTheListIsKnownPushesNoDictionary) {
  connectLink();
  // Once the command hints have been answered, the connection's pushes are under way, so the
  // absence of a dictionary push is not just a matter of looking too early.
  answer("commands.configure");
  drainEvents();
  EXPECT_EQ(sentCount("personal_dictionary.update"), 0);
  // Enrichments without a known list push nothing either.
  enrichmentListener({DictionaryEnrichment({.entryId = 4, .category = U"condition"})});
  drainEvents();
  EXPECT_EQ(sentCount("personal_dictionary.update"), 0);
  changeDictionary({dvt()});
  ASSERT_TRUE(waitUntil([&] { return openPushEntries().size() == 1; }));
  EXPECT_EQ(openPushEntries()[0]["misspelled"], "dvt");
}

// A start while the list had failed to load (the backend down at the
// start of the program) asks for it again; while it still cannot be had
// the user is told that the dictation runs without it, and a list that
// loads instead reaches the engine and tells nobody anything.
class FailedDictionaryStartTest : public StorePushTest {
 protected:
  // Differs from the base in that the dictionary listener is only stored and not called on
  // subscribing, and in that the request to reload is captured.
  void SetUp() override {
    dictionary.reset();
    controller = makeController([this](DareduzivControllerDeps& deps) {
      deps.dictionaryEntries = [this] { return dictionary; };
      deps.listenDictionary = [this](auto listener) {
        dictionaryListener = std::move(listener);
        return Unsubscribe([this] { dictionaryListener = nullptr; });
      };
      // Keeps the callback instead of answering it, so the test chooses when the reload settles
      // and whether the list was loaded (true) or not (false).
      deps.reloadDictionaryIfFailed = [this](std::function<void(bool)> settled) { asked.push_back(std::move(settled)); };
    });
  }
  std::vector<std::function<void(bool)>> asked;
};

TEST_F(FailedDictionaryStartTest, TheUserIsToldWhenTheSessionRunsWithoutTheDictionary) {
  connectLink();
  answer("commands.configure");
  startSession();
  ASSERT_TRUE(result->ok());
  ASSERT_EQ(asked.size(), 1u) << "the start did not ask for the dictionary";
  // The reload settles after the session has become active, and the user is still told: by the
  // overlay, in the state's notice and in the log.
  asked.front()(false);
  EXPECT_NE(std::find(calls.begin(), calls.end(), std::string("overlay warning ") +
                                                      DareduzivSessionController::kWithoutDictionary),
            calls.end());
  EXPECT_EQ(state().noticeMessage, std::string(DareduzivSessionController::kWithoutDictionary));
  EXPECT_TRUE(logged("Dictating without the personal dictionary: it could not be loaded"));
}

TEST_F(FailedDictionaryStartTest, AListThatLoadsAtTheStartReachesTheEngineAndNobodyIsWarned) {
  connectLink();
  answer("commands.configure");
  startSession();
  ASSERT_EQ(asked.size(), 1u);
  // The loaded list arrives through the ordinary dictionary listener, and the callback then
  // reports success. The push comes from the change itself.
  changeDictionary({dvt()});
  asked.front()(true);
  ASSERT_TRUE(waitUntil([&] { return openPushEntries().size() == 1; }));
  for (const std::string& call : calls) EXPECT_EQ(call.rfind("overlay warning", 0), std::string::npos) << call;
  EXPECT_FALSE(state().noticeMessage);
}

TEST_F(StorePushTest, WithTheEngineDownAChangeIsLoggedAndNothingIsSent) {
  // Comes from the report on subscribing, before any connection: the empty list is recorded even
  // with the engine down.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "dictionary 0 entries"), calls.end());
  changeDictionary({dvt()});
  enrichmentListener({DictionaryEnrichment({.entryId = 4})});
  drainEvents();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "dictionary 1 entries"), calls.end());
  // A change in a store does not open a connection either; with no socket there is nothing through
  // which a push could have gone.
  EXPECT_TRUE(sockets.sockets.empty());
}

TEST_F(StorePushTest, TheMacroListRefreshesTheHintsOnlyDuringAnActiveSession) {
  connectLink();
  answer("personal_dictionary.update");
  answer("commands.configure");
  // Outside a dictation the changed macros send nothing, so the count stays at the one push made
  // on connecting.
  macroListener();
  drainEvents();
  EXPECT_EQ(sentCount("commands.configure"), 1);
  // The status alone decides here: no session was started, yet the next change sends the hints a
  // second time.
  setStatus(Status::active);
  macroListener();
  answer("commands.configure");
  EXPECT_EQ(sentCount("commands.configure"), 2);
  // The controller's end ends its store listeners.
  controller.reset();
  EXPECT_FALSE(dictionaryListener || enrichmentListener || macroListener);
}

}  // namespace
}  // namespace app
