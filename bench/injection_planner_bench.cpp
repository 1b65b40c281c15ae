// Planning one commit as inject does: 300 characters of dictation with four
// marks the engine reported as spoken commands, against the voice-command
// processor, so that every part goes through detection and the
// transcript processor against the plan's virtual context. Each plan is
// timed on its own (p50, p99).
#include <benchmark/benchmark.h>

#include <chrono>

#include <QObject>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/logging/logging_service.h"
#include "app/dictation/transcript_edit_log.h"
#include "app/injection/plan/injection_planner.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/core/time/scheduler.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/store/records/clock.h"
#include "app/tests/voice_actions/fakes/voice_command_stack.h"
#include "bench/support/latency_samples.h"

namespace {

using app::Text;
using corvane::bench::LatencySamples;

// A field that is never reached: planning only detects.
class NoField final : public app::VoiceCommandField {
 public:
  // Both an empty answer and the plain successes below are returned without awaiting anything, so
  // a call that did reach the field would finish at once.
  QCoro::Task<app::Outcome<std::optional<app::FocusedTextInfo>>> getFocusedTextInfo() override {
    co_return std::optional<app::FocusedTextInfo>();
  }
  QCoro::Task<app::Outcome<app::Unit>> insertText(Text) override { co_return app::Unit{}; }
  QCoro::Task<app::Outcome<app::Unit>> moveCaretTo(std::int64_t) override { co_return app::Unit{}; }
  QCoro::Task<app::Outcome<app::Unit>> setSelection(std::int64_t, std::int64_t, std::optional<Text>) override {
    co_return app::Unit{};
  }
  QCoro::Task<app::Outcome<app::Unit>> replaceSelection(Text) override { co_return app::Unit{}; }
  QCoro::Task<app::Outcome<app::Unit>> simulateKeyPress(int) override { co_return app::Unit{}; }
};

// Takes its arguments by reference, and the coroutine frame keeps only those references, so all of
// them must outlive the task. A QCoro task starts running when called, so the caller needs no
// event loop for a plan that never suspends.
QCoro::Task<> plan(app::InjectionPlanner& planner, const Text& text, const app::TextContext& context,
                   const std::vector<std::int64_t>& positions, app::InjectionPlan& out) {
  // The commit spacing is read anew for every plan, so its cost is part of each sample.
  out = co_await planner.createPlan(text, context, positions, {}, planner.readCommitSpacing());
}

void BM_CreatePlan(benchmark::State& state) {
  // A fixed time point stands in for the clock, so stamping a log line reads no system time.
  app::LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
  app::LoggingService logging(facility);
  app::TranscriptProcessor processor(logging);
  NoField field;
  // Planning never runs an action: the automation has no datasource.
  const app::TextAutomation automation([] { return std::shared_ptr<app::TextDatasource>(); }, logging);
  app::SystemWallClock clock;
  // Declared ahead of the ledger that receives it, so it is destroyed after the ledger.
  QObject streamContext;
  app::RecentEditLedger ledger(logging, clock, streamContext);
  app::QtScheduler scheduler;
  app::test::VoiceCommandStack commands(field, automation, ledger, processor, scheduler, logging);
  app::VoiceCommandPort& voice = commands.processor;
  app::NoPlanMacros macros;
  app::TranscriptEditLog editLog;
  app::InjectionPlanner planner({.transcript = processor, .voice = voice, .macros = macros, .editLog = editLog,
                                 .logging = logging});
  Text text;
  std::vector<std::int64_t> positions;
  const Text sentence = U"patient reports mild shortness of breath on exertion and denies any chest pain today";
  while (positions.size() < 4) {
    text += (text.empty() ? U"" : U" ") + sentence;
    // Taken before the mark is appended, so it is the index of the mark itself: 84 for the comma
    // after the first 84-character sentence, then 85 + 1 + 84 = 170 for the full stop.
    positions.push_back(static_cast<std::int64_t>(text.size()));
    text += positions.size() % 2 == 0 ? U"." : U",";
  }
  text.resize(300, U' ');
  // The caret sits at the end of the 12 characters before it, the trailing space included.
  const app::TextContext context({.textBeforeCursor = U"Subjective: ", .caretPosition = 12, .readSucceeded = true});
  LatencySamples samples;
  // Reused across iterations, so replacing the previous plan falls inside the timed stretch.
  app::InjectionPlan result;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    plan(planner, text, context, positions, result);
    samples.add_since(start);
    benchmark::DoNotOptimize(result);
  }
  samples.report(state);
}
// With no fixed iteration count, the library picks one and may call the function several times;
// each call rebuilds the setup and starts with empty samples.
BENCHMARK(BM_CreatePlan);

}  // namespace
