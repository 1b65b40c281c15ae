// The session stop over the real UI link: the recording's way from the voice
// activity chunks to its upload, the level meter, the order of the stop's
// events, a next press while the stopped session still drains, and a fault
// in each call the two stop phases make.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/task_group.h"
#include "corvane/diagnostics/recording_upload.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_lifecycle.h"
#include "corvane/session/engine_stop.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/session/engine_turn_reconcile.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/support/engine_harness.h"
#include "corvane/tests/support/loopback_http_server.h"
#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using test::command;
using test::first_of;
using test::EngineHarness;
using test::HarnessOptions;
using test::LoopbackHttpServer;
using test::read_until;
using test::send_json;
using test::types_of;
using test::WsTestClient;

// Which engine calls the stop made, and the one that fails.
struct StopProbe {
  std::mutex mutex;
  std::string failing;
  std::set<std::string> seen;
  void operator()(std::string_view call) {
    std::lock_guard lock(mutex);
    seen.emplace(call);
    if (call == failing) throw std::runtime_error("injected fault in " + std::string(call));
  }
  bool saw(const std::string& call) {
    std::lock_guard lock(mutex);
    return seen.count(call) > 0;
  }
};

HarnessOptions recording_options(std::shared_ptr<StopProbe> probe) {
  HarnessOptions options;
  options.with_recorder = true;
  options.tweak = [probe](EngineServices& services) {
    services.make_uploader = test::loopback_uploader(5000ms);
    services.call_probe = [probe](std::string_view call) { (*probe)(call); };
  };
  return options;
}

std::vector<std::int16_t> constant_chunk(std::int16_t value) {
  return std::vector<std::int16_t>(audio::VAD_CHUNK_SAMPLES, value);
}

std::vector<Json> only(const std::vector<Json>& frames, std::string_view type) {
  std::vector<Json> kept;
  std::copy_if(frames.begin(), frames.end(), std::back_inserter(kept),
               [&](const Json& f) { return f.value("type", "") == type; });
  return kept;
}

class StopTest : public ::testing::Test {
 protected:
  StopTest() : h(recording_options(probe)) { h.recorder_script->folder = dir.path(); }
  void SetUp() override {
    ASSERT_TRUE(h.start());
    client = &h.connect();
  }

  Json start_fields(const std::string& session_id, bool phone_audio = false) {
    Json fields{{"dareduziv_uuid", session_id},
                {"start_attempt_id", "a-" + session_id},
                {"wav_signed_url", server.url("/bucket/" + session_id + ".wav?X-Sig=secret")},
                {"meta_signed_url", server.url("/bucket/" + session_id + ".json?X-Sig=secret")}};
    if (phone_audio) fields["audio_source"] = "websocket";
    return fields;
  }
  std::vector<Json> start_session(const std::string& request_id, Json fields) {
    EXPECT_TRUE(send_json(*client, command("session.start", request_id, std::move(fields))));
    return read_until(*client, "session.start.response", request_id);
  }
  // Stops and reads up to `recording.uploaded` or `pipeline.stopped`,
  // whichever the stop ends with.
  std::vector<Json> stop_and_read(const std::string& request_id, std::string_view last) {
    EXPECT_TRUE(send_json(*client, command("session.stop", request_id)));
    return read_until(*client, last);
  }
  std::filesystem::path wav(const std::string& session_id) const { return dir.path() / ("rec_" + session_id + ".wav"); }
  // Runs `change` on the engine's loop and waits for it.
  void on_loop(const std::function<void()>& change) {
    std::atomic<bool> done = false;
    boost::asio::post(h.loop(), [&] {
      change();
      done = true;
    });
    ASSERT_TRUE(h.run_until([&] { return done.load(); }));
  }

  platform::testing::TempDir dir;
  LoopbackHttpServer server{{200}};
  std::shared_ptr<StopProbe> probe = std::make_shared<StopProbe>();
  EngineHarness h;
  WsTestClient* client = nullptr;
  base::log::Capture capture;
};

TEST_F(StopTest, VoiceActivityChunksFeedTheRecordingAndEveryThirdOneTheLevelMeter) {
  // 30 chunks at a tenth of full scale: the meter shows 0.25 (gain 2.5).
  h.vad_script->chunks.assign(30, constant_chunk(3277));
  start_session("r1", start_fields("sess1"));
  ASSERT_TRUE(h.run_until([&] { return h.vad_script->chunks_fed == 30; }));
  const auto frames = stop_and_read("s1", "pipeline.stopped");
  const std::vector<Json> levels = only(frames, "audio.amplitude");
  // Ten readings from the chunks, then the stop's final 0.0/0.0.
  ASSERT_EQ(levels.size(), 11u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_NEAR(levels[i]["payload"]["rms"].get<double>(), 3277.0 / 32768.0 * 2.5, 1e-3) << i;
    EXPECT_NEAR(levels[i]["payload"]["peak"].get<double>(), 3277.0 / 32768.0 * 2.5, 1e-3) << i;
  }
  EXPECT_EQ(levels.back()["payload"]["rms"], 0.0);
  EXPECT_EQ(levels.back()["payload"]["peak"], 0.0);
  EXPECT_EQ(h.recorder_script->writes, 30);  // every chunk, before the throttle
}

TEST_F(StopTest, SessionStatsCarryTheCommitPostProcessorCounters) {
  start_session("r1", start_fields("sess1"));
  const auto frames = stop_and_read("s1", "pipeline.stopped");
  const Json* stats = first_of(frames, "session.stats");
  ASSERT_NE(stats, nullptr) << ::testing::PrintToString(types_of(frames));
  EXPECT_EQ((*stats)["payload"]["structural_command_stats"],
            (Json{{"actions_staged", 0},
                  {"multi_sentinel_buffers", 0},
                  {"leaked", 0},
                  {"structural_commands_isolated", 0},
                  {"pause_punct_stripped", Json::object()},
                  {"pause_period_restored", 0},
                  {"boundary_decisions", Json::object()}}));
}

TEST_F(StopTest, TheStoppedSessionIsSavedReportedAndUploadedAndItsFilesRemoved) {
  h.vad_script->chunks.assign(6, constant_chunk(100));
  start_session("r1", start_fields("sess1"));
  ASSERT_TRUE(h.run_until([&] { return h.vad_script->chunks_fed == 6; }));
  auto frames = stop_and_read("s1", "recording.uploaded");

  std::vector<std::string> order;
  for (const std::string& type : types_of(frames)) {
    if (type != "audio.amplitude") order.push_back(type);
  }
  // The upload runs detached, so its report may come before or after the
  // stop's last event, but always after the recording was announced.
  const auto at = [&](std::string_view type) { return std::find(order.begin(), order.end(), type) - order.begin(); };
  ASSERT_LT(at("recording.uploaded"), static_cast<long>(order.size()));
  EXPECT_EQ(at("session.stop.response"), 0);
  EXPECT_LT(at("recording.saved"), at("session.stats"));
  EXPECT_LT(at("session.stats"), at("pipeline.stopped"));
  EXPECT_LT(at("recording.saved"), at("recording.uploaded"));

  const Json& saved = (*first_of(frames, "recording.saved"))["payload"];
  EXPECT_EQ(saved["session_id"], "sess1");
  EXPECT_EQ(saved["file_name"], "rec_sess1.wav");
  EXPECT_EQ(saved["sample_rate"], 16000);
  EXPECT_EQ(saved["file_size_bytes"], 44 + 2 * 6 * 512);
  EXPECT_NEAR(saved["duration_s"].get<double>(), 6 * 512 / 16000.0, 1e-2);

  const Json& uploaded = (*first_of(frames, "recording.uploaded"))["payload"];
  EXPECT_EQ(uploaded["success"], true);
  EXPECT_EQ(uploaded["gcs_uri"], server.url("/bucket/sess1.wav"));  // without its signature
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].content_type, "audio/wav");
  EXPECT_EQ(requests[0].body.size(), 44u + 2 * 6 * 512);
  EXPECT_EQ(requests[1].content_type, "application/json");
  EXPECT_EQ(Json::parse(requests[1].body)["session_id"], "sess1");
  ASSERT_TRUE(h.run_until([&] { return !std::filesystem::exists(wav("sess1")); }));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "rec_sess1.json"));
  for (const std::string& line : capture.messages("corvane.engine")) {
    EXPECT_EQ(line.find("X-Sig=secret"), std::string::npos) << line;
  }
}

TEST_F(StopTest, AFailedUploadIsReportedAndKeepsTheFiles) {
  LoopbackHttpServer refusing({500});
  Json fields = start_fields("sess1");
  fields["wav_signed_url"] = refusing.url("/bucket/sess1.wav?X-Sig=secret");
  fields["meta_signed_url"] = refusing.url("/bucket/sess1.json?X-Sig=secret");
  start_session("r1", fields);
  const auto frames = stop_and_read("s1", "recording.uploaded");
  const Json* uploaded = first_of(frames, "recording.uploaded");
  ASSERT_NE(uploaded, nullptr);
  EXPECT_EQ((*uploaded)["payload"]["success"], false);
  EXPECT_NE((*uploaded)["payload"]["error"].get<std::string>(), "");
  EXPECT_EQ(refusing.requests().size(), 3u);  // three attempts at the WAV
  EXPECT_TRUE(std::filesystem::exists(wav("sess1")));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "rec_sess1.json"));
}

TEST_F(StopTest, AnUploadUrlInTheClearIsRefusedWithoutSendingAnything) {
  Json fields = start_fields("sess1");
  fields["wav_signed_url"] = "http://storage.example.com/bucket/sess1.wav?X-Sig=secret";
  fields["meta_signed_url"] = "http://storage.example.com/bucket/sess1.json?X-Sig=secret";
  start_session("r1", fields);
  const auto frames = stop_and_read("s1", "recording.uploaded");
  const Json* uploaded = first_of(frames, "recording.uploaded");
  ASSERT_NE(uploaded, nullptr);
  EXPECT_EQ((*uploaded)["payload"]["success"], false);
  EXPECT_TRUE(std::filesystem::exists(wav("sess1")));
}

// The app stops the session and at once shuts the engine down while the
// microphone's warm stop is still running: the session's last events and
// its recording's upload still reach the app before the server closes.
TEST_F(StopTest, AShutdownRightAfterAStopWaitsForItAndDeliversTheLastEvents) {
  start_session("r1", start_fields("sess1"));
  h.mic_script->warm_stop_ms = 300;
  auto waiting = h.spawn(wait_for_shutdown(*h.engine));
  ASSERT_TRUE(send_json(*client, command("session.stop", "s1")));
  ASSERT_TRUE(send_json(*client, command("engine.shutdown", "x1")));
  // Everything up to the server's close.
  const auto frames = read_until(*client, "no.such.event", std::nullopt, 10s);
  std::vector<std::string> order;
  for (const std::string& type : types_of(frames)) {
    if (type != "audio.amplitude" && type != "<none>") order.push_back(type);
  }
  const auto at = [&](std::string_view type) { return std::find(order.begin(), order.end(), type) - order.begin(); };
  const long missing = static_cast<long>(order.size());
  ASSERT_LT(at("pipeline.stopped"), missing) << ::testing::PrintToString(order);
  ASSERT_LT(at("recording.uploaded"), missing) << ::testing::PrintToString(order);
  EXPECT_LT(at("session.stop.response"), at("engine.shutdown.response"));
  EXPECT_LT(at("session.stats"), at("pipeline.stopped"));
  EXPECT_EQ((*first_of(frames, "pipeline.stopped"))["payload"],
            (Json{{"session_id", "sess1"}, {"request_id", "s1"}}));
  EXPECT_EQ((*first_of(frames, "recording.uploaded"))["payload"]["success"], true);
  EXPECT_TRUE(client->wait_closed());
  EXPECT_EQ(client->close_code(), 1001);
  ASSERT_TRUE(h.run_until([&] { return waiting->finished; }, 10s));
  EXPECT_EQ(server.requests().size(), 2u);
}

// A second start from a reconnected app while the first is still opening the
// microphone is answered like a start during a running session, and the
// first start's upload URLs stay in place.
TEST_F(StopTest, AStartDuringAnotherStartsSetUpKeepsTheFirstStartsUploadUrls) {
  h.mic_script->open = test::MicScript::Open::hang;
  ASSERT_TRUE(send_json(*client, command("session.start", "r1", start_fields("first"))));
  ASSERT_TRUE(h.run_until([&] { return h.mic_script->opens_begun == 1; }));
  client = &h.connect();  // the server closes the first connection
  ASSERT_TRUE(send_json(*client, command("session.start", "r2", start_fields("second"))));
  const auto refused = read_until(*client, "session.start.response", std::string("r2"));
  ASSERT_TRUE(refused.back().is_object());
  EXPECT_EQ(refused.back()["success"], true);
  const auto engine_lines = capture.messages("corvane.engine");
  EXPECT_NE(std::find(engine_lines.begin(), engine_lines.end(),
                      "Pipeline already running, ignoring duplicate session.start"),
            engine_lines.end());
  const auto router_lines = capture.messages("corvane.client_command_router");
  EXPECT_NE(std::find(router_lines.begin(), router_lines.end(),
                      "session.start while a session is running: keeping its signed URLs and limits"),
            router_lines.end());

  h.mic_script->open_gate.open();
  ASSERT_TRUE(h.run_until([&] { return h.engine->pipeline_running(); }));
  EXPECT_EQ(h.engine->session().session_id, "first");
  const auto frames = stop_and_read("s1", "recording.uploaded");
  const Json* uploaded = first_of(frames, "recording.uploaded");
  ASSERT_NE(uploaded, nullptr) << ::testing::PrintToString(types_of(frames));
  EXPECT_EQ((*uploaded)["payload"]["gcs_uri"], server.url("/bucket/first.wav"));
  for (const auto& request : server.requests()) EXPECT_EQ(request.target.find("second"), std::string::npos) << request.target;
}

// The stop's first phase leaves no commit timer and no command hold
// running: none of them may act on the next session's buffer.
TEST(EngineStopHost, TheStopCancelsTheFourDispatchSlotsAndTheCommandHold) {
  EngineHarness h;
  ASSERT_TRUE(h.start());
  WsTestClient& app = h.connect();
  ASSERT_TRUE(send_json(app, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
  ASSERT_TRUE(read_until(app, "session.start.response", std::string("r1")).back().is_object());
  Corvane::Impl& impl = h.engine->impl();
  struct Slots {
    bool pause, soft_punct, continuation, word_count, hold, carry;
    bool operator==(const Slots&) const = default;
  };
  const auto slots = [&impl] {
    const DispatchScheduler& s = impl.token_path->scheduler();
    const CommandHold& hold = impl.token_path->command_hold();
    return Slots{s.has_pending_pause_dispatch(), s.has_pending_soft_punct_dispatch(), s.has_pending_cmd_continuation(),
                 s.has_pending_word_count_dispatch(), hold.armed(), hold.carry().has_value()};
  };
  std::optional<Slots> armed;
  std::optional<Slots> after;
  boost::asio::post(h.loop(), [&] {
    impl.text.buffer_mgr->append_token(U" select");
    DispatchScheduler& s = impl.token_path->scheduler();
    s.schedule_pause_dispatch(PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE);
    s.schedule_soft_punct_dispatch(impl.text.buffer_mgr->pending().raw_text);
    s.schedule_command_continuation_dispatch(BoundaryKind::SENTENCE_END);
    s.schedule_word_count_dispatch(60'000);
    SttToken end_of_turn;
    end_of_turn.turn_order = 1;
    end_of_turn.is_final = true;
    impl.token_path->command_hold().schedule(end_of_turn);
    armed = slots();
    impl.stopping.stop_host->cancel_dispatch_timers();
    impl.stopping.stop_host->cancel_command_hold();
    after = slots();
  });
  ASSERT_TRUE(h.run_until([&] { return after.has_value(); }));
  EXPECT_EQ(armed, (Slots{true, true, true, true, true, true}));
  EXPECT_EQ(after, (Slots{false, false, false, false, false, false}));
}

// A turn end that the stopped session's drain delivers still reaches the
// app: a reconcile task still on its way (here held in its model hop, past
// the emit gate) sends its event before pipeline.stopped.
TEST_F(StopTest, AReconcileStillInFlightAtTheStopLeavesBeforePipelineStopped) {
  start_session("r1", start_fields("first"));
  Corvane::Impl& impl = h.engine->impl();
  base::AsyncEvent hop_answered;
  std::atomic<bool> ready = false;
  boost::asio::post(h.loop(), [&] {
    // Far beyond the time a busy machine needs to run the test's steps.
    impl.timings.stop.commit_wait_s = 60.0;
    impl.lifecycle.session_tasks.spawn(std::string(kTurnReconcileTaskName),
                                       [&impl, hop_answered](base::CancelToken) -> boost::asio::awaitable<void> {
                                         co_await hop_answered.wait();
                                         TurnReconcileEvent reconcile;
                                         reconcile.session_id = "first";
                                         reconcile.turn_order = 4;
                                         reconcile.text = U"The dose is 20 mg.";
                                         impl.event_bus->emit_turn_reconcile(reconcile);
                                       });
    ready = true;
  });
  ASSERT_TRUE(h.run_until([&] { return ready.load(); }));
  std::vector<Json> frames = stop_and_read("s1", "session.stop.response");
  // The hop answers once the stop's second phase waits for the task.
  const auto waiting = [this] {
    const std::vector<std::string> lines = capture.messages("corvane.engine");
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("Waiting for 1 in-flight commit task(s) to emit before pipeline.stopped");
    });
  };
  ASSERT_TRUE(h.run_until(waiting, 30s));
  boost::asio::post(h.loop(), [hop_answered]() mutable { hop_answered.set(); });
  for (const Json& f : read_until(*client, "pipeline.stopped", std::nullopt, 30s)) frames.push_back(f);

  std::vector<std::string> order;
  for (const Json& frame : frames) {
    const std::string type = frame.value("type", "");
    if (type == "inject.turn_reconcile" || type == "pipeline.stopped") order.push_back(type);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"inject.turn_reconcile", "pipeline.stopped"}));
}

// A press right after a stop waits for the stopped session's drain when
// that ends within the start's wait, and starts without it once the wait is
// over: the stopped recognition task ignores its stop, so the second phase
// waits out its drain window (1 s) before it reports.
TEST_F(StopTest, ANextPressWaitsForTheStoppedSessionsDrainUntilItsWaitIsOver) {
  struct Case {
    const char* name;
    double wait_s;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases{
      {"drained within the wait", 30.0, {"pipeline.stopped", "pipeline.started", "session.start.response"}},
      {"draining past the wait", 0.3, {"pipeline.started", "session.start.response", "pipeline.stopped"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = "first" + std::to_string(round);
    const std::string second = "second" + std::to_string(round);
    const std::string n = std::to_string(round++);
    on_loop([&] { h.engine->impl().timings.previous_stop_wait_s = c.wait_s; });
    h.stt_script->run = test::SttScript::Run::drain_until_cancelled;
    h.stt_script->stop_task_wait_s = 1.0;
    start_session("r1" + n, start_fields(first));
    h.stt_script->run = test::SttScript::Run::until_stop;
    ASSERT_TRUE(send_json(*client, command("session.stop", "s1" + n)));
    auto frames = read_until(*client, "session.stop.response", std::string("s1" + n));
    ASSERT_TRUE(frames.back().is_object());
    ASSERT_TRUE(send_json(*client, command("session.start", "r2" + n, start_fields(second))));
    std::vector<Json> later = read_until(*client, c.order.back(), std::nullopt, 15s);
    for (Json& f : later) frames.push_back(std::move(f));

    std::vector<std::string> order;
    for (const Json& frame : frames) {
      const std::string type = frame.value("type", "");
      if (type == "pipeline.started" || type == "session.start.response" || type == "pipeline.stopped") {
        order.push_back(type);
      }
    }
    EXPECT_EQ(order, c.order);
    const Json* stopped = first_of(frames, "pipeline.stopped");
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ((*stopped)["payload"]["session_id"], first);
    EXPECT_TRUE(h.engine->pipeline_running());
    ASSERT_TRUE(send_json(*client, command("session.stop", "s2" + n)));
    read_until(*client, "pipeline.stopped", std::nullopt, 15s);
  }
}

// A press primed during the stopped session's drain keeps its capture for
// as long as its start waits for that drain, past the prime's time to
// live, and the start keeps what the microphone captured meanwhile.
TEST_F(StopTest, APrimeKeepsCapturingWhileTheNextStartWaitsForTheDrain) {
  on_loop([&] { h.engine->impl().timings.previous_stop_wait_s = 30.0; });
  h.stt_script->run = test::SttScript::Run::until_released;
  h.stt_script->stop_task_wait_s = 30.0;
  start_session("r1", start_fields("first"));
  h.stt_script->run = test::SttScript::Run::until_stop;
  ASSERT_TRUE(send_json(*client, command("session.stop", "s1")));
  read_until(*client, "session.stop.response", std::string("s1"));
  ASSERT_TRUE(send_json(*client, command("audio.prime_capture", "p1")));
  EXPECT_EQ(read_until(*client, "audio.prime_capture.response", std::string("p1")).back()["success"], true);
  ASSERT_TRUE(send_json(*client, command("session.start", "r2", start_fields("second"))));
  const auto logged = [this](const std::string& line) {
    const std::vector<std::string> lines = capture.messages("corvane.engine");
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  ASSERT_TRUE(h.run_until(
      [&] { return logged("mic_prime_capture TTL expired during a start \u2014 keeping the capture for it"); }, 15s));
  EXPECT_TRUE(h.mic_script->running);
  boost::asio::post(h.loop(), [script = h.stt_script] { script->released.set(); });
  const std::vector<Json> frames = read_until(*client, "session.start.response", std::string("r2"), 15s);
  EXPECT_EQ(frames.back()["success"], true);
  EXPECT_TRUE(logged("Keeping ring buffer across session.start (capture already primed)"));
  EXPECT_FALSE(logged("mic_prime_capture TTL expired \u2014 returning capture to warm hold"));
  EXPECT_EQ(h.mic_script->warm_stops, 1) << "only the first session's stop holds the microphone warm";
}

// The engine as the program builds it: noise cancellation asked for in the
// environment is reported in the session's statistics, as running with the
// model bundled beside the program, or as requested but not initialised
// when the model named is missing. Phone audio is cleaned on the ingest's
// worker in frames of its own.
struct ShippedKrispCase {
  const char* name;
  std::optional<std::string> model_path;
  std::string status;
  int phone_frames = 0;  // a phone session with this many 20 ms frames
  std::string enabled = "1";  // KRISP_NC_ENABLED
};

class ShippedEngineStop : public ::testing::TestWithParam<ShippedKrispCase> {};

INSTANTIATE_TEST_SUITE_P(Models, ShippedEngineStop,
                         ::testing::Values(ShippedKrispCase{"Bundled", std::nullopt, "active"},
                                           ShippedKrispCase{"Missing", "/nonexistent/nc.kef", "init_failed"},
                                           ShippedKrispCase{"Phone", std::nullopt, "active", 12},
                                           ShippedKrispCase{"SwitchedOff", std::nullopt, "disabled", 0, "off"}),
                         [](const ::testing::TestParamInfo<ShippedKrispCase>& info) { return std::string(info.param.name); });

TEST_P(ShippedEngineStop, SessionStatsShowTheNoiseCancellationState) {
  const ShippedKrispCase& c = GetParam();
  platform::env::ScopedEnv env{{"KRISP_NC_ENABLED", c.enabled}, {"KRISP_MODEL_PATH", c.model_path}};
  base::log::Capture capture;
  // The shipped recognition client, against a scripted proxy.
  test::FakeSttProxy proxy;
  proxy.add_script("assembly", test::settling_stop_script());
  HarnessOptions options;
  options.settings.vestrel_ws_url = proxy.url();
  options.settings.vestrel_auth_token = base::Secret("tok-1");
  options.shipped_services = true;
  EngineHarness h(options);
  ASSERT_TRUE(h.start());
  WsTestClient& client = h.connect();
  Json fields{{"dareduziv_uuid", "shipped1"}};
  if (c.phone_frames > 0) fields["audio_source"] = "websocket";
  ASSERT_TRUE(send_json(client, command("session.start", "r1", fields)));
  const auto started = read_until(client, "session.start.response", std::string("r1"));
  ASSERT_EQ(started.back().value("success", false), true) << ::testing::PrintToString(started);
  const std::vector<std::uint8_t> phone_frame(640, 0x10);  // 320 samples of 4112
  for (int i = 0; i < c.phone_frames; ++i) ASSERT_TRUE(client.send_binary(phone_frame));
  ASSERT_TRUE(send_json(client, command("session.stop", "s1")));
  const auto frames = read_until(client, "pipeline.stopped");
  const Json* stats = first_of(frames, "session.stats");
  ASSERT_NE(stats, nullptr) << ::testing::PrintToString(types_of(frames));
  const Json& payload = (*stats)["payload"];
  const Json& krisp = payload["krisp"];
  EXPECT_EQ(krisp["status"], c.status) << krisp.dump();
  if (c.phone_frames > 0) {
    EXPECT_EQ(krisp["frames_processed"], c.phone_frames) << krisp.dump();
    ASSERT_TRUE(payload.contains("websocket_audio_ingest")) << payload.dump();
    EXPECT_EQ(payload["websocket_audio_ingest"]["processed_chunks"], c.phone_frames) << payload.dump();
    EXPECT_EQ(payload["websocket_audio_ingest"]["input_samples"], 320 * c.phone_frames) << payload.dump();
  }
  const bool requested = c.enabled == "1";
  EXPECT_EQ(krisp["requested_enabled"], requested) << krisp.dump();
  bool warned = false;
  for (const std::string& line : capture.messages()) warned = warned || line.starts_with("Krisp NC was requested");
  EXPECT_EQ(warned, c.status == "init_failed");
  if (!requested) return;
  // The recognition client's own figures.
  EXPECT_TRUE(payload.contains("stt_total_chunks_sent")) << payload.dump();
  if (c.status == "init_failed") {
    EXPECT_EQ(krisp["failure_reason"], "model_missing") << krisp.dump();
  } else {
    EXPECT_EQ(krisp["frame_duration_ms"], 20) << krisp.dump();
    EXPECT_EQ(krisp["frame_errors"], 0) << krisp.dump();
  }
}

// A fault in one engine call of either stop phase: the stop is still
// answered. A call with a guard of its own lets the phase go on, so
// `pipeline.stopped` still goes out; any other fault ends its phase there,
// and the session gets no `pipeline.stopped`.
struct FaultCase {
  const char* call;
  bool phone_audio;
  bool stopped;  // pipeline.stopped still goes out
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
  return out << c.call << (c.phone_audio ? " (phone audio)" : "");
}

// Some faults are logged at debug only.
class StopFaultTest : public StopTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    base::log::set_threshold(base::log::Level::debug);
    StopTest::SetUp();
  }
  void TearDown() override { base::log::set_threshold(threshold_); }

 private:
  base::log::Level threshold_ = base::log::threshold();
};

TEST_P(StopFaultTest, AFaultEndsItsPhaseUnlessTheCallHasItsOwnGuard) {
  const FaultCase& c = GetParam();
  probe->failing = c.call;
  h.vad_script->chunks.assign(3, constant_chunk(100));
  start_session("r1", start_fields("sess1", c.phone_audio));
  ASSERT_TRUE(h.run_until([&] { return h.vad_script->chunks_fed == 3; }));
  std::vector<Json> frames = stop_and_read("s1", "session.stop.response");
  const Json* response = first_of(frames, "session.stop.response");
  ASSERT_NE(response, nullptr) << ::testing::PrintToString(types_of(frames));
  EXPECT_EQ((*response)["success"], true);
  if (c.stopped) {
    if (!first_of(frames, "pipeline.stopped")) {
      const std::vector<Json> more = read_until(*client, "pipeline.stopped");
      frames.insert(frames.end(), more.begin(), more.end());
    }
    const Json* stopped = first_of(frames, "pipeline.stopped");
    ASSERT_NE(stopped, nullptr) << ::testing::PrintToString(types_of(frames));
    // Without its id the stopped session still names the stop it answers.
    EXPECT_EQ((*stopped)["payload"]["session_id"], "sess1");
    EXPECT_EQ((*stopped)["payload"]["request_id"], "s1");
  } else {
    // Both phases over: nothing more is coming for the session.
    Corvane::Impl& impl = h.engine->impl();
    ASSERT_TRUE(h.run_until([&] {
      return impl.stopping.teardown_complete.is_set() && impl.stopping.finalize_tasks.size() == 0;
    }));
    for (std::optional<Json> frame = client->read_json(std::chrono::milliseconds(50)); frame;
         frame = client->read_json(std::chrono::milliseconds(50))) {
      frames.push_back(std::move(*frame));
    }
    EXPECT_EQ(first_of(frames, "pipeline.stopped"), nullptr) << ::testing::PrintToString(types_of(frames));
  }
  EXPECT_TRUE(probe->saw(c.call)) << "the stop never made this call";
  bool logged = false;
  for (const std::string& line : capture.messages("corvane.engine")) {
    if (line.find("injected fault in " + std::string(c.call)) != std::string::npos) logged = true;
  }
  EXPECT_TRUE(logged) << "the fault was not logged";
}

// clang-format off
const FaultCase kFaultCases[] = {
    // First phase, in its order.
    {"mark_pipeline_stopped", false, false}, {"cancel_prime_capture", false, false},
    {"begin_teardown", false, false}, {"take_emit_watchdog", false, false}, {"audio_state", false, false},
    {"mic_warm_stop", false, true}, {"request_stt_tail_flush", false, true}, {"recognition_client", false, false},
    {"cancel_dispatch_timers", false, false}, {"cancel_command_hold", false, false},
    {"session_tasks", false, false}, {"publish_stopping_turn_timing", false, false},
    {"cancel_session_limits", false, false}, {"clear_session_tasks", false, false},
    {"stop_phone_ingest", false, false}, {"stop_phone_ingest", true, false}, {"defer_stop_flush", false, false},
    {"flush_pending_on_stop", false, false}, {"inflight_commit_tasks", false, false},
    {"reset_pending_after_stop", false, false}, {"clear_use_websocket_audio", true, false},
    {"emit_audio_amplitude", false, false}, {"recorder", false, false}, {"session_settings", false, false},
    {"stats_sources", false, false}, {"take_cut_marks", false, true}, {"start_phase_two", false, false},
    {"end_teardown", false, true},
    // Second phase.
    {"catch_up_pending_after_drain", false, false}, {"emit_recording_saved", false, false},
    {"upload_state", false, false}, {"start_upload", false, false},
    {"release_stopping_turn_timing", false, false}, {"emit_session_stats", false, false},
    {"take_finalized", false, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EachCall, StopFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.call) + (info.param.phone_audio ? "_phone" : "");
                         });

}  // namespace
}  // namespace corvane
