#include "app/injection/ledger/recent_edit_ledger.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class SetWallClock final : public WallClock {
 public:
  TimePoint now() const override { return TimePoint::local(micros); }
  std::int64_t micros = 1'700'000'000'000'000;
};

Text letters(std::int64_t length, char32_t letter = U'a') { return Text(static_cast<std::size_t>(length), letter); }

struct RecentEditLedgerTest : ::testing::Test {
  test::RecordedLogging logging;
  SetWallClock clock;
  QObject context;
  RecentEditLedger ledger{logging.service, clock, context};

  // A write of `afterLength` characters over [start, start + beforeLength).
  std::optional<RecentEditWindow> write(std::int64_t start, std::int64_t beforeLength, std::int64_t afterLength,
                                        RecentEditSource source = RecentEditSource::voiceCommand) {
    return ledger.recordEditWindow(EditWindowWrite{.start = start,
                                                   .beforeText = letters(beforeLength, U'b'),
                                                   .afterText = letters(afterLength, U'n'),
                                                   .source = source});
  }

  std::vector<std::pair<std::string, std::int64_t>> windowStarts() const {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const RecentEditWindow& window : ledger.windowsSnapshot()) out.emplace_back(toUtf8(window->id), window->start);
    return out;
  }

  std::vector<std::string> lines(LogLevel level) const { return logging.messages("RecentEditLedger", level); }
};

TEST_F(RecentEditLedgerTest, AWriteIsRecordedWithItsFieldsAndPublishedAfterTheCallReturns) {
  std::vector<RecentEditWindow> published;
  ledger.windowStream().listen([&published](const RecentEditWindow& window) { published.push_back(window); });
  const List<CommandTextSpan> commands({CommandTextSpan({.start = 3, .end = 4, .trigger = U"comma"})});
  const List<ProtectedSpan> caps({ProtectedSpan({.start = 0, .end = 2, .kind = U"caps_mode"})});
  const auto window = ledger.recordEditWindow(EditWindowWrite{.start = 12,
                                                               .beforeText = U"",
                                                               .afterText = U"BP 130, ok",
                                                               .source = RecentEditSource::dareduzivCommit,
                                                               .focusKey = U"atspi:1.42/field",
                                                               .rootWindowHandle = 77,
                                                               .commitId = U"c9",
                                                               .boundaryKind = U"hard_pause",
                                                               .commandSpans = commands,
                                                               .protectedSpans = caps});
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ((*window)->id, U"rew_1");
  EXPECT_EQ((*window)->recordedAt, TimePoint::local(clock.micros));
  EXPECT_EQ((*window)->boundaryKind, U"hard_pause");
  EXPECT_EQ((*window)->commitId, U"c9");
  EXPECT_EQ((*window)->rootWindowHandle, 77);
  ASSERT_EQ((*window)->commandSpans.size(), 1u);
  EXPECT_EQ((*window)->commandSpans[0], commands[0]);
  ASSERT_EQ((*window)->protectedSpans.size(), 1u);
  EXPECT_EQ((*window)->protectedSpans[0], caps[0]);
  EXPECT_EQ(ledger.newestDareduzivSpan(), (DareduzivSpan{12, 22}));
  EXPECT_TRUE(published.empty());
  ASSERT_TRUE(waitUntil([&] { return !published.empty(); }));
  EXPECT_EQ(published[0], *window);
  // The line carries lengths, never the text.
  EXPECT_EQ(lines(LogLevel::fine), (std::vector<std::string>{"Recorded recent edit window rew_1 (source=dareduzivCommit, "
                                                             "start=12, beforeLen=0, afterLen=10)"}));
}

TEST_F(RecentEditLedgerTest, AWriteThatChangesNothingOrHasNoPlaceIsRefusedWithoutUsingAnId) {
  int published = 0;
  ledger.windowStream().listen([&published](const RecentEditWindow&) { ++published; });
  EXPECT_FALSE(write(-1, 0, 4).has_value());
  EXPECT_FALSE(ledger.recordEditWindow(EditWindowWrite{.start = 5, .beforeText = U"same", .afterText = U"same"}));
  EXPECT_EQ((*write(0, 0, 1))->id, U"rew_1");
  drainEvents();
  EXPECT_EQ(published, 1);
  EXPECT_FALSE(ledger.newestDareduzivSpan().has_value());
}

TEST_F(RecentEditLedgerTest, TheFortyNinthWindowEvictsTheOldestAndAnExternalDeletionUsesAnId) {
  EXPECT_FALSE(ledger.latestWindow().has_value());
  for (int i = 0; i < 49; ++i) write(i * 10, 0, 1);
  const std::vector<RecentEditWindow> windows = ledger.windowsSnapshot();
  ASSERT_EQ(windows.size(), RecentEditLedger::kMaxWindows);
  EXPECT_EQ(windows.front()->id, U"rew_49");
  EXPECT_EQ(windows.back()->id, U"rew_2");
  EXPECT_EQ(ledger.latestWindow(), windows.front());
  ledger.clear();
  EXPECT_FALSE(ledger.latestWindow().has_value());

  RecentEditLedger fresh(logging.service, clock, context);
  for (int i = 0; i < 3; ++i) fresh.recordEditWindow(EditWindowWrite{.start = 0, .afterText = U"x"});
  fresh.rebaseThroughExternalDeletion(2, 100);
  EXPECT_EQ((*fresh.recordEditWindow(EditWindowWrite{.start = 0, .afterText = U"y"}))->id, U"rew_5");
  EXPECT_EQ(lines(LogLevel::fine).back(), "Recorded recent edit window rew_5 (source=dareduzivCommit, start=0, "
                                          "beforeLen=0, afterLen=1)");
  bool sawDeletion = false;
  for (const std::string& line : lines(LogLevel::fine)) {
    sawDeletion |= line == "Rebased ledger through external deletion del_4 (start=100, length=2)";
  }
  EXPECT_TRUE(sawDeletion);
}

// Older windows, given as (start, afterText length), then one write.
struct WindowRow {
  const char* name;
  std::vector<std::pair<std::int64_t, std::int64_t>> older;
  std::int64_t start;
  std::int64_t beforeLength;
  std::int64_t afterLength;
  // The older windows kept, by their place in `older`, with their starts.
  std::vector<std::pair<int, std::int64_t>> kept;
};

class WindowsAfterAWrite : public RecentEditLedgerTest, public ::testing::WithParamInterface<WindowRow> {};

TEST_P(WindowsAfterAWrite, AreKeptMovedOrDroppedByWhereTheyLie) {
  const WindowRow& row = GetParam();
  // Recorded from the lowest start up, so that no older write moves
  // another: window k of the list is rew_<k + 1>.
  const std::vector<std::pair<std::int64_t, std::int64_t>>& older = row.older;
  for (const auto& [start, length] : older) write(start, 0, length);
  const int count = static_cast<int>(older.size());
  write(row.start, row.beforeLength, row.afterLength);

  std::vector<std::pair<std::string, std::int64_t>> expected;
  expected.emplace_back("rew_" + std::to_string(count + 1), row.start);
  for (auto it = row.kept.rbegin(); it != row.kept.rend(); ++it) {
    expected.emplace_back("rew_" + std::to_string(it->first + 1), it->second);
  }
  EXPECT_EQ(windowStarts(), expected);
  const std::size_t dropped = older.size() - row.kept.size();
  EXPECT_EQ(lines(LogLevel::fine).size(), older.size() + 1 + dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WindowsAfterAWrite,
    ::testing::Values(
        // [10, 20) replaced by 14 characters (delta 4).
        WindowRow{"OverlapDroppedLaterMovedEndingAtStartKept", {{0, 10}, {15, 15}, {40, 5}}, 10, 10, 14,
                  {{0, 0}, {2, 44}}},
        WindowRow{"InsertionBeforeMovesAll", {{10, 5}, {30, 5}}, 2, 0, 3, {{0, 13}, {1, 33}}},
        WindowRow{"InsertionInsideDrops", {{10, 5}, {30, 5}}, 12, 0, 3, {{1, 33}}},
        WindowRow{"InsertionAtAWindowsEndKeepsIt", {{10, 5}}, 15, 0, 3, {{0, 10}}},
        WindowRow{"InsertionAtAWindowsStartMovesIt", {{10, 5}}, 10, 0, 3, {{0, 13}}},
        WindowRow{"InsertionAfterLeavesAll", {{10, 5}, {30, 5}}, 50, 0, 3, {{0, 10}, {1, 30}}},
        WindowRow{"DeletionOverlappingAStartDrops", {{10, 5}, {30, 5}}, 8, 4, 0, {{1, 26}}},
        WindowRow{"DeletionOverlappingAnEndDrops", {{10, 5}, {30, 5}}, 14, 4, 0, {{1, 26}}},
        WindowRow{"SameLengthReplacementBeforeMovesNothing", {{10, 5}}, 0, 4, 4, {{0, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecentEditLedgerTest, ADroppedWindowIsNamedWithTheMutationThatDroppedIt) {
  write(15, 0, 15);
  write(10, 10, 4);
  EXPECT_EQ(lines(LogLevel::fine)[1], "Dropping overlapping recent edit window rew_1 after mutation rew_2");
}

// The field emptied behind the ledger's back and dictated into again: the
// new text at 0 moved the old windows on, past the field's end, and a read
// showing that end forgets them (only the field's own, only past its end).
TEST_F(RecentEditLedgerTest, AReadShowingTheFieldShorterForgetsItsWindowsPastTheEnd) {
  const auto dictate = [&](std::int64_t start, std::int64_t length, const Text& key) {
    return ledger.recordEditWindow(EditWindowWrite{.start = start,
                                                   .afterText = letters(length, U'd'),
                                                   .source = RecentEditSource::dareduzivCommit,
                                                   .focusKey = key});
  };
  dictate(0, 41, U"view");
  dictate(41, 40, U"view");
  dictate(0, 7, U"other");
  dictate(0, 41, U"view");
  ASSERT_EQ(windowStarts(), (std::vector<std::pair<std::string, std::int64_t>>{
                                {"rew_4", 0}, {"rew_3", 41}, {"rew_2", 89}, {"rew_1", 48}}));
  EXPECT_EQ(ledger.dropWindowsPastFieldEnd(U"", 41), 0U);
  EXPECT_EQ(ledger.dropWindowsPastFieldEnd(U"view", 41), 2U);
  EXPECT_EQ(windowStarts(), (std::vector<std::pair<std::string, std::int64_t>>{{"rew_4", 0}, {"rew_3", 41}}));
  EXPECT_EQ(lines(LogLevel::fine).back(), "Dropping recent edit window rew_2 past the field's end (end=129, fieldEnd=41)");
  // A window ending exactly at the field's end stays; the spans stay.
  EXPECT_EQ(ledger.dropWindowsPastFieldEnd(U"view", 41), 0U);
  EXPECT_EQ(ledger.dareduzivSpans().size(), 4U);
}

// One dictation span, then one change of [start, oldEnd) to `replacement`
// characters (an external deletion when `external`).
struct SpanRow {
  const char* name;
  DareduzivSpan span;
  std::int64_t start;
  std::int64_t oldEnd;
  std::int64_t replacement;
  bool external;
  std::optional<DareduzivSpan> after;
};

class DareduzivSpansAfterAChange : public RecentEditLedgerTest, public ::testing::WithParamInterface<SpanRow> {};

TEST_P(DareduzivSpansAfterAChange, FollowTheTextTheyHold) {
  const SpanRow& row = GetParam();
  write(row.span.start, 0, row.span.end - row.span.start, RecentEditSource::dareduzivCommit);
  if (row.external) {
    ledger.rebaseThroughExternalDeletion(row.oldEnd - row.start, row.start);
  } else {
    write(row.start, row.oldEnd - row.start, row.replacement);
  }
  std::vector<DareduzivSpan> expected;
  if (row.after) expected.push_back(*row.after);
  EXPECT_EQ(ledger.dareduzivSpans(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DareduzivSpansAfterAChange,
    ::testing::Values(SpanRow{"ContainsAGrowingChange", {0, 50}, 20, 25, 10, false, DareduzivSpan{0, 55}},
                      SpanRow{"EndsInsideADeletion", {0, 50}, 45, 60, 0, false, DareduzivSpan{0, 45}},
                      SpanRow{"InsideAGrowingChangeGoes", {22, 24}, 20, 25, 10, false, std::nullopt},
                      SpanRow{"InsideASameLengthChangeStays", {22, 24}, 20, 25, 5, false, DareduzivSpan{22, 24}},
                      SpanRow{"BeforeTheChangeStays", {0, 10}, 10, 12, 5, false, DareduzivSpan{0, 10}},
                      SpanRow{"AfterTheChangeMoves", {30, 40}, 10, 12, 5, false, DareduzivSpan{33, 43}},
                      SpanRow{"InsertionAtItsStartMovesIt", {30, 40}, 30, 30, 2, false, DareduzivSpan{32, 42}},
                      SpanRow{"StartsInsideTheChangeAndGoesOn", {30, 40}, 25, 35, 3, false, DareduzivSpan{28, 33}},
                      SpanRow{"ExternalDeletionInside", {0, 50}, 10, 15, 0, true, DareduzivSpan{0, 45}},
                      SpanRow{"ExternalDeletionOfAllOfIt", {10, 20}, 5, 25, 0, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The turn range (100, 150) holding 50 known characters, then one change.
struct TurnRow {
  const char* name;
  std::int64_t start;
  std::int64_t oldEnd;
  Text replacement;
  bool external;
  std::optional<std::pair<std::int64_t, std::int64_t>> range;
  std::optional<Text> text;
  std::optional<std::string> source;
  std::optional<std::string> invalidation;
};

class TurnRangeAfterAChange : public RecentEditLedgerTest, public ::testing::WithParamInterface<TurnRow> {};

TEST_P(TurnRangeAfterAChange, MovesRewritesOrIsInvalidated) {
  const TurnRow& row = GetParam();
  const Text turnText = letters(25, U'x') + letters(25, U'y');
  ledger.recordTurnRange(7, 100, 150, turnText);
  if (row.external) {
    ledger.rebaseThroughExternalDeletion(row.oldEnd - row.start, row.start);
  } else {
    ledger.recordEditWindow(EditWindowWrite{.start = row.start,
                                            .beforeText = letters(row.oldEnd - row.start, U'b'),
                                            .afterText = row.replacement,
                                            .source = RecentEditSource::backgroundPostEdit});
  }
  EXPECT_EQ(ledger.turnRange(7), row.range);
  EXPECT_EQ(ledger.turnText(7), row.text);
  EXPECT_EQ(ledger.turnLastMutationSource(7), row.source);
  EXPECT_EQ(ledger.isTurnInvalidated(7), row.invalidation.has_value());
  EXPECT_EQ(ledger.turnInvalidation(7), row.invalidation);
  if (row.invalidation) {
    const std::vector<std::string> info = lines(LogLevel::info);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0], "Invalidated turn range for turn 7: mutation " +
                           std::string(row.external ? "del_1" : "rew_1") + " (" + *row.invalidation +
                           ") straddles its boundary \u2014 its reconcile will be skipped");
    // An invalidated turn takes no new range.
    ledger.recordTurnRange(7, 300, 310, U"later");
    EXPECT_FALSE(ledger.turnRange(7).has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TurnRangeAfterAChange,
    ::testing::Values(
        TurnRow{"ChangeInsideRewritesTheText", 120, 130, U"ZZ", false, std::pair<std::int64_t, std::int64_t>{100, 142},
                Text(20, U'x') + U"ZZ" + Text(20, U'y'), "backgroundPostEdit", std::nullopt},
        TurnRow{"ChangeBeforeMovesIt", 10, 20, U"abc", false, std::pair<std::int64_t, std::int64_t>{93, 143},
                letters(25, U'x') + letters(25, U'y'), "backgroundPostEdit", std::nullopt},
        TurnRow{"SameLengthChangeBeforeLeavesItsSource", 10, 12, U"ab", false,
                std::pair<std::int64_t, std::int64_t>{100, 150}, letters(25, U'x') + letters(25, U'y'), std::nullopt,
                std::nullopt},
        TurnRow{"InsertionAtItsStartMovesIt", 100, 100, U"ab", false, std::pair<std::int64_t, std::int64_t>{102, 152},
                letters(25, U'x') + letters(25, U'y'), "backgroundPostEdit", std::nullopt},
        TurnRow{"InsertionAtItsEndLeavesIt", 150, 150, U"ab", false, std::pair<std::int64_t, std::int64_t>{100, 150},
                letters(25, U'x') + letters(25, U'y'), std::nullopt, std::nullopt},
        TurnRow{"InsertionInsideGrowsIt", 125, 125, U"ab", false, std::pair<std::int64_t, std::int64_t>{100, 152},
                letters(25, U'x') + U"ab" + letters(25, U'y'), "backgroundPostEdit", std::nullopt},
        TurnRow{"ChangeOverItsEndInvalidates", 140, 160, U"", false, std::nullopt, std::nullopt, std::nullopt,
                "backgroundPostEdit"},
        TurnRow{"ChangeOverItsStartInvalidates", 90, 110, U"abc", false, std::nullopt, std::nullopt, std::nullopt,
                "backgroundPostEdit"},
        TurnRow{"DeletionOfAllOfItInvalidates", 100, 150, U"", true, std::nullopt, std::nullopt, std::nullopt,
                "externalDeletion"},
        TurnRow{"ExternalDeletionInsideShrinksIt", 110, 115, U"", true,
                std::pair<std::int64_t, std::int64_t>{100, 145}, Text(10, U'x') + Text(10, U'x') + letters(25, U'y'),
                "externalDeletion", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecentEditLedgerTest, ATurnRangeWidensAndForgetsItsTextOnceItNoLongerMatches) {
  ledger.recordTurnRange(3, 10, 20, letters(10));
  ledger.recordTurnRange(3, 20, 25, U"bcdef");
  EXPECT_EQ(ledger.turnRange(3), (std::pair<std::int64_t, std::int64_t>{10, 25}));
  EXPECT_EQ(ledger.turnText(3), letters(10) + U"bcdef");
  // An empty range is ignored.
  ledger.recordTurnRange(3, 40, 40, U"");
  EXPECT_EQ(ledger.turnRange(3), (std::pair<std::int64_t, std::int64_t>{10, 25}));

  // A range wider than its text: a change inside it makes the text unknown,
  // and it stays unknown when the range widens again.
  ledger.recordTurnRange(4, 50, 60, U"abc");
  ledger.recordEditWindow(EditWindowWrite{.start = 52, .beforeText = U"x", .afterText = U"yy"});
  EXPECT_EQ(ledger.turnRange(4), (std::pair<std::int64_t, std::int64_t>{50, 61}));
  EXPECT_EQ(ledger.turnText(4), std::nullopt);
  ledger.recordTurnRange(4, 61, 63, U"de");
  EXPECT_EQ(ledger.turnText(4), std::nullopt);
  EXPECT_EQ(ledger.turnRange(4), (std::pair<std::int64_t, std::int64_t>{50, 63}));

  EXPECT_FALSE(ledger.turnRange(99).has_value());
  EXPECT_FALSE(ledger.turnText(99).has_value());
  EXPECT_FALSE(ledger.isTurnInvalidated(99));
}

TEST_F(RecentEditLedgerTest, TurnsAreRemovedPrunedAndClearedAndARemovalOfAKnownTurnIsPublished) {
  std::vector<std::int64_t> removed;
  ledger.removedTurnStream().listen([&removed](const std::int64_t& turn) { removed.push_back(turn); });
  for (std::int64_t turn = 1; turn <= 4; ++turn) ledger.recordTurnRange(turn, turn * 100, turn * 100 + 10, U"t");
  // Turn 2 invalidated by a change over its end.
  ledger.rebaseThroughExternalDeletion(10, 205);
  ASSERT_TRUE(ledger.isTurnInvalidated(2));

  ledger.removeTurn(2);
  ledger.removeTurn(3);
  ledger.removeTurn(42);
  ASSERT_TRUE(waitUntil([&] { return removed.size() >= 2; }));
  drainEvents();
  EXPECT_EQ(removed, (std::vector<std::int64_t>{2, 3}));
  EXPECT_FALSE(ledger.isTurnInvalidated(2));
  EXPECT_EQ(ledger.turnRanges(), (std::vector<TurnRangeEntry>{{100, 110, 1}, {390, 400, 4}}));

  // A prune keeps what lies outside its stretch of keys: another
  // session's turns above it.
  ledger.recordTurnRange(kTurnKeysPerSession + 1, 500, 510, U"n");
  ledger.pruneTurns(0, 4);
  EXPECT_EQ(ledger.turnRanges(),
            (std::vector<TurnRangeEntry>{{390, 400, 4}, {500, 510, kTurnKeysPerSession + 1}}));

  write(0, 0, 5, RecentEditSource::dareduzivCommit);
  ledger.clearTurnTracking();
  EXPECT_TRUE(ledger.turnRanges().empty());
  EXPECT_EQ(ledger.windowsSnapshot().size(), 1u);
  ledger.recordTurnRange(5, 0, 5, U"abcde");
  ledger.clear();
  EXPECT_TRUE(ledger.windowsSnapshot().empty());
  EXPECT_TRUE(ledger.dareduzivSpans().empty());
  EXPECT_TRUE(ledger.turnRanges().empty());
}

// A released turn (sealed, reconciled, disqualified) leaves the reconcile
// tracking but keeps the range "scratch that" takes back, which follows
// the text as the tracked ranges do and goes with a change over its
// boundary, a prune, a clear or its own take-back.
TEST_F(RecentEditLedgerTest, ATurnKeepsItsTakeBackRangeWhenReleased) {
  const auto last = [this] { return ledger.lastTurnRange(); };
  for (std::int64_t turn = 1; turn <= 3; ++turn) ledger.recordTurnRange(turn, turn * 100, turn * 100 + 10, U"t");
  ledger.recordTurnRange(3, 310, 320, U"u");
  ledger.removeTurn(3);
  EXPECT_EQ(ledger.turnRanges(), (std::vector<TurnRangeEntry>{{100, 110, 1}, {200, 210, 2}}));
  EXPECT_EQ(last(), (TurnRangeEntry{300, 320, 3}));

  // Moved by a change before it, grown by one inside it.
  write(0, 0, 5);
  write(310, 0, 2);
  EXPECT_EQ(last(), (TurnRangeEntry{305, 327, 3}));

  // Taking it back forgets it; the turn before is next, and a change over
  // its end forgets that one too.
  EXPECT_EQ(ledger.popLastTurnRange(), (TurnRangeEntry{305, 327, 3}));
  ledger.rebaseThroughExternalDeletion(10, 210);
  EXPECT_EQ(last(), (TurnRangeEntry{105, 115, 1}));
  EXPECT_EQ(ledger.turnRanges(), (std::vector<TurnRangeEntry>{{105, 115, 1}}));
  // Taking back a turn still tracked releases it too.
  EXPECT_EQ(ledger.popLastTurnRange(), (TurnRangeEntry{105, 115, 1}));
  EXPECT_TRUE(ledger.turnRanges().empty());
  EXPECT_EQ(ledger.popLastTurnRange(), std::nullopt);

  ledger.clearTurnTracking();
  for (std::int64_t turn = 1; turn <= 3; ++turn) {
    ledger.recordTurnRange(turn, turn * 100, turn * 100 + 10, U"t");
    ledger.removeTurn(turn);
  }
  ledger.pruneTurns(0, 2);
  EXPECT_EQ(ledger.popLastTurnRange(), (TurnRangeEntry{300, 310, 3}));
  EXPECT_EQ(ledger.popLastTurnRange(), (TurnRangeEntry{200, 210, 2}));
  EXPECT_EQ(last(), std::nullopt);
  ledger.recordTurnRange(4, 0, 5, U"abcde");
  ledger.clearTurnTracking();
  EXPECT_EQ(last(), std::nullopt);
}

// What this system wrote is known character by character: windows of the
// read's field (or without a field) whose text stands there unchanged.
TEST_F(RecentEditLedgerTest, WroteTextIsWhatTheWindowsHoldWhereTheFieldStillShowsIt) {
  ledger.recordEditWindow(EditWindowWrite{.start = 0, .afterText = U"Blood pressure 120", .focusKey = U"f"});
  ledger.recordEditWindow(EditWindowWrite{.start = 18, .afterText = U" over", .focusKey = U""});
  ledger.recordEditWindow(EditWindowWrite{.start = 40, .afterText = U"elsewhere", .focusKey = U"other"});
  const auto read = [](Text text, Text focusKey = U"f", std::int64_t sliceStart = 0) {
    return FocusedTextInfo({.text = std::move(text),
                            .focusKey = std::move(focusKey),
                            .windowed = sliceStart > 0,
                            .textSliceStartOffset = sliceStart});
  };
  struct Row {
    const char* name;
    FocusedTextInfo read;
    std::int64_t start;
    std::int64_t end;
    bool wrote;
  };
  const std::vector<Row> rows{
      {"across two windows", read(U"Blood pressure 120 over"), 14, 23, true},
      {"a window without a field counts", read(U"Blood pressure 120 over"), 18, 23, true},
      {"a character changed since", read(U"Blood pressure 120 ovex"), 18, 23, false},
      {"past what was written", read(U"Blood pressure 120 over, and"), 20, 25, false},
      {"another field's window", read(Text(40, U' ') + U"elsewhere"), 40, 49, false},
      {"its own field", read(Text(40, U' ') + U"elsewhere", U"other"), 40, 49, true},
      {"a windowed read in document offsets", read(U"120 over", U"f", 15), 15, 23, true},
      {"outside the read", read(U"120 over", U"f", 15), 10, 23, false},
      {"an empty span", read(U"Blood"), 2, 2, false},
  };
  for (const Row& row : rows) EXPECT_EQ(ledger.wroteText(row.read, row.start, row.end), row.wrote) << row.name;
}

struct SnapshotRow {
  const char* name;
  Text before;
  std::optional<Text> after;
  std::int64_t sliceStart;
  // The later read names no field: the window takes the earlier read's.
  bool laterNamesNoField;
  // The window recorded: start, before text, after text.
  std::optional<std::tuple<std::int64_t, Text, Text>> window;
};

class SnapshotDiffs : public RecentEditLedgerTest, public ::testing::WithParamInterface<SnapshotRow> {};

TEST_P(SnapshotDiffs, RecordTheChangedStretchAsOneDictationWindow) {
  const SnapshotRow& row = GetParam();
  const FocusedTextInfo before(
      {.text = row.before, .focusKey = U"k1", .rootWindowHandle = 7, .textSliceStartOffset = row.sliceStart});
  std::optional<FocusedTextInfo> after;
  if (row.after && row.laterNamesNoField) {
    after = FocusedTextInfo({.text = *row.after, .textSliceStartOffset = row.sliceStart});
  } else if (row.after) {
    after = FocusedTextInfo(
        {.text = *row.after, .focusKey = U"k2", .rootWindowHandle = 9, .textSliceStartOffset = row.sliceStart});
  }
  ledger.recordSnapshotDiff(after, before);
  const std::vector<RecentEditWindow> windows = ledger.windowsSnapshot();
  if (!row.window) {
    EXPECT_TRUE(windows.empty());
    return;
  }
  ASSERT_EQ(windows.size(), 1u);
  const auto& [start, old, now] = *row.window;
  EXPECT_EQ(windows[0]->start, start);
  EXPECT_EQ(windows[0]->beforeText, old);
  EXPECT_EQ(windows[0]->afterText, now);
  EXPECT_EQ(windows[0]->source, RecentEditSource::dareduzivCommit);
  EXPECT_EQ(windows[0]->focusKey, row.laterNamesNoField ? U"k1" : U"k2");
  EXPECT_EQ(windows[0]->rootWindowHandle, row.laterNamesNoField ? 7 : 9);
  EXPECT_EQ(ledger.newestDareduzivSpan(),
            (DareduzivSpan{start, start + static_cast<std::int64_t>(now.size())}));
}

using Window = std::tuple<std::int64_t, Text, Text>;
INSTANTIATE_TEST_SUITE_P(
    Rows, SnapshotDiffs,
    ::testing::Values(SnapshotRow{"NoLaterRead", U"abc", std::nullopt, 0, false, std::nullopt},
                      SnapshotRow{"Unchanged", U"abc", U"abc", 0, false, std::nullopt},
                      SnapshotRow{"Inserted", U"Heart rate.", U"Heart rate 72.", 0, false, Window{10, U"", U" 72"}},
                      SnapshotRow{"Replaced", U"BP 120/80", U"BP 130/80", 0, false, Window{4, U"2", U"3"}},
                      SnapshotRow{"DeletedInAWindow", U"aXXb", U"ab", 500, false, Window{501, U"XX", U""}},
                      // A repeated letter: prefix and suffix never overlap.
                      SnapshotRow{"RepeatedLetter", U"aa", U"aaa", 0, false, Window{2, U"", U"a"}},
                      SnapshotRow{"LaterReadNamesNoField", U"abcXdef", U"abcYYdef", 0, true, Window{3, U"X", U"YY"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecentEditLedgerTest, ASnapshotDiffWithoutALaterReadIsLoggedAndSkipped) {
  ledger.recordSnapshotDiff(std::nullopt, FocusedTextInfo({.text = U"abc"}));
  EXPECT_EQ(lines(LogLevel::fine), (std::vector<std::string>{"Skipping snapshot diff record: focused text unavailable"}));
  EXPECT_TRUE(ledger.windowsSnapshot().empty());
}

}  // namespace
}  // namespace app
