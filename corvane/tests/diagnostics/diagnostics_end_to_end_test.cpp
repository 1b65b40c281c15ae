// The engine program's diagnostics end to end: the real engine as a child
// process, driven over its UI link, its recognition socket on the
// development proxy, and its uploads and crash reports going to the
// proxy's loopback HTTPS receiver, trusted through SSL_CERT_FILE alone.
//
// - A recorded session is saved, uploaded (the WAV as its sidecar describes
//   it), its local files removed, and its statistics carry both monitors'
//   summaries; the clean run reports no crash.
// - Phone audio flooded faster than real time while the ingest worker gets
//   no processor (held still, as on a busy machine) overruns its queue: the
//   app hears the critical level with the dropped frames, then, the worker
//   let go, the return to ok.
// - Errors logged at start-up: a reportable module's arrives scrubbed, a
//   sensitive module's as its template only.
// - A fatal signal leaves a record that the next start sends as one fatal
//   event.
// - An engine asked to end during a recorded session, in any of the ways
//   it can be, closes the recording with its sidecar.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/tests/support/engine_harness.h"
#include "corvane/tests/support/engine_process.h"
#include "corvane/tests/support/subprocess.h"
#include "corvane/tests/support/ws_test_client.h"
#include "devproxy/diagnostics_receiver.h"
#include "devproxy/replay_proxy.h"
#include "devproxy/replay_script.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using base::Json;
using test::command;
using test::send_json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: the sanitizer build starts and stops slowly on a busy machine.
constexpr auto kBound = 60s;
constexpr char kSessionId[] = "rec-e2e-1";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// One phone-microphone frame: `samples` of a 440 Hz tone, 16-bit
// little-endian at 16 kHz (the app sends 512, 32 ms); `index` keeps the
// phase running.
std::vector<std::uint8_t> phone_frame(int index, int samples = 512) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(index * samples + i) / 16000.0;
    const auto sample = static_cast<std::int16_t>(6000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * t));
    const auto bits = static_cast<std::uint16_t>(sample);
    frame[2 * i] = static_cast<std::uint8_t>(bits & 0xff);
    frame[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
  }
  return frame;
}

bool is_event(const Json& frame, const char* type) { return frame.is_object() && frame.value("type", "") == type; }

// Reads frames until every type of `types` has arrived; every frame read,
// in order. Stops at the bound or when the link ends.
std::vector<Json> read_all_of(test::WsTestClient& client, std::set<std::string> types,
                              std::chrono::milliseconds bound = kBound) {
  std::vector<Json> frames;
  const auto deadline = Clock::now() + bound;
  while (!types.empty() && Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    std::optional<Json> frame = client.read_json(std::max(left, 1ms));
    if (!frame) break;
    if (frame->is_object()) types.erase(frame->value("type", ""));
    frames.push_back(std::move(*frame));
  }
  return frames;
}

std::string first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The thread of process `pid` named `name`; nothing when it did not appear
// within the bound. A thread names itself as it starts, and nothing tells
// another process when: the folder is read again until it shows the name.
std::optional<pid_t> thread_named(pid_t pid, const std::string& name) {
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  const auto deadline = Clock::now() + kBound;
  while (Clock::now() < deadline) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
      if (first_line(task.path() / "comm") == name) return static_cast<pid_t>(std::stoi(task.path().filename()));
    }
    std::this_thread::yield();
  }
  return std::nullopt;
}

// One thread of the engine held still, as a thread that gets no processor
// on a busy machine: attached with ptrace and stopped while it waits on a
// futex (so it holds no lock the others need), let go on release.
class HeldThread {
 public:
  explicit HeldThread(pid_t tid) : tid_(tid) {}
  ~HeldThread() { release(); }
  HeldThread(const HeldThread&) = delete;
  HeldThread& operator=(const HeldThread&) = delete;

  bool hold() {
    const std::string futex = std::to_string(SYS_futex) + " ";
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (::ptrace(PTRACE_SEIZE, tid_, nullptr, nullptr) != 0) return false;
      attached_ = true;
      int status = 0;
      if (::ptrace(PTRACE_INTERRUPT, tid_, nullptr, nullptr) != 0 || ::waitpid(tid_, &status, __WALL) != tid_ ||
          !WIFSTOPPED(status)) {
        return false;
      }
      const fs::path syscall = fs::path("/proc") / std::to_string(tid_) / "syscall";
      if (first_line(syscall).starts_with(futex)) return true;
      release();
    }
    return false;
  }

  void release() {
    if (attached_) ::ptrace(PTRACE_DETACH, tid_, nullptr, nullptr);
    attached_ = false;
  }

 private:
  pid_t tid_;
  bool attached_ = false;
};

int index_of(const std::vector<Json>& frames, const char* type) {
  const auto it = std::find_if(frames.begin(), frames.end(), [&](const Json& f) { return is_event(f, type); });
  return it == frames.end() ? -1 : static_cast<int>(it - frames.begin());
}

// The receiver and the development proxy of one test, and the engine
// programs it starts against them.
class DiagnosticsEndToEnd : public ::testing::Test {
 protected:
  DiagnosticsEndToEnd() {
    fs::create_directories(dir_.path() / "home");
    fs::create_directories(dir_.path() / "received");
    tools::DiagnosticsReceiverOptions receiver;
    receiver.ca_file = dir_.path() / "ca.pem";
    receiver.upload_dir = received_dir();
    receiver_ = std::make_unique<tools::DiagnosticsReceiver>(std::move(receiver));
    tools::ReplayProxyOptions proxy;
    proxy.script = std::make_shared<const tools::ReplayScript>(tools::parse_replay_script("stretch\n100 the\n"));
    proxy_ = std::make_unique<tools::ReplayProxy>(std::move(proxy));
  }

  fs::path received_dir() const { return dir_.path() / "received"; }
  fs::path recordings_dir() const { return dir_.path() / "recordings"; }
  fs::path crash_dir() const { return dir_.path() / "crashes"; }

  // The engine's environment as the app gives it: the proxy for recognition
  // and its API, the receiver for crash reports, its CA as the only extra
  // trust.
  tests::Environment engine_env() const {
    tests::Environment env = tests::isolated_engine_env(dir_.path() / "home");
    env["VESTREL_STT_WS_URL"] = proxy_->url();
    env["VESTREL_API_URL"] = proxy_->http_url();
    env["VESTREL_AUTH_TOKEN"] = "development";
    env["SSL_CERT_FILE"] = (dir_.path() / "ca.pem").string();
    env["SENTRY_DSN"] = "https://e2e0key@127.0.0.1:" + std::to_string(receiver_->port()) + "/7";
    env["CRASH_DIR"] = crash_dir().string();
    env["RECORDINGS_DIR"] = recordings_dir().string();
    return env;
  }

  // Starts the engine and connects to its UI link.
  void start_engine(const tests::Environment& env) {
    engine_ = std::make_unique<tests::RunningProcess>(CORVANE_EXE_PATH, std::vector<std::string>{}, env);
    const std::optional<int> port = tests::engine_listening_port(*engine_, kBound);
    ASSERT_TRUE(port.has_value()) << engine_->out() << engine_->err();
    client_ = std::make_unique<test::WsTestClient>();
    ASSERT_TRUE(client_->connect(*port, {}, kBound)) << engine_->out();
  }

  // engine.shutdown; the engine must end with status 0, its reports sent.
  void shut_down_engine() {
    ASSERT_TRUE(send_json(*client_, command("engine.shutdown", "bye")));
    const std::optional<tests::ProcessResult> result = engine_->wait(kBound);
    ASSERT_TRUE(result.has_value()) << engine_->out();
    EXPECT_FALSE(result->signaled) << result->out << result->err;
    EXPECT_EQ(result->exit_code, 0) << result->out << result->err;
  }

  std::vector<tools::DiagnosticsReceipt> receipts_of(const char* kind) const {
    std::vector<tools::DiagnosticsReceipt> found;
    for (auto& receipt : receiver_->receipts()) {
      if (receipt.kind == kind) found.push_back(receipt);
    }
    return found;
  }

  // Waits until `count` crash envelopes have arrived.
  bool wait_crash_reports(std::size_t count) const {
    const auto deadline = Clock::now() + kBound;
    for (;;) {
      const auto all = receiver_->receipts();
      if (static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const auto& r) {
            return r.kind == "crash";
          })) >= count) {
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // Any receipt wakes the wait, an upload's too: look again.
      if (left <= 0ms || !receiver_->wait_receipts(all.size() + 1, left)) return false;
    }
  }

  std::string crash_lines() const {
    std::string lines;
    for (const auto& receipt : receipts_of("crash")) lines += receipt.line + "\n";
    return lines;
  }

  Json session_start(Json fields) {
    fields["audio_source"] = "websocket";
    fields["start_attempt_id"] = "attempt-1";
    if (!send_json(*client_, command("session.start", "start-1", std::move(fields)))) return Json();
    return test::read_until(*client_, "session.start.response", std::string("start-1"), kBound).back();
  }

  platform::testing::TempDir dir_;
  std::unique_ptr<tools::DiagnosticsReceiver> receiver_;
  std::unique_ptr<tools::ReplayProxy> proxy_;
  std::unique_ptr<tests::RunningProcess> engine_;
  std::unique_ptr<test::WsTestClient> client_;
};

TEST_F(DiagnosticsEndToEnd, ARecordedSessionIsSavedUploadedAsDescribedAndRemovedLocally) {
  tests::Environment env = engine_env();
  env["RECORD_SESSIONS"] = "1";
  ASSERT_NO_FATAL_FAILURE(start_engine(env));
  const std::string base = receiver_->url() + "/recordings/";
  const Json started = session_start(Json{{"dareduziv_uuid", kSessionId},
                                          {"wav_signed_url", base + "audio.wav?X-Goog-Signature=s1gn4ture"},
                                          {"meta_signed_url", base + "audio.json?X-Goog-Signature=s1gn4ture"}});
  ASSERT_TRUE(started.value("success", false)) << started.dump() << engine_->out();
  // A second and a half of phone audio: well inside the ingest's queue.
  for (int i = 0; i < 47; ++i) ASSERT_TRUE(client_->send_binary(phone_frame(i)));
  // The frames go through the ingest worker and the voice-activity stage
  // before the recorder sees them, and a stop sent at once can overtake all
  // of them on a busy machine: the first level reading says audio was
  // recorded.
  const std::vector<Json> levels = read_all_of(*client_, {"audio.amplitude"});
  ASSERT_GE(index_of(levels, "audio.amplitude"), 0) << ::testing::PrintToString(test::types_of(levels));
  ASSERT_TRUE(send_json(*client_, command("session.stop", "stop-1")));
  const std::vector<Json> frames =
      read_all_of(*client_, {"recording.saved", "recording.uploaded", "session.stats", "pipeline.stopped"});
  const int saved_at = index_of(frames, "recording.saved");
  const int uploaded_at = index_of(frames, "recording.uploaded");
  const int stats_at = index_of(frames, "session.stats");
  ASSERT_GE(saved_at, 0) << ::testing::PrintToString(test::types_of(frames)) << engine_->out();
  ASSERT_GT(uploaded_at, saved_at) << ::testing::PrintToString(test::types_of(frames)) << engine_->out();
  ASSERT_GE(stats_at, 0) << ::testing::PrintToString(test::types_of(frames));

  const Json& uploaded = frames[uploaded_at]["payload"];
  EXPECT_TRUE(uploaded.value("success", false)) << uploaded.dump();
  EXPECT_EQ(uploaded.value("gcs_uri", ""), base + "audio.wav") << uploaded.dump();

  // The uploaded WAV is the recording its sidecar describes.
  const std::string wav = read_all(received_dir() / "audio.wav");
  const Json sidecar = Json::parse(read_all(received_dir() / "audio.json"), nullptr, false);
  ASSERT_TRUE(sidecar.is_object()) << read_all(received_dir() / "audio.json");
  ASSERT_GT(wav.size(), 44u);
  const auto total = sidecar.value("total_samples", std::int64_t{-1});
  const auto rate = sidecar.value("sample_rate", std::int64_t{0});
  EXPECT_EQ(sidecar.value("session_id", ""), kSessionId);
  EXPECT_EQ(sidecar.value("file_name", ""), std::string("tarvik_dareduziv_audio_") + kSessionId + ".wav");
  EXPECT_EQ(sidecar.value("file_size_bytes", std::int64_t{0}), static_cast<std::int64_t>(wav.size()));
  EXPECT_GT(total, 0);
  EXPECT_EQ(static_cast<std::int64_t>(wav.size()), 44 + 2 * total);
  EXPECT_EQ(rate, 16000);
  EXPECT_EQ(sidecar.value("channels", 0), 1);
  EXPECT_DOUBLE_EQ(sidecar.value("duration_s", -1.0),
                   base::round_half_even(static_cast<double>(total) / static_cast<double>(rate), 2));
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(le32(wav, 24), static_cast<std::uint32_t>(rate));
  EXPECT_EQ(le32(wav, 40), static_cast<std::uint32_t>(2 * total));
  // The event the app got says the same.
  const Json& saved = frames[saved_at]["payload"];
  EXPECT_EQ(saved.value("file_name", ""), sidecar.value("file_name", "?"));
  EXPECT_EQ(saved.value("file_size_bytes", std::int64_t{0}), static_cast<std::int64_t>(wav.size()));
  EXPECT_EQ(saved.value("duration_s", -1.0), sidecar.value("duration_s", -2.0));

  // Both files were PUT, and then removed from the recordings folder.
  ASSERT_TRUE(engine_->wait_for_output(tests::Stream::out, "Local recording files deleted after successful upload",
                                       kBound))
      << engine_->out();
  EXPECT_FALSE(fs::exists(recordings_dir() / sidecar.value("file_name", "?")));
  EXPECT_FALSE(fs::exists(recordings_dir() / (std::string("tarvik_dareduziv_audio_") + kSessionId + ".json")));
  const auto uploads = receipts_of("upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].path, "/recordings/audio.wav");
  EXPECT_EQ(uploads[1].path, "/recordings/audio.json");

  // Both monitors' summaries ride in the session's statistics.
  const Json& stats = frames[stats_at]["payload"];
  ASSERT_TRUE(stats.contains("event_loop_lag")) << stats.dump();
  EXPECT_TRUE(stats["event_loop_lag"].contains("p95_ms")) << stats["event_loop_lag"].dump();
  ASSERT_TRUE(stats.contains("pipeline_pressure")) << stats.dump();
  EXPECT_TRUE(stats["pipeline_pressure"].contains("worst_state")) << stats["pipeline_pressure"].dump();
  EXPECT_TRUE(stats["pipeline_pressure"]["transitions"].is_array()) << stats["pipeline_pressure"].dump();

  ASSERT_NO_FATAL_FAILURE(shut_down_engine());
  EXPECT_TRUE(receipts_of("crash").empty()) << crash_lines();
}

// However the engine is asked to end during a recorded session (SIGTERM,
// SIGINT, the app's engine.shutdown, the app itself gone), the session is
// stopped as usual: the recording is closed with its sidecar, which
// describes the WAV, and the engine ends with status 0.
TEST_F(DiagnosticsEndToEnd, AnEngineAskedToEndDuringARecordingClosesItWithItsSidecar) {
  enum class End { sigterm, sigint, shutdown, parent_gone };
  struct Case {
    const char* name;
    End end;
  };
  const Case cases[] = {
      {"sigterm", End::sigterm},
      {"sigint", End::sigint},
      {"engine.shutdown", End::shutdown},
      {"parent gone", End::parent_gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string session_id = std::string("end-") + std::to_string(static_cast<int>(c.end));
    const fs::path wav_path = recordings_dir() / ("tarvik_dareduziv_audio_" + session_id + ".wav");
    const fs::path sidecar_path = recordings_dir() / ("tarvik_dareduziv_audio_" + session_id + ".json");
    tests::Environment env = engine_env();
    env["RECORD_SESSIONS"] = "1";
    std::unique_ptr<tests::RunningProcess> parent;
    if (c.end == End::parent_gone) {
      parent = std::make_unique<tests::RunningProcess>("/bin/sleep", std::vector<std::string>{"600"}, env);
      env["PARENT_PID"] = std::to_string(parent->pid());
    }
    ASSERT_NO_FATAL_FAILURE(start_engine(env));
    const Json started = session_start(Json{{"dareduziv_uuid", session_id}});
    ASSERT_TRUE(started.value("success", false)) << started.dump() << engine_->out();
    for (int i = 0; i < 47; ++i) ASSERT_TRUE(client_->send_binary(phone_frame(i)));
    // The recording holds audio before the end comes.
    const auto deadline = Clock::now() + kBound;
    std::error_code ec;
    while (Clock::now() < deadline && !(fs::file_size(wav_path, ec) > 44 && !ec)) std::this_thread::yield();
    ASSERT_GT(fs::file_size(wav_path, ec), 44u) << engine_->out();

    switch (c.end) {
      case End::sigterm: engine_->send_signal(SIGTERM); break;
      case End::sigint: engine_->send_signal(SIGINT); break;
      case End::shutdown: ASSERT_TRUE(send_json(*client_, command("engine.shutdown", "bye"))); break;
      case End::parent_gone: parent->send_signal(SIGKILL); break;
    }
    const std::optional<tests::ProcessResult> result = engine_->wait(kBound);
    ASSERT_TRUE(result.has_value()) << engine_->out();
    EXPECT_FALSE(result->signaled) << result->out << result->err;
    EXPECT_EQ(result->exit_code, 0) << result->out << result->err;

    ASSERT_TRUE(fs::exists(sidecar_path)) << result->out;
    const std::string wav = read_all(wav_path);
    const Json sidecar = Json::parse(read_all(sidecar_path), nullptr, false);
    ASSERT_TRUE(sidecar.is_object()) << read_all(sidecar_path);
    const auto total = sidecar.value("total_samples", std::int64_t{-1});
    EXPECT_GT(total, 0);
    EXPECT_EQ(static_cast<std::int64_t>(wav.size()), 44 + 2 * total);
    EXPECT_EQ(sidecar.value("file_size_bytes", std::int64_t{0}), static_cast<std::int64_t>(wav.size()));
    EXPECT_EQ(sidecar.value("session_id", ""), session_id);
    client_.reset();
    engine_.reset();
  }
}

TEST_F(DiagnosticsEndToEnd, FloodedPhoneAudioIsReportedCriticalWithItsDroppedFramesThenOk) {
  tests::Environment env = engine_env();
  env["PRESSURE_TICK_S"] = "0.1";
  // The worker's queue, let go, lands in the ring at once; the recognition
  // backlog keeps all of it.
  env["STT_BACKLOG_MAX_SECONDS"] = "30";
  // The flood judged here is the phone ingest's: the other stages' bounds
  // are out of reach, since on a busy machine the flood slows them too.
  for (const char* key : {"PRESSURE_LOOP_LAG_DEGRADED_MS", "PRESSURE_LOOP_LAG_CRITICAL_MS",
                          "PRESSURE_STT_BACKLOG_DEGRADED_S", "PRESSURE_STT_BACKLOG_CRITICAL_S",
                          "PRESSURE_VAD_LATENCY_DEGRADED_MS", "PRESSURE_VAD_LATENCY_CRITICAL_MS",
                          "PRESSURE_KRISP_PROCESS_DEGRADED_FRACTION", "PRESSURE_KRISP_PROCESS_CRITICAL_FRACTION",
                          "PRESSURE_INGEST_QUEUE_DEGRADED_FRACTION"}) {
    env[key] = "1000000";
  }
  ASSERT_NO_FATAL_FAILURE(start_engine(env));
  const Json started = session_start(Json{{"dareduziv_uuid", "flood-1"}});
  ASSERT_TRUE(started.value("success", false)) << started.dump() << engine_->out();

  const std::optional<pid_t> worker = thread_named(engine_->pid(), "WsAudioIngest-1");
  ASSERT_TRUE(worker.has_value()) << engine_->out();
  HeldThread held(*worker);
  ASSERT_TRUE(held.hold()) << "cannot hold the ingest worker: " << std::strerror(errno);

  // Frames in bursts, with no pause, until the app hears of the pressure.
  std::vector<Json> pressure;
  const auto flood_deadline = Clock::now() + kBound;
  int sent = 0;
  while (pressure.empty() && Clock::now() < flood_deadline) {
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(client_->send_binary(phone_frame(sent++)));
    while (client_->pending_frames() > 0) {
      std::optional<Json> frame = client_->read_json(1ms);
      if (frame && is_event(*frame, "pipeline.pressure")) pressure.push_back((*frame)["payload"]);
    }
  }
  ASSERT_FALSE(pressure.empty()) << sent << " frames sent\n" << engine_->out();
  EXPECT_EQ(pressure[0].value("state", ""), "critical") << pressure[0].dump();
  const Json reasons = pressure[0].value("reasons", Json::array());
  EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                          [](const Json& r) { return r.get<std::string>().starts_with("phone-audio worker dropped "); }))
      << pressure[0].dump();
  EXPECT_GT(pressure[0]["metrics"].value("ingest_dropped_delta", 0), 0) << pressure[0].dump();

  // The flood is over and the worker let go: it drains its queue and the
  // level returns.
  held.release();
  const std::vector<Json> after = test::read_until(*client_, "pipeline.pressure", std::nullopt, kBound);
  ASSERT_TRUE(after.back().is_object()) << engine_->out();
  EXPECT_EQ(after.back()["payload"].value("state", ""), "ok") << after.back().dump();
  EXPECT_EQ(after.back()["payload"].value("reasons", Json()), Json::array()) << after.back().dump();

  ASSERT_TRUE(send_json(*client_, command("session.stop", "stop-1")));
  const std::vector<Json> stopped = read_all_of(*client_, {"session.stats", "pipeline.stopped"});
  const Json* stats = test::first_of(stopped, "session.stats");
  ASSERT_NE(stats, nullptr) << ::testing::PrintToString(test::types_of(stopped));
  const Json& summary = (*stats)["payload"]["pipeline_pressure"];
  EXPECT_EQ(summary.value("worst_state", ""), "critical") << summary.dump();
  EXPECT_EQ(summary.value("final_state", ""), "ok") << summary.dump();
  EXPECT_GT((*stats)["payload"]["websocket_audio_ingest"].value("dropped_chunks", 0), 0)
      << (*stats)["payload"]["websocket_audio_ingest"].dump();
  EXPECT_GT((*stats)["payload"]["event_loop_lag"].value("samples", 0), 0) << (*stats)["payload"].dump();

  ASSERT_NO_FATAL_FAILURE(shut_down_engine());
  EXPECT_TRUE(receipts_of("crash").empty()) << crash_lines();
}

TEST_F(DiagnosticsEndToEnd, AReportableErrorArrivesScrubbedAndASensitiveOneAsItsTemplateOnly) {
  tests::Environment env = engine_env();
  // Two start-up errors quoting what stands in for a patient's details: a
  // noise-model path (logged by the engine, a reportable module) and a
  // recognition mode (logged by a sensitive one).
  const fs::path model = dir_.path() / "patient-5551234567" / "jane.doe@example.org.kef";
  env["KRISP_NC_ENABLED"] = "1";
  env["KRISP_MODEL_PATH"] = model.string();
  env["STT_MODE"] = "jane.doe@example.org 5551234567";
  ASSERT_NO_FATAL_FAILURE(start_engine(env));
  ASSERT_TRUE(wait_crash_reports(2)) << crash_lines() << engine_->out();
  ASSERT_NO_FATAL_FAILURE(shut_down_engine());

  std::optional<Json> reportable;
  std::optional<Json> sensitive;
  for (const auto& receipt : receipts_of("crash")) {
    // Nothing of either value leaves the engine, whatever the event.
    EXPECT_EQ(receipt.event.find("5551234567"), std::string::npos) << receipt.event;
    EXPECT_EQ(receipt.event.find("example.org"), std::string::npos) << receipt.event;
    const Json event = Json::parse(receipt.event, nullptr, false);
    ASSERT_TRUE(event.is_object()) << receipt.line;
    const std::string templ = event["logentry"].value("message", "");
    if (event.value("logger", "") == "corvane.engine" && templ.starts_with("Krisp NC model file not found")) {
      reportable = event;
    }
    if (event.value("logger", "") == "corvane.stt_mode") sensitive = event;
  }
  ASSERT_TRUE(reportable) << crash_lines();
  const std::string formatted = (*reportable)["logentry"].value("formatted", "");
  EXPECT_NE(formatted.find("patient-<num>"), std::string::npos) << formatted;
  EXPECT_NE(formatted.find("<email>"), std::string::npos) << formatted;

  ASSERT_TRUE(sensitive) << crash_lines();
  EXPECT_EQ((*sensitive)["logentry"], Json({{"message", "Unknown STT_MODE={}, falling back to ASSEMBLY"}}))
      << sensitive->dump();
  EXPECT_FALSE(sensitive->contains("extra")) << sensitive->dump();
}

// A start that cannot proceed still sends what it reported before it ends,
// and leaves no crash record behind.
TEST_F(DiagnosticsEndToEnd, AFailedStartSendsItsReportAndLeavesNoRecord) {
  struct Case {
    const char* name;
    tests::Environment changes;
    std::size_t reports;
  };
  const Case cases[] = {
      {"no recognition URL", {{"VESTREL_STT_WS_URL", ""}}, 1},
      {"a port that is no number", {{"WS_PORT", "abc"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tests::Environment env = engine_env();
    for (const auto& [key, value] : c.changes) env[key] = value;
    const std::size_t before = receipts_of("crash").size();
    const tests::ProcessResult r = tests::run_process(CORVANE_EXE_PATH, {}, env, kBound);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    if (c.reports > 0) {
      // Sent before the process ended: it is there at once.
      const auto crashes = receipts_of("crash");
      ASSERT_EQ(crashes.size(), before + c.reports) << r.out << r.err;
      EXPECT_NE(crashes.back().event.find("VESTREL_STT_WS_URL is not set. Cannot start STT."), std::string::npos)
          << crashes.back().event;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(crash_dir(), ec)) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }
}

TEST_F(DiagnosticsEndToEnd, AFatalSignalIsReportedOnceByTheNextStart) {
  const tests::Environment env = engine_env();
  ASSERT_NO_FATAL_FAILURE(start_engine(env));
  const pid_t crashed_pid = engine_->pid();
  engine_->send_signal(SIGSEGV);
  const std::optional<tests::ProcessResult> crashed = engine_->wait(kBound);
  ASSERT_TRUE(crashed.has_value());
  EXPECT_TRUE(crashed->signaled) << crashed->out << crashed->err;
  EXPECT_EQ(crashed->signal, SIGSEGV);
  const fs::path record = crash_dir() / ("engine-" + std::to_string(crashed_pid) + ".crash");
  ASSERT_TRUE(fs::exists(record)) << crashed->out << crashed->err;
  EXPECT_GT(fs::file_size(record), 0u);
  // The dying engine sends nothing itself.
  EXPECT_TRUE(receipts_of("crash").empty()) << crash_lines();

  ASSERT_NO_FATAL_FAILURE(start_engine(env));
  ASSERT_TRUE(wait_crash_reports(1)) << engine_->out();
  ASSERT_NO_FATAL_FAILURE(shut_down_engine());
  const auto crashes = receipts_of("crash");
  ASSERT_EQ(crashes.size(), 1u) << crash_lines();
  const Json event = Json::parse(crashes[0].event, nullptr, false);
  ASSERT_TRUE(event.is_object()) << crashes[0].line;
  EXPECT_EQ(event.value("level", ""), "fatal") << crashes[0].event;
  EXPECT_EQ(event["tags"].value("engine.fatal", ""), "true") << crashes[0].event;
  EXPECT_EQ(event["tags"].value("engine.exit_code", ""), std::to_string(128 + SIGSEGV)) << crashes[0].event;
  // Taken by the service, the record is gone.
  EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace corvane
