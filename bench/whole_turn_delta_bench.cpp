// Whole-turn delta derivation, each frame or call timed on its own with the
// p99 reported as a counter.
// - Cursor path: a dictated turn growing four words a frame to 160 words in
//   the proxy's append-only text, with the clinical command phrases,
//   starters and newline commands registered, then cut at command
//   boundaries (target: p99 under 50 µs per frame).
// - Anchoring fallback: an 80-word candidate against a full 240-word tail,
//   once anchored on the tail and once with no anchor at all, which runs the
//   filtered retry and the restated-lead peel (target: p99 under 0.5 ms).
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "bench/support/latency_samples.h"
#include "corvane/stt/assembly/anchoring_fallback.h"
#include "corvane/stt/assembly/command_split.h"
#include "corvane/stt/assembly/u3pro_deltas.h"

namespace {

using namespace corvane::assembly;

const std::vector<std::u32string> kCommandPhrases{
    U"new line",         U"next line",          U"new paragraph",      U"go to",
    U"go to end",        U"go to end of line",  U"start numbered list", U"stop numbered list",
    U"start bulleted list", U"stop bulleted list", U"select that",     U"delete that",
    U"undo that",        U"scratch that",       U"open quote",         U"close quote",
    U"open parenthesis", U"close parenthesis",  U"go to start",        U"go to start of line",
    U"next item",        U"previous item",      U"cap that",           U"all caps that",
    U"insert date",      U"insert time",        U"end of dictation",   U"new section",
    U"next field",       U"previous field"};
const std::vector<std::u32string> kStarters{U"select", U"delete", U"go to"};
const std::vector<std::u32string> kNewlines{U"new line", U"next line", U"new paragraph"};
const std::vector<std::u32string> kDedup{U"colon", U"comma", U"period", U"new paragraph", U"new line",
                                         U"open quote", U"close quote", U"semicolon"};

Words dictation(std::size_t count, std::size_t offset) {
  static const Words kPool = split_words(
      U"the patient is a pleasant sixty two year old woman who presents today with worsening pain in her "
      U"right knee. she reports swelling after walking more than two blocks and denies fever chills or "
      U"recent trauma. on exam there is a small effusion with tenderness along the medial joint line. "
      U"range of motion is limited by pain. mri showed a tear of the medial meniscus. plan is physical "
      U"therapy, ibuprofen 600 milligrams three times daily with food, and follow up in four weeks.");
  Words out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(kPool[(i + offset) % kPool.size()]);
  return out;
}

void BM_CursorPathFrame(benchmark::State& state) {
  AssemblyWordTables tables;
  tables.set_command_phrases(kCommandPhrases);
  tables.set_parameterized_starters(kStarters);
  tables.set_newline_command_phrases(kNewlines);
  tables.set_dedup_command_vocab(kDedup);
  const Words turn = dictation(160, 0);
  std::vector<base::Json> frames;
  for (std::size_t n = 4; n <= turn.size(); n += 4) {
    const std::string text = base::u32_to_utf8(join_words(std::span<const std::u32string>(turn).first(n)));
    frames.push_back(base::Json{{"type", "text_delta"}, {"turn_order", 1}, {"text", text}, {"final_text", text},
                                {"end_of_turn", n == turn.size()}});
  }
  AssemblyDeltaState delta_state;
  const U3ProSettings settings;
  corvane::bench::LatencySamples samples_us;
  std::size_t i = 0;
  std::int64_t turn_order = 1;
  base::log::set_threshold(base::log::Level::warning);
  for (auto _ : state) {
    base::Json& frame = frames[i];
    frame["turn_order"] = turn_order;
    const auto start = std::chrono::steady_clock::now();
    const auto delta =
        handle_text_delta_u3pro(read_text_delta_frame(frame), settings, tables, delta_state, DeltaLogContext{});
    if (delta) benchmark::DoNotOptimize(split_at_command_boundaries(*delta, tables.command_phrases.phrases));
    const auto stop = std::chrono::steady_clock::now();
    samples_us.add(stop - start);
    if (++i == frames.size()) {
      i = 0;
      ++turn_order;
    }
  }
  base::log::set_threshold(base::log::Level::info);
  samples_us.report(state);
}
BENCHMARK(BM_CursorPathFrame);

void run_anchoring(benchmark::State& state, const Words& tail, const Words& candidate) {
  const std::vector<CommandPhrase> vocab = build_dedup_command_vocab(kDedup);
  const Words streamed;
  const AnchoringContext context{tail, streamed, false, vocab};
  corvane::bench::LatencySamples samples_us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(continuation_by_anchoring(candidate, false, context));
    const auto stop = std::chrono::steady_clock::now();
    samples_us.add(stop - start);
  }
  samples_us.report(state);
}

void BM_AnchoringFallbackAnchored(benchmark::State& state) {
  const Words tail = dictation(U3PRO_RECENT_TAIL_WORDS, 0);
  // The candidate restates the tail's last 60 words and adds 20 new ones.
  Words candidate(tail.end() - 60, tail.end());
  const Words fresh = dictation(20, 7);
  candidate.insert(candidate.end(), fresh.begin(), fresh.end());
  run_anchoring(state, tail, candidate);
}
BENCHMARK(BM_AnchoringFallbackAnchored);

void BM_AnchoringFallbackNoAnchor(benchmark::State& state) {
  const Words tail = dictation(U3PRO_RECENT_TAIL_WORDS, 0);
  Words candidate;
  for (std::size_t i = 0; i < 80; ++i) candidate.push_back(U"word" + base::utf8_to_u32(std::to_string(i)));
  // A restated head, so the peel also runs a block.
  const Words head(tail.begin() + 40, tail.begin() + 46);
  candidate.insert(candidate.begin(), head.begin(), head.end());
  candidate.resize(80);
  run_anchoring(state, tail, candidate);
}
BENCHMARK(BM_AnchoringFallbackNoAnchor);

}  // namespace
