// The background post-edit's hot paths: a schedule over a full edit
// ledger (every commit), candidate resolution with many voice-owned
// ranges, the snapshot's shaping and request content over a long field,
// and the apply's contiguity, mapping and guards for a reply of 20 edits.
// Targets (p99): scheduleDispatch with 48 windows under 20 us;
// resolveCandidate with 48 windows and 200 voice-owned ranges under
// 200 us; shaping plus request content over 16,384 characters under 1 ms;
// contiguity, mapping and guards for 20 edits over 16,384 characters under
// 2 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/postedit/background/contiguity.h"
#include "app/postedit/background/guards.h"
#include "app/postedit/background/request_content.h"
#include "app/postedit/background/scheduling.h"
#include "app/postedit/background/shaping.h"
#include "app/postedit/background/voice_owned_ranges.h"
#include "bench/support/latency_samples.h"

namespace {

using corvane::bench::LatencySamples;
using namespace std::chrono_literals;

// Time stands still; timers are dropped (nothing fires in these runs).
class StillClock final : public app::EngineClock {
 public:
  std::chrono::steady_clock::time_point monotonicNow() const override {
    return std::chrono::steady_clock::time_point(std::chrono::hours(1));
  }
  std::chrono::system_clock::time_point wallNow() const override {
    return std::chrono::system_clock::time_point(std::chrono::hours(1));
  }

 protected:
  void schedule(std::chrono::milliseconds, Action) override {}
};

// Plays two parts, so World passes the same object as both ledger and turns. It reports no last
// turn and no open ones, so turns never limit what may be edited. Each snapshot is a copy of the
// whole vector, and a timed call that asks for one pays for copying 48 windows.
class BenchLedger final : public app::PostEditLedgerView, public app::TurnTracker {
 public:
  std::vector<app::RecentEditWindow> newestFirst;
  std::vector<app::RecentEditWindow> windowsSnapshot() const override { return newestFirst; }
  std::optional<std::pair<std::int64_t, std::int64_t>> lastTurnRange() const override { return std::nullopt; }
  std::vector<std::pair<std::int64_t, std::int64_t>> openTurnRanges() const override { return {}; }
};

app::Text sentence(int i) {
  return app::toText("Sentence number " + std::to_string(i) + " is about the stable patient. ");
}

struct World {
  StillClock clock;
  BenchLedger ledger;
  app::VoiceOwnedRanges voiceOwned;
  std::unique_ptr<app::PostEditScheduler> scheduler;

  explicit World(int voiceRanges) {
    std::int64_t at = 0;
    // The clock stands at one hour, 3,600,000,000 µs, so each window below is stamped
    // 3,580,000,000 and is 20 seconds old in every pass.
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(clock.wallNow().time_since_epoch());
    // Lays the windows end to end from offset 0: numbers 0 to 9 take 47 characters each and 10 to
    // 47 take 48, so the last ends at 2,294. Inserting at the front puts number 47 first, the
    // order the ledger's field promises.
    for (int i = 0; i < 48; ++i) {
      const app::Text text = sentence(i);
      ledger.newestFirst.insert(ledger.newestFirst.begin(),
                                app::RecentEditWindow({.id = app::toText("rew_" + std::to_string(i)),
                                                       .start = at,
                                                       .afterText = text,
                                                       .recordedAt = app::TimePoint::local(wall.count() - 20'000'000),
                                                       .focusKey = U"f"}));
      at += static_cast<std::int64_t>(text.size());
    }
    // Ten characters every twenty, so the ranges never touch one another. With 200 of them they
    // run from 10,000 to 13,990, well past the windows' end at 2,294, and so add to the search
    // without covering a window.
    for (int i = 0; i < voiceRanges; ++i) {
      voiceOwned.recordWindow(app::RecentEditWindow(
          {.start = 10'000 + i * 20, .afterText = U"0123456789", .focusKey = U"f"}));
    }
    // Made last because it works on the members above, and declared last so that it is destroyed
    // before them. The three conditions are fixed so that editing is enabled and neither a burst
    // nor a dictation job stands in the way.
    scheduler = std::make_unique<app::PostEditScheduler>(app::PostEditSchedulerDeps{
        .clock = clock,
        .ledger = ledger,
        .turns = ledger,
        .voiceOwned = voiceOwned,
        .enabled = [] { return true; },
        .burstActive = [] { return false; },
        .dictationJobsPending = [] { return false; },
        .dispatch = {},
        .cancelDeferTimer = {},
        .log = {}});
    // Must be the same key as the windows' focusKey, or they would belong to another field.
    scheduler->trackFocusKey(U"f", std::nullopt);
  }
};

void BM_ScheduleDispatchWith48Windows(benchmark::State& state) {
  World world(0);
  LatencySamples samples;
  for (auto _ : state) {
    // StillClock drops every timer, so a scheduled dispatch would never run off by itself. It is
    // cancelled here, before the sample starts, so that each pass schedules afresh.
    world.scheduler->bumpWorkVersion();
    world.scheduler->cancelScheduledDispatch(true);
    const auto start = LatencySamples::Clock::now();
    world.scheduler->scheduleDispatch("commit c1");
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_ScheduleDispatchWith48Windows);

void BM_ResolveCandidateWith200VoiceOwnedRanges(benchmark::State& state) {
  World world(200);
  LatencySamples samples;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    benchmark::DoNotOptimize(world.scheduler->selector().resolveCandidate());
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_ResolveCandidateWith200VoiceOwnedRanges);

// Adds whole sentences until the length is reached, then cuts to exactly 16,384: numbers 0 to 336
// make 16,403 characters, so the last sentence loses 19.
app::Text longField() {
  app::Text text;
  for (int i = 0; text.size() < 16'384; ++i) text += sentence(i);
  return text.substr(0, 16'384);
}

void BM_ShapingAndRequestContent(benchmark::State& state) {
  const app::Text field = longField();
  const app::FocusedTextInfo read({.text = field, .textPattern = true, .isTextField = true});
  app::PostEditCounters counters;
  const app::PostEditLog log;
  app::PostEditCandidate candidate;
  candidate.key = "k";
  candidate.start = 8'000;
  candidate.end = 9'100;
  candidate.reason = "sealed_sentence";
  const std::vector<app::RecentEditWindow> none;
  const std::vector<app::CorrectedRegion> regions;
  LatencySamples samples;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    const auto shaped = app::shapeTarget({counters, log, {}}, read, candidate);
    // The request content is built only for a target that was shaped, so the candidate must be one
    // shapeTarget accepts for the sample to cover both steps.
    if (shaped) {
      benchmark::DoNotOptimize(
          app::buildRequestContent({read, *shaped, none, none, regions, candidate, app::TimePoint::local(0)}));
    }
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_ShapingAndRequestContent);

void BM_ContiguityMappingAndGuardsFor20Edits(benchmark::State& state) {
  World world(0);
  const app::Text field = longField();
  const std::int64_t from = 8'000;
  const app::Text target = field.substr(static_cast<std::size_t>(from), 1'200);
  // A browser's double space. Spliced rather than inserted: g++ 12 at -O3
  // warns falsely (-Wrestrict) on an insert into a std::u32string.
  const auto split = static_cast<std::size_t>(from + 10);
  // The extra space at 8,010 falls inside the target, which therefore covers 1,201 characters of
  // the live text instead of 1,200. That is why the check below is given from + 1'201 as the end.
  const app::Text live = field.substr(0, split) + U" " + field.substr(split);
  const app::FocusedTextInfo read({.text = live, .textPattern = true, .isTextField = true});
  std::vector<app::DocumentPostEditSpan> edits;
  for (int i = 0; i < 20; ++i) {
    // Edits replace four characters with four and start 55 apart, from 40–44 to 1,085–1,089, so
    // they neither overlap nor leave the 1,200-character target. All lie after the extra space at
    // offset 10, so each has to move by one: the first belongs at 8,041 in the live text.
    edits.push_back(app::DocumentPostEditSpan({.start = 40 + i * 55, .end = 44 + i * 55, .replacementText = U"abcd"}));
  }
  const app::FlipFlopMemory memory;
  const app::PostEditGuardChain chain(world.scheduler->counters(), world.scheduler->log(), memory);
  const app::GuardInputs inputs{.dispatchId = "bpe_1", .targetText = target};
  LatencySamples samples;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    const auto found = app::checkTargetContiguity(*world.scheduler, read, app::maxReplyEditEnd(edits),
                                                  from + 1'201, from, {"bpe_1", target, "k"});
    // Mapping and guards run only when the target is found, so the live text must stay close
    // enough to it for all three steps to be timed.
    if (found) {
      std::vector<app::RangeEdit> mapped;
      for (const app::LiveEdit& edit : app::mapEditsToLive(*world.scheduler, *found, read, target, edits)) {
        mapped.push_back(app::rangeEditFor(edit));
      }
      benchmark::DoNotOptimize(chain.run(mapped, inputs, read, found->start));
    }
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_ContiguityMappingAndGuardsFor20Edits);

}  // namespace
