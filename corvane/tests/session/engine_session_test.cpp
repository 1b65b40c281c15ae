// Session start, its failure paths, the stop that start and shut-down need,
// and capture priming, driven over the real UI link with scripted
// microphone, recognition, voice-activity and recorder components.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/log.h"
#include "corvane/session/engine.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_lifecycle.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::MicScript;
using test::read_until;
using test::send_json;
using test::SttScript;
using test::types_of;
using test::WsTestClient;

constexpr const char* kSttUserMessage =
    "Failed to connect to transcription service. Check your network connection and try again.";
constexpr const char* kMicUserMessage = "Failed to start microphone. Check audio device and permissions.";

bool contains(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
bool any_starts_with(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

Json start_command(std::string_view request_id, Json fields = Json::object()) {
  if (!fields.contains("start_attempt_id")) fields["start_attempt_id"] = std::string("a-") + std::string(request_id);
  return command("session.start", request_id, std::move(fields));
}

class SessionTest : public ::testing::Test {
 protected:
  explicit SessionTest(HarnessOptions options = {}) : h(std::move(options)) {}
  void SetUp() override {
    ASSERT_TRUE(h.start());
    client = &h.connect();
  }
  // Sends a start and reads up to its response.
  std::vector<Json> start_session(std::string_view request_id, Json fields = Json::object()) {
    EXPECT_TRUE(send_json(*client, start_command(request_id, std::move(fields))));
    return read_until(*client, "session.start.response", std::string(request_id));
  }
  std::vector<Json> stop_session(std::string_view request_id) {
    EXPECT_TRUE(send_json(*client, command("session.stop", request_id)));
    return read_until(*client, "pipeline.stopped");
  }

  EngineHarness h;
  WsTestClient* client = nullptr;
  base::log::Capture capture;
};

TEST_F(SessionTest, StartSendsPipelineStartedBeforeItsResponseAndRunsTheSession) {
  const auto frames = start_session("r1", Json{{"dareduziv_uuid", "2f1c9a7e-88b0"}, {"build_channel", "beta"}});
  ASSERT_EQ(types_of(frames), (std::vector<std::string>{"pipeline.started", "session.start.response"}));
  const Json& started = frames[0]["payload"];
  EXPECT_EQ(started["session_id"], "2f1c9a7e-88b0");
  EXPECT_EQ(started["request_id"], "r1");
  EXPECT_EQ(started["start_attempt_id"], "a-r1");
  EXPECT_EQ(started["opened_device"]["device_name"], "Desk Mic");
  EXPECT_FALSE(started.contains("requested_device"));  // empty maps stay out
  EXPECT_TRUE(started.contains("capture_live_ms"));     // the scripted open writes a chunk
  const Json& response = frames[1];
  EXPECT_EQ(response["success"], true);
  EXPECT_EQ(response["session_id"], "2f1c9a7e-88b0");

  EXPECT_TRUE(h.engine->pipeline_running());
  EXPECT_EQ(h.engine->session().session_id, "2f1c9a7e-88b0");
  EXPECT_EQ(h.mic_script->starts, 1);
  EXPECT_TRUE(h.mic_script->running);
  EXPECT_EQ(h.stt_script->clients_built, 2);  // the construction's and the session's own
  EXPECT_EQ(h.stt_script->session_ids.back(), "2f1c9a7e-88b0");
  EXPECT_EQ(h.stt_script->build_channels, std::vector<std::string>{"beta"});
  EXPECT_EQ(h.stt_script->runs_begun, 1);
  EXPECT_EQ(h.vad_script->resets, 1);
  EXPECT_EQ(h.vad_script->runs, 1);
  const auto lines = capture.messages("corvane.engine");
  EXPECT_TRUE(contains(lines, "Starting audio pipeline (source=microphone, request_id=r1, start_attempt_id=a-r1)..."));
  EXPECT_TRUE(any_starts_with(lines, "Parallel startup complete: mic open + STT handshake overlapped ("));
  EXPECT_TRUE(any_starts_with(lines, "Audio pipeline started (request_id=r1, start_attempt_id=a-r1, "
                                     "opened_device=Desk Mic, capture_live_ms="));
}

TEST_F(SessionTest, AStopAnswersBeforeItsStatsAndStoppedEventAndFreesTheEngineForTheNextStart) {
  start_session("r1", Json{{"dareduziv_uuid", "first"}});
  ASSERT_TRUE(send_json(*client, command("session.stop", "s1")));
  auto frames = read_until(*client, "session.stop.response", std::string("s1"));
  ASSERT_TRUE(frames.back().is_object());
  // The next press goes out as soon as the stop is answered (the stop's
  // first phase runs detached, so the start may wait for it).
  ASSERT_TRUE(send_json(*client, start_command("r2", Json{{"dareduziv_uuid", "second"}})));
  for (const Json& frame : read_until(*client, "session.start.response", std::string("r2"))) frames.push_back(frame);
  std::vector<std::string> order;
  for (const std::string& type : types_of(frames)) {
    if (type != "audio.amplitude") order.push_back(type);
  }
  ASSERT_EQ(order, (std::vector<std::string>{"session.stop.response", "session.stats", "pipeline.stopped",
                                             "pipeline.started", "session.start.response"}));
  const Json* stats = test::first_of(frames, "session.stats");
  EXPECT_EQ((*stats)["payload"]["session_id"], "first");
  EXPECT_EQ(frames.back()["success"], true);
  EXPECT_EQ(frames.back()["session_id"], "second");
  // At most it waits for the first phase, never for the detached second.
  EXPECT_FALSE(contains(capture.messages("corvane.engine"), "Pipeline teardown timed out; starting new session anyway"));
}

TEST_F(SessionTest, TheAppLeavingARunningSessionStartsTheGraceAndAReconnectCancelsIt) {
  const std::string scheduled = "All clients disconnected \u2014 scheduling auto-stop in 5 s";
  const std::string cancelled = "Client reconnected \u2014 auto-stop cancelled";
  start_session("r1");
  client->close();
  ASSERT_TRUE(h.run_until([&] { return contains(capture.messages("corvane.engine"), scheduled); }));
  WsTestClient& again = h.connect();
  ASSERT_TRUE(h.run_until([&] { return contains(capture.messages("corvane.engine"), cancelled); }));
  EXPECT_TRUE(h.engine->pipeline_running());

  // Without a running session the app may come and go freely.
  ASSERT_TRUE(send_json(again, command("session.stop", "s1")));
  read_until(again, "pipeline.stopped");
  again.close();
  h.connect();
  const auto lines = capture.messages("corvane.engine");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), scheduled), 1);
}

// The engine's formatter compiles what the app pushes; a push with a field
// that is not text fails in the handler and answers nothing.
TEST_F(SessionTest, PersonalDictionaryPushesReachTheFormatter) {
  ASSERT_TRUE(send_json(*client, command("personal_dictionary.update", "d1",
                                         Json{{"entries", Json::array({Json{{"misspelled", "dih"},
                                                                            {"correct", "Dad Island Hospital"}}})}})));
  const auto frames = read_until(*client, "personal_dictionary.update.response", "d1");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back()["count"], 1);
  ASSERT_TRUE(h.run_until([&] {
    return contains(capture.messages("corvane.formatter"), "Personal dictionary updated: 1 entries (0 enriched)");
  }));

  ASSERT_TRUE(send_json(*client, command("personal_dictionary.update", "d2",
                                         Json{{"entries", Json::array({Json{{"misspelled", "dih"},
                                                                            {"correct", nullptr}}})}})));
  ASSERT_TRUE(h.run_until([&] {
    return any_starts_with(capture.messages(), "Command handler failed for personal_dictionary.update");
  }));
  const auto updates = capture.messages("corvane.formatter");
  EXPECT_EQ(std::count_if(updates.begin(), updates.end(),
                          [](const std::string& l) { return l.rfind("Personal dictionary updated", 0) == 0; }),
            1);
}

TEST_F(SessionTest, ADuplicateStartChangesNothingAndAnswersWithTheRunningSession) {
  start_session("r1", Json{{"dareduziv_uuid", "first"}});
  const auto frames = start_session("r2", Json{{"dareduziv_uuid", "second"}});
  ASSERT_EQ(types_of(frames), std::vector<std::string>{"session.start.response"});
  EXPECT_EQ(frames[0]["success"], true);
  EXPECT_EQ(frames[0]["session_id"], "first");
  EXPECT_EQ(h.mic_script->starts, 1);
  EXPECT_EQ(h.stt_script->clients_built, 2);
  EXPECT_TRUE(contains(capture.messages("corvane.engine"), "Pipeline already running, ignoring duplicate session.start"));
}

TEST_F(SessionTest, StartStopStartGivesEachSessionItsOwnIdClientAndStop) {
  start_session("r1", Json{{"dareduziv_uuid", "one"}});
  auto stopped = stop_session("s1");
  EXPECT_EQ(types_of(stopped), (std::vector<std::string>{"session.stop.response", "audio.amplitude", "session.stats",
                                                          "pipeline.stopped"}));
  EXPECT_EQ(stopped[0]["session_id"], "one");
  EXPECT_EQ(stopped[2]["payload"]["session_id"], "one");
  EXPECT_EQ(stopped[3]["payload"], (Json{{"session_id", "one"}, {"request_id", "s1"}}));
  EXPECT_FALSE(h.engine->pipeline_running());
  EXPECT_EQ(h.mic_script->warm_stops, 1);  // held warm for the next press
  EXPECT_EQ(h.stt_script->stop_requests, 1);

  const auto again = start_session("r2");
  ASSERT_EQ(types_of(again), (std::vector<std::string>{"pipeline.started", "session.start.response"}));
  EXPECT_EQ(again[1]["session_id"], "s_gen1");  // no dareduziv_uuid: a generated id
  EXPECT_EQ(h.stt_script->clients_built, 3);
  EXPECT_EQ(h.mic_script->starts, 2);
  EXPECT_TRUE(h.engine->pipeline_running());
}

// A list the stopped take left open (a stop deferred to its final keeps
// the tracker for it) is not continued by the next press.
TEST_F(SessionTest, ANewSessionStartsWithNoListOpen) {
  start_session("r1");
  stop_session("s1");
  ListStateTracker& tracker = h.engine->impl().text.list_tracker;
  tracker.process_action(ListAction::START_NUMBERED);
  tracker.process_action(ListAction::NEXT);
  ASSERT_TRUE(tracker.is_numbered_active());
  ASSERT_TRUE(tracker.pending_prefix());

  EXPECT_EQ(start_session("r2").back()["success"], true);
  EXPECT_FALSE(tracker.is_active());
  EXPECT_EQ(tracker.snapshot().current_number, 0);
  EXPECT_FALSE(tracker.pending_prefix());
}

// A per-session reset of the caret context, the post-processor or the
// pre-inject formatter that fails is logged, each at its own level, and
// the session starts all the same.
class FailingResetSessionTest : public SessionTest {
 protected:
  FailingResetSessionTest() : SessionTest([] {
    HarnessOptions options;
    options.tweak = [](EngineServices& services) {
      services.call_probe = [](std::string_view call) {
        if (call == "inject_context.clear" || call == "post_processor.reset" || call == "pre_inject.reset_session") {
          throw std::runtime_error("injected fault in " + std::string(call));
        }
      };
    };
    return options;
  }()) {}
  void SetUp() override {
    base::log::set_threshold(base::log::Level::debug);
    SessionTest::SetUp();
  }
  void TearDown() override { base::log::set_threshold(base::log::Level::info); }
};

TEST_F(FailingResetSessionTest, AFailingResetIsLoggedAndTheSessionStillStarts) {
  const auto frames = start_session("r1");
  ASSERT_EQ(types_of(frames), (std::vector<std::string>{"pipeline.started", "session.start.response"}));
  EXPECT_EQ(frames.back()["success"], true);
  EXPECT_TRUE(h.engine->pipeline_running());
  const struct {
    const char* message;
    base::log::Level level;
  } expected[] = {
      {"inject_context.clear failed", base::log::Level::debug},
      {"post_processor.reset failed", base::log::Level::warning},
      {"pre-inject reset_session failed", base::log::Level::debug},
  };
  const std::vector<base::log::Record> records = capture.records();
  for (const auto& e : expected) {
    const auto found = std::find_if(records.begin(), records.end(), [&](const base::log::Record& r) {
      return r.logger == "corvane.engine" && r.message.rfind(std::string(e.message) + "\n", 0) == 0;
    });
    ASSERT_NE(found, records.end()) << e.message;
    EXPECT_EQ(found->level, e.level) << e.message;
    EXPECT_NE(found->message.find("injected fault in"), std::string::npos) << e.message;
  }
}

TEST_F(SessionTest, AnUnsafeDareduzivUuidIsReplacedAndNotLogged) {
  const auto frames = start_session("r1", Json{{"dareduziv_uuid", "../../outside/x"}});
  EXPECT_EQ(frames.back()["session_id"], "s_gen1");
  for (const auto& line : capture.messages()) EXPECT_EQ(line.find("outside"), std::string::npos) << line;
  EXPECT_TRUE(any_starts_with(capture.messages("corvane.engine"), "dareduziv_uuid is not usable as a session id"));
}

TEST_F(SessionTest, PhoneAudioOpensNoMicrophoneAndWaitsForNoCapture) {
  const auto frames = start_session("r1", Json{{"audio_source", "websocket"}});
  ASSERT_EQ(types_of(frames), (std::vector<std::string>{"pipeline.started", "session.start.response"}));
  EXPECT_FALSE(frames[0]["payload"].contains("capture_live_ms"));
  EXPECT_FALSE(frames[0]["payload"].contains("opened_device"));
  EXPECT_EQ(h.mic_script->opens_begun, 0);
  const auto lines = capture.messages("corvane.engine");
  EXPECT_TRUE(contains(lines, "Mic capture skipped \u2014 using WebSocket audio from phone"));
  EXPECT_FALSE(any_starts_with(lines, "capture_live_gate"));
  stop_session("s1");
  EXPECT_EQ(h.mic_script->warm_stops, 0);  // nothing to hold warm
}

// The recognition side ends while the microphone is still opening: the
// microphone is stopped and the start fails with its own code.
TEST_F(SessionTest, RecognitionThatEndsDuringTheOpenFailsTheStartAndStopsTheMicrophone) {
  struct Case {
    SttScript::Run run;
    std::string log_message;
  };
  const std::vector<Case> cases = {
      {SttScript::Run::exit_early, "Failed to start audio pipeline: STT failed during parallel startup: STT exited early"},
      {SttScript::Run::fail_handshake,
       "Failed to start audio pipeline: STT failed during parallel startup: handshake refused: 403 Forbidden"},
  };
  int attempt = 0;
  for (const Case& c : cases) {
    ++attempt;
    h.stt_script->run = c.run;
    h.mic_script->open = MicScript::Open::hang;
    h.mic_script->open_gate.close();
    const int ended_before = h.stt_script->runs_ended;
    const int cold_before = h.mic_script->cold_stops;
    const std::string rid = "r" + std::to_string(attempt);
    ASSERT_TRUE(send_json(*client, start_command(rid)));
    // The open is released only once the recognition side has ended.
    ASSERT_TRUE(h.run_until([&] { return h.stt_script->runs_ended > ended_before; }));
    h.mic_script->open_gate.open();
    const auto frames = read_until(*client, "session.start.response", rid);
    ASSERT_EQ(types_of(frames), (std::vector<std::string>{"audio.status", "session.start.response"}));
    EXPECT_EQ(frames[0]["payload"]["code"], "stt_start_failure");
    EXPECT_EQ(frames[0]["payload"]["message"], kSttUserMessage);
    EXPECT_EQ(frames[1]["success"], false);
    EXPECT_EQ(frames[1]["error"], kSttUserMessage);
    EXPECT_FALSE(h.engine->pipeline_running());
    EXPECT_EQ(h.mic_script->cold_stops, cold_before + 1);
    EXPECT_FALSE(h.mic_script->running);
    EXPECT_TRUE(contains(capture.messages("corvane.client_command_router"), c.log_message));
  }
  // The engine stays usable.
  h.stt_script->run = SttScript::Run::until_stop;
  h.mic_script->open = MicScript::Open::ok;
  EXPECT_EQ(start_session("r9").back()["success"], true);
}

TEST_F(SessionTest, AMicrophoneThatFailsToOpenStopsTheRecognitionStart) {
  h.mic_script->open = MicScript::Open::fail;
  const auto frames = start_session("r1");
  ASSERT_EQ(types_of(frames), (std::vector<std::string>{"audio.status", "session.start.response"}));
  EXPECT_EQ(frames[0]["payload"]["code"], "mic_start_failure");
  EXPECT_EQ(frames[0]["payload"]["message"], "Failed to start microphone: Invalid device (PortAudio error -9996)");
  EXPECT_EQ(frames[1]["error"], kMicUserMessage);
  EXPECT_EQ(h.stt_script->stop_requests, 1);
  EXPECT_TRUE(h.run_until([&] { return h.stt_script->runs_ended == 1; }));  // cancelled and ended
  EXPECT_FALSE(h.engine->pipeline_running());
  EXPECT_TRUE(any_starts_with(capture.messages("corvane.engine"), "Microphone open failed after "));
}

class RecordingSessionTest : public SessionTest {
 protected:
  RecordingSessionTest() : SessionTest([] {
    HarnessOptions options;
    options.with_recorder = true;
    return options;
  }()) {}
};

TEST_F(RecordingSessionTest, TheRecordingStartsAfterBothSidesAndItsFailureUnwindsThem) {
  auto frames = start_session("r1", Json{{"dareduziv_uuid", "rec1"}});
  EXPECT_EQ(frames.back()["success"], true);
  ASSERT_EQ(h.recorder_script->starts.size(), 1u);
  EXPECT_EQ(h.recorder_script->starts[0], (std::pair<std::string, std::int64_t>{"rec1", 48000}));
  EXPECT_TRUE(contains(capture.messages("corvane.engine"), "Session recording started \u2014 local only (no signed URL)"));
  stop_session("s1");

  h.recorder_script->fail = true;
  const int cold_before = h.mic_script->cold_stops;
  frames = start_session("r2", Json{{"dareduziv_uuid", "rec2"}});
  ASSERT_EQ(types_of(frames), (std::vector<std::string>{"audio.status", "session.start.response"}));
  EXPECT_EQ(frames[0]["payload"]["code"], "recording_start_failure");
  EXPECT_EQ(frames[1]["error"],
            "Ovelin Dareduziv could not prepare secure recording storage. Restart the app and try again. If the "
            "problem continues, contact support.");
  EXPECT_EQ(h.mic_script->cold_stops, cold_before + 1);
  EXPECT_EQ(h.stt_script->stop_requests, 2);
  const auto lines = capture.messages("corvane.client_command_router");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Session recording initialization failed (error=std::filesystem::") != std::string::npos &&
           l.ends_with("filesystem_error, errno=13, winerror=None)");
  }));
}

TEST_F(SessionTest, AStartDuringAStopWaitsForItsFirstPhase) {
  start_session("r1");
  h.mic_script->hang_warm_stop = true;
  ASSERT_TRUE(send_json(*client, command("session.stop", "s1")));
  ASSERT_TRUE(send_json(*client, start_command("r2")));
  ASSERT_TRUE(h.run_until([&] {
    return contains(capture.messages("corvane.engine"), "Waiting for in-progress pipeline teardown before starting\u2026");
  }));
  h.mic_script->stop_gate.open();
  const auto frames = read_until(*client, "session.start.response", "r2");
  EXPECT_EQ(types_of(frames), (std::vector<std::string>{"session.stop.response", "audio.amplitude", "session.stats",
                                                        "pipeline.stopped", "pipeline.started",
                                                        "session.start.response"}));
  EXPECT_EQ(frames.back()["success"], true);
  EXPECT_FALSE(contains(capture.messages("corvane.engine"),
                        "Pipeline teardown timed out; starting new session anyway"));
}

TEST_F(SessionTest, AStopThatHangsIsCancelledAfterTheTeardownWait) {
  start_session("r1");
  h.mic_script->hang_warm_stop = true;
  ASSERT_TRUE(send_json(*client, command("session.stop", "s1")));
  ASSERT_TRUE(send_json(*client, start_command("r2")));
  const std::string warning =
      "Pipeline teardown still running after 0.3s \u2014 force-cancelling stale teardown before reusing shared STT "
      "client state";
  ASSERT_TRUE(h.run_until([&] { return contains(capture.messages("corvane.engine"), warning); }));
  // The wedged microphone stop still holds the audio thread; once it ends
  // the new session's open runs behind it.
  h.mic_script->stop_gate.open();
  const auto frames = read_until(*client, "session.start.response", "r2");
  EXPECT_EQ(frames.back()["success"], true);
  // The cancelled first phase still ran its remaining steps: it told the
  // stopped session's recognition client to stop and handed the session to
  // the second phase, which reports it stopped.
  const auto types = types_of(frames);
  EXPECT_EQ(std::count(types.begin(), types.end(), "pipeline.stopped"), 1);
  EXPECT_TRUE(h.engine->pipeline_running());
  EXPECT_EQ(h.stt_script->stop_requests, 1);
  EXPECT_EQ(h.vad_script->runs, 2);
}

// The first stop phase gives up on a wedged warm stop, which goes on on the
// audio thread; the next start must not take the microphone that stop is
// about to close for a running capture.
class WedgedMicStopTest : public SessionTest {
 protected:
  WedgedMicStopTest() : SessionTest([] {
    HarnessOptions options;
    options.timings.teardown_wait_s = 1.0;
    return options;
  }()) {}
  void SetUp() override {
    SessionTest::SetUp();
    start_session("r1");
    h.mic_script->hang_warm_stop = true;
    const auto stopped = stop_session("s1");
    ASSERT_TRUE(stopped.back().is_object());
    ASSERT_TRUE(contains(capture.messages("corvane.engine"),
                         "Mic warm-stop did not finish within 0.5s \u2014 continuing teardown"));
  }
  static constexpr const char* kWaiting = "Waiting for the previous microphone stop before opening\u2026";
};

TEST_F(WedgedMicStopTest, TheNextStartOpensTheMicrophoneOnceThatStopHasEnded) {
  ASSERT_TRUE(send_json(*client, start_command("r2")));
  EXPECT_TRUE(h.run_until([&] { return contains(capture.messages("corvane.engine"), kWaiting); }, 2s));
  h.mic_script->stop_gate.open();
  const auto frames = read_until(*client, "session.start.response", "r2");
  ASSERT_EQ(types_of(frames), (std::vector<std::string>{"pipeline.started", "session.start.response"}));
  EXPECT_EQ(frames.back()["success"], true);
  ASSERT_TRUE(h.run_until([&] { return h.mic_script->warm_stops == 1; }));
  EXPECT_EQ(h.mic_script->starts, 2);
  EXPECT_TRUE(h.mic_script->running);
}

TEST_F(WedgedMicStopTest, TheNextStartFailsWithTheMicrophoneErrorWhileThatStopStillRuns) {
  const auto frames = start_session("r2");
  ASSERT_EQ(types_of(frames), (std::vector<std::string>{"audio.status", "session.start.response"}));
  EXPECT_EQ(frames[0]["payload"]["code"], "mic_start_failure");
  EXPECT_EQ(frames[1]["success"], false);
  EXPECT_EQ(frames[1]["error"], kMicUserMessage);
  EXPECT_FALSE(h.engine->pipeline_running());
  EXPECT_EQ(h.stt_script->stop_requests, 2);  // the stopped session's and the failed start's
  // Once the stop has ended, a start opens the microphone again.
  h.mic_script->stop_gate.open();
  ASSERT_TRUE(h.run_until([&] { return h.mic_script->warm_stops == 1; }));
  EXPECT_EQ(start_session("r3").back()["success"], true);
  EXPECT_EQ(h.mic_script->starts, 2);
  EXPECT_TRUE(h.mic_script->running);
}

TEST_F(SessionTest, AStartWhoseCaptureNeverGoesLiveFailsWithTheMicrophoneError) {
  h.mic_script->open = MicScript::Open::dead;
  const auto frames = start_session("r1");
  ASSERT_EQ(types_of(frames), (std::vector<std::string>{"audio.status", "session.start.response"}));
  EXPECT_EQ(frames[0]["payload"]["code"], "mic_start_failure");
  EXPECT_EQ(frames[1]["error"], kMicUserMessage);
  EXPECT_FALSE(h.engine->pipeline_running());
  EXPECT_EQ(h.stt_script->stop_requests, 1);
}

TEST_F(SessionTest, ShutdownDuringAHangingOpenLeavesTheMicrophoneStopped) {
  h.mic_script->open = MicScript::Open::hang;
  ASSERT_TRUE(send_json(*client, start_command("r1")));
  ASSERT_TRUE(h.run_until([&] { return h.mic_script->opens_begun == 1; }));
  auto stopping = h.spawn(stop(*h.engine));
  ASSERT_TRUE(h.run_until([&] { return any_starts_with(capture.messages("corvane.engine"), "Microphone open failed after "); }));
  h.mic_script->open_gate.open();  // the open completes after all
  ASSERT_TRUE(h.run_until([&] { return stopping->finished; }, 10s));
  EXPECT_FALSE(stopping->error);
  EXPECT_FALSE(h.mic_script->running);
  EXPECT_EQ(h.mic_script->starts, 1);
  EXPECT_GE(h.mic_script->cold_stops, 1);
  EXPECT_FALSE(h.engine->pipeline_running());
  EXPECT_EQ(h.stt_script->stop_requests, 1);
}

TEST_F(SessionTest, ShutdownDuringASessionStopsItAndIsBoundedWhenRecognitionIgnoresItsStop) {
  h.stt_script->run = SttScript::Run::ignore_stop;
  start_session("r1");
  auto waiting = h.spawn(wait_for_shutdown(*h.engine));
  ASSERT_TRUE(send_json(*client, command("engine.shutdown", "x1")));
  ASSERT_TRUE(h.run_until([&] { return waiting->finished; }, 10s));
  EXPECT_TRUE(client->wait_closed());
  // The stop's second phase, still draining recognition when the shut-down
  // ran out of time for it, was cancelled: it sent nothing more.
  std::vector<Json> frames;
  for (std::optional<Json> frame = client->read_json(100ms); frame; frame = client->read_json(100ms)) {
    frames.push_back(std::move(*frame));
  }
  EXPECT_EQ(types_of(frames), (std::vector<std::string>{"engine.shutdown.response", "audio.amplitude"}));
  EXPECT_TRUE(h.engine->stopped());
  EXPECT_FALSE(h.mic_script->running);
  const auto lines = capture.messages("corvane.engine");
  EXPECT_TRUE(contains(lines, "1 session task(s) still running at shutdown \u2014 cancelling"));
  EXPECT_TRUE(contains(lines, "1 session task(s) ignored cancellation for 0.3s \u2014 abandoning them"));
  EXPECT_TRUE(contains(lines, "Graceful shutdown complete \u2014 exiting process"));
}

// ---- Priming ----------------------------------------------------------------

TEST_F(SessionTest, APrimeWithoutAStartReturnsToTheWarmHoldAfterItsTimeToLive) {
  ASSERT_TRUE(send_json(*client, command("audio.prime_capture", "p1")));
  auto frames = read_until(*client, "audio.prime_capture.response", "p1");
  // Nothing was held yet: the prime opened the microphone cold, and
  // capture runs, which is what the app reads as resumed.
  EXPECT_EQ(frames.back(), (Json{{"type", "audio.prime_capture.response"}, {"request_id", "p1"}, {"success", true},
                                 {"warm_resume", true}, {"already_running", false}}));
  EXPECT_TRUE(h.engine->capture_primed());
  // A second prime finds the capture running and restarts the time-to-live.
  ASSERT_TRUE(send_json(*client, command("audio.prime_capture", "p2")));
  frames = read_until(*client, "audio.prime_capture.response", "p2");
  EXPECT_EQ(frames.back()["already_running"], true);
  EXPECT_EQ(h.mic_script->starts, 1);
  ASSERT_TRUE(h.run_until([&] { return h.mic_script->warm_stops == 1; }, 3s));
  EXPECT_FALSE(h.engine->capture_primed());
  EXPECT_TRUE(h.mic_script->warm_held);
  const auto lines = capture.messages("corvane.engine");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "mic_prime_capture TTL expired \u2014 returning capture to warm hold"), 1);
}

TEST_F(SessionTest, APrimeConsumedByAStartKeepsTheRingAndTheMicrophone) {
  ASSERT_TRUE(send_json(*client, command("audio.prime_capture", "p1")));
  read_until(*client, "audio.prime_capture.response", "p1");
  const auto frames = start_session("r1");
  EXPECT_EQ(frames.back()["success"], true);
  EXPECT_FALSE(h.engine->capture_primed());
  // Past the time-to-live the microphone still captures for the session.
  h.run_until([] { return false; }, 400ms);
  EXPECT_TRUE(h.mic_script->running);
  EXPECT_EQ(h.mic_script->warm_stops, 0);
  EXPECT_EQ(h.mic_script->starts, 1);
  const auto lines = capture.messages("corvane.engine");
  EXPECT_TRUE(contains(lines, "Keeping ring buffer across session.start (capture already primed)"));
  EXPECT_TRUE(any_starts_with(lines, "Mic already capturing (prime) \u2014 STT handshake only ("));
  EXPECT_FALSE(contains(lines, "mic_prime_capture TTL expired \u2014 returning capture to warm hold"));

  // During the session a prime is refused; neither flag is known.
  ASSERT_TRUE(send_json(*client, command("audio.prime_capture", "p2")));
  const auto refused = read_until(*client, "audio.prime_capture.response", "p2");
  EXPECT_EQ(refused.back(), (Json{{"type", "audio.prime_capture.response"}, {"request_id", "p2"}, {"success", false},
                                  {"warm_resume", nullptr}, {"already_running", nullptr}, {"error", "pipeline_running"}}));
}

TEST_F(SessionTest, APrimeWhoseOpenFailsIsAnsweredNotRaised) {
  h.mic_script->open = MicScript::Open::fail;
  ASSERT_TRUE(send_json(*client, command("audio.prime_capture", "p1")));
  const auto frames = read_until(*client, "audio.prime_capture.response", "p1");
  EXPECT_EQ(frames.back(), (Json{{"type", "audio.prime_capture.response"}, {"request_id", "p1"}, {"success", false},
                                 {"warm_resume", false}, {"already_running", false},
                                 {"error", "Invalid device (PortAudio error -9996)"}}));
  EXPECT_FALSE(h.engine->capture_primed());
}

TEST_F(SessionTest, SelectingADeviceWithoutAnEndpointWarmsItOnly) {
  ASSERT_TRUE(send_json(*client, command("audio.select_device", "d1", Json{{"device_name", "Desk Mic"}})));
  EXPECT_EQ(read_until(*client, "audio.select_device.response", "d1").back()["success"], true);
  ASSERT_TRUE(h.run_until([&] { return h.mic_script->prewarms == 1; }));
}

class VolumeSessionTest : public SessionTest {
 protected:
  VolumeSessionTest() : VolumeSessionTest(std::make_shared<test::VolumeWrites>()) {}
  std::shared_ptr<test::VolumeWrites> writes;

 private:
  explicit VolumeSessionTest(std::shared_ptr<test::VolumeWrites> w) : SessionTest(options_for(w)), writes(w) {
    h.mic_script->endpoint_id = "  {0.0.1.00000000}.{4f6c}  ";
  }
  static HarnessOptions options_for(const std::shared_ptr<test::VolumeWrites>& w) {
    HarnessOptions options;
    options.tweak = [w](EngineServices& services) {
      services.make_endpoint_volume_writer = [w] { return std::make_unique<test::RecordingVolumeWriter>(w); };
    };
    return options;
  }
};

TEST_F(VolumeSessionTest, TheInputLevelIsRaisedAfterASelectionAndAfterALocalStart) {
  ASSERT_TRUE(send_json(*client, command("audio.select_device", "d1", Json{{"device_name", "Desk Mic"}})));
  read_until(*client, "audio.select_device.response", "d1");
  ASSERT_TRUE(h.run_until([&] { return writes->count() == 1; }));
  start_session("r1");
  ASSERT_TRUE(h.run_until([&] { return writes->count() == 2; }));
  stop_session("s1");
  start_session("r2", Json{{"audio_source", "websocket"}});  // phone audio: no level write
  {
    std::lock_guard lock(writes->mutex);
    EXPECT_EQ(writes->calls, (std::vector<std::pair<std::string, double>>{{"{0.0.1.00000000}.{4f6c}", 0.9},
                                                                          {"{0.0.1.00000000}.{4f6c}", 0.9}}));
  }
  const auto lines = capture.messages("corvane.engine");
  EXPECT_TRUE(contains(lines, "mic_auto_level reason=device_selected endpoint={0.0.1.00000000}.{4f6c} outcome=wrote "
                              "target_level=90% previous_level=40% current_level=90% previous_muted=True "
                              "current_muted=False changed=True"));
  EXPECT_TRUE(any_starts_with(lines, "mic_auto_level reason=session_start "));
}

}  // namespace
}  // namespace corvane
