#include "app/injection/turns/turn_bookkeeping.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

class SetWallClock final : public WallClock {
 public:
  TimePoint now() const override { return TimePoint::local(0); }
};

struct TurnBookkeepingTest : ::testing::Test {
  test::RecordedLogging logging;
  SetWallClock clock;
  QObject context;
  RecentEditLedger ledger{logging.service, clock, context};
  int cleared = 0;
  TurnBookkeeping turns{ledger, logging.service, [this] { ++cleared; }};
  std::int64_t caret = 0;

  // Types the commit's text at the caret as the injection would: its
  // window in the ledger.
  void write(const Text& commitId, const Text& text) {
    ledger.recordEditWindow(EditWindowWrite{.start = caret, .afterText = text, .commitId = commitId});
    caret += static_cast<std::int64_t>(text.size());
  }
  // A commit of `turn` typed plainly, through intake's order: the late
  // check, the write, the bookkeeping. False when it was dropped as late.
  bool typePlain(std::int64_t turn, const Text& commitId, const Text& text) {
    if (turns.dropLateCommitForReconciledTurn(turn, commitId)) return false;
    write(commitId, text);
    turns.noteInjection(turn, commitId, InjectionResult({.success = true, .injectedText = text}));
    return true;
  }

  std::vector<std::string> lines(LogLevel level) const { return logging.messages("TextInjectionOrchestrator", level); }
};

struct TurnOrderRow {
  const char* name;
  std::vector<std::int64_t> noted;
  std::int64_t last;
  // The noted turns still closed and still tracked by the ledger.
  std::vector<std::int64_t> kept;
  int clears;
};

class TurnOrders : public TurnBookkeepingTest, public ::testing::WithParamInterface<TurnOrderRow> {};

TEST_P(TurnOrders, AreFollowedPrunedAndClearedOnARegression) {
  const TurnOrderRow& row = GetParam();
  for (const std::int64_t turn : row.noted) {
    EXPECT_FALSE(turns.dropLateCommitForReconciledTurn(turn, U"c"));
    turns.closeTurn(turn);
    ledger.recordTurnRange(turn, turn * 10, turn * 10 + 5, U"abcde");
  }
  EXPECT_EQ(turns.lastTurnOrder(), row.last);
  EXPECT_EQ(cleared, row.clears);
  std::vector<std::int64_t> closed;
  for (const std::int64_t turn : row.noted) {
    if (turns.isClosed(turn)) closed.push_back(turn);
  }
  std::sort(closed.begin(), closed.end());
  EXPECT_EQ(closed, row.kept);
  std::vector<std::int64_t> tracked;
  for (const TurnRangeEntry& entry : ledger.turnRanges()) tracked.push_back(entry.turn);
  EXPECT_EQ(tracked, row.kept);
  EXPECT_EQ(lines(LogLevel::info).size(), static_cast<std::size_t>(row.clears));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TurnOrders,
    ::testing::Values(TurnOrderRow{"Rising", {1, 2, 3}, 3, {1, 2, 3}, 0},
                      TurnOrderRow{"RegressionByFiveKeeps", {10, 5}, 10, {5, 10}, 0},
                      TurnOrderRow{"RegressionByMoreThanFiveClears", {10, 4}, 4, {4}, 1},
                      TurnOrderRow{"TurnsTwentyOneBehindArePruned", {1, 2, 21, 22}, 22, {2, 21, 22}, 0},
                      TurnOrderRow{"ALimitOfZeroPrunesNothing", {0, 20}, 20, {0, 20}, 0},
                      TurnOrderRow{"RegressionAfterPruning", {3, 30, 8}, 8, {8}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TurnBookkeepingTest, ARegressionIsLoggedWithBothOrders) {
  turns.noteTurnOrder(12);
  turns.noteTurnOrder(2);
  EXPECT_EQ(lines(LogLevel::info),
            (std::vector<std::string>{
                "Turn order regressed 12 -> 2 \u2014 STT reconnected; clearing turn-replace tracking"}));
}

// The middle commit of turn 4, between two plain ones, ended this way.
struct IntakeRow {
  const char* name;
  InjectionResultFields middle;
  bool writes;
  std::vector<Text> commitIds;
  // Whether the turn's range still covers its commits.
  bool tracked;
  std::optional<std::string> disqualified;
};

class CommitsOfATurn : public TurnBookkeepingTest, public ::testing::WithParamInterface<IntakeRow> {};

TEST_P(CommitsOfATurn, JoinItsReconcileOrDisqualifyItAndTheTurnKeepsTyping) {
  const IntakeRow& row = GetParam();
  ASSERT_TRUE(typePlain(4, U"c0", U"Heart "));
  ASSERT_FALSE(turns.dropLateCommitForReconciledTurn(4, U"c1"));
  if (row.writes) write(U"c1", U"rate 72");
  turns.noteInjection(4, U"c1", InjectionResult(row.middle));
  // The turn's next words are typed whatever the middle commit did.
  EXPECT_TRUE(typePlain(4, U"c2", U", BP 130"));

  EXPECT_FALSE(turns.isClosed(4));
  EXPECT_EQ(turns.commitIds(4), row.commitIds);
  EXPECT_EQ(turns.isDisqualified(4), row.disqualified.has_value());
  if (row.tracked) {
    EXPECT_EQ(ledger.turnRange(4), (std::pair<std::int64_t, std::int64_t>{0, caret}));
  } else {
    EXPECT_FALSE(ledger.turnRange(4).has_value());
  }
  const std::vector<std::string> info = lines(LogLevel::info);
  if (row.disqualified) {
    EXPECT_EQ(info, (std::vector<std::string>{"Turn 4 disqualified from reconcile: " + *row.disqualified}));
  } else {
    EXPECT_TRUE(info.empty());
  }
}

List<ExecutedVoiceCommand> commands(std::vector<std::pair<Text, VoiceCommandAction>> executed) {
  std::vector<ExecutedVoiceCommand> out;
  for (auto& [trigger, action] : executed) out.push_back(ExecutedVoiceCommand({.trigger = trigger, .action = action}));
  return List<ExecutedVoiceCommand>(std::move(out));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CommitsOfATurn,
    ::testing::Values(
        IntakeRow{"Plain", {.success = true}, true, {U"c0", U"c1", U"c2"}, true, std::nullopt},
        IntakeRow{"PunctuationAndNewLineOnly",
                  {.success = true,
                   .commandsExecuted = commands({{U"comma", VoiceCommandAction::insertPunctuation},
                                                 {U"new line", VoiceCommandAction::insertNewline}})},
                  true,
                  {U"c0", U"c1", U"c2"},
                  true,
                  std::nullopt},
        IntakeRow{"AnActionCommand",
                  {.success = true,
                   .commandsExecuted = commands({{U"comma", VoiceCommandAction::insertPunctuation},
                                                 {U"scratch that", VoiceCommandAction::deleteLastWord}})},
                  true,
                  {},
                  false,
                  "commit c1 executed action command(s) [comma, scratch that]"},
        IntakeRow{"AMacroInsertion", {.success = true, .macroInserted = true}, true, {}, false,
                  "commit c1 executed a macro insertion"},
        IntakeRow{"AnInlineMacro",
                  {.success = true,
                   .replacements = List<TextReplacement>(
                       {TextReplacement({.original = U"my signature", .replacement = U"Dr. Kell"})})},
                  true,
                  {},
                  false,
                  "commit c1 executed an inline macro [my signature]"},
        // Closing the turn here would drop c2 as late: the words would be
        // acknowledged and never typed.
        IntakeRow{"AnUnverifiedWrite",
                  {.success = false, .error = U"not confirmed", .failureReason = U"text_write_unverified"},
                  true,
                  {},
                  false,
                  "the write of commit c1 was not verified"},
        IntakeRow{"AnotherFailure", {.success = false, .error = U"no field"}, false, {U"c0", U"c2"}, true,
                  std::nullopt},
        // Typed where no read placed it: the range would cover c0 and c2
        // alone, and a final written over it would stand beside c1's words.
        IntakeRow{"AWriteNoWindowPlaces", {.success = true, .injectedText = U"rate 72"}, false, {}, false,
                  "commit c1 wrote 7 chars that no edit window locates"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TurnBookkeepingTest, AClosedTurnDropsItsLateCommitsAndAnIdlessCommitIsNotTracked) {
  ASSERT_TRUE(typePlain(6, U"", U"okay"));
  EXPECT_TRUE(turns.commitIds(6).empty());
  EXPECT_FALSE(ledger.turnRange(6).has_value());

  turns.closeTurn(6);
  EXPECT_FALSE(typePlain(6, U"", U"late"));
  EXPECT_FALSE(typePlain(6, U"c8", U"later"));
  EXPECT_EQ(lines(LogLevel::info), (std::vector<std::string>{"Dropping late commit for reconciled turn 6 (commit anon)",
                                                             "Dropping late commit for reconciled turn 6 (commit c8)"}));
  // Other turns go on.
  EXPECT_TRUE(typePlain(7, U"c9", U"next"));
}

TEST_F(TurnBookkeepingTest, AnInvalidatedRangeIsReportedOnceAndNotTrackedAgain) {
  ASSERT_TRUE(typePlain(2, U"c1", U"Continue lisinopril"));
  // A deletion over the range's end, through the caret and past it.
  ledger.rebaseThroughExternalDeletion(5, 17);
  caret = 17;
  ASSERT_TRUE(ledger.isTurnInvalidated(2));
  ASSERT_TRUE(typePlain(2, U"c2", U" 10 mg"));
  ASSERT_TRUE(typePlain(2, U"c3", U" daily"));
  EXPECT_FALSE(ledger.turnRange(2).has_value());
  EXPECT_TRUE(turns.invalidationLogged(2));
  int reported = 0;
  for (const std::string& line : lines(LogLevel::info)) {
    reported += line == "Turn 2 range invalidated by a boundary-straddling edit; later commits are not tracked and "
                        "its reconcile will be skipped";
  }
  EXPECT_EQ(reported, 1);
}

TEST_F(TurnBookkeepingTest, SealingReleasesTheTurnWithoutClosingIt) {
  std::vector<std::int64_t> removed;
  ASSERT_TRUE(typePlain(3, U"c1", U"Heart rate"));
  turns.sealTurn(3);
  EXPECT_TRUE(turns.commitIds(3).empty());
  EXPECT_FALSE(ledger.turnRange(3).has_value());
  EXPECT_FALSE(turns.isClosed(3));
  bool sealed = false;
  for (const LogRecord& record : logging.records()) sealed |= record.message == "Turn 3 sealed without changes";
  EXPECT_TRUE(sealed);

  // A later commit of the sealed turn is typed and tracked afresh.
  ASSERT_TRUE(typePlain(3, U"c2", U" 72"));
  EXPECT_EQ(turns.commitIds(3), (std::vector<Text>{U"c2"}));
  EXPECT_EQ(ledger.turnRange(3), (std::pair<std::int64_t, std::int64_t>{10, 13}));
}

TEST_F(TurnBookkeepingTest, ClearingForgetsTheTurnsButNotWhichInvalidationsWereReported) {
  ASSERT_TRUE(typePlain(1, U"c1", U"abc"));
  ledger.rebaseThroughExternalDeletion(3, 2);
  turns.recordCommitInTurnRange(1, U"c1");
  turns.closeTurn(2);
  turns.noteInjection(5, U"c5", InjectionResult({.success = true, .macroInserted = true}));
  ASSERT_TRUE(turns.invalidationLogged(1));

  turns.clearTurnReplaceTracking();
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(turns.lastTurnOrder(), -1);
  EXPECT_TRUE(turns.commitIds(1).empty());
  EXPECT_FALSE(turns.isClosed(2));
  EXPECT_FALSE(turns.isDisqualified(5));
  EXPECT_FALSE(ledger.isTurnInvalidated(1));
  EXPECT_TRUE(turns.invalidationLogged(1));
}

}  // namespace
}  // namespace app
