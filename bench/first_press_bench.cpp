// The first dictation of a freshly started engine over a private PulseAudio
// daemon: the time from `session.start` to `pipeline.started`, that is, until
// the microphone's first audio is in the ring and the press is live. The
// engine runs with the services it ships (PortAudio's ALSA "default" device
// through the PulseAudio plugin) against a scripted recognition proxy; faint
// room noise plays into the daemon's null sink, whose monitor is the default
// source. Each iteration starts its own daemon and engine, so every press
// is the first cold open of the process.
//
// Two servers: one that has been running a while (settled: a record stream
// has already had its audio), and one started just before the engine, which
// holds the first capture of its life back for over a second. Skips when the
// daemon or paplay is not available.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/support/engine_harness.h"
#include "corvane/tests/support/pulse_daemon.h"
#include "corvane/tests/support/subprocess.h"

namespace {

namespace test = corvane::test;
using base::Json;
using Clock = std::chrono::steady_clock;

enum class Server { settled, fresh };

// One press's figures in milliseconds; nothing (with the reason) when the
// press did not go live.
struct Press {
  double live_ms = 0.0;
  double capture_live_ms = 0.0;
};

std::optional<Press> first_press(Server server, std::string& why) {
  const std::string paplay = test::find_on_path("paplay");
  if (paplay.empty()) {
    why = "paplay is not installed";
    return std::nullopt;
  }
  test::PulseDaemon daemon;
  if (const std::string failed = daemon.start(); !failed.empty()) {
    why = failed;
    return std::nullopt;
  }
  const test::PulseClientScope pulse(daemon);
  corvane::tests::Environment play_env = corvane::tests::current_environment();
  play_env["PULSE_SERVER"] = daemon.server();
  const auto room = daemon.folder() / "room.wav";
  test::write_room_noise(room, 30);
  corvane::tests::RunningProcess room_noise(paplay, {"--latency-msec=10", room.string()}, play_env);
  if (server == Server::settled && !daemon.settle(std::chrono::seconds(10))) {
    why = "the daemon's default source delivered no audio";
    return std::nullopt;
  }

  test::FakeSttProxy proxy;
  proxy.add_script("assembly", test::settling_stop_script());
  test::HarnessOptions options;
  options.settings.vestrel_ws_url = proxy.url();
  options.settings.vestrel_auth_token = base::Secret("tok-1");
  options.shipped_services = true;
  options.shipped_microphone = true;
  test::EngineHarness h(options);
  if (!h.start()) {
    why = "engine did not start";
    return std::nullopt;
  }
  test::WsTestClient& client = h.connect();
  const Clock::time_point asked = Clock::now();
  test::send_json(client, test::command("session.start", "r1", Json{{"start_attempt_id", "a-r1"}}));
  const std::vector<Json> frames = test::read_until(client, "pipeline.started", std::nullopt, std::chrono::seconds(10));
  const Clock::time_point live = Clock::now();
  if (!frames.back().is_object()) {
    why = "no pipeline.started; received:";
    for (const Json& frame : frames) why += " " + (frame.is_object() ? frame.dump() : std::string("<none>"));
    return std::nullopt;
  }
  Press press;
  press.live_ms = std::chrono::duration<double, std::milli>(live - asked).count();
  const Json& captured = frames.back()["payload"]["capture_live_ms"];
  press.capture_live_ms = captured.is_number() ? captured.get<double>() : -1.0;
  test::send_json(client, test::command("session.stop", "s1"));
  test::read_until(client, "pipeline.stopped", std::nullopt, std::chrono::seconds(10));
  room_noise.send_signal(SIGTERM);
  room_noise.wait(std::chrono::seconds(5));
  return press;
}

void BM_FirstPressLiveOnPulseAudio(benchmark::State& state) {
  const Server server = state.range(0) == 0 ? Server::settled : Server::fresh;
  base::log::set_threshold(base::log::Level::warning);
  std::vector<double> live;
  std::vector<double> captured;
  for (auto _ : state) {
    std::string why;
    const std::optional<Press> press = first_press(server, why);
    if (!press) {
      state.SkipWithError(why.c_str());
      break;
    }
    state.SetIterationTime(press->live_ms / 1000.0);
    live.push_back(press->live_ms);
    captured.push_back(press->capture_live_ms);
  }
  base::log::set_threshold(base::log::Level::info);
  if (live.empty()) return;
  std::sort(live.begin(), live.end());
  state.counters["live_ms_max"] = live.back();
  state.counters["live_ms_median"] = live[live.size() / 2];
  state.counters["capture_live_ms_max"] = *std::max_element(captured.begin(), captured.end());
}
BENCHMARK(BM_FirstPressLiveOnPulseAudio)
    ->ArgName("fresh_server")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
