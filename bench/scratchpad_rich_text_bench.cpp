// The scratchpad's rich-text work on notes of realistic size (targets: p99
// under 3 ms for the edit script of a 20,000-character note with three
// local edits, under 60 ms for decoding 1 MiB of RTF, under 30 ms for the
// template rewrite of a 200 KiB template with one word changed).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "app/scratchpad/richtext/rtf_template.h"
#include "app/scratchpad/richtext/scratchpad_rich_text.h"
#include "app/scratchpad/richtext/text_edits.h"
#include "bench/support/latency_samples.h"

namespace {

using app::Text;

const char* const kSentences[] = {
    "Patient reports intermittent chest tightness on exertion for three weeks.",
    "Relieved by rest within ten minutes and not associated with nausea.",
    "No palpitations, syncope or orthopnoea; sleeps on two pillows as usual.",
    "Known hypertension treated with ramipril five milligrams once daily.",
    "Blood pressure 148/92, pulse 78 and regular; heart sounds normal.",
};

// Lines of clinical text, each numbered so that every line is unique.
std::string noteText(std::size_t chars) {
  std::string note;
  for (std::size_t line = 0; note.size() < chars; ++line) {
    note += std::to_string(line);
    note += ". ";
    note += kSentences[line % std::size(kSentences)];
    note += '\n';
  }
  note.resize(chars);
  return note;
}

// The note as RTF: every fifth sentence bold, a font table and a colour
// table in front, paragraph marks between lines.
std::string noteRtf(std::size_t bytes) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs20 ";
  for (std::size_t line = 0; rtf.size() < bytes; ++line) {
    if (line % 5 == 0) rtf += "\\b ";
    rtf += std::to_string(line);
    rtf += ". ";
    rtf += kSentences[line % std::size(kSentences)];
    if (line % 5 == 0) rtf += "\\b0 ";
    rtf += "\\par\r\n";
  }
  rtf += '}';
  return rtf;
}

template <class T>
void run(benchmark::State& state, const std::function<T()>& work, corvane::bench::LatencyUnit unit) {
  corvane::bench::LatencySamples samples(unit);
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    T result = work();
    const auto elapsed = samples.add_since(begin);
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
}

void BM_ComputeTextEditsOfALongNote(benchmark::State& state) {
  const Text note = app::toText(noteText(20000));
  Text edited = note;
  edited.replace(1000, 5, U"tightening");
  edited.replace(9000, 0, U"not ");
  edited.replace(18000, 12, U"");
  std::size_t edits = 0;
  run<std::vector<app::TextEdit>>(
      state,
      [&] {
        auto result = app::computeTextEdits(note, edited);
        edits = result.size();
        return result;
      },
      corvane::bench::LatencyUnit::micros);
  state.counters["edits"] = static_cast<double>(edits);
}
BENCHMARK(BM_ComputeTextEditsOfALongNote)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FromRtfOfOneMebibyte(benchmark::State& state) {
  const std::string rtf = noteRtf(std::size_t{1} << 20);
  run<app::ScratchpadRichText>(
      state, [&] { return app::ScratchpadRichText::fromRtf(rtf); }, corvane::bench::LatencyUnit::millis);
}
BENCHMARK(BM_FromRtfOfOneMebibyte)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RewriteRtfTemplateWithOneWordChanged(benchmark::State& state) {
  const std::string rtf = noteRtf(200 * 1024);
  const Text source = app::ScratchpadRichText::fromRtf(rtf).text();
  Text pad = source;
  const std::size_t word = pad.find(U"tightness", pad.size() / 2);
  pad.replace(word, 9, U"pressure");
  std::string outcome;
  run<app::RtfTemplateRewrite>(
      state,
      [&] {
        auto result = app::rewriteRtfTemplate(pad, rtf, source);
        outcome = result.outcome;
        return result;
      },
      corvane::bench::LatencyUnit::millis);
  state.counters["rewritten"] = outcome == app::rewrite_outcome::kRewritten ? 1 : 0;
}
BENCHMARK(BM_RewriteRtfTemplateWithOneWordChanged)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
