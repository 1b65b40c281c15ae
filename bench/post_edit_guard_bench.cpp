// The post-edit output guard over a 5,000-character dictated note with 50
// model edits of mixed kinds, each quoting three words of the note, spread
// evenly over it: a changed case, an added number, a subject pronoun put in
// front, an added unit and a final mark. Location, every safety gate, the
// seam repairs, ordering and the simulation. The counter "accepted" shows
// how many edits came through. Target: p99 under 5 ms per call (Release).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "bench/support/latency_samples.h"
#include "corvane/postedit/guard/validate.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace {

namespace uc = base::unicode;
using corvane::guard::PostEditGuardInput;

// The start of the word at or after `from`.
std::size_t word_start(const std::u32string& text, std::size_t from) {
  while (from < text.size() && !uc::is_whitespace(text[from])) ++from;
  while (from < text.size() && uc::is_whitespace(text[from])) ++from;
  return from;
}

std::size_t word_end(const std::u32string& text, std::size_t from) {
  while (from < text.size() && !uc::is_whitespace(text[from])) ++from;
  return from;
}

PostEditGuardInput fifty_edits() {
  PostEditGuardInput input{.dispatch_id = "bench", .anchor_offset = 2500};
  input.target_text = corvane::test::dictated_text(5000, 29).substr(0, 5000);
  const std::u32string& note = input.target_text;
  input.protected_spans = {{.start = 10, .end = 14, .kind = "number"}};
  input.output.changed = true;
  for (std::size_t i = 0; i < 50; ++i) {
    const std::size_t first = word_start(note, i * 98 + 20);
    const std::size_t middle = word_start(note, first);
    const std::size_t middle_end = word_end(note, middle);
    const std::size_t last_end = word_end(note, word_start(note, middle_end));
    corvane::schemas::DocumentPostEditLLMSpan edit;
    edit.find_text = note.substr(first, last_end - first);
    std::u32string middle_word = note.substr(middle, middle_end - middle);
    switch (i % 5) {
      case 1: middle_word += U" 2"; break;
      case 2: middle_word = U"he " + middle_word; break;
      case 3: middle_word += U" 5 mg"; break;
      case 4: middle_word += U";"; break;
      default: {
        const std::u32string upper = uc::to_upper(middle_word);
        middle_word = upper != middle_word ? upper : middle_word + U"s";
      }
    }
    edit.replacement_text =
        note.substr(first, middle - first) + middle_word + note.substr(middle_end, last_end - middle_end);
    edit.reason = "mixed";
    input.output.edits.push_back(std::move(edit));
  }
  return input;
}

// Each call is timed as well, so that the median and the 99th percentile
// show beside the mean ("p50_ms", "p99_ms").
void BM_PostEditGuardFiftyEdits(benchmark::State& state) {
  const PostEditGuardInput input = fifty_edits();
  std::size_t accepted = 0;
  corvane::bench::LatencySamples call_ms(corvane::bench::LatencyUnit::millis);
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const auto spans = corvane::guard::validate_post_edit_output(input);
    call_ms.add_since(begin);
    accepted = spans.size();
    benchmark::DoNotOptimize(spans.data());
  }
  state.counters["accepted"] = static_cast<double>(accepted);
  call_ms.report(state);
}
BENCHMARK(BM_PostEditGuardFiftyEdits)->Unit(benchmark::kMillisecond);

}  // namespace
