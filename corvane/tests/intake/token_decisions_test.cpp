/*
 * Checks the decisions taken as a token arrives: what follows a sentence end or its absence, how a
 * token's shape is read, and when buffered text is committed ahead of the next word. Four tables
 * share one pattern: the loop fills a baseline of facts, the row's callback changes a few of them,
 * and the outcome is compared. The callback must run last, or the baseline would overwrite the
 * row's change. Ages and word counts are plain numbers, so no buffer, timer or clock takes part.
 */
#include "corvane/intake/token_decisions.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "base/utf.h"

namespace corvane {
namespace {

using P = PauseState;
using A = BoundaryAction;

// ---------------------------------------------------------------------------
// Sentence-end outcomes per pause state and mode

struct SentenceCase {
  const char* name;
  P state;
  std::function<void(SentenceEndFacts&)> facts;
  SentenceEndDecision expected;
};

using N = SentenceEndNote;

// Parameters follow the field order of the decision. Whole decisions are compared, so a row that
// leaves out the note and reason also asserts that there are none.
SentenceEndDecision decision(bool record, bool mark, bool drain, A action, N note = N::NONE, std::string reason = {}) {
  return {record, mark, drain, action, note, std::move(reason)};
}

// The same facts can end differently by pause state alone. With the untouched baseline, speaking
// gives a recorded commit that drains, trailing records and takes no action, and a soft pause
// commits without recording.
TEST(DecideSentenceEnd, OutcomeTable) {
  const auto plain = [](SentenceEndFacts&) {};
  const auto line_break = [](SentenceEndFacts& f) { f.ends_in_line_break = true; };
  // Sets the line break too, so it differs from line_break by the open prefix alone. While
  // speaking, line_break commits; with the prefix the boundary is recorded and nothing is
  // committed.
  const auto open_prefix = [](SentenceEndFacts& f) {
    f.ends_in_line_break = true;
    f.incomplete_command_prefix = true;
  };
  const auto complete = [](SentenceEndFacts& f) { f.complete_command = true; };
  const auto spoken_mark = [](SentenceEndFacts& f) { f.command_produced_mark = true; };
  // Spoken alone during speech, the mark opens a continuation hold although the count is 1; after
  // other words (spoken_mark) the same mark waits for the word-count settle.
  const auto spoken_mark_alone = [](SentenceEndFacts& f) {
    f.command_produced_mark = true;
    f.single_word_punct_command = true;
    f.words = 1;
  };
  // Readiness is a fact of its own, not worked out from the hold here, so both are set. In a soft
  // pause the hold turns an immediate commit into a recorded boundary without action.
  const auto held = [](SentenceEndFacts& f) {
    f.hold_active = true;
    f.ready_during_speech = false;
  };
  // Copies the callback into the returned closure, which is stored in the row after this call has
  // ended. The baseline sentence end then changes from COMMIT to WORD_COUNT_SETTLE while speaking,
  // but still commits in a hard pause.
  const auto final_only = [](std::function<void(SentenceEndFacts&)> more) {
    return [more](SentenceEndFacts& f) {
      f.final_only = true;
      more(f);
    };
  };
  const SentenceCase cases[] = {
      {"speaking: line break", P::SPEAKING, line_break, decision(false, true, true, A::COMMIT)},
      {"speaking: line break after an open command prefix", P::SPEAKING, open_prefix,
       decision(true, false, false, A::NONE, N::NEWLINE_PREFIX_GATED)},
      {"speaking: complete command", P::SPEAKING, complete, decision(true, true, true, A::COMMIT, N::BYPASS_SPEAKING)},
      {"speaking: recogniser mark, long and old enough", P::SPEAKING, plain, decision(true, false, true, A::COMMIT)},
      {"speaking: recogniser mark, too few words", P::SPEAKING, [](SentenceEndFacts& f) {
         // One word under the baseline of 6. Readiness has to be cleared by hand as well, and the
         // expected reason then reads words=5<6.
         f.words = 5;
         f.ready_during_speech = false;
       },
       decision(true, false, false, A::WORD_COUNT_SETTLE, N::GATED_SPEAKING, "words=5<6")},
      {"speaking: recogniser mark, too young", P::SPEAKING, [](SentenceEndFacts& f) {
         // The words stay at 6, so the reason names the age, 849 against 850.
         f.age_ms = 849;
         f.ready_during_speech = false;
       },
       decision(true, false, false, A::WORD_COUNT_SETTLE, N::GATED_SPEAKING, "age=849ms<850ms")},
      {"speaking: recogniser mark under a hold", P::SPEAKING, held,
       decision(true, false, false, A::WORD_COUNT_SETTLE, N::GATED_SPEAKING, "command_hold")},
      {"speaking: recogniser mark with an open bracket", P::SPEAKING,
       [](SentenceEndFacts& f) { f.unclosed_brackets = true; },
       decision(true, false, false, A::WORD_COUNT_SETTLE, N::GATED_SPEAKING, "age=900ms<850ms")},
      {"speaking: spoken mark after other words", P::SPEAKING, spoken_mark,
       decision(true, false, false, A::WORD_COUNT_SETTLE, N::GATED_SPEAKING, "command_produced")},
      {"speaking: spoken mark alone", P::SPEAKING, spoken_mark_alone,
       decision(true, true, false, A::CONTINUATION_HOLD, N::CONTINUATION_SPEAKING)},
      {"final-only speaking: recogniser mark", P::SPEAKING, final_only(plain),
       decision(true, false, false, A::WORD_COUNT_SETTLE, N::GATED_SPEAKING, "age=900ms<850ms")},
      {"final-only speaking: spoken mark alone", P::SPEAKING, final_only(spoken_mark_alone),
       decision(true, false, false, A::WORD_COUNT_SETTLE, N::GATED_SPEAKING, "command_produced")},
      {"final-only speaking: line break", P::SPEAKING, final_only(line_break),
       decision(false, true, true, A::COMMIT)},
      {"final-only speaking: complete command", P::SPEAKING, final_only(complete),
       decision(true, true, true, A::COMMIT, N::BYPASS_SPEAKING)},
      {"trailing: complete command", P::TRAILING, complete, decision(false, true, true, A::COMMIT, N::BYPASS_TRAILING)},
      {"trailing: recogniser mark", P::TRAILING, plain, decision(true, false, false, A::NONE, N::DEFERRED_TRAILING)},
      {"short pause: spoken mark", P::SHORT_PAUSE, spoken_mark_alone,
       decision(true, false, false, A::NONE, N::DEFERRED_TRAILING)},
      {"short pause: line break", P::SHORT_PAUSE, line_break, decision(false, true, true, A::COMMIT)},
      {"soft pause: recogniser mark", P::SOFT_PAUSE, plain, decision(false, false, false, A::COMMIT)},
      {"soft pause: recogniser mark under a hold", P::SOFT_PAUSE, held,
       decision(true, false, false, A::NONE, N::GATED_HOLD)},
      {"hard pause: spoken mark", P::HARD_PAUSE, spoken_mark,
       decision(false, false, false, A::CONTINUATION_HOLD, N::DEFERRED_SUBWORD)},
      {"hard pause: spoken mark under a hold", P::HARD_PAUSE,
       [](SentenceEndFacts& f) {
         // Without the hold this mark would open a continuation hold; with it the boundary is just
         // recorded, so the hold takes precedence.
         f.command_produced_mark = true;
         f.hold_active = true;
       },
       decision(true, false, false, A::NONE, N::GATED_HOLD)},
      {"hard pause: complete command", P::HARD_PAUSE, complete, decision(false, true, false, A::COMMIT, N::BYPASS_PAUSED)},
      {"hard pause: line break after an open command prefix", P::HARD_PAUSE, open_prefix,
       decision(true, false, false, A::NONE, N::NEWLINE_PREFIX_GATED)},
      {"final-only hard pause: recogniser mark", P::HARD_PAUSE, final_only(plain),
       decision(false, false, false, A::COMMIT)},
  };
  for (const SentenceCase& c : cases) {
    SentenceEndFacts facts;
    facts.pause_state = c.state;
    // These baseline values are the ones that let a sentence end commit during speech: 6 words,
    // 900 ms and readiness.
    facts.words = 6;
    facts.age_ms = 900;
    facts.ready_during_speech = true;
    c.facts(facts);
    EXPECT_EQ(decide_sentence_end(facts), c.expected) << c.name;
  }
}

TEST(DecideWithoutBoundary, LateTextReArmsThePauseThenSoftPunctOrSettle) {
  struct Case {
    P state;
    bool blank;
    bool eligible;
    bool final_only;
    // The kind matters when the first flag is true; otherwise the rows expect SOFT_PAUSE there,
    // even while speaking or trailing.
    NoBoundaryDecision expected;
  };
  // In these rows the last two flags are opposites: the third is set when the text is eligible and
  // the mode is not final-only, else the fourth. The first needs a soft or hard pause and text
  // that is not blank, so a hard pause with blank=true leaves it false.
  const Case cases[] = {
      {P::SOFT_PAUSE, false, false, false, {true, BoundaryKind::SOFT_PAUSE, false, true}},
      {P::HARD_PAUSE, false, true, false, {true, BoundaryKind::HARD_PAUSE, true, false}},
      {P::HARD_PAUSE, true, false, false, {false, BoundaryKind::SOFT_PAUSE, false, true}},
      {P::TRAILING, false, false, false, {false, BoundaryKind::SOFT_PAUSE, false, true}},
      {P::SPEAKING, false, true, false, {false, BoundaryKind::SOFT_PAUSE, true, false}},
      {P::SPEAKING, false, true, true, {false, BoundaryKind::SOFT_PAUSE, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_without_boundary(c.state, c.blank, c.eligible, c.final_only), c.expected)
        << wire_value(c.state) << " blank=" << c.blank << " eligible=" << c.eligible << " final=" << c.final_only;
  }
}

// ---------------------------------------------------------------------------
// Before the append

TEST(TokenShape, GlueWordsAndStrayPunctuation) {
  struct Case {
    std::u32string text;
    bool glued;
    bool pure_punct;
    std::u32string first_word;
  };
  // A leading space or tab sets a token apart, while a line feed or no blank at all makes it
  // glued. The first word is trimmed and lowercased but keeps its punctuation: " Period." gives
  // "period.". Two blanks count as pure punctuation with an empty first word; an empty token is
  // neither glued nor punctuation.
  const Case cases[] = {
      {U" and then", false, false, U"and"},
      {U"oscopy", true, false, U"oscopy"},
      {U"\nNext line", true, false, U"next"},
      {U"\tNext", false, false, U"next"},
      {U" Period.", false, false, U"period."},
      {U".", true, true, U"."},
      {U" , ", false, true, U","},
      {U"  ", false, true, U""},
      {U"-?!", true, true, U"-?!"},
      {U" a.", false, false, U"a."},
      {U"", false, false, U""},
  };
  for (const Case& c : cases) {
    const std::string shown = base::u32_to_utf8(c.text);
    EXPECT_EQ(is_glued_token(c.text), c.glued) << shown;
    EXPECT_EQ(is_pure_punct_token(c.text), c.pure_punct) << shown;
    EXPECT_EQ(first_token_word(c.text), c.first_word) << shown;
  }
}

TEST(SoftPunctOnToken, SettlesTheConfirmationWindow) {
  struct Case {
    const char* name;
    std::function<void(SoftPunctTokenFacts&)> facts;
    SoftPunctOnToken expected;
  };
  // With the baseline untouched, a new word confirms the mark and the outcome is COMMIT_BEFORE.
  // Five words instead of six is enough to cancel, while the first wait and sync slices expect
  // KEEP.
  const Case cases[] = {
      {"a new word in the window", [](SoftPunctTokenFacts&) {}, SoftPunctOnToken::COMMIT_BEFORE},
      {"a command word in the window", [](SoftPunctTokenFacts& f) { f.command_word = true; },
       SoftPunctOnToken::CANCEL},
      {"a glued piece", [](SoftPunctTokenFacts& f) { f.glued = true; }, SoftPunctOnToken::CANCEL},
      {"a pause", [](SoftPunctTokenFacts& f) { f.pause_state = P::SOFT_PAUSE; }, SoftPunctOnToken::CANCEL},
      {"too few words", [](SoftPunctTokenFacts& f) { f.words = 5; }, SoftPunctOnToken::CANCEL},
      {"still in the first wait", [](SoftPunctTokenFacts& f) { f.awaiting_confirmation = false; },
       SoftPunctOnToken::KEEP},
      {"sync slices", [](SoftPunctTokenFacts& f) { f.sync_slice = true; }, SoftPunctOnToken::KEEP},
      {"no task", [](SoftPunctTokenFacts& f) { f.task_pending = false; }, SoftPunctOnToken::CANCEL},
  };
  for (const Case& c : cases) {
    SoftPunctTokenFacts facts;
    facts.task_pending = true;
    facts.awaiting_confirmation = true;
    facts.words = 6;
    c.facts(facts);
    EXPECT_EQ(soft_punct_on_token(facts), c.expected) << c.name;
  }
}

TEST(EarlyCommits, ContinuationHoldAndPreCommandSplit) {
  // "colon" then "oscopy": the glued piece abandons the boundary.
  EXPECT_FALSE(continuation_hold_confirmed(false, true, is_glued_token(U"oscopy"), true));
  // The confirming set of arguments; the three checks below each flip one of them, and the glued
  // checks around them cover the third.
  EXPECT_TRUE(continuation_hold_confirmed(false, true, is_glued_token(U" the"), true));
  EXPECT_FALSE(continuation_hold_confirmed(true, true, false, true));
  EXPECT_FALSE(continuation_hold_confirmed(false, false, false, true));
  EXPECT_FALSE(continuation_hold_confirmed(false, true, false, false));
  // A token starting with a line feed is glued and never confirms.
  EXPECT_FALSE(continuation_hold_confirmed(false, true, is_glued_token(U"\nthe"), true));

  // With the flag false the whole set decides, with it true just the action set: "period" passes
  // the first and fails the second, "select" passes with the flag on.
  const std::set<std::u32string> all = {U"select", U"period", U"next"};
  const std::set<std::u32string> action = {U"select"};
  EXPECT_TRUE(is_pre_command_word(U"period", false, all, action));
  EXPECT_FALSE(is_pre_command_word(U"period", true, all, action));
  EXPECT_TRUE(is_pre_command_word(U"select", true, all, action));
  // first_token_word keeps the full stop, so the lookup is for "period.", which is not in the set.
  EXPECT_FALSE(is_pre_command_word(first_token_word(U" Period."), false, all, action));

  struct Case {
    const char* name;
    std::function<void(PreCommandSplitFacts&)> facts;
    bool splits;
  };
  // All three facts set in the loop below have to hold, and a glued piece, an open bracket or a
  // sync slice stops the split.
  const Case cases[] = {
      {"recorded boundary before a command word", [](PreCommandSplitFacts&) {}, true},
      {"an open bracket", [](PreCommandSplitFacts& f) { f.unclosed_brackets = true; }, false},
      {"glued", [](PreCommandSplitFacts& f) { f.glued = true; }, false},
      {"no recorded boundary", [](PreCommandSplitFacts& f) { f.eligible_boundary = false; }, false},
      {"empty buffer", [](PreCommandSplitFacts& f) { f.raw_non_empty = false; }, false},
      {"sync slices", [](PreCommandSplitFacts& f) { f.sync_slice = true; }, false},
      {"not a command word", [](PreCommandSplitFacts& f) { f.command_word = false; }, false},
  };
  for (const Case& c : cases) {
    PreCommandSplitFacts facts;
    facts.command_word = true;
    facts.raw_non_empty = true;
    facts.eligible_boundary = true;
    c.facts(facts);
    EXPECT_EQ(splits_before_command(facts), c.splits) << c.name;
  }
}

TEST(EarlyCommits, WordCountStreamingCommitAndSettle) {
  struct Case {
    const char* name;
    std::function<void(WordCountCommitFacts&)> facts;
    bool commits;
  };
  // No row sets a word count; gate_open is given directly, and closing it alone blocks the commit.
  const Case cases[] = {
      {"a new word after a full buffer", [](WordCountCommitFacts&) {}, true},
      {"glued", [](WordCountCommitFacts& f) { f.glued = true; }, false},
      {"a command word", [](WordCountCommitFacts& f) { f.command_word = true; }, false},
      {"paused", [](WordCountCommitFacts& f) { f.pause_state = P::TRAILING; }, false},
      {"sync slices", [](WordCountCommitFacts& f) { f.sync_slice = true; }, false},
      {"final-only", [](WordCountCommitFacts& f) { f.final_only = true; }, false},
      {"the gate is closed (a hold)", [](WordCountCommitFacts& f) { f.gate_open = false; }, false},
  };
  for (const Case& c : cases) {
    WordCountCommitFacts facts;
    facts.raw_non_empty = true;
    facts.gate_open = true;
    c.facts(facts);
    EXPECT_EQ(word_count_commit_before(facts), c.commits) << c.name;
  }
}

}  // namespace
}  // namespace corvane
