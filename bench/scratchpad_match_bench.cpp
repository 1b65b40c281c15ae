// The scratchpad's source-text matchers over a recognised screen of 200
// lines (target: p99 under 5 ms each): a note of 200 numbered clinical
// lines, each recognised as words with boxes, and a source that is one of
// the last lines (the one-line match has to try every window of every line
// first), or the whole note read cleanly (the chains of whole lines match)
// or with a misread word in every line (no chain of whole lines matches, so
// the across-lines match works through its chains and then every segment's
// fragments).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/support/latency_samples.h"
#include "runner/text_automation/scratchpad/source_match.h"

namespace {

using runner::text_automation::scratchpad::BuildSegments;
using runner::text_automation::scratchpad::MatchResult;
using runner::text_automation::scratchpad::MatchSourceAcrossLines;
using runner::text_automation::scratchpad::MatchSourceInLines;
using runner::text_automation::scratchpad::PixelBox;
using runner::text_automation::scratchpad::RecognizedLine;
using runner::text_automation::scratchpad::RecognizedWord;

constexpr int kLines = 200;
// 200 lines of 16 pixels fit a client area of the largest capture, below
// its top fifth.
constexpr int kLineHeight = 16;
constexpr int kClientHeight = 4096;

const char* const kSentences[] = {
    "patient reports intermittent chest tightness on exertion for three weeks",
    "relieved by rest within ten minutes and not associated with nausea",
    "no palpitations syncope or orthopnoea and sleeps on two pillows as usual",
    "known hypertension treated with ramipril five milligrams once daily",
    "blood pressure 148 over 92 with pulse 78 and regular rhythm today",
    "heart sounds normal with no murmurs and the chest clear to auscultation",
    "plan exercise tolerance test lipid profile and review in two weeks",
};

std::string noteLine(int i) {
  std::string line = "entry ";
  line += std::to_string(i);
  line += ' ';
  line += kSentences[i % 7];
  return line;
}

// The lines as recognised: 8 pixels a character, 6 between words.
std::vector<RecognizedLine> recognised(bool misread) {
  std::vector<RecognizedLine> lines;
  for (int i = 0; i < kLines; ++i) {
    RecognizedLine& line = lines.emplace_back();
    std::string text = noteLine(i);
    if (misread) text[text.find(' ', 8) + 1] = '#';
    int x = 20;
    const int top = 830 + i * kLineHeight;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const int width = 8 * static_cast<int>(end - start);
      const PixelBox box{x, top, x + width, top + kLineHeight - 4};
      line.push_back(RecognizedWord{text.substr(start, end - start), box, box});
      x += width + 6;
      start = end + 1;
    }
  }
  return lines;
}

std::string wholeNote() {
  std::string note;
  for (int i = 0; i < kLines; ++i) note += noteLine(i) + "\n";
  return note;
}

void run(benchmark::State& state, const std::function<MatchResult()>& match) {
  corvane::bench::LatencySamples samples;
  bool found = false;
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    const MatchResult result = match();
    const auto elapsed = samples.add_since(begin);
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    found = result.found;
  }
  samples.report(state);
  state.counters["found"] = found ? 1 : 0;
}

void BM_MatchSourceInLines(benchmark::State& state) {
  const std::vector<RecognizedLine> lines = recognised(false);
  const std::string source = noteLine(kLines - 3);
  run(state, [&] { return MatchSourceInLines(source, lines, kClientHeight); });
}
BENCHMARK(BM_MatchSourceInLines)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MatchSourceAcrossLines(benchmark::State& state) {
  const std::vector<RecognizedLine> lines = recognised(true);
  const std::string source = wholeNote();
  run(state, [&] { return MatchSourceAcrossLines(source, BuildSegments(lines, kClientHeight)); });
}
BENCHMARK(BM_MatchSourceAcrossLines)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The across-lines match of a clean screen: the chains of whole lines match.
void BM_MatchSourceAcrossLinesByChains(benchmark::State& state) {
  const std::vector<RecognizedLine> lines = recognised(false);
  const std::string source = wholeNote();
  run(state, [&] { return MatchSourceAcrossLines(source, BuildSegments(lines, kClientHeight)); });
}
BENCHMARK(BM_MatchSourceAcrossLinesByChains)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
