// The recognition client's calls from other threads while its loop runs on
// its own thread, against the fake proxy over loopback, each call timed on
// its own with the p99 reported as a counter:
// - report_vad_pause from the engine's voice-activity thread, a pause and
//   its withdrawal in turn, each handing one frame to the loop (target: p99
//   under 5 µs per call; the call never waits for the loop), back to back
//   (argument 0, the loop busy sending) and each once the loop has sent the
//   previous frame and gone idle (argument 1: reports come tens of
//   milliseconds apart, and each then wakes the loop);
// - a pre-inject request carried by the socket, from the worker's call to
//   the proxy's answer handed back (target: p99 under 1 ms).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "bench/support/latency_samples.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/mistral_stt_client.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace test = corvane::test;

// A connected client whose loop runs on a thread of its own.
class LoopOnItsThread {
 public:
  explicit LoopOnItsThread(test::FakeSttProxy& proxy) {
    ring_.bind_loop(io_);
    corvane::SttClientConfig config;
    config.ws_url = proxy.url();
    config.auth_token = base::Secret("bench-token");
    config.on_status = [this](const corvane::SttStatus& status) {
      if (status.state == "connected") connected_ = true;
    };
    corvane::SttClientServices services;
    services.stop.stop_silence_pad_s = 0.0;
    services.stop.drain_timeout_s = 0.0;
    client_ = std::make_shared<corvane::MistralSttClient>(config, services);
    base::spawn_task(
        io_.get_executor(), "stt",
        [client = client_, ring = &ring_](base::CancelToken t) { return client->run(*ring, std::move(t)); },
        [this](const base::TaskHandle&) { ended_ = true; });
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LoopOnItsThread() {
    client_->request_stop();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!ended_ && Clock::now() < deadline) std::this_thread::yield();
    guard_.reset();
    io_.stop();
    thread_.join();
  }
  bool wait_connected() {
    return wait_until([this] { return connected_.load(); });
  }
  // Waits until the proxy's session_created has been handled to its end:
  // "connected" is reported while that frame is being read, before its
  // pause-report policy and its accepts are adopted. A marker posted to the
  // loop once the frame has arrived runs after the frame's handling.
  bool wait_session_adopted() {
    if (!wait_until([this] { return client_->session_config().has_value(); })) return false;
    std::atomic<bool> reached = false;
    boost::asio::post(io_, [&reached] { reached = true; });
    return wait_until([&reached] { return reached.load(); });
  }
  // Polls `done` for at most 10 s.
  template <class Done>
  static bool wait_until(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < deadline) std::this_thread::yield();
    return done();
  }
  corvane::MistralSttClient& client() { return *client_; }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_ =
      boost::asio::make_work_guard(io_);
  corvane::audio::AudioRingBuffer ring_;
  std::shared_ptr<corvane::MistralSttClient> client_;
  std::atomic<bool> connected_ = false;
  std::atomic<bool> ended_ = false;
  std::thread thread_;
};

void BM_ReportVadPauseFromAnotherThread(benchmark::State& state) {
  test::FakeSttProxy proxy;
  proxy.add_script("mistral", {test::on_config(test::send_json(
                                  test::session_created_frame({{"force_endpoint_policy", "hard_pause"}})))});
  base::log::set_threshold(base::log::Level::warning);
  corvane::bench::LatencySamples samples_us;
  {
    LoopOnItsThread loop(proxy);
    // A report made before the announced policy is adopted is dropped, and
    // every later wait for its frame would run to the deadline.
    if (!loop.wait_connected() || !LoopOnItsThread::wait_until([&loop] {
          return loop.client().vad_pause_policy() == corvane::VadPauseReportPolicy::HARD_PAUSE;
        })) {
      state.SkipWithError("the client did not connect with the proxy's pause-report policy");
      return;
    }
    std::atomic<std::int64_t> sent = 0;
    loop.client().set_vad_pause_sent_listener([&sent](const std::string&) { ++sent; });
    bool pause = true;
    std::int64_t calls = 0;
    for (auto _ : state) {
      const auto start = Clock::now();
      loop.client().report_vad_pause(pause ? corvane::PauseState::HARD_PAUSE : corvane::PauseState::SPEAKING);
      samples_us.add_since(start);
      ++calls;
      pause = !pause;
      if (state.range(0) == 0) continue;
      state.PauseTiming();
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      while (sent.load() < calls && Clock::now() < deadline) std::this_thread::yield();
      if (sent.load() < calls) {
        state.SkipWithError("a reported pause never reached the proxy");
        break;
      }
      state.ResumeTiming();
    }
  }
  base::log::set_threshold(base::log::Level::info);
  samples_us.report(state);
}
BENCHMARK(BM_ReportVadPauseFromAnotherThread)->Arg(0)->Arg(1)->Iterations(20000);

void BM_SocketRequestRoundTrip(benchmark::State& state) {
  constexpr std::int64_t kRequests = 3000;
  test::FakeSttProxy proxy;
  test::FakeProxyScript script{
      test::on_config(test::send_json(test::session_created_frame({{"accepts", {"pre_inject"}}})))};
  for (std::int64_t i = 1; i <= kRequests + 1; ++i) {
    script.push_back(test::on_frame_type(
        "pre_inject_request",
        test::answer_request("pre_inject_request", test::FakeProxyAction::Answer::result, {{"text", "Ok."}}), i));
  }
  proxy.add_script("mistral", script);
  base::log::set_threshold(base::log::Level::warning);
  corvane::bench::LatencySamples samples_us;
  {
    LoopOnItsThread loop(proxy);
    // A request sent before the proxy's accepts are adopted is refused.
    if (!loop.wait_connected() || !loop.wait_session_adopted()) {
      state.SkipWithError("the client did not connect");
      return;
    }
    const base::Json payload = {{"text", "the knee is stable"}, {"mode", "final"}};
    for (auto _ : state) {
      const auto start = Clock::now();
      try {
        const base::Json answer = loop.client().request_pre_inject(payload, 5.0);
        benchmark::DoNotOptimize(answer);
      } catch (const std::exception& error) {
        // Unavailable, refused or timed out: no figure from this run.
        state.SkipWithError((std::string("a request failed: ") + error.what()).c_str());
        break;
      }
      samples_us.add_since(start);
    }
  }
  base::log::set_threshold(base::log::Level::info);
  samples_us.report(state);
}
BENCHMARK(BM_SocketRequestRoundTrip)->Iterations(3000);

}  // namespace
