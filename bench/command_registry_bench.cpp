// Command registry costs: building one (every session start) and the
// voice-command-only test that runs on every commit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/log.h"
#include "bench/support/latency_samples.h"
#include "corvane/commands/definitions.h"
#include "corvane/commands/registry.h"

namespace {

using corvane::commands::CommandRegistry;
using corvane::commands::RegistryOptions;

RegistryOptions session_options() {
  const auto& scratchpad = corvane::commands::SCRATCHPAD_CLIENT_TRIGGERS;
  return RegistryOptions{.client_owned_triggers = std::vector<std::u32string>(scratchpad.begin(), scratchpad.end())};
}

// The build alone is what the engine's start waits for; the JIT
// compilation of its patterns (prepare) runs on the worker pool beside it.
void BM_BuildSessionRegistry(benchmark::State& state, bool prepare) {
  base::log::set_threshold(base::log::Level::warning);  // keep the summary line out of the timing
  for (auto _ : state) {
    CommandRegistry registry(session_options());
    if (prepare) registry.prepare();
    benchmark::DoNotOptimize(&registry);
  }
  base::log::set_threshold(base::log::Level::info);
}
BENCHMARK_CAPTURE(BM_BuildSessionRegistry, build, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSessionRegistry, build_and_prepare, true)->Unit(benchmark::kMillisecond);

// Commit texts as they reach the classification: commands, commands with a
// target and ordinary dictated sentences of one commit's length.
const std::vector<std::u32string>& commit_texts() {
  static const std::vector<std::u32string> texts{
      U"select that",
      U"Go to the assessment and plan.",
      U"Select Tylenol",
      U"next number three",
      U"The patient is a 64-year-old woman with a history of hypertension and type two diabetes, seen today "
      U"for worsening shortness of breath over the last three weeks.",
      U"Blood pressure 140 over 90, pulse 88 and regular, oxygen saturation 94 percent on room air.",
      U"Plan. paragraph.",
      U"She lives with her husband in Orl\u00E9ans and works part time in a caf\u00E9.",
  };
  return texts;
}

// Reports the 50th and 99th percentiles of single calls, in microseconds, as
// counters.
void BM_IsVoiceCommandOnly(benchmark::State& state) {
  base::log::set_threshold(base::log::Level::warning);
  const CommandRegistry registry(session_options());
  base::log::set_threshold(base::log::Level::info);
  const auto& texts = commit_texts();
  corvane::bench::LatencySamples samples_us;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& text = texts[i++ % texts.size()];
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(registry.is_voice_command_only(text));
    const auto stop = std::chrono::steady_clock::now();
    samples_us.add(stop - start);
  }
  samples_us.report(state);
}
BENCHMARK(BM_IsVoiceCommandOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
