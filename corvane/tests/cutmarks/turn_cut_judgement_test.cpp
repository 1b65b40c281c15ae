/*
 * Checks judge_turn_cut, which applies the verdict in a turn's audio clock to a commit, counts the
 * result in the given tally and returns the action taken. A verdict also produces one log line,
 * while a clock without one is only counted. The tests compare whole tallies and whole log lines,
 * so a stray count or a changed field shows up. shadow_heard_no_mark is checked separately as a
 * plain test on a verdict.
 */
#include "corvane/cutmarks/turn_cut_judgement.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "base/log.h"

namespace corvane {
namespace {

// The text is copied into final_text first and only then moved into the formatted part; the other
// order would leave final_text empty or unspecified. spoken holds the indexes of marks that were
// voiced, such as 6 for the period in "chills.".
InjectCommit provenanced(std::u32string text, std::set<std::int64_t> spoken = {}) {
  InjectCommit commit;
  commit.commit_id = "k_test";
  commit.final_text = text;
  commit.formatted = FormattedText{std::move(text), std::move(spoken), {}};
  return commit;
}

// The two times differ on purpose: the log lines show cut=4200, so the forced cut wins over the
// end of the turn's audio at 5000.
TurnAudioClock forced_clock(std::optional<ProxyCutMark> verdict) {
  TurnAudioClock clock;
  clock.generation = 1;
  clock.turn_audio_end_ms = 5000;
  clock.force_cut_ms = 4200;
  clock.cut_mark = std::move(verdict);
  return clock;
}

TEST(TurnCutJudgement, ClockWithoutVerdictCountsTheCutAndLogsNothing) {
  base::log::Capture capture;
  CutMarkTally tally;
  InjectCommit commit = provenanced(U"chills");
  // The copy lets the test compare the whole commit afterwards, not just its text.
  const InjectCommit before = commit;
  EXPECT_EQ(judge_turn_cut(commit, forced_clock(std::nullopt), 3, tally), "none");
  EXPECT_EQ(tally.cut_turns, 1);
  EXPECT_EQ(tally.cut_no_verdict, 1);
  EXPECT_EQ(commit, before);
  EXPECT_TRUE(capture.messages("corvane.cut_mark_coordinator").empty());
}

// One verdict with everything it should cause. counted is the complete expected tally, and a null
// log_line means that only the number of lines is checked, not the wording.
struct JudgementRow {
  const char* name;
  ProxyCutMark verdict;
  InjectCommit commit;
  const char* action;
  const char32_t* text_after;
  CutMarkTally counted;
  const char* log_line;
};

// Builds the expected tally of one judged turn. field points to the counter that should rise
// besides cut_turns, or is null if none should. Whenever label is given, action must be too, as it
// becomes the inner key.
CutMarkTally counted(std::int64_t CutMarkTally::*field, const char* label = nullptr, const char* action = nullptr) {
  CutMarkTally tally;
  tally.cut_turns = 1;
  if (field != nullptr) ++(tally.*field);
  if (label != nullptr) tally.matched_marks = {{label, {{action, 1}}}};
  return tally;
}

TEST(TurnCutJudgement, EachVerdictIsCountedActedOnAndLoggedOnce) {
  // The rows also fix the log format: a score of 0.876 is rounded to 0.88, 1.0 is written 1.00 and
  // absent values print as None. In the spoken-period row the verdict's comma does not replace the
  // period voiced at index 6, yet the count goes under the comma. A match without a mark raises
  // cut_turns alone.
  const std::array<JudgementRow, 5> rows = {{
      {"covered no_mark", ProxyCutMark{"no_mark", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
       provenanced(U"chills"), "none", U"chills", counted(&CutMarkTally::cut_no_mark),
       "cut_mark turn=3 forced=1 cut=4200 covered=1 outcome=no_mark mark=None score=None how=None offset_ms=None "
       "action=none commit=k_test"},
      {"match inserts", ProxyCutMark{"match", U".", 0.876, "fuzzy", -120, true}, provenanced(U"chills"), "inserted",
       U"chills.", counted(&CutMarkTally::cut_inserted, "period", "inserted"),
       "cut_mark turn=3 forced=1 cut=4200 covered=1 outcome=match mark='.' score=0.88 how=fuzzy offset_ms=-120 "
       "action=inserted commit=k_test"},
      {"match on a spoken period", ProxyCutMark{"match", U",", 1.0, "exact", 40, true}, provenanced(U"chills.", {6}),
       "already_voiced", U"chills.", counted(&CutMarkTally::cut_already_voiced, "comma", "already_voiced"),
       "cut_mark turn=3 forced=1 cut=4200 covered=1 outcome=match mark=',' score=1.00 how=exact offset_ms=40 "
       "action=already_voiced commit=k_test"},
      {"match without provenance", ProxyCutMark{"match", U".", std::nullopt, "alias", 0, false}, InjectCommit{},
       "unplaceable", U"", counted(&CutMarkTally::cut_unplaceable, "period", "unplaceable"), nullptr},
      {"match without a mark", ProxyCutMark{"match"}, provenanced(U"chills"), "none", U"chills", counted(nullptr),
       "cut_mark turn=3 forced=1 cut=4200 covered=0 outcome=match mark=None score=None how=None offset_ms=None "
       "action=none commit=k_test"},
  }};
  for (const JudgementRow& row : rows) {
    base::log::Capture capture;
    CutMarkTally tally;
    // The row is const and judging edits the commit, so it works on a copy.
    InjectCommit commit = row.commit;
    EXPECT_EQ(judge_turn_cut(commit, forced_clock(row.verdict), 3, tally), row.action) << row.name;
    EXPECT_EQ(commit.final_text, row.text_after) << row.name;
    EXPECT_EQ(tally, row.counted) << row.name;
    const std::vector<std::string> lines = capture.messages("corvane.cut_mark_coordinator");
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(lines.size(), 1u) << row.name;
    if (row.log_line != nullptr) {
      EXPECT_EQ(lines.front(), row.log_line) << row.name;
    }
  }
}

TEST(TurnCutJudgement, UnforcedTurnEndAndAbsentTurnShowInTheLine) {
  base::log::Capture capture;
  CutMarkTally tally;
  // With no forced cut time the line falls back to the end of the turn's audio, giving forced=0
  // and cut=900.
  TurnAudioClock clock;
  clock.turn_audio_end_ms = 900;
  clock.cut_mark = ProxyCutMark{"uncovered"};
  InjectCommit commit = provenanced(U"x");
  judge_turn_cut(commit, clock, std::nullopt, tally);
  ASSERT_EQ(capture.messages("corvane.cut_mark_coordinator").size(), 1u);
  EXPECT_EQ(capture.messages("corvane.cut_mark_coordinator").front(),
            "cut_mark turn=None forced=0 cut=900 covered=0 outcome=uncovered mark=None score=None how=None "
            "offset_ms=None action=none commit=k_test");
}

TEST(TurnCutJudgement, OnlyACoveredNoMarkIsEvidenceOfNoMark) {
  EXPECT_TRUE(shadow_heard_no_mark(ProxyCutMark{"no_mark", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                true}));
  // The covered flag is left at its default here, and the outcome alone is not enough: without
  // coverage, hearing no mark proves nothing.
  EXPECT_FALSE(shadow_heard_no_mark(ProxyCutMark{"no_mark"}));
  EXPECT_FALSE(shadow_heard_no_mark(
      ProxyCutMark{"no_anchor", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}));
  EXPECT_FALSE(shadow_heard_no_mark(std::nullopt));
}

TEST(TurnCutJudgement, SameVerdictCountsOnceInEachTally) {
  // One clock serves both calls, so judging must neither use up the verdict nor remember that it
  // was counted. The commits are separate because the first call already adds a period to its own.
  const TurnAudioClock clock = forced_clock(ProxyCutMark{"match", U"."});
  CutMarkTally first;
  CutMarkTally second;
  InjectCommit a = provenanced(U"chills");
  InjectCommit b = provenanced(U"chills");
  judge_turn_cut(a, clock, 1, first);
  judge_turn_cut(b, clock, 1, second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.cut_inserted, 1);
}

}  // namespace
}  // namespace corvane
