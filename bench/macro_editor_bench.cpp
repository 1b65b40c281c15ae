// The macro content field's change handler per keystroke on a 10 KB macro
// with 40 placeholders: the ranges moved, checked and the paste test run
// for every typed character (target: p99 under 1 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "app/macros/macro_editor_controller.h"
#include "bench/support/latency_samples.h"

namespace {

using namespace app;

// About 10 KB of text with a dropdown every 250 characters.
struct Macro10k {
  QString text;
  std::vector<PlaceholderDetails> placeholders;
};

Macro10k macro10k() {
  Macro10k out;
  const QString filler = QStringLiteral("Patient denies fever, chills or weight loss; lungs clear bilaterally. ");
  for (int i = 0; i < 40; ++i) {
    while (out.text.size() < (i + 1) * 250) out.text += filler;
    PlaceholderDetails p;
    p.name = QStringLiteral("blank") + QString::number(i + 1);
    p.type = PlaceholderType::dropdown;
    p.options = {QStringLiteral("left"), QStringLiteral("right")};
    p.start = static_cast<int>(out.text.size());
    out.text += p.displayText();
    p.end = static_cast<int>(out.text.size());
    out.placeholders.push_back(std::move(p));
  }
  while (out.text.size() < 10'240) out.text += filler;
  return out;
}

void BM_ChangeHandlerKeystroke(benchmark::State& state) {
  const Macro10k macro = macro10k();
  MacroEditorController controller;
  controller.start(macro.placeholders, macro.text);
  // Typing near the start, so that nearly every range moves each time.
  QString text = macro.text;
  int caret = 10;
  corvane::bench::LatencySamples samples(corvane::bench::LatencyUnit::micros);
  for (auto _ : state) {
    if (text.size() > 12'000) {
      text = macro.text;
      caret = 10;
      controller.start(macro.placeholders, macro.text);
    }
    text.insert(caret, QLatin1Char('x'));
    ++caret;
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    benchmark::DoNotOptimize(controller.onTextChanged(text, caret, caret));
    const auto elapsed = samples.add_since(begin);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
  state.counters["placeholders"] = static_cast<double>(controller.placeholders().size());
}
BENCHMARK(BM_ChangeHandlerKeystroke)->UseManualTime();

}  // namespace
