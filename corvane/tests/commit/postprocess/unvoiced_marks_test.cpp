// Recogniser marks inside a commit against the marks the speaker voiced.
#include "corvane/commit/postprocess/unvoiced_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/commands/phrase_match.h"
#include "corvane/turns/seam_words.h"

namespace corvane::postprocess {
namespace {

using Positions = std::set<std::int64_t>;

// The period goes only if blanks and a lower-case word follow, and the blanks shrink to one.
// Voiced positions are indices into the text: in `patient. with` the period is at 7, so {7}
// protects it.
TEST(PausePeriodDemotion, DropsAPeriodBeforeALowerCaseContinuationOnly) {
  struct Case {
    const char32_t* text;
    Positions voiced;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"patient. with multisystem", {}, U"patient with multisystem"},
      {U"patient.   with", {}, U"patient with"},
      {U"rash. She", {}, U"rash. She"},
      {U"seen by Dr. smith", {}, U"seen by Dr. smith"},  // title abbreviation
      {U"patient. with", {7}, U"patient. with"},         // voiced period
      {U"a. with", {}, U"a. with"},                      // one letter before the period
      // The lower-case word after a demoted period is consumed and cannot
      // open the next match.
      {U"stable. well. today", {}, U"stable well. today"},
      {U"", {}, U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(demote_in_commit_pause_periods(c.text, c.voiced), c.expected) << base::u32_to_utf8(c.text);
  }
}

// Only a comma, semicolon or period followed by a blank and the whole word QID or PRN, in either
// case, is dropped. A colon, a missing blank, a longer word such as QIDX, or a period that belongs
// to an abbreviation leaves the text as it was.
TEST(MedicationShorthand, APauseMarkBeforeQidOrPrnBecomesOneSpace) {
  struct Case {
    const char32_t* text;
    Positions positions;
    const char32_t* expected;
    Positions expected_positions;
  };
  // In the last row the marks at 5 and 10 go, so the voiced `!` moves from 15 to 13. Left at 15,
  // its position would point past the end of the 14-character result.
  const std::vector<Case> cases{
      {U"as needed, QID", {}, U"as needed QID", {}},
      {U"every 6 hours. QID", {}, U"every 6 hours QID", {}},
      {U"every 6 hours.  prn pain", {}, U"every 6 hours prn pain", {}},
      {U"q.d. PRN", {}, U"q.d. PRN", {}},
      {U"seen by Dr. PRN", {}, U"seen by Dr. PRN", {}},
      {U"every 6 hours. QID", {13}, U"every 6 hours. QID", {13}},  // voiced
      {U"hours: QID", {}, U"hours: QID", {}},
      {U"hours,QID", {}, U"hours,QID", {}},
      {U"hours, QIDX", {}, U"hours, QIDX", {}},
      // Every qualifying mark goes, and later positions move left with the text.
      {U"daily, PRN; QID!", {15}, U"daily PRN QID!", {13}},
  };
  for (const Case& c : cases) {
    // Text and positions come back together because the positions are valid only for the text they
    // were returned with.
    const auto [text, positions] = strip_unvoiced_punct_before_medication_shorthand(c.text, c.positions);
    EXPECT_EQ(text, c.expected) << base::u32_to_utf8(c.text);
    EXPECT_EQ(positions, c.expected_positions) << base::u32_to_utf8(c.text);
  }
}

// The argument is the text before the period, without the period itself. `b.i.d` is recognised by
// its inner dots and titles by their last word whatever its case. The title test takes whole
// words, so Pt matches and pts does not.
TEST(AbbreviationPeriods, ADottedOrTitleAbbreviationOwnsItsPeriod) {
  EXPECT_TRUE(period_belongs_to_abbreviation(U"take 1 tab b.i.d"));
  EXPECT_TRUE(period_belongs_to_abbreviation(U"seen by Dr"));
  EXPECT_TRUE(period_belongs_to_abbreviation(U"seen by DR"));
  EXPECT_FALSE(period_belongs_to_abbreviation(U"every 6 hours"));
  EXPECT_FALSE(period_belongs_to_abbreviation(U""));
  EXPECT_TRUE(is_title_abbrev(U"Pt"));
  EXPECT_TRUE(is_title_abbrev(U"VS"));
  EXPECT_FALSE(is_title_abbrev(U""));
  EXPECT_FALSE(is_title_abbrev(U"pts"));
}

// The mark must be a clause mark, stand alone apart from blanks, and have its own index among the
// command positions. Two voiced periods fail on number, a voiced dash on kind, and a null
// formatted text leaves nothing to prove the mark was voiced.
TEST(LoneSpokenMark, IsOneVoicedClauseMarkAndNothingElse) {
  // Position 1 is the period itself, since the leading blank takes index 0.
  const FormattedText voiced{.text = U" . ", .command_positions = {1}};
  const FormattedText unvoiced{.text = U" . ", .command_positions = {}};
  const FormattedText voiced_pair{.text = U"..", .command_positions = {0, 1}};
  const FormattedText voiced_dash{.text = U"-", .command_positions = {0}};
  EXPECT_TRUE(is_lone_spoken_mark(U" . ", &voiced));
  EXPECT_FALSE(is_lone_spoken_mark(U" . ", &unvoiced));
  EXPECT_FALSE(is_lone_spoken_mark(U"..", &voiced_pair));
  EXPECT_FALSE(is_lone_spoken_mark(U"-", &voiced_dash));
  EXPECT_FALSE(is_lone_spoken_mark(U".", nullptr));
}

// This applies only in verbatim mode and only to text without letters or digits. Brackets and
// blanks are not marks here and survive.
TEST(SymbolOnlyCommit, VerbatimKeepsOnlyTheVoicedMarks) {
  struct Case {
    const char32_t* text;
    Positions positions;
    bool verbatim;
    const char32_t* expected;
  };
  // In `.:;!?` with {3}, the period at 0 and the question mark at 4 go and the voiced `!` at 3
  // stays. The colon and semicolon also stay, although nobody voiced them.
  const std::vector<Case> cases{
      {U"),", {}, true, U")"},
      {U"),", {1}, true, U"),"},
      {U" ,", {}, true, U" "},
      {U".:;!?", {3}, true, U":;!"},
      {U"),", {}, false, U"),"},
      {U"ok.", {}, true, U"ok."},  // letters: left to the hop's verbatim pass
      {U"5.", {}, true, U"5."},
      {U"", {}, true, U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_unvoiced_marks_from_symbol_only_commit(c.text, c.positions, c.verbatim), c.expected)
        << base::u32_to_utf8(c.text);
  }
}

// Each row pairs a text with the flags that describe how its commit ended, because the same period
// may be kept in one situation and dropped in another.
TEST(InventedTrailingPeriod, OnlyAPeriodTheClipEndMadeGoes) {
  struct Case {
    const char32_t* text;
    EndMarkFlags flags;
    const char32_t* expected;
  };
  // With no flag set the commit is a mid-turn streaming one, the case with the one-word cap:
  // `precautions.` loses its period, `contact precautions.` keeps it.
  const EndMarkFlags streaming{};
  // Authoritative punctuation protects the period only in mid-turn. With the turn end flag added,
  // the next set but one, the period goes again.
  const EndMarkFlags authoritative{.stream_punctuation_is_authoritative = true};
  const EndMarkFlags turn_end{.at_turn_end = true};
  const EndMarkFlags authoritative_turn_end{.stream_punctuation_is_authoritative = true, .at_turn_end = true};
  const EndMarkFlags slice{.from_sync_slice = true};
  const EndMarkFlags verbatim{.no_auto_punctuation = true};
  // The turn end flag is set here on purpose: it would remove the period by itself, so the row
  // shows that a voiced mark wins over it.
  const EndMarkFlags voiced{.trailing_punct_is_command = true, .at_turn_end = true};
  // The text before the period also decides. A lone period has nothing before it and stays, and so
  // does one after a line break, which strip_stt_punct_after_break handles instead. `grade 2.`
  // loses its period at a turn end but keeps it in a sync slice.
  const std::vector<Case> cases{
      {U"precautions.", streaming, U"precautions"},
      {U"precautions.", authoritative, U"precautions."},
      {U"precautions.", turn_end, U"precautions"},
      {U"precautions.", authoritative_turn_end, U"precautions"},
      {U"precautions.", verbatim, U"precautions"},
      {U"precautions.", voiced, U"precautions."},
      {U"precautions. ", streaming, U"precautions "},  // trailing whitespace kept
      // Cap 1 mid-turn while streaming; none otherwise.
      {U"contact precautions.", streaming, U"contact precautions."},
      {U"contact precautions.", turn_end, U"contact precautions"},
      {U"contact precautions.", slice, U"contact precautions"},
      {U"contact precautions.", verbatim, U"contact precautions"},
      // Short cores: a one-letter word keeps it; a lone digit at a turn end
      // in a longer commit loses it; a commit of one digit keeps it.
      {U"vitamin A.", turn_end, U"vitamin A."},
      {U"grade 2.", turn_end, U"grade 2"},
      {U"grade 2.", slice, U"grade 2."},
      {U"2.", turn_end, U"2."},
      {U"(see A).", turn_end, U"(see A)."},
      // Abbreviations keep it; a decimal loses only the final period.
      {U"take b.i.d.", turn_end, U"take b.i.d."},
      {U"seen by Dr.", turn_end, U"seen by Dr."},
      {U"level 2.5.", turn_end, U"level 2.5"},
      {U"New line\n.", turn_end, U"New line\n."},
      {U".", turn_end, U"."},
      {U"stable", turn_end, U"stable"},
  };
  // EXPECT lets the loop go on after a failure, so one run reports every row that breaks.
  for (const Case& c : cases) {
    EXPECT_EQ(strip_invented_trailing_period(c.text, c.flags), c.expected) << base::u32_to_utf8(c.text);
  }
}

// A trailing comma or semicolon goes while blanks behind it stay. It is kept when nothing but
// blanks precedes it, when a line break follows it, or when the second argument is true. A
// question mark is outside this rule.
TEST(InventedEndMarks, ClauseMarksAndMarksAfterABreak) {
  EXPECT_EQ(strip_invented_trailing_clause_punct(U"on the left arm,"), U"on the left arm");
  EXPECT_EQ(strip_invented_trailing_clause_punct(U"on the left arm; "), U"on the left arm ");
  EXPECT_EQ(strip_invented_trailing_clause_punct(U"on the left arm,", true), U"on the left arm,");
  EXPECT_EQ(strip_invented_trailing_clause_punct(U","), U",");
  EXPECT_EQ(strip_invented_trailing_clause_punct(U"  ;"), U"  ;");
  EXPECT_EQ(strip_invented_trailing_clause_punct(U"Is that clear?"), U"Is that clear?");
  EXPECT_EQ(strip_invented_trailing_clause_punct(U"arm,\n"), U"arm,\n");

  // Marks and blanks that follow a line break are removed, but the breaks themselves are kept: in
  // `stable\n ., \n` everything between the two breaks goes and both remain. Without a break, as
  // in `stable.`, nothing changes.
  EXPECT_EQ(strip_stt_punct_after_break(U"\n."), U"\n");
  EXPECT_EQ(strip_stt_punct_after_break(U"stable\n ., \n"), U"stable\n\n");
  EXPECT_EQ(strip_stt_punct_after_break(U"\n.", true), U"\n.");
  EXPECT_EQ(strip_stt_punct_after_break(U"stable."), U"stable.");
  EXPECT_EQ(strip_stt_punct_after_break(U""), U"");

  // This function covers marks after a break, a final period and a final clause mark in one call.
  // It works as at a turn end, so the one-word cap does not apply, and only the last period goes:
  // the one after `Patient stable` is inside the text and stays.
  EXPECT_EQ(strip_unvoiced_turn_end_punct(U"\n."), U"\n");
  EXPECT_EQ(strip_unvoiced_turn_end_punct(U"\n.", true), U"\n.");
  EXPECT_EQ(strip_unvoiced_turn_end_punct(U"Patient stable. Contact precautions."),
            U"Patient stable. Contact precautions");
  EXPECT_EQ(strip_unvoiced_turn_end_punct(U"on the left arm,"), U"on the left arm");
}

// The opening question word goes in any case, together with the blanks behind it, but only when
// more text follows. `Why?` alone may be the whole utterance and is returned unchanged, blanks
// included, and `So why?` does not open with the question word.
TEST(OnsetAndSpokenPeriod, ClippedQuestionGoesAndASpokenPeriodStays) {
  EXPECT_EQ(strip_leading_onset_hallucination(U"Why? Vitals today"), U"Vitals today");
  EXPECT_EQ(strip_leading_onset_hallucination(U"what?  vitals"), U"vitals");
  EXPECT_EQ(strip_leading_onset_hallucination(U"HUH? ok"), U"ok");
  EXPECT_EQ(strip_leading_onset_hallucination(U"Why?"), U"Why?");
  EXPECT_EQ(strip_leading_onset_hallucination(U"Why?   "), U"Why?   ");
  EXPECT_EQ(strip_leading_onset_hallucination(U"So why? ok"), U"So why? ok");

  // Trailing blanks are trimmed before the period is added, so it sits directly on the last word.
  // Empty text, text that ends in a line break, and `Dr. Smith here` come back unchanged.
  EXPECT_EQ(ensure_spoken_period(U"no acute distress  "), U"no acute distress.");
  EXPECT_EQ(ensure_spoken_period(U"Dr. Smith here"), U"Dr. Smith here");
  EXPECT_EQ(ensure_spoken_period(U"stable\n"), U"stable\n");
  EXPECT_EQ(ensure_spoken_period(U""), U"");

  // The period of `no acute distress. ` is at 17; the blank after it is skipped when looking for
  // it. Existing positions are kept, and text without a final period adds none.
  EXPECT_EQ(tag_trailing_period_as_command(U"no acute distress. ", {2}), (Positions{2, 17}));
  EXPECT_EQ(tag_trailing_period_as_command(U"no acute distress", {2}), (Positions{2}));
  // A tagged period is voiced, so the invented-period strip leaves it.
  const std::u32string text = ensure_spoken_period(U"precautions");
  // The added period lands at index 11, right after the eleven letters, and is tagged there.
  // trailing_punct_is_command() then turns that position into the flag the strip reads; without it
  // this one-word text would lose its period, as `precautions.` does in the streaming row above.
  const FormattedText tagged{.text = text, .command_positions = tag_trailing_period_as_command(text, {})};
  EXPECT_EQ(strip_invented_trailing_period(text, {.trailing_punct_is_command = tagged.trailing_punct_is_command()}),
            U"precautions.");
}

// An unvoiced dash between words leaves exactly one blank, however many blanks stood around it, so
// words neither run together nor drift apart. At the start or end of the text it leaves nothing.
TEST(RecogniserEmDashes, GoUnlessVoicedAndPositionsFollowTheirCharacters) {
  struct Case {
    const char32_t* text;
    Positions positions;
    const char32_t* expected;
    Positions expected_positions;
  };
  const std::vector<Case> cases{
      {U"patient with\u2014", {}, U"patient with", {}},
      {U"with\u2014bold", {}, U"with bold", {}},
      {U"a \u2014 b", {}, U"a b", {}},
      {U"a \u2014b", {}, U"a b", {}},
      {U"a\u2014 b", {}, U"a b", {}},
      {U"\u2014a", {}, U"a", {}},
      // A voiced dash stays; a later position shifts left by one, or stays
      // where a space replaced the dash.
      {U"a\u2014b \u2014 c.", {1, 7}, U"a\u2014b c.", {1, 5}},
      {U"a\u2014b.", {3}, U"a b.", {3}},
      {U"no dash.", {7}, U"no dash.", {7}},
  };
  for (const Case& c : cases) {
    const auto [text, positions] = strip_unvoiced_em_dashes(c.text, c.positions);
    EXPECT_EQ(text, c.expected) << base::u32_to_utf8(c.text);
    EXPECT_EQ(positions, c.expected_positions) << base::u32_to_utf8(c.text);
  }
}

// A commit is redundant when typing it would add nothing to the text before it. Blanks alone
// qualify, but a line break is content, and so is any word. The seam therefore needs both sides
// and knowledge of which marks were voiced.
TEST(RedundantPunctuationCommit, AddsNothingAfterTheTypedText) {
  struct Case {
    const char32_t* previous;
    const char32_t* current;
    bool voiced;
    bool prev_trailing_is_command;
    bool prev_is_command;
    bool redundant;
  };
  // An unvoiced period or comma is dropped after an existing mark, a line break or a `{{...}}`
  // field, while `!` after a period still counts. With empty previous text there is nothing to
  // repeat. After a line break even a voiced text that starts with a period is redundant, but one
  // that starts with a comma is not.
  const std::vector<Case> cases{
      {U"stable", U"  ", false, false, false, true},
      {U"stable", U" \n", false, false, false, false},
      {U"stable.", U".", false, false, false, true},
      {U"stable;", U".", false, false, false, true},
      {U"stable.", U",", false, false, false, true},
      {U"stable.", U"!", false, false, false, false},
      {U"stable", U".", false, false, false, false},
      {U"stable.", U"and", false, false, false, false},
      {U"stable", U".", false, true, false, true},
      {U"stable", U",", false, false, true, true},
      {U"stable\n", U".", false, false, false, true},
      {U"SpO2 {{spo2}}", U".", false, false, false, true},
      {U"", U".", false, false, false, false},
      // Voiced marks stay unless they repeat a line start.
      {U"stable.", U".", true, false, false, false},
      {U"stable\n", U".", true, false, false, true},
      {U"stable\n", U".,", true, false, false, true},
      {U"stable\n", U",.", true, false, false, false},
      {U"stable", U".", true, true, true, false},
  };
  for (const Case& c : cases) {
    // Position 0 voices only the first character, so in `.,` the period is voiced and the comma is
    // not.
    const FormattedText formatted{.text = c.current,
                                  .command_positions = c.voiced ? Positions{0} : Positions{}};
    // The two flags about the previous commit matter where its text shows no mark: `stable` alone
    // would accept the period, but a voiced tail or a command before it makes an unvoiced mark
    // redundant.
    const bool redundant = is_redundant_punctuation_commit(
        c.previous, c.current,
        {.curr_formatted = &formatted, .prev_trailing_is_command = c.prev_trailing_is_command,
         .prev_is_command = c.prev_is_command});
    EXPECT_EQ(redundant, c.redundant) << base::u32_to_utf8(c.previous) << " | " << base::u32_to_utf8(c.current);
  }
  // Without a formatted text a voiced tail mark does not count.
  EXPECT_FALSE(is_redundant_punctuation_commit(U"stable", U".", {.prev_trailing_is_command = true}));
}

// Blanks around the seam are ignored when the brackets are compared, and those next to the dropped
// bracket go with it: ` ( 2 years` becomes `2 years`. Both must be the same character, so `[`
// after `(` stays, and a commit that is only the repeated bracket becomes empty.
TEST(DoubledBracket, TheCommitsRepeatOfTheBracketOnScreenGoes) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"ablation (", U"(2 years ago)", U"2 years ago)"},
      {U"ablation ( ", U" ( 2 years", U"2 years"},
      {U"left)", U") and", U"and"},
      {U"ablation (", U"(", U""},
      {U"ablation (", U"[", U"["},
      {U"ablation", U"(2 years", U"(2 years"},
      {U"", U"(", U"("},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drop_bracket_doubled_at_seam(c.tail, c.text), c.expected) << base::u32_to_utf8(c.text);
  }
  // The line gives the end of the tail and the head of the text, by shape.
  base::log::Capture capture;
  // The returned text is ignored, since only the log line is of interest. Both sides are longer
  // than what the line reports, 22 characters in the tail, so the limits of 10 and 20 take effect.
  drop_bracket_doubled_at_seam(U"after the ablation (  ", U"(2 years ago, then again in the spring)");
  // The whole list is compared, so a second message would fail too. The line carries only
  // character counts and none of the dictated words.
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{
                "Dropped bracket doubled at commit seam (prev_tail='...\u203910 chars\u203a', from=\u203920 chars\u203a)"});
}

// Marks after the word are skipped, but an apostrophe, straight or curly, or a hyphen between
// letters belongs to it. Text without a word gives an empty result.
TEST(SeamWords, TheLastWordKeepsInnerApostrophesAndHyphens) {
  EXPECT_EQ(last_word(U"the patient's"), U"patient's");
  EXPECT_EQ(last_word(U"a 3-day course."), U"course");
  EXPECT_EQ(last_word(U"x-ray\u2019s"), U"x-ray\u2019s");
  EXPECT_EQ(last_word(U"... !"), U"");
}

// The words read from the end are the whole split's last words, whatever
// blanks separate them: the period rule decides on them alone.
TEST(LastWhitespaceWords, MatchTheTailOfTheWholeSplit) {
  // Letters, marks and several kinds of blank, including no-break, em and ideographic spaces, are
  // mixed so that they join or separate in unplanned ways. The zero-width space checks that both
  // functions agree on a character that is easily mistaken for a blank.
  constexpr std::u32string_view kPieces[] = {U"a",  U"Dr",     U".",      U"5",      U"\u00e9", U")",  U" ",
                                             U"\t", U"\n",    U"\u00a0", U"\u2003", U"\u3000", U"  ", U"\u200b"};
  // The fixed seed makes each run build the same texts, so a failure can be repeated. Plain
  // remainders are used because the results of the standard distributions may differ between
  // libraries.
  std::mt19937 random(41);
  for (int round = 0; round < 3000; ++round) {
    std::u32string text;
    // The range is 0 to 11 pieces, so empty text is tried as well.
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) text += kPieces[random() % std::size(kPieces)];
    // Splitting the whole text from the front is the slow but simple reference for the function
    // that reads from the end.
    const std::vector<std::u32string_view> all = commands::split_whitespace(text);
    for (std::size_t limit = 0; limit <= 4; ++limit) {
      // Without this cap the iterator below would run past the first word whenever the text has
      // fewer words than the limit. A limit of 0 must give an empty result.
      const std::size_t kept = std::min(limit, all.size());
      // Reverse iterators put the word nearest the end first: `a Dr 5` with limit 2 gives `5`,
      // then `Dr`.
      const std::vector<std::u32string_view> expected(all.rbegin(), all.rbegin() + static_cast<std::ptrdiff_t>(kept));
      EXPECT_EQ(last_whitespace_words(text, limit), expected) << base::u32_to_utf8(text) << " limit " << limit;
    }
  }
}

}  // namespace
}  // namespace corvane::postprocess
