// The system check's copyable report text for a full run: sixteen checks,
// every third failed with a code and a message, and twenty bridge frames
// (target: p99 under 200 µs).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/targets/system_check/system_check_report.h"
#include "app/targets/system_check/system_check_texts.h"
#include "bench/support/latency_samples.h"

namespace {

using namespace app;

DiagnosticReport fullRun() {
  std::vector<DiagnosticCheckResult> checks;
  int n = 0;
  for (const DiagnosticCheckInfo& check : diagnosticChecks()) {
    const bool failed = n++ % 3 == 0;
    checks.push_back(DiagnosticCheckResult(
        {.id = toText(check.id),
         .group = check.group,
         .status = failed ? DiagnosticCheckStatus::fail : DiagnosticCheckStatus::pass,
         .durationMs = 40 + n,
         .detailCode = failed ? std::optional<Text>(U"vestrel_ws_unreachable") : std::nullopt,
         .detailMessage = failed ? Text(U"Vestrel host refused: BPE window\nread failed after 3 tries") : Text{}}));
  }
  std::vector<DiagnosticDiagFrame> frames;
  for (int i = 0; i < 20; ++i) {
    frames.push_back(DiagnosticDiagFrame(
        {.code = U"pipe_read", .surface = U"citrix", .operation = U"read", .reason = U"timeout", .winError = 121}));
  }
  return DiagnosticReport(
      {.runId = U"0123456789abcdef",
       .appVersion = U"0.6.82",
       .engineVersion = U"0.6.82",
       .enabledGroups = {DiagnosticCheckGroup::connection, DiagnosticCheckGroup::inject, DiagnosticCheckGroup::caret,
                         DiagnosticCheckGroup::delete_, DiagnosticCheckGroup::backgroundEdit,
                         DiagnosticCheckGroup::placeholderNav},
       .textAutomationMode = U"local",
       .surface = DiagnosticSurfaceInfo({.exeBasename = U"gedit", .textLength = 500}),
       .recentDiagFrames = List<DiagnosticDiagFrame>(std::move(frames)),
       .checks = List<DiagnosticCheckResult>(std::move(checks)),
       .verdict = DiagnosticVerdict::notReady});
}

void BM_SystemCheckReportText(benchmark::State& state) {
  const DiagnosticReport report = fullRun();
  corvane::bench::LatencySamples samples;
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    std::string text = formatDiagnosticReport(report);
    benchmark::DoNotOptimize(text);
    const auto elapsed = samples.add_since(begin);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
}
BENCHMARK(BM_SystemCheckReportText)->UseManualTime();

}  // namespace
