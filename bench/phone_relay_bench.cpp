// The phone microphone's path through the app: one binary frame from the
// relay through the relay client and the phone audio stream to the engine
// link's binary frame (100 ms of 16 kHz mono PCM). Target: p99 < 200 µs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

#include "app/core/logging/logging_service.h"
#include "app/engine_link/corvane_client.h"
#include "app/hotkeys/relay/relay_remote_control_server.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/hotkeys/relay/relay_fakes.h"
#include "bench/support/latency_samples.h"

namespace {

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "phone_relay_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

class DiscardingSink : public app::LogSink {
 public:
  void publish(const app::LogRecord&) override {}
};

void BM_RelayBinaryFrameToEngineLinkFrame(benchmark::State& state) {
  application();
  app::LogFacility facility([] { return std::chrono::system_clock::now(); });
  facility.attach(std::make_shared<DiscardingSink>());
  app::LoggingService logging(facility);
  app::test::FakeScheduler scheduler;
  app::test::FakeRelayDialer dialer;
  app::FeatureFlagFields flags;
  flags.mobileMicEnabled = true;
  app::RelayRemoteControlServer relay(app::RelayClientDeps{
      .logging = logging,
      .scheduler = scheduler,
      .dialer = dialer,
      .onHIDButtonEvent = {},
      .activeToken = [] { return std::optional<std::string>("token"); },
      .impersonating = [] { return false; },
      .currentFlags = [flags] { return app::FeatureFlag(flags); },
      .listenToFlags = [](std::function<void(const app::FeatureFlag&)>) { return uiruntime::ListenerId{1}; },
      .stopListeningToFlags = [](uiruntime::ListenerId) {},
      .socketBaseUrl = [] { return std::string("ws://127.0.0.1:8000"); },
      .hostName = [] { return std::optional<std::string>("bench"); },
      .random = [](std::uint32_t) { return 0u; },
  });
  auto starting = relay.start();
  auto socket = dialer.answer(0);
  socket->text(R"({"type":"relay_ready","session_id":"bench"})");
  socket->text(R"({"type":"peer_connected"})");
  socket->text(R"({"type":"audio_start","sampleRate":16000,"channels":1})");

  app::test::FakeEngineClock clock;
  app::test::FakeSocketFactory sockets;
  app::CorvaneClient client(clock, sockets, logging);
  auto connecting = client.connect();
  app::test::openSocket(sockets.last());
  client.startRemoteAudioForwarding(*relay.phoneAudioStream());

  const QByteArray frame(3200, '\x11');
  corvane::bench::LatencySamples samples;
  std::size_t forwarded = 0;
  for (auto _ : state) {
    const auto start = corvane::bench::LatencySamples::Clock::now();
    socket->binary(frame);
    samples.add_since(start);
    sockets.last().binary.clear();
    ++forwarded;
  }
  if (client.forwardedPhoneChunks() != static_cast<int>(forwarded)) state.SkipWithError("a chunk was not forwarded");
  samples.report(state);
}
BENCHMARK(BM_RelayBinaryFrameToEngineLinkFrame);

}  // namespace

BENCHMARK_MAIN();
