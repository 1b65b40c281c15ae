// The desktop side of one pre-inject hop against an instant client: the
// decisions over a published snapshot, the request, the call, the guards,
// the merge into the commit and the statistics (target: p99 under 0.5 ms
// per commit). The p99 and p50 are counters.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/utf.h"
#include "bench/support/latency_samples.h"
#include "corvane/preinject/vestrel_pre_inject_formatter.h"
#include "corvane/session/engine_commands.h"
#include "corvane/session/engine_pre_inject_hop.h"

namespace {

using namespace corvane;

// Answers at once with the text, its head lowercased and a bare colon made
// a mark, as a model would.
class InstantClient final : public PreInjectClient {
 public:
  PreInjectSyncResult pre_inject_sync(const PreInjectRequest& request) override {
    PreInjectSyncResult result;
    result.status = "ok";
    result.text = "plan: rest, fluids and follow up in two weeks";
    result.ambiguous_command_positions = {4};
    result.provider_latency_ms = 1;
    result.server_latency_ms = 2;
    result.transport = "socket";
    (void)request;
    return result;
  }
};

class Caret final : public InjectionContextProvider {
 public:
  InjectionContext context_for_commit() const override {
    return InjectionContext(U"The patient tolerated the procedure well and was discharged home with", U"", "caret",
                            std::string(BOUNDARY_AMBIGUOUS));
  }
};

void BM_PreInjectHopDesktopSide(benchmark::State& state) {
  Caret caret;
  auto snapshot = std::make_shared<PreInjectSnapshot>();
  snapshot->commands = std::make_shared<const PreInjectCommandSnapshot>(
      true, session_command_registry(ColonCommandMode::STANDARD, false), std::vector<std::string>{"insert exam"},
      ColonCommandMode::STANDARD);
  snapshot->dictionary_entries = [] {
    return std::vector<DictionaryDisplayEntry>{{U"Tylenol", std::nullopt, std::nullopt, false},
                                               {U"COPD", std::nullopt, std::nullopt, true}};
  };
  PreInjectHopPorts ports;
  ports.formatter = std::make_shared<VestrelPreInjectFormatter>(std::make_shared<InstantClient>());
  EnginePreInjectHop hop(caret, snapshot, std::move(ports));
  const std::u32string text = U"Plan colon rest, fluids and follow up in two weeks";
  corvane::bench::LatencySamples samples_us;
  for (auto _ : state) {
    InjectCommit commit;
    commit.commit_id = "k_bench";
    commit.final_text = text;
    commit.formatted = FormattedText::from_plain(text);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(hop.apply(commit));
    samples_us.add_since(start);
  }
  samples_us.report(state);
}
BENCHMARK(BM_PreInjectHopDesktopSide)->Iterations(2000);

}  // namespace
