// The full `CommitPostProcessor::process` (re-format, seam stitching,
// clean-up, seam joins, spacing and casing) of a 20-word commit against a
// full 600-character tail, with the engine's formatter and command
// processor. Each call is timed on its own; the p50 and p99 are reported as
// counters (target: p99 under 1 ms).
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/log.h"
#include "bench/support/latency_samples.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/format/regex_formatter.h"

namespace {

using namespace corvane;

std::u32string full_tail() {
  const std::u32string note =
      U"Patient is a 67 year old male with hypertension and type 2 diabetes. He presents with worsening "
      U"shortness of breath over two weeks. Medications: metoprolol 50 mg twice daily, apixaban 5 mg twice "
      U"daily. On examination: BP 148/92, heart rate 96 and irregular, saturation 93% on room air. There "
      U"are bibasilar crackles and 2+ pitting edema to the knees. Assessment: acute on chronic heart "
      U"failure. Plan: furosemide 40 mg IV twice daily, daily weights, repeat echocardiogram, glucose "
      U"checks and a dose of 110 mg per";
  std::u32string tail;
  while (tail.size() < kInjectedTailChars) tail += note + U" ";
  return tail.substr(tail.size() - kInjectedTailChars);
}

// Twenty words each, some opening with the other half of a phrase the tail
// ends with.
const std::vector<std::u32string>& commits() {
  static const std::vector<std::u32string> texts{
      U"deciliter daily with breakfast, recheck the fasting level in two weeks and adjust the dose "
      U"if it stays above target",
      U"The patient was seen today. with family at the bedside and agrees with the plan as "
      U"discussed, follow up in clinic",
      U"as needed, PRN for pain not relieved by acetaminophen, no more than four doses in a day "
      U"and call if worse",
      U"9, Kidney disease: creatinine stable at 1.4, continue lisinopril 10 mg daily, avoid "
      U"nephrotoxins and recheck labs",
      U"110 mg per deciliter daily. Why? and the patient\u2014with family\u2014agrees, we will review "
      U"in two weeks (sooner if worse,)",
      U"\n\nand we will see her again next week, sooner if the swelling or the breathlessness gets "
      U"worse at home,",
  };
  return texts;
}

void BM_ProcessTwentyWordCommitAgainstFullTail(benchmark::State& state) {
  base::log::set_threshold(base::log::Level::warning);
  auto command_processor =
      std::make_shared<commands::CommandProcessor>(std::make_shared<const commands::CommandRegistry>());
  const RegexFormatter formatter(command_processor);
  CommitPostProcessor processor(formatter);
  const std::u32string tail = full_tail();
  bench::LatencySamples micros;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    processor.set_injected_tail(tail);
    InjectCommit commit;
    commit.final_text = commits()[i % commits().size()];
    commit.at_turn_end = i % 2 == 1;
    ++i;
    state.ResumeTiming();
    const auto start = bench::LatencySamples::Clock::now();
    benchmark::DoNotOptimize(processor.process(commit));
    micros.add_since(start);
  }
  base::log::set_threshold(base::log::Level::info);
  micros.report(state);
}
BENCHMARK(BM_ProcessTwentyWordCommitAgainstFullTail)->Unit(benchmark::kMicrosecond);

}  // namespace
