// Recogniser marks inside a commit against the marks the speaker voiced.
#include "corvane/commit/postprocess/unvoiced_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "corvane/turns/seam_words.h"

namespace corvane::postprocess {
namespace {

using Positions = std::set<std::int64_t>;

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

TEST(MedicationShorthand, APauseMarkBeforeQidOrPrnBecomesOneSpace) {
  struct Case {
    const char32_t* text;
    Positions positions;
    const char32_t* expected;
    Positions expected_positions;
  };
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
    const auto [text, positions] = strip_unvoiced_punct_before_medication_shorthand(c.text, c.positions);
    EXPECT_EQ(text, c.expected) << base::u32_to_utf8(c.text);
    EXPECT_EQ(positions, c.expected_positions) << base::u32_to_utf8(c.text);
  }
}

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

TEST(LoneSpokenMark, IsOneVoicedClauseMarkAndNothingElse) {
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

TEST(SeamWords, TheLastWordKeepsInnerApostrophesAndHyphens) {
  EXPECT_EQ(last_word(U"the patient's"), U"patient's");
  EXPECT_EQ(last_word(U"a 3-day course."), U"course");
  EXPECT_EQ(last_word(U"x-ray\u2019s"), U"x-ray\u2019s");
  EXPECT_EQ(last_word(U"... !"), U"");
}

}  // namespace
}  // namespace corvane::postprocess
