// The whole background pass over a field the test edits while the request
// is out: schedule, snapshot, scripted engine reply, contiguity, guards and
// a scripted verified applier.
#include "app/postedit/background/apply_job.h"

#include "app/postedit/background/bounded_read.h"

#include "app/tests/postedit/background/canned_reply_port.h"
#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

// Writes each edit only where its expected text stands.
class ScriptedApplier final : public RangeEditApplication {
 public:
  explicit ScriptedApplier(Text& field) : field_(field) {}
  QCoro::Task<RangeApplyResult> applyEdits(std::vector<RangeEdit> edits, FocusedTextInfo, Text,
                                           RangeApplyOptions options) override {
    RangeApplyResult result;
    ++calls;
    given = options;
    result.tags = tags;
    if (failWith) {
      result.failureReason = failWith;
      co_return result;
    }
    std::sort(edits.begin(), edits.end(), [](const RangeEdit& a, const RangeEdit& b) { return a.start > b.start; });
    for (const RangeEdit& edit : edits) {
      if (field_.compare(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.end - edit.start),
                         edit.expectedText) != 0) {
        result.failureReason = VerifiedRangeApplyFailureReason::staleExpectedText;
        co_return result;
      }
    }
    for (const RangeEdit& edit : edits) {
      field_.replace(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.end - edit.start),
                     edit.replacement);
      result.delta += static_cast<std::int64_t>(edit.replacement.size()) - (edit.end - edit.start);
    }
    result.success = true;
    result.appliedEdits = edits;
    result.caret = options.caret ? std::optional(*options.caret + result.delta) : std::nullopt;
    co_return result;
  }

  // Every apply fails so.
  std::optional<VerifiedRangeApplyFailureReason> failWith;
  // The diagnostics every apply reports.
  std::vector<std::string> tags;
  int calls = 0;
  // The options of the last apply.
  RangeApplyOptions given;

 private:
  Text& field_;
};

class BackgroundPassTest : public PostEditRig {
 protected:
  Text field = U"The patient said the pain occured after stairs. It resolved with rest.";
  std::int64_t caret = static_cast<std::int64_t>(field.size());
  CannedReplyPort port{clock};
  ScriptedApplier applier{field};
  DetachedTasks tasks;
  std::vector<PostEditCorrections> pairs;
  // The user's selection in the field, when there is one.
  std::optional<std::pair<std::int64_t, std::int64_t>> selection;

  QCoro::Task<std::optional<FocusedTextInfo>> readField() {
    co_return FocusedTextInfo({.text = field,
                               .caret = caret,
                               .selectionStart = selection ? selection->first : caret,
                               .selectionEnd = selection ? selection->second : caret,
                               .focusKey = U"f",
                               .textPattern = true,
                               .isTextField = true});
  }
  // The snapshot's read is kept as the service's range reader keeps it.
  RangeReadCache cache;
  // Whether each apply's read went past the cache.
  std::vector<bool> bypassed;
  // The reason every dispatched candidate is given instead of its own.
  std::optional<std::string> reason;
  PostEditApplyJob job{{.service = *scheduler,
                        .applier = applier,
                        .readTarget =
                            [this](const PostEditDispatchSnapshot&, bool bypass) {
                              bypassed.push_back(bypass);
                              return readField();
                            },
                        .publishPairs = [this](const PostEditCorrections& p) { pairs.push_back(p); },
                        .rangeReadCache = &cache}};
  PostEditDispatcher dispatcher{{.service = *scheduler,
                                 .port = port,
                                 .tasks = tasks,
                                 .readTarget = [this](const PostEditCandidate& c) { return readAndKeep(c); },
                                 .apply = [this](PostEditApplyRequest r) { return job.apply(std::move(r)); }}};

  QCoro::Task<std::optional<FocusedTextInfo>> readAndKeep(PostEditCandidate candidate) {
    std::optional<FocusedTextInfo> read = co_await readField();
    cache.store(clock.monotonicNow(), candidate.start, candidate.end, scheduler->workVersion(), *read);
    co_return read;
  }

  void SetUp() override {
    onDispatch = [this](const PostEditCandidate& c, std::int64_t v) {
      PostEditCandidate given = c;
      if (reason) given.reason = *reason;
      dispatcher.start(given, v);
    };
    port.rules = {{"occured", "occurred"}};
  }
  // A request still out when a case ends (a range sent again) is let
  // finish, so that no pass is left waiting on a clock that goes away.
  void TearDown() override {
    for (int second = 0; second < 60 && tasks.running() > 0; ++second) clock.advance(1s);
    EXPECT_EQ(tasks.running(), 0U) << "a background pass never ended";
  }
  bool logged(std::string_view prefix) const {
    return std::any_of(debugLines.begin(), debugLines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  }
  std::string line(std::string_view prefix) const {
    for (const std::string& l : debugLines) {
      if (l.starts_with(prefix)) return l;
    }
    return {};
  }
  // Dictation of the field, then the request goes out; returns once the
  // request is waiting for its reply.
  void dictateAndSend() {
    write(0, field, 10s);
    commitNewest();
    clock.advance(600ms);
    ASSERT_EQ(port.calls, 1);
  }
};

TEST_F(BackgroundPassTest, TheMisspellingIsCorrectedAndThePairPublished) {
  dictateAndSend();
  clock.advance(2s);
  EXPECT_EQ(field, U"The patient said the pain occurred after stairs. It resolved with rest.");
  ASSERT_EQ(pairs.size(), 1U);
  EXPECT_EQ(pairs[0][0], std::pair(std::string("occured"), std::string("occurred")));
  EXPECT_EQ(count("applied"), 1);
}

TEST_F(BackgroundPassTest, TheApplyIsTimedAndToldWithTheAnchorAndDiagnosticsItGaveAndGot) {
  applier.tags = {"anchor_restore"};
  dictateAndSend();
  clock.advance(2s);
  ASSERT_EQ(count("applied"), 1);
  // The applier is told where dictation wrote the target's text.
  ASSERT_TRUE(applier.given.anchorText && applier.given.anchorLedgerStart);
  EXPECT_EQ(*applier.given.anchorLedgerStart, 0);
  EXPECT_EQ(*applier.given.anchorText, U"The patient said the pain occured after stairs. It resolved with rest.");
  EXPECT_EQ(count("bpe_apply_timings_recorded"), 1);
  EXPECT_EQ(count("apply_diag_anchor_restore"), 1);
  EXPECT_TRUE(logged("Background post-edit apply completed timing (dispatchId=bpe_"));
  EXPECT_NE(line("Background post-edit apply completed timing").find(", success=true)"), std::string::npos);
  EXPECT_TRUE(logged("BPE restore telemetry: op=bpe_"));
  const std::string applied = line("Applied background post-edit: dispatchId=");
  EXPECT_NE(applied.find(", provider=, model=, highWaterMark="), std::string::npos) << applied;
  EXPECT_NE(applied.find(", diagnostics=anchor_restore, metrics="), std::string::npos) << applied;
}

// Edits the apply cannot place (all outside the target, or reversed) leave
// the range for a later pass: nothing is marked handled or corrected.
TEST_F(BackgroundPassTest, AReplyWhoseEditsAllLieOutsideTheTargetIsSkipped) {
  port.listed = std::vector<DocumentPostEditSpan>{
      DocumentPostEditSpan({.start = 0, .end = 999, .replacementText = U"x"}),
      DocumentPostEditSpan({.start = 9, .end = 3, .replacementText = U"x"}),
      DocumentPostEditSpan({.start = -1, .end = 2, .replacementText = U"x"})};
  const Text before = field;
  dictateAndSend();
  clock.advance(2s);
  EXPECT_EQ(field, before);
  EXPECT_EQ(applier.calls, 0);
  EXPECT_LT(scheduler->handledVersion(), scheduler->workVersion());
  EXPECT_FALSE(scheduler->lastAppliedAt());
  EXPECT_TRUE(scheduler->correctedRegions().sorted(clock.monotonicNow()).empty());
}

// A selection the user holds is left alone unless it is a placeholder; the
// version counts as handled and applied now, so that the next pass waits out
// the settle time after an apply.
struct HeldSelection {
  const char* name;
  const char32_t* text;
  const char32_t* selected;
  bool applies;
};

class HeldSelectionTest : public BackgroundPassTest, public ::testing::WithParamInterface<HeldSelection> {};

TEST_P(HeldSelectionTest, AnActiveSelectionStopsTheApplyUnlessItIsAPlaceholder) {
  const HeldSelection& c = GetParam();
  field = c.text;
  caret = static_cast<std::int64_t>(field.size());
  const auto at = static_cast<std::int64_t>(field.find(c.selected));
  dictateAndSend();
  selection = std::pair(at, at + static_cast<std::int64_t>(Text(c.selected).size()));
  clock.advance(2s);
  EXPECT_EQ(count("applied"), c.applies ? 1 : 0);
  EXPECT_EQ(logged("Skipping background post-edit apply: active non-placeholder selection (marking version handled, "
                   "cooldown=500ms)"),
            !c.applies);
  if (c.applies) return;
  EXPECT_EQ(scheduler->handledVersion(), scheduler->workVersion());
  ASSERT_TRUE(scheduler->lastAppliedAt());
  EXPECT_GT(*scheduler->lastAppliedAt(), clock.monotonicNow() - 2s);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, HeldSelectionTest,
    ::testing::Values(
        HeldSelection{"Words", U"The patient said the pain occured after stairs. It resolved with rest.", U"pain", false},
        HeldSelection{"Placeholder", U"The patient said the [pain] occured after stairs. It resolved with rest.",
                      U"[pain]", true}),
    [](const ::testing::TestParamInfo<HeldSelection>& info) { return std::string(info.param.name); });

// The snapshot's own read of the range may stand in for the apply's while
// nothing was dictated since; after more dictation the field is read again.
class CachedReadTest : public BackgroundPassTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CachedReadTest, TheApplyTakesTheCachedReadOnlyAtTheSnapshotsVersion) {
  const bool dictatedMeanwhile = GetParam();
  dictateAndSend();
  if (dictatedMeanwhile) scheduler->bumpWorkVersion();
  clock.advance(2s);
  EXPECT_EQ(bypassed, std::vector<bool>{dictatedMeanwhile});
  EXPECT_EQ(count("bpe_apply_allows_rate_limited_range_read"), dictatedMeanwhile ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, CachedReadTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "DictatedMeanwhile" : "Quiet");
});

// Words typed after a target the reply lengthens at its end: the reply
// would put its new ending before them, so the range is sent again as it
// now stands, also when the reply would be refused as too large.
TEST_F(BackgroundPassTest, TextAfterAnOpenRightEdgeIsCaughtBeforeTheSizeOfTheRewrite) {
  port.rules = {{"with rest.", "with rest and fluids, and it has not come back since then."}};
  port.delay = 3500ms;
  dictateAndSend();
  field += U" Next";
  clock.advance(4s);
  EXPECT_EQ(count("stale_open_right_edge_replayed"), 1);
  EXPECT_EQ(count("rejected_large_restructure"), 0);
  EXPECT_EQ(count("applied"), 0);
  EXPECT_TRUE(logged("Discarding background post-edit result: live tail appeared after open right edge (old="));
}

// A rewrite too large for a slow reply is refused and its range replayed.
TEST_F(BackgroundPassTest, ALargeRewriteOfASlowReplyIsRefusedAndReplayed) {
  port.rules = {{"with rest.", "with rest and fluids, and it has not come back since then."}};
  port.delay = 3500ms;
  dictateAndSend();
  clock.advance(4s);
  EXPECT_EQ(count("rejected_large_restructure"), 1);
  EXPECT_EQ(count("applied"), 0);
  EXPECT_TRUE(logged("Rejecting large-restructure background post-edit (dispatchId="));
  // The range goes out again.
  clock.advance(2s);
  EXPECT_EQ(port.calls, 2);
}

// Dictation ran on past the target while the request was out: a small
// correction of a sentence well behind where dictation writes is applied
// over it; one at the live tail is replayed, an idle fragment's dropped.
struct AdvancedTail {
  const char* label;
  std::int64_t gap;
  // The far turn was under way before the request (the sentence then lay
  // clear of the live tail) rather than only while it was out.
  bool writtenBefore;
  std::optional<std::string> reason;
  const char* line;
  int applied;
};

class AdvancedTailTest : public BackgroundPassTest, public ::testing::WithParamInterface<AdvancedTail> {};

TEST_P(AdvancedTailTest, ATailThatAdvancedIsAppliedOverOrReplayed) {
  const AdvancedTail& c = GetParam();
  reason = c.reason;
  const auto end = static_cast<std::int64_t>(field.size());
  // The turn dictation is writing, that far after the target.
  const std::pair<std::int64_t, std::int64_t> turn{end + c.gap - 4, end + c.gap};
  if (c.writtenBefore) ledger.lastTurn = turn;
  dictateAndSend();
  ledger.lastTurn = turn;
  clock.advance(2s);
  EXPECT_EQ(count("tail_advanced_before_apply"), 1);
  EXPECT_EQ(count("applied"), c.applied);
  EXPECT_TRUE(logged(c.line)) << ::testing::PrintToString(debugLines);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, AdvancedTailTest,
    ::testing::Values(
        AdvancedTail{"Behind", 300, true, std::nullopt,
                     "Live tail advanced past background target before apply (dispatchId=bpe_", 1},
        AdvancedTail{"AtTheTail", 300, false, std::nullopt,
                     "Dropping sealed background post-edit due to tail advance (dispatchId=bpe_", 0},
        AdvancedTail{"FarAtTheTail", 600, false, std::nullopt,
                     "Dropping sealed background post-edit due to tail advance (dispatchId=bpe_", 0},
        AdvancedTail{"IdleFragment", 300, false, "idle_fragment",
                     "Discarding background post-edit result: live tail advanced materially before apply "
                     "(dispatchId=bpe_",
                     0}),
    [](const ::testing::TestParamInfo<AdvancedTail>& info) { return std::string(info.param.label); });

struct Trigger {
  const char* reason;
  const char* counter;
};

class TriggerTest : public BackgroundPassTest, public ::testing::WithParamInterface<Trigger> {};

TEST_P(TriggerTest, TheTriggerOfAnAppliedPassIsCounted) {
  reason = GetParam().reason;
  dictateAndSend();
  clock.advance(2s);
  EXPECT_EQ(count("applied"), 1);
  EXPECT_EQ(count(GetParam().counter), 1);
}

INSTANTIATE_TEST_SUITE_P(Reasons, TriggerTest,
                         ::testing::Values(Trigger{"stale_sweep", "stale_sweep_applied"},
                                           Trigger{"coverage_gap", "coverage_gap_applied"}),
                         [](const ::testing::TestParamInfo<Trigger>& info) { return std::string(info.param.reason); });

TEST_F(BackgroundPassTest, TwoSpacesTypedBeforeTheWordStillChangeTheRightCharacters) {
  dictateAndSend();
  field.insert(20, U" ");  // "the  pain"
  clock.advance(2s);
  EXPECT_EQ(field, U"The patient said the  pain occurred after stairs. It resolved with rest.");
}

// The correction lands where the target stands now; what is recorded is
// the range the snapshot sent, its end moved by the apply's delta.
TEST_F(BackgroundPassTest, TextTypedBeforeTheTargetIsCorrectedAndTheSentRangeMarked) {
  const Text dictated = field;
  dictateAndSend();
  field.insert(0, U"Addendum: ");  // ten characters
  caret += 10;
  clock.advance(2s);
  EXPECT_EQ(field, U"Addendum: The patient said the pain occurred after stairs. It resolved with rest.");
  ASSERT_EQ(port.targets.size(), 1U);
  const Text sent = toText(port.targets[0]);
  const auto rangeStart = static_cast<std::int64_t>(dictated.find(sent));
  ASSERT_GE(rangeStart, 0);
  const std::int64_t correctedEnd = rangeStart + static_cast<std::int64_t>(sent.size()) + 1;
  const auto regions = scheduler->correctedRegions().sorted(clock.monotonicNow());
  ASSERT_FALSE(regions.empty());
  EXPECT_EQ(regions.back().start, rangeStart);
  EXPECT_EQ(regions.back().end, correctedEnd);
  EXPECT_EQ(scheduler->field().highWaterMark, correctedEnd);
  // A target found elsewhere than it was sent from is a risky apply: the
  // applier verifies its caret restore.
  EXPECT_TRUE(applier.given.preflightRisk);
  EXPECT_EQ(count("risky_apply_forced_predicted"), 1);
  // The early look for an open right edge and the contiguity step each
  // found the target again.
  EXPECT_EQ(count("stale_target_reanchored_exact"), 2);
  ASSERT_FALSE(warnings.empty());
  EXPECT_TRUE(warnings.back().starts_with("Applying background post-edit with forced predicted restore (dispatchId=bpe_"));
  EXPECT_NE(warnings.back().find(", risks=stale_target_reanchored, tailAdvance="), std::string::npos) << warnings.back();
}

TEST_F(BackgroundPassTest, AnEditOverTheUsersCommaIsDroppedAndTheFieldKept) {
  port.rules = {{"pain occured", "pain occurred"}};
  dictateAndSend();
  field.insert(24, U",");  // "the pain, occured"
  const Text typed = field;
  clock.advance(2s);
  EXPECT_EQ(field, typed);
  EXPECT_EQ(count("edit_unmapped_after_normalization"), 1);
}

// A write the field did not confirm may have landed in part: the pass is
// given up at once, never retried over text it can no longer vouch for.
// Any other failure is retried after 500 ms and 1000 ms.
struct FailedApply {
  VerifiedRangeApplyFailureReason reason;
  const char* dropped;  // the counter of a discarded result; null: retried
};

class FailedApplyTest : public BackgroundPassTest, public ::testing::WithParamInterface<FailedApply> {};

TEST_P(FailedApplyTest, OnlyAWriteThatMayHaveLandedIsNeverRetried) {
  const FailedApply& c = GetParam();
  applier.failWith = c.reason;
  dictateAndSend();
  const std::string key = dispatched.back().candidate.key;
  for (int i = 0; i < 30; ++i) clock.advance(500ms);
  if (c.dropped == nullptr) {
    EXPECT_EQ(applier.calls, 3);
    return;
  }
  EXPECT_EQ(applier.calls, 1);
  EXPECT_EQ(port.calls, 1);
  EXPECT_EQ(count(c.dropped), 1);
  EXPECT_EQ(scheduler->handledVersion(), scheduler->workVersion());
  EXPECT_TRUE(scheduler->field().retiredCandidateKeys.contains(key));
  const std::string line = "Discarding background post-edit result after unverified mutation (reason=" +
                           std::string(memberName(c.reason)) + ", ";
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&line](const std::string& w) { return w.starts_with(line); }));
}

// The applier found the text changed under an edit: the guards' tally is
// told again with the applier's reason, and the failure with its
// diagnostics.
TEST_F(BackgroundPassTest, AStaleTextFailureRepeatsTheSummaryWithTheAppliersDrop) {
  applier.failWith = VerifiedRangeApplyFailureReason::staleExpectedText;
  applier.tags = {"selection_path_text_selection"};
  dictateAndSend();
  clock.advance(2s);
  ASSERT_EQ(applier.calls, 1);
  const auto holds = [this](std::string_view part) {
    return std::any_of(debugLines.begin(), debugLines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(holds("applier_pre_apply_drop=none"));
  EXPECT_TRUE(holds("applier_pre_apply_drop=staleExpectedText"));
  EXPECT_TRUE(holds(", reason=staleExpectedText, diagnostics=selection_path_text_selection)"));
  EXPECT_EQ(count("apply_diag_selection_path_text_selection"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FailedApplyTest,
    ::testing::Values(FailedApply{VerifiedRangeApplyFailureReason::writeUnverified, "dropped_text_write_unverified"},
                      FailedApply{VerifiedRangeApplyFailureReason::caretRestoreVerificationFailed,
                                  "dropped_caret_restore_verification"},
                      FailedApply{VerifiedRangeApplyFailureReason::replaceSelectionFailed, nullptr}),
    [](const ::testing::TestParamInfo<FailedApply>& info) { return std::string(memberName(info.param.reason)); });

}  // namespace
}  // namespace app::test
