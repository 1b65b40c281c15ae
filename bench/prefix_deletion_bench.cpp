// A commit's targeted deletion of the space before the caret, app side:
// TextDeletion.deleteCharacterBeforeCaret through the app-wide text
// automation over the fake desktop host, which answers at once (a read of
// a 2,000-character note, the checked selection of the space and the empty
// write over it; target: p99 under 1 ms). Between deletions the field is
// set back.
#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include "app/injection/orchestrator/text_automation_adapters.h"
#include "app/injection/voice/text_deletion.h"
#include "bench/support/fake_host_injection_world.h"
#include "bench/support/latency_samples.h"

namespace {

using app::Text;
using corvane::bench::LatencySamples;

QCoro::Task<> deleteSpace(app::TextDeletion& deletion, app::Outcome<app::CaretDeletion>& out) {
  out = co_await deletion.deleteCharacterBeforeCaret(U" ");
}

void BM_DeleteCharacterBeforeCaret(benchmark::State& state) {
  corvane::bench::FakeHostInjectionWorld rig;
  app::TextAutomationVoiceField field{rig.automation};
  app::TextDeletion deletion{field, &rig.logging};
  Text note;
  while (note.size() < 2000) note += U"Patient seen for follow-up of hypertension, tolerating the medication. ";
  note.resize(2000);
  note.back() = U' ';
  LatencySamples samples;
  app::Outcome<app::CaretDeletion> deleted = app::CaretDeletion();
  for (auto _ : state) {
    state.PauseTiming();
    rig.field.reset(note);
    rig.host.calls.clear();
    state.ResumeTiming();
    const auto start = LatencySamples::Clock::now();
    deleteSpace(deletion, deleted);
    samples.add_since(start);
    benchmark::DoNotOptimize(deleted);
  }
  if (!deleted.ok() || deleted.value().span->length != 1 || rig.field.text().size() != note.size() - 1) {
    state.SkipWithError("the space was not deleted");
  }
  samples.report(state);
}
BENCHMARK(BM_DeleteCharacterBeforeCaret);

}  // namespace
