// How a commit meets the typed text: break periods, seam marks, double
// completions, joins, conflicting marks and leading spacing.
#include "corvane/commit/postprocess/seam_joins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"

namespace corvane::postprocess {
namespace {

using Positions = std::set<std::int64_t>;

std::string label(std::u32string_view a, std::u32string_view b) {
  return base::u32_to_utf8(a) + " | " + base::u32_to_utf8(b);
}

InjectCommit commit_with(PrefixAction prefix = PrefixAction::KEEP_SPACE) {
  InjectCommit commit;
  commit.commit_id = "k_seam";
  commit.prefix_action = prefix;
  return commit;
}

TEST(StructuralBreakPeriod, AClauseABreakEndsGetsItsPeriod) {
  struct Case {
    const char32_t* previous;
    const char32_t* current;
    BreakPeriod expected;
  };
  const std::vector<Case> cases{
      {U"no rash", U"\n\nNext", {U".\n\nNext", 0, U""}},
      {U"no rash,", U"\nNext", {U".\nNext", 1, U","}},
      {U"no rash; ", U"\nNext", {U".\nNext", 1, U";"}},
      {U"Labs:", U"\nNext", {U"\nNext", 0, U""}},
      {U"stable.", U"\nNext", {U"\nNext", 0, U""}},
      {U"really?", U"\nNext", {U"\nNext", 0, U""}},
      {U"he said \"stop.\"", U"\nNext", {U"\nNext", 0, U""}},
      {U"stable\n", U"\nNext", {U"\nNext", 0, U""}},
      {U"see (", U"\nNext", {U"\nNext", 0, U""}},
      // Blanks after the leading breaks go even when nothing is inserted.
      {U"stable.", U"\n\n  Next", {U"\n\nNext", 0, U""}},
      {U"", U"\n  Next", {U"\nNext", 0, U""}},
      // Inside the commit: the part before a paragraph break is terminated
      // and the part after it capitalised; a middle segment gets both.
      {U"x", U"no rash,\n\nnext one\n\nlast", {U"no rash.\n\nNext one.\n\nLast", 0, U""}},
      {U"x", U"no rash\nnext", {U"no rash\nnext", 0, U""}},
      {U"x", U"no rash", {U"no rash", 0, U""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ensure_period_before_structural_break(c.previous, c.current), c.expected)
        << label(c.previous, c.current);
  }
  EXPECT_EQ(clause_end_needs_period(U"no rash;  "), (BreakDecision{true, 1, U";"}));
  EXPECT_EQ(terminate_clause_for_break(U"no rash ,  "), U"no rash.");
}

TEST(LineBreakFold, BreaksAcrossTheSeamFoldToTwoAsInsideOneChunk) {
  struct Case {
    const char32_t* previous;
    const char32_t* current;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      // A paragraph command committed on its own, then a list item that
      // opens with its own line feed.
      {U"No acute distress.\n\n", U"\n1. Repeat PSA", U"1. Repeat PSA"},
      {U"No acute distress.\n", U"\n\nNext", U"\nNext"},
      {U"No acute distress.\n", U"\n\n\n\nNext", U"\nNext"},
      {U"No acute distress.\n\n", U"\n\nNext", U"Next"},
      // Blanks beside the breaks on either side do not end the run.
      {U"No acute distress.\n \n\t ", U" \n1. Item", U"1. Item"},
      {U"No acute distress.\n  ", U"\t\n\n Next", U"\nNext"},
      {U"\n\n", U"\n\n", U""},
      // Two breaks at most are already the fold's result.
      {U"No acute distress.", U"\n\nNext", U"\n\nNext"},
      {U"No acute distress.\n", U"\nNext", U"\nNext"},
      {U"No acute distress.\n\n", U"Next\n\n\nlast", U"Next\n\n\nlast"},
      {U"", U"\n\n\nNext", U"\n\n\nNext"},
      // A carriage return is no line feed, as in the formatter's fold.
      {U"No acute distress.\r\n\r\n", U"\r\nNext", U"\r\nNext"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fold_line_breaks_at_seam(c.previous, c.current), c.expected) << label(c.previous, c.current);
  }
}

TEST(SeamMark, TheCutsMarkLeadsTheCommitOnlyWhereNoClauseEnds) {
  struct Case {
    const char32_t* previous;
    const char32_t* current;
    const char32_t* mark;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"chills", U" or night sweats", U",", U", or night sweats"},
      {U"chills  ", U"or night sweats", U";", U"; or night sweats"},
      {U"chills,", U" or night", U",", U" or night"},
      {U"chills.", U" or night", U",", U" or night"},
      {U"chills\n", U" or night", U",", U" or night"},
      {U"see (", U" or night", U",", U" or night"},
      {U"chills", U", or night", U",", U", or night"},
      {U"chills", U"\nor night", U",", U"\nor night"},
      {U"chills", U"  ", U",", U"  "},
      {U"chills", U" or", U"-", U" or"},
      {U"", U" or", U",", U" or"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prepend_seam_mark(c.previous, c.current, c.mark), c.expected) << label(c.previous, c.current);
  }
}

TEST(DoubleCompletion, StripsOnlyWhatTheHopAppended) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    const char32_t* hop_completion;
    const char32_t* expected;
    bool stripped;
  };
  const std::vector<Case> cases{
      {U"history of hypertension", U"sion and diabetes", U"sion", U" and diabetes", true},
      {U"history of hypertension", U"sion", U"sion", U"", true},
      {U"(hypertension", U"Sion", U"SION", U"", true},
      {U"history of hypertension ", U"  sion and", U"sion", U" and", true},
      // Dictated words that merely end the previous word stay whole.
      {U"this", U"is stable", U"", U"is stable", false},
      {U"this", U"is stable", U"his", U"is stable", false},
      {U"his", U"is here", U"", U"is here", false},
      {U"within", U"in the week", U"", U"in the week", false},
      {U"hypertension", U"ension", U"sion", U"ension", false},
      // The letters the hop added must still end the typed word.
      {U"hypertension.", U"sion", U"sion", U"sion", false},
      {U"patients", U"s", U"s", U"s", false},
      {U"", U"sion", U"sion", U"sion", false},
      {U"hypertension", U"5 mg", U"sion", U"5 mg", false},
      {U"hypertension", U", and", U"sion", U", and", false},
      {U"sion", U"sion", U"sion", U"sion", false},
  };
  for (const Case& c : cases) {
    InjectCommit commit = commit_with(PrefixAction::JOIN_PREVIOUS);
    EXPECT_EQ(strip_double_completion(c.tail, c.text, commit, c.hop_completion), c.expected) << label(c.tail, c.text);
    EXPECT_EQ(commit.prefix_action, c.stripped ? PrefixAction::KEEP_SPACE : PrefixAction::JOIN_PREVIOUS)
        << label(c.tail, c.text);
  }
}

TEST(JoinPreviousDecision, HoldsOnlyWhereTheTypedTextEndsMidWord) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool honoured;
  };
  const std::vector<Case> cases{
      {U"blood pres", U"sure 120/80", true},
      {U"hypertension", U"and", true},
      {U"hypertension", U"cardiomyopathy", false},
      {U"pres", U"5 mg", false},
      {U"pres", U"  ", false},
      {U"the", U"rapy", true},
      {U"a", U"", true},
      {U"abc1d", U"x", false},
      {U"dose 12", U"5", true},
      {U"dose 12", U"mg", false},
      {U"well-", U"being", true},
      {U"", U"sure", false},
      {U"  ", U"sure", false},
      {U"stable.", U"sure", false},
      {U"left)", U"sure", false},
      {U"\"word\"", U"sure", false},
      {U"word'", U"s", false},
      {U"**", U"sure", false},
      {U"dose 1\u00b2", U"\u00b3", true},  // superscript digits are digits
      {U"dose \u00b2", U"3", false},       // the fragment starts at an ASCII letter or digit
      {U"caf\u00e9s", U"x", true},              // four letters of any script
      {U"ab\u00e9", U"x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(should_honor_join_previous(c.tail, c.text), c.honoured) << label(c.tail, c.text);
  }
}

TEST(BoundaryPeriods, OneStrayLeadingPeriodAfterAStopGoes) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"much.", U".Next", U"Next"},
      {U"much!  ", U"  .Next", U"  Next"},
      {U"much.", U"...Next", U"...Next"},
      {U"much,", U".Next", U".Next"},
      {U"much.", U"Next", U"Next"},
      {U"", U".Next", U".Next"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collapse_boundary_periods(c.tail, c.text), c.expected) << label(c.tail, c.text);
  }
}

TEST(PunctuationConflict, OriginThenPriorityDecidesWhichMarkSurvives) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool text_voiced;
    bool tail_voiced;
    const char32_t* expected;
    PrefixAction prefix;
    std::int64_t delete_count;
    const char32_t* delete_char;
  };
  constexpr auto keep = PrefixAction::KEEP_SPACE;
  constexpr auto flush = PrefixAction::DELETE_SPACE;
  const std::vector<Case> cases{
      {U"word,", U": next", true, false, U": next", flush, 0, U""},
      {U"(left),", U": next", true, false, U": next", flush, 1, U","},
      {U"(left) , ", U": next", false, false, U": next", flush, 1, U","},
      {U"(left),", U". next", true, false, U". next", flush, 0, U""},
      {U"word.", U", next", false, true, U"next", keep, 0, U""},
      {U"word,", U". next", false, false, U". next", flush, 0, U""},
      {U"word:", U", next", false, false, U"next", keep, 0, U""},
      {U"word.", U"! next", false, false, U"! next", flush, 0, U""},
      {U"word.", U". Next", false, false, U"Next", keep, 0, U""},
      {U"word.", U". Next", true, false, U". Next", flush, 0, U""},
      {U"word.", U". Next", true, true, U"Next", keep, 0, U""},
      {U"word;", U": next", true, true, U": next", flush, 0, U""},
      // The duplicate strip takes only a mark that opens the text itself.
      {U"word.", U" . Next", false, false, U" . Next", keep, 0, U""},
      // The priority strip stops at a tab.
      {U"word:", U"\t, next", false, false, U"\t, next", keep, 0, U""},
      {U"word:", U" ,, next", false, false, U"next", keep, 0, U""},
      {U"word", U", next", false, false, U", next", keep, 0, U""},
      {U"word.", U"next", false, false, U"next", keep, 0, U""},
      {U"word.", U"(next", false, false, U"(next", keep, 0, U""},
      {U"word.", U"\u2014next", false, false, U"\u2014next", keep, 0, U""},
  };
  for (const Case& c : cases) {
    InjectCommit commit = commit_with();
    const std::u32string text(c.text);
    const std::size_t lead = text.find_first_not_of(U" \t");
    const FormattedText formatted{.text = text, .command_positions = c.text_voiced
                                                                         ? Positions{static_cast<std::int64_t>(lead)}
                                                                         : Positions{}};
    const std::u32string out = resolve_punctuation_conflict(
        c.tail, text, commit, {.curr_formatted = &formatted, .prev_trailing_is_command = c.tail_voiced});
    const std::string where = label(c.tail, c.text);
    EXPECT_EQ(out, c.expected) << where;
    EXPECT_EQ(commit.prefix_action, c.prefix) << where;
    EXPECT_EQ(commit.delete_preceding_count, c.delete_count) << where;
    EXPECT_EQ(commit.delete_preceding_char, c.delete_char) << where;
  }
}

TEST(PunctuationConflict, ALoneSpokenMarkAndTheInjectedTailDecideFirst) {
  InjectCommit commit = commit_with();
  const FormattedText lone{.text = U".", .command_positions = {0}};
  EXPECT_EQ(resolve_punctuation_conflict(U"word.", U".", commit, {.curr_formatted = &lone}), U".");
  EXPECT_EQ(commit.prefix_action, PrefixAction::KEEP_SPACE);
  // The injected tail, when there is one, is the typed text.
  EXPECT_EQ(resolve_punctuation_conflict(U"word,", U", next", commit, {.injected_tail = U"word"}), U", next");
  EXPECT_EQ(resolve_punctuation_conflict(U"word", U", next", commit, {.injected_tail = U"word,"}), U"next");
  EXPECT_EQ(resolve_punctuation_conflict(U"word.", U"", commit), U"");
}

TEST(ClauseMarkBeforeStop, GoesAndTrackedPositionsLandOnTheStop) {
  EXPECT_EQ(collapse_clause_mark_before_stop(U"high,. Next"), U"high. Next");
  EXPECT_EQ(collapse_clause_mark_before_stop(U"a,: b;? c,; d;; e"), U"a: b? c; d; e");
  EXPECT_EQ(collapse_clause_mark_before_stop(U"etc., and"), U"etc., and");
  EXPECT_EQ(collapse_clause_mark_before_stop(U"ratio, 5"), U"ratio, 5");
  EXPECT_EQ(collapse_clause_mark_before_stop(U""), U"");

  struct Case {
    const char32_t* text;
    Positions positions;
    const char32_t* expected;
    Positions expected_positions;
  };
  const std::vector<Case> cases{
      {U"x, y,. z", {5}, U"x, y. z", {4}},
      {U"x, y,. z", {4}, U"x, y. z", {4}},
      {U"x, y,. z", {4, 5}, U"x, y. z", {4}},
      {U"x, y,. z", {1}, U"x, y. z", {1}},
      {U"x, y,. z", {}, U"x, y. z", {}},
      {U"x. y", {1}, U"x. y", {1}},
      {U"a,. b,. c", {8}, U"a. b. c", {6}},
  };
  for (const Case& c : cases) {
    const auto [text, positions] = collapse_clause_mark_before_stop_tracked(c.text, c.positions);
    EXPECT_EQ(text, c.expected) << base::u32_to_utf8(c.text);
    EXPECT_EQ(positions, c.expected_positions) << base::u32_to_utf8(c.text);
  }
}

TEST(LeadingSpacing, BlanksAtTheStartAreTidied) {
  struct Case {
    const char32_t* text;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"", U""},
      {U" , and", U", and"},
      {U";   then", U"; then"},
      {U"  /  min", U"/min"},
      {U" / ", U" / "},
      {U"a  , b", U"a  , b"},
      {U"\t.\t\tNext", U". Next"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_leading_punctuation_spacing(c.text), c.expected) << base::u32_to_utf8(c.text);
  }
}

TEST(LeadingSpace, OneSpaceWhereTheTwoSidesWouldOtherwiseTouch) {
  struct Case {
    const char32_t* prev;
    const char32_t* curr;
    bool space;
  };
  const std::vector<Case> cases{
      {U"word", U"next", true},
      {U"word.", U"Next", true},
      {U"word:", U"continue", true},
      {U"word,", U"next", false},
      {U"word,", U"\"Next", true},
      {U"word", U" next", false},
      {U"word", U", and", false},
      {U"word", U"%", false},
      {U"word", U"\u00b0C", false},
      {U"word ", U"next", false},
      {U"mg/", U"kg", false},
      {U"at 10:", U"30", false},
      {U"Plan:", U"5 mg", true},
      {U"Plan:", U"continue", true},
      {U"word -", U"next", true},
      {U"follow-", U"up", false},
      {U"worse\u2014", U"worse", false},
      {U"(", U"see", false},
      {U"\"", U"hello", false},
      {U"said \"", U"hello", false},
      {U"word\"", U"and", true},
      {U"word\"", U",", false},
      {U"word", U"\".", false},
      {U"word", U"\"Stop", true},
      {U"word", U"(see", true},
      {U"12", U"5", true},
      {U"", U"next", false},
      {U"word", U"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(needs_leading_space(c.prev, c.curr), c.space) << label(c.prev, c.curr);
  }
  // A lone quote opens after a word when no quotation is open, and closes
  // one that is.
  EXPECT_TRUE(needs_leading_space(U"he said", U"\""));
  EXPECT_FALSE(needs_leading_space(U"he said \"stop", U"\""));
}

}  // namespace
}  // namespace corvane::postprocess
