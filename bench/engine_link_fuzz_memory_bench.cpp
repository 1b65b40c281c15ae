// The engine program's resident set through a fuzz round on its UI link and
// the quiet that follows. One loopback client after another sends seeded
// command frames (wrong kinds, extreme values, damaged bytes), frames just
// under the size limit, frames over it and frames nested past the limit of
// outside JSON, and reconnects; a probe command after every batch keeps the
// client in step with the engine (most batches are short, some are bursts
// that the engine queues). The engine's VmRSS is read at the start,
// after each batch (its peak), at the end of the round and after the quiet
// wait. Target: after the quiet wait the engine holds at most 16 MiB more
// than at the start, and a second round ends where the first did (memory
// that is freed goes back to the system, and nothing is kept per frame).
// Counters in MiB: start, peak, end, after_quiet, second_end, second_after_quiet.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/json.h"
#include "corvane/tests/support/command_frame_fuzz.h"
#include "corvane/tests/support/engine_process.h"
#include "corvane/tests/support/subprocess.h"
#include "corvane/tests/support/ws_test_client.h"
#include "platform/tests/fakes/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace tests = corvane::tests;
using corvane::test::WsTestClient;

constexpr auto kBound = 30s;
// A burst may hold starts that each wait out the microphone's set-up.
constexpr auto kAnswerBound = 180s;
constexpr int kConnections = 60;
// Each client sends this many frames, most in batches of 40 that each end
// with a probe, every third in one burst that the engine queues.
constexpr int kFramesPerConnection = 400;
constexpr int kPacedBatch = 40;
// The engine's own limit on one message is 1 MiB.
constexpr std::size_t kNearLimit = 1024 * 1024 - 256;
constexpr auto kQuiet = 60s;

// One figure of /proc/<pid>/status in MiB ("VmRSS:", "RssAnon:"), or a
// negative value once the process is gone.
double status_mib(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1.0;
}

// The anonymous resident set (the heaps, the stacks): what the allocator
// holds. The whole resident set also counts the program's file pages,
// which the kernel drops and reloads as it likes.
double anon_mib(pid_t pid) { return status_mib(pid, "RssAnon:"); }
double rss_mib(pid_t pid) { return status_mib(pid, "VmRSS:"); }

// Reads frames until the response to `request_id`.
bool answered(WsTestClient& client, const std::string& request_id) {
  const auto deadline = Clock::now() + kAnswerBound;
  while (Clock::now() < deadline) {
    const std::optional<std::string> text = client.read_text(kAnswerBound);
    if (!text) return false;
    const base::Json frame = base::Json::parse(*text, nullptr, false);
    if (frame.is_object() && frame.value("request_id", base::Json()) == request_id &&
        frame.value("type", "").ends_with(".response")) {
      return true;
    }
  }
  return false;
}

class FuzzRound {
 public:
  FuzzRound(int port, pid_t engine, std::uint32_t seed) : port_(port), engine_(engine), gen_(seed) {}

  // Empty, or what went wrong when the engine stopped answering. A frame
  // that is not UTF-8 text ends its connection (the WebSocket rule); the
  // round then goes on with the next one.
  std::string run(double& peak_mib) {
    for (int c = 0; c < kConnections; ++c) {
      auto client = std::make_unique<WsTestClient>();
      if (!client->connect(port_, {}, kBound)) return "connection " + std::to_string(c) + " was refused";
      const int batch = c % 3 == 0 ? kFramesPerConnection : kPacedBatch;
      for (int b = 0; b < kFramesPerConnection / batch && !client->closed(); ++b) {
        for (int f = 0; f < batch && client->send_text(next_frame(), kBound); ++f) {
        }
        const std::string id = "probe" + std::to_string(++probes_);
        const bool sent = client->send_text(
            R"({"type":"session.set_literal_transcript","enabled":false,"request_id":")" + id + R"("})", kBound);
        if (sent && !answered(*client, id) && !client->closed()) return "no answer to " + id;
        peak_mib = std::max(peak_mib, anon_mib(engine_));
      }
      if (client->closed()) {
        ++ended_by_engine_;
        continue;
      }
      // Every fourth client sends one message over the limit, which ends
      // its connection; the others leave without a closing handshake or
      // with one.
      if (c % 4 == 3) {
        client->send_text(R"({"type":"devices.list","pad":")" + std::string(kNearLimit + 512, 'x') + R"("})", kBound);
        client->wait_closed(kBound);
      } else if (c % 2 == 0) {
        client->close();
      }
    }
    // The engine must still answer a client that behaves.
    WsTestClient last;
    if (!last.connect(port_, {}, kBound) ||
        !last.send_text(R"({"type":"session.set_literal_transcript","enabled":false,"request_id":"last"})", kBound) ||
        !answered(last, "last")) {
      return "no answer after the round";
    }
    return {};
  }

  int ended_by_engine() const { return ended_by_engine_; }
  std::int64_t frames() const { return frames_; }

 private:
  std::string next_frame() {
    ++frames_;
    if (frames_ % 97 == 0) {
      // Text just under the limit in a field a command reads.
      static constexpr const char* kTypes[] = {"context.sync_tail", "context.caret", "document.post_edit"};
      static constexpr const char* kFields[] = {"tail_text", "text_before", "target_text"};
      const std::size_t pick = gen_.below(3);
      return std::string(R"({"type":")") + kTypes[pick] + R"(","request_id":"big",")" + kFields[pick] + R"(":")" +
             std::string(kNearLimit - 120, 'w') + R"("})";
    }
    if (frames_ % 89 == 0) {
      const std::size_t depth = 1000 + gen_.below(60'000);
      return R"({"type":"context.caret","request_id":"deep","text_before":)" + std::string(depth, '[') +
             std::string(depth, ']') + "}";
    }
    for (;;) {
      std::string frame = gen_.frame();
      // The round is about the link, not about ending the engine.
      if (frame.find("engine.shutdown") == std::string::npos) return frame;
    }
  }

  int port_;
  pid_t engine_;
  corvane::test::CommandFrameFuzzer gen_;
  std::int64_t frames_ = 0;
  int probes_ = 0;
  int ended_by_engine_ = 0;
};

void BM_EngineResidentSetThroughALinkFuzzRound(benchmark::State& state) {
  const platform::testing::TempDir home;
  tests::RunningProcess engine(CORVANE_EXE_PATH, {}, tests::isolated_engine_env(home.path()));
  const std::optional<int> port = tests::engine_listening_port(engine, kBound);
  if (!port) {
    state.SkipWithError("the engine did not start");
    return;
  }
  for (auto _ : state) {
    // The engine settles after its start before the first figure.
    std::this_thread::sleep_for(2s);
    const double start = anon_mib(engine.pid());
    const double start_rss = rss_mib(engine.pid());
    double peak = start;
    FuzzRound first(*port, engine.pid(), 20240611);
    if (const std::string fault = first.run(peak); !fault.empty()) {
      state.SkipWithError(("the first round: " + fault).c_str());
      break;
    }
    const double end = anon_mib(engine.pid());
    std::this_thread::sleep_for(kQuiet);
    const double after_quiet = anon_mib(engine.pid());
    const double after_quiet_rss = rss_mib(engine.pid());
    FuzzRound second(*port, engine.pid(), 7);
    if (const std::string fault = second.run(peak); !fault.empty()) {
      state.SkipWithError(("the second round: " + fault).c_str());
      break;
    }
    state.counters["start_mib"] = start;
    state.counters["peak_mib"] = peak;
    state.counters["end_mib"] = end;
    state.counters["after_quiet_mib"] = after_quiet;
    state.counters["second_end_mib"] = anon_mib(engine.pid());
    state.counters["start_rss_mib"] = start_rss;
    state.counters["after_quiet_rss_mib"] = after_quiet_rss;
    state.counters["second_end_rss_mib"] = rss_mib(engine.pid());
    state.counters["frames"] = static_cast<double>(first.frames() + second.frames());
    state.counters["ended_by_engine"] = first.ended_by_engine() + second.ended_by_engine();
  }
  WsTestClient client;
  if (client.connect(*port, {}, kBound)) client.send_text(R"({"type":"engine.shutdown","request_id":"bench"})");
  engine.wait(kBound);
}
BENCHMARK(BM_EngineResidentSetThroughALinkFuzzRound)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
