// The orchestrator's knobs, construction and outer lifecycle: start, the
// shut-down wait and the one bounded stop.
#include "corvane/session/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <array>
#include <fstream>
#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>

#include "base/log.h"
#include "corvane/session/engine_knobs.h"
#include "corvane/session/engine_lifecycle.h"
#include "corvane/tests/fakes/fake_llm_proxy.h"
#include "corvane/tests/support/engine_harness.h"
#include "platform/env/environment.h"
#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using base::Json;
using test::EngineHarness;
using test::HarnessOptions;

using platform::env::ScopedEnv;

bool contains(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool any_starts_with(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// ---- Knobs --------------------------------------------------------------

TEST(EngineKnobs, EachKnobTakesItsDefaultItsBoundsAndIgnoresUnreadableText) {
  struct Case {
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::function<bool(const EngineKnobs&)> holds;
    const char* what;
  };
  const std::vector<Case> cases = {
      {{}, [](const EngineKnobs& k) {
         return k.default_llm_max_pending_age_ms == 1800 && k.default_llm_max_pending_age_while_speaking_ms == 2200 &&
                k.session_idle_timeout_s == 60.0 && k.session_max_duration_s == 3600.0 && k.amplitude_gain == 2.5 &&
                k.post_edit_enabled && k.post_edit_timeout_ms == 8000 && !k.agc && !k.krisp_nc_enabled &&
                k.u3pro_command_hold_ms == 1200 && k.sync_select_range_hold_ms == 600 &&
                !k.phonetic_fuzzy_match_enabled && k.phonetic_edit_distance_ratio == 0.6 &&
                k.context_ring_max_words == 30;
       }, "defaults"},
      {{{"SESSION_IDLE_TIMEOUT_S", "5"}}, [](const EngineKnobs& k) { return k.session_idle_timeout_s == 10.0; },
       "idle timeout raised to 10"},
      {{{"SESSION_IDLE_TIMEOUT_S", "soon"}}, [](const EngineKnobs& k) { return k.session_idle_timeout_s == 60.0; },
       "idle timeout text"},
      {{{"SESSION_MAX_DURATION_S", "100000"}}, [](const EngineKnobs& k) { return k.session_max_duration_s == 86400.0; },
       "max duration lowered"},
      {{{"KRISP_NC_ENABLED", "1"}, {"KRISP_SUPPRESSION_LEVEL", "150"}},
       [](const EngineKnobs& k) { return k.krisp_nc_enabled && k.krisp_suppression_level == 100; }, "suppression 150"},
      {{{"KRISP_NC_ENABLED", "1"}, {"KRISP_SUPPRESSION_LEVEL", "-5"}},
       [](const EngineKnobs& k) { return k.krisp_suppression_level == 0; }, "suppression -5"},
      {{{"KRISP_NC_ENABLED", "1"}, {"KRISP_SUPPRESSION_LEVEL", " 70 "}},
       [](const EngineKnobs& k) { return k.krisp_suppression_level == 70; }, "suppression with blanks"},
      {{{"KRISP_NC_ENABLED", "0"}, {"KRISP_SUPPRESSION_LEVEL", "70"}},
       [](const EngineKnobs& k) { return k.krisp_suppression_level == 100; }, "suppression unread when off"},
      {{{"AGC_ENABLED", " YeS "}, {"AGC_MAX_GAIN", "12"}},
       [](const EngineKnobs& k) { return k.agc && k.agc->max_gain == 12.0 && k.agc->chunk_size == 512; }, "AGC yes"},
      {{{"AGC_ENABLED", "2"}}, [](const EngineKnobs& k) { return !k.agc; }, "AGC 2"},
      {{{"POST_EDIT_TIMEOUT_MS", "50"}}, [](const EngineKnobs& k) { return k.post_edit_timeout_ms == 200; },
       "post-edit time-out"},
      {{{"AMPLITUDE_GAIN", "10"}}, [](const EngineKnobs& k) { return k.amplitude_gain == 5.0; }, "gain 10"},
      {{{"AMPLITUDE_GAIN", "0.5"}}, [](const EngineKnobs& k) { return k.amplitude_gain == 1.0; }, "gain 0.5"},
      {{{"PHONETIC_PERSONAL_EDIT_DISTANCE_RATIO", "1.5"}},
       [](const EngineKnobs& k) { return k.phonetic_edit_distance_ratio == 1.0; }, "ratio"},
      {{{"LLM_MAX_PENDING_AGE_MS", "100"}},
       [](const EngineKnobs& k) { return k.default_llm_max_pending_age_ms == 1500; }, "age bound then floor"},
      {{{"LLM_MAX_PENDING_AGE_MS", "100"}, {"LLM_AGE_FLOOR_BYPASS", "true"}},
       [](const EngineKnobs& k) { return k.default_llm_max_pending_age_ms == 200; }, "age bound, floor bypassed"},
      {{{"LLM_MAX_PENDING_AGE_MS", "500"}, {"LLM_AGE_FLOOR_BYPASS", "1"}},
       [](const EngineKnobs& k) { return k.default_llm_max_pending_age_ms == 500; }, "age 500 bypassed"},
      {{{"LLM_MAX_PENDING_AGE_WHILE_SPEAKING_MS", "1000"}},
       [](const EngineKnobs& k) { return k.default_llm_max_pending_age_while_speaking_ms == 1800; }, "speaking floor"},
      {{{"LLM_MAX_PENDING_AGE_WHILE_SPEAKING_MS", "1000"}, {"LLM_AGE_FLOOR_BYPASS", "yes"}},
       [](const EngineKnobs& k) { return k.default_llm_max_pending_age_while_speaking_ms == 1000; },
       "speaking floor bypassed"},
      {{{"CONTEXT_RING_MAX_WORDS", " 40 "}}, [](const EngineKnobs& k) { return k.context_ring_max_words == 40; },
       "ring 40"},
      {{{"CONTEXT_RING_MAX_WORDS", "12.5"}}, [](const EngineKnobs& k) { return k.context_ring_max_words == 30; },
       "ring 12.5"},
      {{{"CONTEXT_RING_MAX_WORDS", "-3"}}, [](const EngineKnobs& k) { return k.context_ring_max_words == -3; },
       "ring negative, unbounded"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::optional<std::string>>> env = {
        {"SESSION_IDLE_TIMEOUT_S", std::nullopt}, {"SESSION_MAX_DURATION_S", std::nullopt},
        {"KRISP_NC_ENABLED", std::nullopt},       {"KRISP_SUPPRESSION_LEVEL", std::nullopt},
        {"AGC_ENABLED", std::nullopt},            {"AGC_MAX_GAIN", std::nullopt},
        {"POST_EDIT_TIMEOUT_MS", std::nullopt},   {"AMPLITUDE_GAIN", std::nullopt},
        {"LLM_MAX_PENDING_AGE_MS", std::nullopt}, {"LLM_MAX_PENDING_AGE_WHILE_SPEAKING_MS", std::nullopt},
        {"LLM_AGE_FLOOR_BYPASS", std::nullopt},   {"CONTEXT_RING_MAX_WORDS", std::nullopt},
        {"PHONETIC_PERSONAL_EDIT_DISTANCE_RATIO", std::nullopt}};
    env.insert(env.end(), c.env.begin(), c.env.end());
    ScopedEnv scoped(env);
    EXPECT_TRUE(c.holds(read_engine_knobs())) << c.what;
  }
}

TEST(EngineKnobs, ConstructorDefaultsAreNotBoundedButStillFloored) {
  ScopedEnv env(ScopedEnv::Vars{{"LLM_MAX_PENDING_AGE_MS", std::nullopt}, {"LLM_AGE_FLOOR_BYPASS", std::nullopt}});
  EXPECT_EQ(read_engine_knobs({.llm_max_pending_age_ms = 100}).default_llm_max_pending_age_ms, 1500);
  ScopedEnv bypass(ScopedEnv::Vars{{"LLM_AGE_FLOOR_BYPASS", "1"}});
  EXPECT_EQ(read_engine_knobs({.llm_max_pending_age_ms = 100}).default_llm_max_pending_age_ms, 100);
}

// ---- Construction ---------------------------------------------------------

TEST(EngineConstruction, BuildsAnIdleEngineFromItsSettings) {
  base::log::Capture capture;
  HarnessOptions options;
  options.settings.vad_soft_pause_ms = 410.0;
  options.settings.vad_hard_pause_ms = 700.5;
  options.settings.ws_port = 8765;
  EngineHarness h(options);
  const Corvane& engine = *h.engine;
  EXPECT_EQ(engine.session().vad_soft_pause_ms, 410.0);
  EXPECT_EQ(engine.session().vad_hard_pause_ms, 700.5);
  EXPECT_EQ(engine.session().llm_max_pending_age_ms, 1800);
  EXPECT_EQ(engine.session().session_id.rfind("s_", 0), 0u);
  EXPECT_EQ(engine.ws_port(), 8765);
  EXPECT_FALSE(engine.started());
  EXPECT_FALSE(engine.pipeline_running());
  // Nothing listens and no device opened; the first recognition client got the first id.
  EXPECT_EQ(h.mic_script->opens_begun, 0);
  EXPECT_EQ(h.stt_script->clients_built, 1);
  EXPECT_EQ(h.stt_script->session_ids, std::vector<std::string>{engine.session().session_id});
  const auto lines = capture.messages("corvane.engine");
  EXPECT_TRUE(contains(lines, "STT provider: ScriptedSttClient (url=ws://127.0.0.1:9/)"));
  EXPECT_TRUE(contains(lines, "Personal dictionary sound-alike matching off (exact matches only)"));
  EXPECT_TRUE(contains(lines, "Post-edit disabled: vestrel_client is required for post-edit"));
}

TEST(EngineConstruction, AProxyUrlBuildsTheProxyClientAndSaysSo) {
  base::log::Capture capture;
  HarnessOptions options;
  options.settings.vestrel_api_url = "https://proxy.example.test/";
  EngineHarness h(options);
  const auto lines = capture.messages("corvane.engine");
  EXPECT_TRUE(contains(lines, "LLM proxy enabled \u2192 https://proxy.example.test/"));
}

TEST(EngineConstruction, TheMicrophoneGetsTheAudioThreadAndTheStatusHandler) {
  EngineHarness h;
  EXPECT_NE(h.mic_script->bound_thread.load(), nullptr);
  std::function<void(const std::string&)> handler;
  {
    const std::lock_guard hold(h.mic_script->status_lock);
    handler = h.mic_script->status_handler;
  }
  ASSERT_TRUE(handler);
  base::log::Capture capture;
  for (const char* status : {"input overflow", "", " Native WASAPI pump failed \u2014 Device unavailable: gone "}) {
    handler(status);
  }
  const auto lines = capture.messages("corvane.engine");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("Device-lost indicator", 0) == 0; }),
            1);
  EXPECT_TRUE(contains(lines, "Device-lost indicator in mic status: Native WASAPI pump failed \u2014 Device unavailable: gone"));
}

TEST(EngineConstruction, AModeWithoutAClientClassFailsTheConstruction) {
  HarnessOptions options;
  options.settings.stt_mode = SttMode::ASSEMBLY_SYNC;
  options.stt_modes = {SttMode::MISTRAL, SttMode::ASSEMBLY};
  try {
    EngineHarness h(options);
    ADD_FAILURE() << "built without a client class";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown stt_mode ASSEMBLY_SYNC; expected one of [ASSEMBLY, MISTRAL]");
  }
}

TEST(EngineConstruction, NoiseCancellationAskedForWithoutItsKitReportsTheModelAndGoesOn) {
  platform::testing::TempDir base;
  std::filesystem::create_directories(base.path() / "models");
  for (const char* name : {"zeta.kef", "alpha.kef", "notes.txt"}) std::ofstream(base.path() / "models" / name) << "x";
  ScopedEnv env(ScopedEnv::Vars{{"KRISP_NC_ENABLED", "true"}, {"KRISP_MODEL_PATH", std::nullopt}});
  base::log::Capture capture;
  HarnessOptions options;
  options.tweak = [&](EngineServices& services) { services.base_dir = base.path(); };
  EngineHarness h(options);
  const auto lines = capture.messages("corvane.engine");
  const std::string model = (base.path() / "models" / "krisp-viva-tel-v2.kef").string();
  EXPECT_TRUE(contains(lines, "Krisp NC config: model=" + model + " (exists=False, source=default, raw='', base_dir=" +
                                  base.path().string() + ") suppression=100 frame_ms=20 sample_rate=16000"));
  EXPECT_TRUE(contains(lines, "Krisp NC model file not found at " + model + " (models dir " +
                                  (base.path() / "models").string() +
                                  " contains: alpha.kef, zeta.kef) \u2014 NC will fail to initialise"));
  EXPECT_TRUE(any_starts_with(lines, "Krisp NC requested but failed to initialise; continuing without noise "
                                     "cancellation\nplatform::noise_suppression::KitError: model file not found: " +
                                         model));
  EXPECT_TRUE(h.start());
}

TEST(EngineConstruction, RecordingRequestedBuildsTheProductionRecorder) {
  base::log::Capture capture;
  HarnessOptions options;
  options.settings.record_sessions = true;
  EngineHarness h(options);
  EXPECT_TRUE(contains(capture.messages("corvane.engine"), "Session recording enabled (signed-URL upload)"));
}

// ---- Start, wait and stop ---------------------------------------------------

TEST(EngineLifecycle, StartListensAnnouncesTheSessionAndReportsTheBoundPort) {
  base::log::Capture capture;
  EngineHarness h;
  EXPECT_EQ(h.vad_script->loads, 0);  // the model loads at the start, not while the engine is built
  ASSERT_TRUE(h.start());
  ASSERT_NE(h.engine->ws_port(), 0);
  EXPECT_TRUE(h.engine->started());
  EXPECT_EQ(h.vad_script->loads, 1);
  const auto lines = capture.messages("corvane.engine");
  const std::string sid = h.engine->session().session_id;
  const std::string ready = "Corvane ready \u2014 listening on ws://localhost:" + std::to_string(h.engine->ws_port()) +
                            " (pipeline idle, waiting for session.start)";
  const auto at = [&](std::string_view line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  EXPECT_LT(at("Starting corvane (session=" + sid + ")"), at("Loading VAD model..."));
  EXPECT_LT(at("Loading VAD model..."), at(ready));
  EXPECT_LT(at(ready), static_cast<long>(lines.size()));

  // A client that connects later gets session.created first.
  h.connect();
  ASSERT_EQ(h.created_events.size(), 1u);
  EXPECT_EQ(h.created_events[0]["type"], "session.created");
  EXPECT_EQ(h.created_events[0]["payload"]["session_id"], sid);
}

TEST(EngineLifecycle, StartFailsOnATakenPortANonLoopbackHostOrAnImpossiblePort) {
  asio::io_context io;
  asio::ip::tcp::acceptor taken(io, {asio::ip::address_v4::loopback(), 0});
  struct Case {
    std::string host;
    std::int64_t port;
  };
  for (const Case& c : {Case{"localhost", taken.local_endpoint().port()}, Case{"0.0.0.0", 0}, Case{"localhost", -1},
                        Case{"localhost", 70000}}) {
    HarnessOptions options;
    options.settings.ws_host = c.host;
    options.settings.ws_port = c.port;
    EngineHarness h(options);
    auto outcome = h.run(start(*h.engine));
    ASSERT_TRUE(outcome->finished);
    EXPECT_TRUE(outcome->error) << c.host << ":" << c.port;
  }
}

TEST(EngineLifecycle, WaitForShutdownReturnsAtOnceBeforeStartAndEndsCancelledOnRequest) {
  EngineHarness h;
  auto before = h.run(wait_for_shutdown(*h.engine), 1s);
  EXPECT_TRUE(before->finished);
  EXPECT_FALSE(before->error);

  ASSERT_TRUE(h.start());
  auto waiting = h.spawn(wait_for_shutdown(*h.engine));
  h.run_until([] { return false; }, 20ms);
  EXPECT_FALSE(waiting->finished);
  h.engine->cancel_shutdown_waits();
  ASSERT_TRUE(h.run_until([&] { return waiting->finished; }));
  EXPECT_TRUE(base::is_cancellation(waiting->error));
}

TEST(EngineLifecycle, EngineShutdownAnswersThenStopsOnceAndReleasesTheWait) {
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  EngineHarness h;
  ASSERT_TRUE(h.start());
  auto waiting = h.spawn(wait_for_shutdown(*h.engine));
  test::WsTestClient& client = h.connect();
  ASSERT_TRUE(test::send_json(client, test::command("engine.shutdown", "bye")));
  const auto frames = test::read_until(client, "engine.shutdown.response", "bye");
  EXPECT_EQ(frames.back().value("success", false), true);
  ASSERT_TRUE(h.run_until([&] { return waiting->finished; }));
  EXPECT_FALSE(waiting->error);
  EXPECT_TRUE(h.engine->stopped());
  EXPECT_TRUE(client.wait_closed());
  // The process entry stops the engine again after the wait: nothing more happens.
  ASSERT_TRUE(h.run(stop(*h.engine))->finished);
  base::log::set_threshold(base::log::Level::info);
  std::vector<std::string> lifecycle;
  for (const auto& line : capture.messages("corvane.engine")) {
    if (line == "Stopping corvane..." || line == "Corvane stopped" ||
        line == "Graceful shutdown complete \u2014 exiting process" ||
        line == "Engine already stopped, ignoring repeat stop()") {
      lifecycle.push_back(line);
    }
  }
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"Stopping corvane...", "Corvane stopped",
                                                 "Graceful shutdown complete \u2014 exiting process",
                                                 "Engine already stopped, ignoring repeat stop()"}));
  EXPECT_EQ(h.vad_script->shutdowns, 1);
  EXPECT_EQ(h.mic_script->cold_stops, 1);  // the final microphone stop releases the device
}

// Notes, at each close, whether the UI link's server had already stopped.
class CloseOrderLlm final : public test::FakeLlmProxy {
 public:
  explicit CloseOrderLlm(const base::log::Capture& capture) : capture_(capture) {}
  boost::asio::awaitable<void> close() override {
    server_stopped_at_close = server_stopped();
    co_return;
  }
  void close_sync() override { server_stopped_at_close_sync = server_stopped(); }
  std::optional<bool> server_stopped_at_close;
  std::optional<bool> server_stopped_at_close_sync;

 private:
  bool server_stopped() const { return contains(capture_.messages(), "WebSocket server stopped"); }
  const base::log::Capture& capture_;
};

TEST(EngineLifecycle, StopClosesTheProxyClientBeforeTheServer) {
  base::log::Capture capture;
  auto llm = std::make_shared<CloseOrderLlm>(capture);
  HarnessOptions options;
  options.tweak = [llm](EngineServices& services) { services.vestrel_llm = llm; };
  EngineHarness h(options);
  ASSERT_TRUE(h.start());
  ASSERT_FALSE(h.run(stop(*h.engine), test::kEngineWait)->error);
  EXPECT_TRUE(contains(capture.messages(), "WebSocket server stopped"));
  EXPECT_EQ(llm->server_stopped_at_close, false);
  EXPECT_EQ(llm->server_stopped_at_close_sync, false);
}

TEST(EngineLifecycle, OverlappingStopsRunTheTeardownOnce) {
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  EngineHarness h;
  ASSERT_TRUE(h.start());
  auto first = h.spawn(stop(*h.engine));
  auto second = h.spawn(stop(*h.engine));
  ASSERT_TRUE(h.run_until([&] { return first->finished && second->finished; }));
  base::log::set_threshold(base::log::Level::info);
  const auto lines = capture.messages("corvane.engine");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Stopping corvane..."), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Engine already stopped, ignoring repeat stop()"), 1);
  EXPECT_EQ(h.vad_script->shutdowns, 1);
}

TEST(EngineLifecycle, StopWithoutStartRunsItsStepsButSetsNoEvent) {
  EngineHarness h;
  ASSERT_FALSE(h.run(stop(*h.engine))->error);
  EXPECT_TRUE(h.engine->stopped());
  EXPECT_EQ(h.vad_script->shutdowns, 1);
  auto wait = h.run(wait_for_shutdown(*h.engine), 1s);
  EXPECT_TRUE(wait->finished);  // no start: nothing to wait for
}

TEST(EngineLifecycle, RunForeverStopsOnATerminationSignal) {
  base::log::Capture capture;
  EngineHarness h;
  auto running = h.spawn(run_forever(*h.engine));
  ASSERT_TRUE(h.run_until([&] { return h.engine->started() && h.vad_script->loads == 1; }));
  h.run_until([] { return false; }, 20ms);  // the signal handlers are installed right after the start
  ASSERT_FALSE(running->finished);
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(h.run_until([&] { return running->finished; }, 10s));
  EXPECT_FALSE(running->error);
  EXPECT_TRUE(h.engine->stopped());
  const auto lines = capture.messages("corvane.engine");
  EXPECT_TRUE(contains(lines, "Received shutdown signal"));
  EXPECT_TRUE(contains(lines, "Corvane stopped"));
}

TEST(SessionIds, OnlyFileSafeIdsAreAccepted) {
  const std::array<std::pair<std::string, bool>, 8> cases = {{
      {"2f1c9a7e-88b0-4c1e-9f51-6c0e1d2a3b4c", true},
      {"demo_session_1", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"../../etc/passwd", false},
      {"a b", false},
      {"caf\xc3\xa9", false},
  }};
  for (const auto& [id, safe] : cases) EXPECT_EQ(is_safe_session_id(id), safe) << id;
}

}  // namespace
}  // namespace corvane
