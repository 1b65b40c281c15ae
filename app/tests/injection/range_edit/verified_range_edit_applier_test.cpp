#include "app/injection/range_edit/verified_range_edit_applier.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QObject>

#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "uiruntime/channel/channel_args.h"

namespace app::test {
namespace {

using Reason = VerifiedRangeApplyFailureReason;

struct ApplierRig {
  explicit ApplierRig(const char* text, std::int64_t caret = 0) { field.reset(toText(text), caret); }

  // The field as the host reads it now, with `adjust` applied to the read.
  FocusedTextInfo baseline(const std::function<void(FocusedTextInfoFields&)>& adjust = {}) const {
    FocusedTextInfoFields fields = *field.read(std::nullopt, std::nullopt).operator->();
    fields.canSetSelection = true;
    fields.canReplaceSelection = true;
    if (adjust) adjust(fields);
    return FocusedTextInfo(fields);
  }
  RangeApplyResult apply(std::vector<RangeEdit> edits, const FocusedTextInfo& info, RangeApplyOptions options = {}) {
    return runNow(applier.applyEdits(std::move(edits), info, U"Test apply", std::move(options)));
  }
  std::vector<std::string> warnings() const { return logging.messages(kRangeApplyLogTag, LogLevel::warning); }
  bool warned(const std::string& part) const {
    for (const std::string& line : warnings()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // A dictation window the ledger holds before the apply, far after it.
  void recordLaterCommit(std::int64_t start) {
    ledger.recordEditWindow(EditWindowWrite{.start = start, .beforeText = {}, .afterText = U"later"});
  }

  RecordedLogging logging;
  FakeField field;
  FakeUiAutomationHost host{field};
  std::shared_ptr<TextDatasource> datasource = std::make_shared<LocalTextDatasource>(host.invoke());
  TextAutomation automation{[this] { return datasource; }, logging.service};
  SystemWallClock clock;
  QObject streamContext;
  RecentEditLedger ledger{logging.service, clock, streamContext};
  FakeScheduler scheduler;
  EditCoordinator coordinator{logging.service, clock};
  VerifiedRangeEditApplier applier{{.automation = automation,
                                    .ledger = ledger,
                                    .coordinator = coordinator,
                                    .logging = logging.service,
                                    .scheduler = scheduler}};
};

constexpr const char* kNote = "Patient reports mild headache since Monday. Plan: rest and fluids, review Friday.";

TEST(VerifiedRangeEditApplierTest, EmptyListIsTheEmptyFailureWithoutWaitingForTheCoordinator) {
  ApplierRig rig(kNote);
  ManualGate gate;
  // Another coordinated edit holds the lock for as long as the test wants.
  auto held = rig.coordinator.run(U"other", [&gate](EditScope) -> QCoro::Task<Outcome<Unit>> {
    co_await gate.wait();
    co_return Unit{};
  });
  const RangeApplyResult result = rig.apply({}, rig.baseline());
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.appliedEdits.empty());
  EXPECT_FALSE(result.failureReason);
  EXPECT_TRUE(result.tags.empty());
  EXPECT_EQ(rig.coordinator.outermostQueueLength(), 0u);
  gate.open();
  EXPECT_TRUE(runNow(std::move(held)).ok());
}

// An apply made from inside a coordinated edit (a turn reconcile) would
// queue behind the edit that waits for it; within its scope it nests.
TEST(VerifiedRangeEditApplierTest, AnApplyWithinARunningEditNestsInsteadOfWaitingForIt) {
  ApplierRig rig("Reports mild headache since Monday", 34);
  auto outer = rig.coordinator.run(
      U"outer", [&rig](EditScope scope) -> QCoro::Task<Outcome<RangeApplyResult>> {
        std::vector<RangeEdit> edits;
        edits.push_back(RangeEdit{8, 12, U"severe", U"mild"});
        RangeApplyOptions options;
        options.within = &scope;
        co_return co_await rig.applier.applyEdits(std::move(edits), rig.baseline(), U"Nested", std::move(options));
      });
  const Outcome<RangeApplyResult> result = runNow(std::move(outer));
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.value().success);
  EXPECT_EQ(rig.field.utf8(), "Reports severe headache since Monday");
}

// Requests refused before anything is selected: the field is untouched.
struct RefusalCase {
  const char* name;
  std::vector<RangeEdit> edits;
  bool canReplaceSelection;
  std::optional<Reason> reason;
  const char* warning;
};

class ApplierRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ApplierRefusalTest, LeavesTheFieldAsItWas) {
  const RefusalCase& c = GetParam();
  ApplierRig rig(kNote);
  const FocusedTextInfo baseline =
      rig.baseline([&c](FocusedTextInfoFields& f) { f.canReplaceSelection = c.canReplaceSelection; });
  const RangeApplyResult result = rig.apply(c.edits, baseline, {.source = RecentEditSource::contextualEdit});
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.failureReason, c.reason);
  EXPECT_TRUE(result.appliedEdits.empty());
  EXPECT_TRUE(result.tags.empty());
  EXPECT_EQ(rig.field.utf8(), kNote);
  EXPECT_TRUE(rig.host.callsOf("replaceSelection").empty());
  EXPECT_TRUE(rig.warned(c.warning)) << c.warning;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplierRefusalTest,
    ::testing::Values(
        RefusalCase{"noReplaceSelection",
                    {RangeEdit{8, 15, U"states", U"reports"}},
                    false,
                    std::nullopt,
                    "Test apply: focused control does not expose a verified edit path (canSetSelection=true, "
                    "canReplaceSelection=false, valuePatternOnly=false)"},
        RefusalCase{"outOfBoundsAndStale",
                    {RangeEdit{70, 500, U"x", U""}, RangeEdit{8, 15, U"states", U"claims"}},
                    true,
                    Reason::invalidEditRange,
                    "Test apply: dropping out-of-bounds edit [70,500] slice=0-81"},
        RefusalCase{"reversed",
                    {RangeEdit{15, 8, U"x", U""}},
                    true,
                    Reason::invalidEditRange,
                    "dropping out-of-bounds edit [15,8]"},
        RefusalCase{"staleOnly",
                    {RangeEdit{8, 15, U"states", U"claims"}},
                    true,
                    Reason::staleExpectedText,
                    "Test apply: dropping stale edit [8,15]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerifiedRangeEditApplierTest, WritesLaterEditsFirstAndRestoresTheBaselineSelectionAfterAFailedAttempt) {
  ApplierRig rig("The patient has mild headache and nausea today, no fever reported now.");
  rig.field.select(4, 11);
  const FocusedTextInfo baseline = rig.baseline();
  // The later range changed after the read: it cannot be selected, and the
  // earlier one is still written.
  rig.field.replace(51, 56, U"fevor");
  const RangeApplyResult result =
      rig.apply({RangeEdit{16, 20, U"severe", U"mild"}, RangeEdit{51, 56, U"chills", U"fever"}}, baseline);
  ASSERT_TRUE(result.success);
  EXPECT_EQ(result.appliedEdits, (std::vector<RangeEdit>{RangeEdit{16, 20, U"severe", U"mild"}}));
  EXPECT_EQ(rig.field.utf8(), "The patient has severe headache and nausea today, no fevor reported now.");
  const auto selections = rig.host.callsOf("setSelection");
  // The failed range is asked first; the baseline selection comes back after it.
  ASSERT_FALSE(selections.empty());
  EXPECT_EQ(uiruntime::ReadMapInt(selections.front().arguments.map(), "start", -1), 51);
  EXPECT_TRUE(std::ranges::any_of(selections, [](const FakeUiAutomationHost::Call& call) {
    return uiruntime::ReadMapInt(call.arguments.map(), "start", -1) == 4 &&
           uiruntime::ReadMapInt(call.arguments.map(), "end", -1) == 11;
  }));
}

// Which path writes a replacement: punctuation keys only for one or two
// punctuation marks when the caller allows them.
struct WritePathCase {
  const char* name;
  const char* replacement;
  bool allowKeys;
  bool keys;
};

class ApplierWritePathTest : public ::testing::TestWithParam<WritePathCase> {};

TEST_P(ApplierWritePathTest, PicksKeysOnlyForShortPunctuation) {
  const WritePathCase& c = GetParam();
  ApplierRig rig("Headache since Monday, worse at night");
  const RangeApplyResult result = rig.apply({RangeEdit{21, 22, toText(c.replacement), U","}}, rig.baseline(),
                                            {.allowShortPunctuationKeys = c.allowKeys});
  ASSERT_TRUE(result.success);
  EXPECT_EQ(rig.host.callsOf("applyShortPunctuationKeys").size(), c.keys ? 1u : 0u);
  EXPECT_EQ(std::ranges::find(result.tags, "native_key_punctuation_apply") != result.tags.end(), c.keys);
  EXPECT_EQ(rig.field.utf8(), "Headache since Monday" + std::string(c.replacement) + " worse at night");
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplierWritePathTest,
                         ::testing::Values(WritePathCase{"period", ".", true, true},
                                           WritePathCase{"twoMarks", "?!", true, true},
                                           WritePathCase{"notAllowed", ".", false, false},
                                           WritePathCase{"threeMarks", "...", true, false},
                                           WritePathCase{"letter", ";a", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VerifiedRangeEditApplierTest, TakesTheParagraphBreakAfterTheRangeIntoTheEdit) {
  struct Case {
    const char* name;
    bool valuePattern;
    RangeEdit written;
  };
  for (const Case& c : {Case{"valuePattern", true, RangeEdit{5, 12, U"Rest\n\n", U"Pain:\n\n"}},
                        Case{"textPatternOnly", false, RangeEdit{5, 10, U"Rest", U"Pain:"}}}) {
    SCOPED_TRACE(c.name);
    ApplierRig rig("Plan Pain:\n\nFluids");
    const FocusedTextInfo baseline = rig.baseline([&c](FocusedTextInfoFields& f) {
      f.textPattern = true;
      f.valuePattern = c.valuePattern;
    });
    const RangeApplyResult result = rig.apply({RangeEdit{5, 10, U"Rest", U"Pain:"}}, baseline);
    ASSERT_TRUE(result.success);
    // The caller's edit is reported, the extended one written.
    EXPECT_EQ(result.appliedEdits, (std::vector<RangeEdit>{RangeEdit{5, 10, U"Rest", U"Pain:"}}));
    const auto replaced = rig.host.callsOf("replaceSelection");
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(toText(uiruntime::ReadMapString(replaced[0].arguments.map(), "text")), c.written.replacement);
    EXPECT_EQ(rig.field.utf8(), "Plan Rest\n\nFluids");
  }
}

TEST(VerifiedRangeEditApplierTest, SilentFailureIsCheckedOnlyForLengthChanges) {
  struct Case {
    const char* name;
    RangeEdit edit;
    bool success;
  };
  for (const Case& c : {Case{"longer", RangeEdit{8, 12, U"severe", U"mild"}, false},
                        Case{"sameLength", RangeEdit{8, 12, U"dull", U"mild"}, true}}) {
    SCOPED_TRACE(c.name);
    ApplierRig rig("Reports mild headache");
    // The host says it replaced the selection and changes nothing.
    rig.host.fail("replaceSelection", {.reply = uiruntime::ChannelValue(true), .after = [](FakeField&) {}});
    const RangeApplyResult result = rig.apply({c.edit}, rig.baseline());
    EXPECT_EQ(result.success, c.success);
    if (!c.success) {
      EXPECT_EQ(result.failureReason, Reason::replaceSelectionSilentFailure);
      EXPECT_TRUE(
          rig.warned("Test apply: replaceSelection silent failure for [8,12] — text length unchanged "
                     "(expected 23, got 21)"));
    }
  }
}

TEST(VerifiedRangeEditApplierTest, PureInsertionNeverVerifiesItsSelection) {
  ApplierRig rig("Reports headache");
  const RangeApplyResult result = rig.apply({RangeEdit{8, 8, U"mild ", U""}}, rig.baseline());
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.failureReason, Reason::selectionFailed);
  EXPECT_EQ(rig.field.utf8(), "Reports headache");
  EXPECT_TRUE(rig.host.callsOf("replaceSelection").empty());
}

// Written edits shift every later offset: the ledger must learn of them, or
// forget what it knows when the write cannot be confirmed.
TEST(VerifiedRangeEditApplierTest, UnverifiedWriteOnTheSecondOfThreeEditsStopsAndClearsTheLedger) {
  ApplierRig rig("one two three four five six seven");
  rig.recordLaterCommit(40);
  rig.host.fail("replaceSelection", {});
  rig.host.platformError("replaceSelection", "TEXT_WRITE_UNVERIFIED", "write could not be confirmed");
  const RangeApplyResult result = rig.apply(
      {RangeEdit{0, 3, U"ONE", U"one"}, RangeEdit{8, 13, U"THREE", U"three"}, RangeEdit{24, 27, U"SIX", U"six"}},
      rig.baseline(), {.source = RecentEditSource::contextualEdit});
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.failureReason, Reason::writeUnverified);
  EXPECT_TRUE(result.writeFailure);
  // Written from the last: the first written (six) is reported, the third
  // attempt (one) never made.
  EXPECT_EQ(result.appliedEdits, (std::vector<RangeEdit>{RangeEdit{24, 27, U"SIX", U"six"}}));
  EXPECT_EQ(rig.host.callsOf("replaceSelection").size(), 2u);
  EXPECT_EQ(result.tags.back(), "text_write_unverified");
  EXPECT_TRUE(rig.ledger.windowsSnapshot().empty());
}

TEST(VerifiedRangeEditApplierTest, CaretRestoreVerificationFailureStillRecordsTheWrittenEdits) {
  ApplierRig rig("Reports mild headache since Monday", 34);
  // The host leaves a selection where the caret was put back, so the
  // verifying read-back fails the restore.
  rig.host.fail("setSelection", {.after = [](FakeField& field) { field.select(20, 26); }});
  const RangeApplyResult result =
      rig.apply({RangeEdit{8, 12, U"severe", U"mild"}}, rig.baseline(),
                {.caret = 34,
                 .caretRestoreMode = CaretRestoreMode::forcePredicted,
                 .verifyCaretRestore = true,
                 .source = RecentEditSource::contextualEdit});
  EXPECT_EQ(rig.field.utf8(), "Reports severe headache since Monday");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.failureReason, Reason::caretRestoreVerificationFailed);
  EXPECT_EQ(result.appliedEdits.size(), 1u);
  ASSERT_TRUE(result.ledgerWindow);
  EXPECT_EQ((*result.ledgerWindow)->start, 8);
  EXPECT_EQ((*result.ledgerWindow)->beforeText, U"mild");
  EXPECT_EQ((*result.ledgerWindow)->afterText, U"severe");
}

TEST(VerifiedRangeEditApplierTest, RecordAppliedEditsTakesTheLiveTextAndFallsBackToTheBaselineKeys) {
  ApplierRig rig("Reports mild headache since Monday");
  const FocusedTextInfo baseline = rig.baseline([](FocusedTextInfoFields& f) { f.focusKey = U"field-1"; });
  rig.field.replace(8, 12, U"severe");
  const FocusedTextInfo refreshed = rig.baseline([](FocusedTextInfoFields& f) { f.focusKey = U""; });
  const std::optional<RecentEditWindow> window = rig.applier.recordAppliedEdits(
      {RangeEdit{8, 12, U"severe", U"mild"}}, baseline, refreshed, RecentEditSource::contextualEdit, std::nullopt);
  ASSERT_TRUE(window);
  EXPECT_EQ((*window)->start, 8);
  EXPECT_EQ((*window)->beforeText, U"mild");
  EXPECT_EQ((*window)->afterText, U"severe");
  EXPECT_EQ((*window)->focusKey, U"field-1");
}

}  // namespace
}  // namespace app::test
