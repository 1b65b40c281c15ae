// The cut-mark work on the live commit path. `before_commit` on a turn-end
// commit with a staged clock, whose previous cut carries a connecting mark
// and asks the speech timeline (4,096 frames, the pipeline's full memory)
// whether speech resumed: the target is under 20 µs. One placement of a
// closing mark or a joiner: under 2 µs.
#include <benchmark/benchmark.h>

#include <string>

#include "corvane/audio/speech_timeline.h"
#include "corvane/cutmarks/cut_mark_coordinator.h"
#include "corvane/cutmarks/cut_mark_placement.h"

namespace {

using namespace corvane;

constexpr std::int64_t kGeneration = 1;
constexpr std::int64_t kFrameMs = 32;

// Speech and pauses alternating over the whole timeline.
void fill(audio::SpeechTimeline& timeline) {
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(audio::DEFAULT_MAX_FRAMES); ++i) {
    timeline.record({i * kFrameMs, kGeneration}, kFrameMs, (i / 8) % 2 == 0);
  }
}

SttToken final_at(std::int64_t turn, std::int64_t cut_ms) {
  SttToken token;
  token.is_final = true;
  token.turn_order = turn;
  TurnAudioClock clock;
  clock.generation = kGeneration;
  clock.force_cut_ms = cut_ms;
  clock.force_partial_tail_mark = U",";
  ProxyCutMark verdict{"no_mark"};
  verdict.covered = true;
  clock.cut_mark = verdict;
  token.turn_audio = clock;
  return token;
}

InjectCommit turn_end(std::u32string text) {
  InjectCommit commit;
  commit.final_text = text;
  commit.formatted = FormattedText{std::move(text), {}, {}};
  commit.at_turn_end = true;
  return commit;
}

void BM_BeforeCommitOnATurnEnd(benchmark::State& state) {
  audio::SpeechTimeline timeline;
  fill(timeline);
  CutMarkCoordinator coordinator(timeline);
  const std::int64_t cut_ms = (static_cast<std::int64_t>(audio::DEFAULT_MAX_FRAMES) - 40) * kFrameMs;
  const SttToken token = final_at(1, cut_ms);
  const InjectCommit commit = turn_end(U"the patient reports chills and fever");
  // A previous cut waits on the first commit of the loop.
  coordinator.observe_token(token);
  InjectCommit first = commit;
  coordinator.before_commit(first);
  for (auto _ : state) {
    coordinator.observe_token(token);
    InjectCommit next = commit;
    coordinator.before_commit(next);
    benchmark::DoNotOptimize(next);
  }
}
BENCHMARK(BM_BeforeCommitOnATurnEnd)->Unit(benchmark::kMicrosecond);

void BM_PlaceOneCutMark(benchmark::State& state) {
  const std::u32string texts[] = {U"the patient reports chills,", U"to follow up\n"};
  const std::u32string marks[] = {U".", U"-"};
  const std::set<std::int64_t> positions{3, 12};
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t at = i++ % 2;
    benchmark::DoNotOptimize(place_cut_mark(texts[at], positions, marks[at]));
  }
}
BENCHMARK(BM_PlaceOneCutMark)->Unit(benchmark::kNanosecond);

}  // namespace
