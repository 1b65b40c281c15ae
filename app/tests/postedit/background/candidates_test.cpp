// Which stretch the background post-edit takes next: sentence ends, the
// window cluster, sealed sentences, fragments, gaps, the corrected-region
// filter and the stale sweep.
#include "app/postedit/background/candidates.h"

#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

// Each expected number is the offset just past the sentence, closers included: in `He said "stop."
// Then` the full stop is at 13 and the quote at 14, which gives 15. A dot directly followed by a
// letter or digit ends nothing, while one at the very end of the text does.
TEST(FindSentenceStartsTest, EndsSkipDecimalsAndTakeTheirClosers) {
  struct Case {
    const char32_t* text;
    std::vector<std::int64_t> ends;
  };
  const Case cases[] = {
      {U"Dose 2.5 mg daily. Next", {18}},
      {U"He said \"stop.\" Then", {15}},
      {U"Really?! Yes", {8}},
      {U"(see above.) ok", {12}},
      {U"e.g.x", {}},
      {U"Done.", {5}},
      {U"v1.2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    EXPECT_EQ(findSentenceStarts(c.text), c.ends);
  }
}

// The selector is fetched from the scheduler on each call and not kept, because several tests
// replace `scheduler` between cases and a stored reference would dangle.
class CandidateTest : public PostEditRig {
 protected:
  CandidateSelector& selector() { return scheduler->selector(); }
  std::optional<PostEditCandidate> resolve() { return selector().resolveCandidate(); }
};

TEST_F(CandidateTest, TwoContiguousSentencesMakeOneSealedCandidate) {
  write(0, U"First one. ", 1s);
  const RecentEditWindow second = write(11, U"Second one. ", 200ms);
  const auto candidate = resolve();
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->reason, "sealed_sentence");
  EXPECT_EQ(candidate->start, 0);
  // The trailing space is left out: the second window runs from 11 to 23, but its sentence ends at
  // 22.
  EXPECT_EQ(candidate->end, 22);
  // The key is made of the first and last window ids followed by the range, so the same windows
  // with a different end give a different key.
  EXPECT_EQ(candidate->key, "rew_1_rew_2_0_22");
  // The 500 ms wait runs from the newer of the two writes. That one was made 200 ms ago, so the
  // candidate becomes eligible in 300 ms.
  EXPECT_EQ(candidate->eligibleAt, clock.monotonicNow() - 200ms + 500ms);
  EXPECT_FALSE(candidate->anchorRelaxed);
}

// While a burst is on, the last sentence end may still change, so the one before it is taken: 10
// instead of 22. With a single end there is none before it, and the whole text up to 14 goes out
// as a fragment.
TEST_F(CandidateTest, DuringABurstTheSentenceEndBeforeTheLiveTailIsTaken) {
  struct Case {
    const char* name;
    bool burst;
    std::vector<const char32_t*> texts;
    std::string reason;
    std::int64_t end;
    std::int64_t earlier;
  };
  const Case cases[] = {
      {"no burst: the last end", false, {U"First one. ", U"Second one. "}, "sealed_sentence", 22, 0},
      {"burst: the end before it", true, {U"First one. ", U"Second one. "}, "sealed_sentence", 10, 1},
      {"burst with words after the last end", true, {U"First one. ", U"Second one. ", U"and"}, "sealed_sentence", 10, 1},
      {"burst with one end only", true, {U"First one. ", U"and"}, "idle_fragment", 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows and scheduler are both renewed, so that neither text nor counts from one case reach
    // the next; the expected count of `earlier_boundary_selected` is per case.
    ledger.windows.clear();
    scheduler = makeScheduler();
    burst = c.burst;
    std::int64_t at = 0;
    for (const char32_t* text : c.texts) {
      write(at, text);
      // Each text starts where the last one stopped, so the windows are contiguous and no case
      // turns into a fragment because of a gap.
      at += static_cast<std::int64_t>(Text(text).size());
    }
    const auto candidate = resolve();
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->reason, c.reason);
    EXPECT_EQ(candidate->start, 0);
    EXPECT_EQ(candidate->end, c.end);
    EXPECT_EQ(count("earlier_boundary_selected"), c.earlier);
  }
}

TEST_F(CandidateTest, UnfinishedOrBrokenTextMakesAFragment) {
  struct Case {
    const char* name;
    std::int64_t thirdStart;
    const char32_t* third;
    bool paused;
    std::string reason;
    std::int64_t start;
  };
  // The first two texts end at 23. Starting the third there leaves an unfinished word at the end,
  // and starting it at 32 leaves a gap of 9, small enough to stay in the cluster but breaking the
  // text. Either way the fragment reaches back to 0 and takes in the finished sentences.
  const Case cases[] = {
      {"trailing word", 23, U"and", false, "idle_fragment", 0},
      {"trailing word in a pause", 23, U"and", true, "pause_fragment", 0},
      {"gap between windows", 32, U"and", false, "idle_fragment", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ledger.windows.clear();
    scheduler = makeScheduler();
    write(0, U"First one. ");
    write(11, U"Second one. ");
    write(c.thirdStart, c.third);
    // A hard pause changes only the reason, from `idle_fragment` to `pause_fragment`; the range
    // stays the same.
    if (c.paused) scheduler->onPauseEvent(EnginePauseState::hardPause);
    const auto candidate = resolve();
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->reason, c.reason);
    EXPECT_EQ(candidate->start, c.start);
    EXPECT_EQ(candidate->end, c.thirdStart + 3);
  }
}

TEST_F(CandidateTest, TheFragmentStartsAtAWordWithinTheLast800Characters) {
  Text text;
  while (text.size() < 1000) text += U"word ";
  // The text is 1004 characters long, so the last 800 begin at 204. That is the space after a
  // word, and the start moves on to 205 so as not to begin between words.
  write(0, text + U"tail");
  const auto candidate = resolve();
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->reason, "idle_fragment");
  EXPECT_EQ(candidate->end, 1004);
  EXPECT_EQ(candidate->start, 205);  // the first word start at or after 204
}

TEST_F(CandidateTest, ClusterJoinsNearbyRecentWindowsAndStopsAtTenWindows) {
  // Set aside (more than 40 characters away), then joined by the second
  // pass when recorded within 10 s and at most 200 characters away.
  struct Case {
    std::chrono::milliseconds age;
    std::int64_t distance;
    bool joins;
  };
  // Both limits are inclusive: 10 s and 200 characters still join, 10,001 ms or 201 characters do
  // not. Each is tested with the other well within bounds, so a failure points to one limit.
  for (const Case& c : {Case{12s, 100, false}, Case{3s, 100, true}, Case{10s, 100, true}, Case{10'001ms, 100, false},
                        Case{3s, 200, true}, Case{3s, 201, false}}) {
    SCOPED_TRACE(std::to_string(c.age.count()) + " ms, " + std::to_string(c.distance) + " away");
    ledger.windows.clear();
    scheduler = makeScheduler();
    const Text old = U"Old words. ";
    write(0, old, c.age);
    // The distance is measured from the end of the old window to the start of the new one, hence
    // the old text's length is added.
    write(static_cast<std::int64_t>(old.size()) + c.distance, U"New words. ");
    const auto cluster = selector().windowCluster(selector().eligibleWindows());
    EXPECT_EQ(cluster.size(), c.joins ? 2U : 1U);
  }

  ledger.windows.clear();
  scheduler = makeScheduler();
  // Eleven windows of 5 characters, placed end to end, so distance excludes none of them and only
  // the limit of ten can.
  for (int i = 0; i < 11; ++i) write(i * 5, U"word ");
  const auto cluster = selector().windowCluster(selector().eligibleWindows());
  EXPECT_EQ(cluster.size(), 10U);
  EXPECT_EQ(cluster.front()->start, 5);  // the oldest, eleventh, is left out
}

TEST_F(CandidateTest, SealedSpanTakesSentencesUpTo1200AndCutsBeyond2400) {
  // Builds a sentence of exactly `length` characters, with the full stop and trailing space as the
  // last two. A space at 5, 11, 17 and so on gives a word start every 6 characters and leaves no
  // other sentence end inside.
  const auto sentence = [](std::size_t length) {
    Text s(length - 2, U'w');
    for (std::size_t i = 5; i < s.size(); i += 6) s[i] = U' ';
    return s + U". ";
  };
  struct Case {
    const char* name;
    std::vector<std::size_t> sentences;
    std::int64_t expectedStart;
  };
  const Case cases[] = {
      // 500 + 500 + 500: the span of the last two is under 1200, the third
      // makes 1500 and is taken whole.
      {"three of 500", {500, 500, 500}, 0},
      // 1000 + 1000 + 300: 1300 with the middle one (taken), so it stops there.
      {"stops at the first span of 1200", {1000, 1000, 300}, 1000},
      // One sentence of 3000: no sentence fits, cut at a word after e - 2400.
      {"one long sentence", {3000}, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ledger.windows.clear();
    scheduler = makeScheduler();
    std::int64_t at = 0;
    for (std::size_t length : c.sentences) {
      write(at, sentence(length));
      at += static_cast<std::int64_t>(length);
    }
    const auto candidate = resolve();
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->reason, "sealed_sentence");
    // `at` is the end of all the text, including the last trailing space, which the candidate
    // leaves out.
    EXPECT_EQ(candidate->end, at - 1);
    EXPECT_GE(candidate->start, c.expectedStart);
    // The slack of 6 is one word with its space, for a start that moves on to the next word. For
    // the sentence of 3000 the end is 2999, the cut falls on the space at 599, and the next word
    // starts at 600.
    EXPECT_LE(candidate->start, c.expectedStart + 6);
  }
}

// The end is 16, so the line break itself stays outside the candidate. The hold counts from the
// write of the break and not of the sentence: 200 ms have passed, so 1600 ms remain, against the
// usual wait of 500 ms.
TEST_F(CandidateTest, ALineBreakAtTheSentenceEndHoldsItFor1800ms) {
  write(0, U"Findings stable.", 1s);
  write(16, U"\n", 200ms);
  const auto candidate = resolve();
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->reason, "sealed_sentence");
  EXPECT_EQ(candidate->end, 16);
  EXPECT_EQ(candidate->eligibleAt, clock.monotonicNow() - 200ms + 1800ms);
  EXPECT_FALSE(candidate->allowApplyDuringSpeech);
}

TEST_F(CandidateTest, AWindowInAnOpenTurnIsDeferredAndCountedOnce) {
  write(0, U"Sealed words. ");
  write(14, U"Open words. ");
  // The open turn 14-26 is exactly the second window, so only the first stays eligible.
  ledger.openTurns = {{14, 26}};
  for (int i = 0; i < 3; ++i) {
    const auto eligible = selector().eligibleWindows();
    ASSERT_EQ(eligible.size(), 1U);
    EXPECT_EQ(eligible.front()->start, 0);
  }
  // Three calls defer the same window but raise the counter once, so the count tells how many
  // windows were deferred and not how often the selector ran.
  EXPECT_EQ(count("deferred_open_turn"), 1);
}

TEST_F(CandidateTest, CorrectedRegionsRejectSixtyPercentOrAllWindowsAlreadyCorrected) {
  const RecentEditWindow window = write(0, U"Patient is stable today. ");
  struct Case {
    const char* name;
    std::int64_t end;
    bool withWindow;
    std::set<Text> ids;
    std::chrono::milliseconds age;
    bool rejected;
  };
  // A candidate without windows is judged by coverage: 15 of 24 is over 60 %, 14 of 24 is not. One
  // with windows is judged by their ids, so a region of only 5 characters rejects it when its
  // window is listed, while a full overlap by another window's correction does not.
  const Case cases[] = {
      {"gap, 15 of 24 (62 %)", 15, false, {}, 2s, true},
      {"gap, 14 of 24 (58 %)", 14, false, {}, 2s, false},
      {"its window already corrected", 5, true, {window->id}, 2s, true},
      {"other windows corrected", 24, true, {U"rew_9"}, 2s, false},
      {"pruned after 8 s", 24, true, {window->id}, 9s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentCorrectedRegions regions;
    // The end comes before the start in `add`, so each region runs from 0 to `c.end`.
    regions.add(c.end, 0, c.ids, clock.monotonicNow() - c.age);
    PostEditCandidate candidate;
    candidate.start = 0;
    candidate.end = 24;
    if (c.withWindow) candidate.windows = {window};
    const auto reason = regions.overlapReason(candidate, clock.monotonicNow());
    EXPECT_EQ(reason.has_value(), c.rejected) << reason.value_or("");
  }
}

TEST_F(CandidateTest, StaleSweepNeedsExtentAndAnOldApplyOrAPause) {
  PostEditCounters counters;
  const PostEditInstant now = clock.monotonicNow();
  struct Case {
    std::int64_t extent;
    std::optional<std::chrono::milliseconds> appliedAgo;
    bool pause;
    bool fresh;
    bool due;
  };
  // An extent of 199 is too short, whatever the time. With enough text, an apply at least 6 s old
  // makes the sweep due, and an armed pause does so without any earlier apply. Fresh work takes
  // priority over both.
  const Case cases[] = {
      {500, 7s, false, false, true}, {500, 6s, false, false, true}, {500, 5s, false, false, false},
      {199, 7s, false, false, false}, {500, std::nullopt, true, false, true}, {500, 7s, false, true, false},
  };
  for (const Case& c : cases) {
    PostEditDispatchLog log;
    log.setKnownExtent(c.extent);
    if (c.appliedAgo) log.setLastAppliedAt(now - *c.appliedAgo);
    log.armPauseSweep(c.pause);
    EXPECT_EQ(log.shouldStaleSweep(c.fresh, now, counters), c.due) << c.extent;
  }
  // The counters are shared by all cases while each has its own log. One case has fresh work, so
  // exactly one skip is expected in total.
  EXPECT_EQ(counters.get("stale_sweep_skipped_fresh_priority"), 1);
}

class GapTest : public CandidateTest {
 protected:
  // Voice-owned 0-1000 in "f", sealed long ago, and a stale sweep due.
  void ownedText(std::int64_t length) {
    // The text is recorded as voice-owned in "f" but not written to the ledger, so no recent
    // window competes with the gap. Extent and an apply 7 s ago, past the 6 s limit, then make the
    // stale sweep due.
    scheduler->trackFocusKey(U"f", std::nullopt);
    voiceOwned.recordWindow(RecentEditWindow(
        {.start = 0, .afterText = Text(static_cast<std::size_t>(length), U'a'), .focusKey = U"f"}));
    scheduler->dispatchLog().setKnownExtent(length);
    scheduler->dispatchLog().setLastAppliedAt(clock.monotonicNow() - 7s);
  }
};

TEST_F(GapTest, TheUncoveredStretchNearestTheAnchorWins) {
  ownedText(1000);
  // The two regions, 0-300 and 600-700, leave 300-600 and 700-1000 uncovered. Both stretches are
  // 300 long, so length can't decide between them; the anchor at 900 lies in the second.
  scheduler->correctedRegions().add(300, 0, {}, clock.monotonicNow());
  scheduler->correctedRegions().add(700, 600, {}, clock.monotonicNow());
  scheduler->setLastAnchorOffset(900);
  const auto gap = resolve();
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->reason, "coverage_gap");
  EXPECT_EQ(gap->start, 700);
  EXPECT_EQ(gap->end, 1000);
  EXPECT_TRUE(gap->anchorRelaxed);
  EXPECT_TRUE(gap->key.starts_with("coverage_gap_700_1000_"));
  EXPECT_EQ(count("coverage_gap_dispatches"), 1);
}

TEST_F(GapTest, AStretchOf249IsNoGapAnd250Is) {
  for (const auto& [length, found] : {std::pair{249, false}, std::pair{250, true}}) {
    // The owned ranges are kept outside the scheduler and would survive its replacement, so they
    // are cleared separately before the next length is recorded.
    voiceOwned.clearField();
    scheduler = makeScheduler();
    ownedText(length + 300);
    // The first 300 characters are covered, which leaves exactly `length` at the end as the only
    // possible gap.
    scheduler->correctedRegions().add(300, 0, {}, clock.monotonicNow());
    EXPECT_EQ(resolve().has_value(), found) << length;
  }
}

TEST_F(GapTest, FiveGapFailuresOpenTheBreaker) {
  ownedText(1000);
  // All 1000 characters are uncovered and the sweep is due, so a gap would be found; the failure
  // count alone makes `resolve` return nothing.
  scheduler->field().gapFailureCount = 5;
  EXPECT_FALSE(resolve());
  EXPECT_EQ(count("coverage_gap_circuit_breaker"), 1);
}

TEST_F(CandidateTest, AReplayOfALeftFieldIsRetiredAndAReplayKeyWithOwnedTextReturns) {
  const RecentEditWindow window = write(0, U"Some dictated words here");
  PostEditCandidate replay;
  replay.key = "replay_x_0_24_1";
  replay.start = 0;
  replay.end = 24;
  replay.reason = "stash_exhausted_replay";
  replay.focusKey = U"f";
  replay.windows = {window};
  scheduler->replayQueue().enqueue(replay, "stash_exhausted_replay", clock.monotonicNow());
  // The queued replay comes back under its own key, although the window it covers is still in the
  // ledger and could make a candidate of its own.
  const auto returned = resolve();
  ASSERT_TRUE(returned);
  EXPECT_EQ(returned->key, replay.key);

  PostEditCandidate elsewhere = replay;
  // The copy differs in field, key and reason. Its field is not the current one, so it can't be
  // applied here.
  elsewhere.key = "a_b_0_24";
  elsewhere.focusKey = U"other";
  elsewhere.reason = "sealed_sentence";
  scheduler->replayQueue().enqueue(elsewhere, "superseded_before_dispatch", clock.monotonicNow());
  // The retired entry doesn't end the search: the same call goes on and returns another candidate.
  // Its key is remembered as retired.
  const auto next = resolve();
  EXPECT_TRUE(scheduler->field().retiredCandidateKeys.contains("a_b_0_24"));
  ASSERT_TRUE(next);
  EXPECT_NE(next->key, "a_b_0_24");
}

}  // namespace
}  // namespace app::test
