#pragma once
// A running session of the scripted engine with the app connected over the
// real UI link, for benchmarks that time one commit at a time up to its
// `inject.commit` frame; and the percentile counters they report.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "bench/support/latency_samples.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane::bench {

class LinkSession {
 public:
  explicit LinkSession(test::HarnessOptions options = {}) : h(std::move(options)) {}

  // Starts the engine and a session; false (with the benchmark skipped)
  // when either failed.
  bool start(benchmark::State& state, base::Json start_fields = base::Json{{"start_attempt_id", "a-r1"}}) {
    base::log::set_threshold(base::log::Level::warning);
    if (!h.start()) {
      state.SkipWithError("engine did not start");
      return false;
    }
    client = &h.connect();
    test::send_json(*client, test::command("session.start", "r1", std::move(start_fields)));
    if (!test::read_until(*client, "session.start.response", std::string("r1")).back().is_object()) {
      state.SkipWithError("session did not start");
      return false;
    }
    return true;
  }
  ~LinkSession() { base::log::set_threshold(base::log::Level::info); }

  // Reads up to the next `inject.commit` frame and returns its payload;
  // nothing (with the benchmark skipped) when none came within 5 s.
  std::optional<base::Json> next_commit(benchmark::State& state) {
    for (;;) {
      const std::optional<base::Json> frame = client->read_json(std::chrono::seconds(5));
      if (!frame) {
        state.SkipWithError("no inject.commit frame");
        return std::nullopt;
      }
      if (frame->value("type", "") == "inject.commit") return (*frame)["payload"];
    }
  }

  // Reads up to the next frame of `type` and returns it whole; the frames
  // before it are passed over unparsed (a frame is parsed only when its text
  // names the type). Nothing (with the benchmark skipped) when none came
  // within 5 s.
  std::optional<base::Json> next_frame_of(benchmark::State& state, std::string_view type) {
    const std::string quoted = "\"" + std::string(type) + "\"";
    for (;;) {
      const std::optional<std::string> text = client->read_text(std::chrono::seconds(5));
      if (!text) {
        state.SkipWithError("an awaited frame did not come");
        return std::nullopt;
      }
      if (text->find(quoted) == std::string::npos) continue;
      base::Json frame = base::parse_json(*text);
      if (frame.is_object() && frame.value("type", "") == type) return frame;
    }
  }

  test::EngineHarness h;
  test::WsTestClient* client = nullptr;
};

// The p50 and p99 of per-commit times in µs, as counters.
inline void report_percentiles(benchmark::State& state, std::vector<double> samples_us) {
  report_latency_percentiles(state, std::move(samples_us));
}

}  // namespace corvane::bench
