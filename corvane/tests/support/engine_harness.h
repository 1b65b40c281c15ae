#pragma once
// An engine built from scripted components on a free loopback port, driven
// on its own loop from the test's thread, with short time limits. Waits are
// bounded; the destructor opens every gate and stops the engine.
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "corvane/diagnostics/recording_upload.h"
#include "corvane/session/engine.h"
#include "corvane/session/engine_lifecycle.h"
#include "corvane/tests/fakes/engine_fakes.h"
#include "corvane/tests/support/ws_test_client.h"

namespace corvane::test {

// The bound of a wait for an engine event (a start, a stop, a frame, a
// commit): generous, because a sanitizer build on a machine running twice as
// many tests as it has cores can take seconds for what takes milliseconds
// alone; a wait that sees its event returns at once.
inline constexpr std::chrono::seconds kEngineWait{20};

inline EngineTimings short_timings() {
  EngineTimings t;
  t.prime_capture_ttl_s = 0.2;
  t.teardown_wait_s = 0.3;
  t.previous_stop_wait_s = 0.3;
  t.capture_live_timeout_s = 0.3;
  t.stt_startup_cancel_wait_s = 0.3;
  t.graceful_shutdown_delay_s = 0.01;
  t.task_drain_timeout_s = 0.5;
  t.cancel_grace_s = 0.3;
  t.start_unwind_wait_s = 1.0;
  t.audio_thread_join_s = 2.0;
  t.ingest_stop_timeout_s = 0.3;
  t.ws_close_timeout_s = 0.3;
  t.ws_worker_drain_timeout_s = 0.3;
  // The stop's bounds only run out on wedged work, or on a stopped session
  // whose recognition client could not be read (the drain fallback).
  t.stop.mic_warm_stop_wait_s = 0.5;
  t.stop.session_task_cancel_wait_s = 0.5;
  t.stop.phone_ingest_stop_wait_s = 0.5;
  t.stop.commit_wait_s = 0.5;
  t.stop.stt_drain_fallback_s = 0.3;
  return t;
}

// Uploads of recordings for a test: plain HTTP to a loopback server, no
// pause between attempts.
inline std::function<std::unique_ptr<SignedUrlUploader>()> loopback_uploader(std::chrono::milliseconds network_timeout) {
  return [network_timeout] {
    HttpUploaderOptions upload;
    upload.allow_loopback_http = true;
    upload.base_backoff_s = 0.0;
    upload.network_timeout = network_timeout;
    return std::make_unique<HttpSignedUrlUploader>(upload);
  };
}

struct HarnessOptions {
  CorvaneSettings settings = [] {
    CorvaneSettings s;
    s.ws_port = 0;
    s.vestrel_ws_url = "ws://127.0.0.1:9/";
    return s;
  }();
  bool with_recorder = false;
  std::vector<SttMode> stt_modes = {SttMode::MISTRAL, SttMode::ASSEMBLY, SttMode::ASSEMBLY_SYNC};
  EngineTimings timings = short_timings();
  // The engine gets the service set the shipped program runs with (every
  // member empty: production_services), only the timings shortened, and the
  // scripted microphone unless `shipped_microphone`: a test machine need not
  // have one.
  bool shipped_services = false;
  bool shipped_microphone = false;
  std::function<void(EngineServices&)> tweak = {};
};

template <class T>
struct RunOutcome {
  bool finished = false;
  std::optional<T> value;
  std::exception_ptr error;
};

class EngineHarness {
 public:
  explicit EngineHarness(HarnessOptions options = {}) {
    if (options.shipped_services) {
      EngineServices shipped;
      shipped.timings = options.timings;
      if (!options.shipped_microphone) {
        shipped.make_mic = [mic = mic_script](const MicCaptureSetup& setup) -> std::unique_ptr<MicCapture> {
          return std::make_unique<ScriptedMic>(mic, *setup.ring_buffer, setup.noise_canceller);
        };
      }
      engine = std::make_unique<Corvane>(options.settings, std::move(shipped));
      return;
    }
    EngineServices services;
    services.make_mic = [mic = mic_script](const MicCaptureSetup& setup) -> std::unique_ptr<MicCapture> {
      return std::make_unique<ScriptedMic>(mic, *setup.ring_buffer);
    };
    services.stt_clients = scripted_stt_clients(stt_script, options.stt_modes);
    services.make_vad = [vad = vad_script](const VadPipelineSetup& setup) -> std::unique_ptr<VadPipeline> {
      return std::make_unique<ScriptedVad>(vad, setup);
    };
    if (options.with_recorder) {
      options.settings.record_sessions = true;
      services.make_recorder = [rec = recorder_script] { return std::make_unique<ScriptedRecorder>(rec); };
    }
    services.getenv = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    int next_id = 0;
    services.new_session_id = [next_id]() mutable { return "s_gen" + std::to_string(++next_id); };
    services.timings = options.timings;
    if (options.tweak) options.tweak(services);
    engine = std::make_unique<Corvane>(options.settings, std::move(services));
  }

  ~EngineHarness() {
    mic_script->open_gate.open();
    mic_script->stop_gate.open();
    clients.clear();
    if (engine && !engine->stopped()) run(stop(*engine), kEngineWait);
  }

  boost::asio::io_context& loop() { return engine->loop(); }

  // Runs `task` on the engine's loop until it ends or `bound` passes.
  template <class T>
  std::shared_ptr<RunOutcome<T>> spawn(boost::asio::awaitable<T> task) {
    auto outcome = std::make_shared<RunOutcome<T>>();
    boost::asio::co_spawn(loop(), std::move(task), [outcome](std::exception_ptr error, T value) {
      outcome->finished = true;
      outcome->error = error;
      if (!error) outcome->value = std::move(value);
    });
    return outcome;
  }
  std::shared_ptr<RunOutcome<bool>> spawn(boost::asio::awaitable<void> task) {
    return spawn(as_bool(std::move(task)));
  }
  // Runs the loop in short slices, so that a condition another thread makes
  // true (the audio thread's) is seen without waiting for loop work.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      loop().restart();
      loop().run_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  std::shared_ptr<RunOutcome<bool>> run(boost::asio::awaitable<void> task,
                                        std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    auto outcome = spawn(std::move(task));
    run_until([&] { return outcome->finished; }, bound);
    return outcome;
  }

  // Starts the engine; false when the start did not finish cleanly.
  bool start() {
    auto outcome = run(corvane::start(*engine), kEngineWait);
    return outcome->finished && !outcome->error;
  }

  // A client connected to the engine, its session.created read.
  WsTestClient& connect() {
    clients.push_back(std::make_unique<WsTestClient>(loop()));
    WsTestClient& client = *clients.back();
    if (client.connect(static_cast<int>(engine->ws_port()), {}, kEngineWait)) {
      if (auto created = client.read_json(kEngineWait)) created_events.push_back(*created);
    }
    return client;
  }

  std::shared_ptr<MicScript> mic_script = std::make_shared<MicScript>();
  std::shared_ptr<SttScript> stt_script = std::make_shared<SttScript>();
  std::shared_ptr<VadScript> vad_script = std::make_shared<VadScript>();
  std::shared_ptr<RecorderScript> recorder_script = std::make_shared<RecorderScript>();
  std::vector<base::Json> created_events;
  std::unique_ptr<Corvane> engine;

 private:
  static boost::asio::awaitable<bool> as_bool(boost::asio::awaitable<void> task) {
    co_await std::move(task);
    co_return true;
  }
  std::vector<std::unique_ptr<WsTestClient>> clients;
};

// Sends `frame`; false when it could not be written.
inline bool send_json(WsTestClient& client, const base::Json& frame) { return client.send_text(frame.dump()); }

// Reads frames until one of type `type` (with `request_id` when given)
// arrives; every frame read, in order. Empty last element means time-out.
inline std::vector<base::Json> read_until(WsTestClient& client, std::string_view type,
                                          std::optional<std::string> request_id = std::nullopt,
                                          std::chrono::milliseconds bound = kEngineWait) {
  std::vector<base::Json> frames;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::optional<base::Json> frame = client.read_json(std::max(left, std::chrono::milliseconds(1)));
    if (!frame) break;
    frames.push_back(*frame);
    if (frame->value("type", "") == type && (!request_id || frame->value("request_id", "") == *request_id)) {
      return frames;
    }
  }
  frames.push_back(base::Json());
  return frames;
}

// The first frame of type `type`; null when there is none.
inline const base::Json* first_of(const std::vector<base::Json>& frames, std::string_view type) {
  const auto it = std::find_if(frames.begin(), frames.end(),
                               [&](const base::Json& f) { return f.is_object() && f.value("type", "") == type; });
  return it == frames.end() ? nullptr : &*it;
}

inline std::vector<std::string> types_of(const std::vector<base::Json>& frames) {
  std::vector<std::string> types;
  for (const auto& frame : frames) types.push_back(frame.is_object() ? frame.value("type", "") : "<none>");
  return types;
}

inline base::Json command(std::string_view type, std::string_view request_id, base::Json fields = base::Json::object()) {
  base::Json frame = base::Json::object();
  frame["type"] = type;
  frame["request_id"] = request_id;
  for (auto& [key, value] : fields.items()) frame[key] = value;
  return frame;
}

}  // namespace corvane::test
