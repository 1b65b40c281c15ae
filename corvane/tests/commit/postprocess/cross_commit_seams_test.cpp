// The repairs of a phrase cut by a commit seam, case by case: the typed
// tail, the new commit's text, and the text and back-delete or join that
// the repair answers.
#include "corvane/commit/postprocess/cross_commit_seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"

namespace corvane::postprocess {
namespace {

// Labels a failed row with both sides of its seam; the quotes make leading and trailing blanks
// visible.
std::string show(std::u32string_view tail, std::u32string_view text) {
  return "'" + base::u32_to_utf8(tail) + "' | '" + base::u32_to_utf8(text) + "'";
}

// For repairs that leave the typed tail alone. `join` says whether the text must touch the tail
// without a blank, as "%" does after "93". A row where nothing applies expects its text back and
// false.
struct JoinCase {
  const char32_t* tail;
  const char32_t* text;
  const char32_t* expected;
  bool join;
};

// For repairs that take back typed characters. `count` is how many go from the end of the tail
// before `expected` is typed; 0 with the text unchanged means the repair did not apply.
struct DeleteCase {
  const char32_t* tail;
  const char32_t* text;
  const char32_t* expected;
  int count;
};

// Takes the repair as a plain function pointer, which works because these repairs get all they
// need from the tail and the text and keep no state between rows.
void expect_joins(SeamJoin (*repair)(std::u32string_view, std::u32string_view), const std::vector<JoinCase>& cases) {
  for (const JoinCase& c : cases) {
    EXPECT_EQ(repair(c.tail, c.text), (SeamJoin{c.expected, c.join})) << show(c.tail, c.text);
  }
}

void expect_deletes(SeamDelete (*repair)(std::u32string_view, std::u32string_view),
                    const std::vector<DeleteCase>& cases) {
  for (const DeleteCase& c : cases) {
    EXPECT_EQ(repair(c.tail, c.text), (SeamDelete{c.expected, c.count})) << show(c.tail, c.text);
  }
}

// The digit must be the last thing in the tail apart from blanks: "22." and "twenty" are refused.
// The phrase must end at a word boundary, so "percentage" is not cut to "%age". Symbols such as
// "%" ask for a join, while "mmHg" keeps its blank.
TEST(CrossCommitUnitConversion, AbbreviatesAUnitPhraseAfterADigitAndJoinsTightSymbols) {
  expect_joins(apply_cross_commit_unit_conversion,
               {
                   {U"36.8", U"degrees Celsius", U"\u00b0C", true},
                   {U"45", U"degrees", U"\u00b0", true},
                   {U"93", U"Percent.", U"%.", true},
                   {U"22", U"millimeters of mercury", U"mmHg", false},
                   {U"BP 120", U"mm Hg rising", U"mmHg rising", false},
                   {U"22", U"  millimeters", U"  mm", false},  // the commit's leading blanks stay
                   {U"22 ", U"percent", U"%", true},           // a blank after the number still counts
                   {U"22", U"mm", U"mm", false},               // no such phrase
                   {U"22", U"percentage", U"percentage", false},
                   {U"22.", U"percent", U"percent", false},  // the tail ends with a mark
                   {U"twenty", U"percent", U"percent", false},
                   {U"", U"percent", U"percent", false},
                   {U"22", U"", U"", false},
               });
}

// Both lines give the unit as dictated, and its abbreviation.
TEST(CrossCommitUnitConversion, LogsTheUnitPhraseAsDictatedAndItsAbbreviationOnly) {
  // The inputs have words around the unit on purpose. Since the lines are compared in full,
  // "Temperature" or "and rising" slipping into the log would fail the test.
  base::log::Capture capture;
  apply_cross_commit_unit_conversion(U"Temperature 36.8", U"Degrees Celsius and rising");
  apply_cross_commit_compound_rate_conversion(U"5 mcg", U"per Day");
  EXPECT_EQ(capture.messages("corvane.commit_postprocessor"),
            (std::vector<std::string>{
                "Cross-commit unit conversion: 'Degrees Celsius' \u2192 '\u00b0C' (prev ends with digit)",
                "Cross-commit compound rate: per Day \u2192 /day"}));
}

// The slash form sits directly on its numerator, so a match always joins and gives up the commit's
// leading blanks. Fixed rules handle the known compounds and a general rule takes the rest. "5
// MCG" misses the fixed ones, so just the first "per" is converted and "/kg per min" is left.
TEST(CrossCommitCompoundRate, StitchesThePerPartOntoItsNumeratorAlwaysJoined) {
  expect_joins(apply_cross_commit_compound_rate_conversion,
               {
                   {U"5 mcg", U"per kilogram per minute", U"/kg/min", true},
                   {U"5 mcg", U"per kg", U"/kg", true},
                   {U"5 mcg", U"per day", U"/day", true},  // the general rate rule
                   {U"5 mcg/kg", U"per minute", U"/min", true},
                   {U"125 mL", U"per hr", U"/hr", true},
                   {U"3.5 mmol", U"per liter", U"/L", true},
                   {U"3.5 mmol", U"per litre", U"/L", true},  // not in the general denominator table
                   {U"2 mg/m", U"squared", U"^2", true},
                   {U"5 MCG", U"per kg per min", U"/kg per min", true},  // the fixed rules read the tail's case
                   {U"5 mcg", U"  per kg", U"/kg", true},                // leading blanks dropped
                   {U"5 mcg.", U"per kg", U"per kg", false},
                   {U"10 mg", U"every day", U"every day", false},
                   {U"", U"per kg", U"per kg", false},
                   {U"5 mcg", U"", U"", false},
               });
}

// The earlier commit already typed "per", so it has to be deleted along with its blank: 4
// characters for " per", and 6 when two more blanks follow. "110 mg per" then reads "110 mg/dL
// daily". The numerator must already be a short unit, and the next word must be a known
// denominator.
TEST(CrossCommitTrailingPerRate, DeletesTheTypedPerAndInjectsTheDenominator) {
  expect_deletes(apply_cross_commit_trailing_per_rate,
                 {
                     {U"110 mg per", U"deciliter daily", U"/dL daily", 4},
                     {U"110 mg per  ", U"deciliter daily", U"/dL daily", 6},
                     {U"3.5 mmol per", U"Liter", U"/L", 4},
                     {U"110 mg per", U"day", U"/day", 4},
                     {U"125 mL per", U" hour", U"/hr", 4},
                     {U"110 milligrams per", U"deciliter", U"deciliter", 0},  // numerator not abbreviated yet
                     {U"110 mg per", U"the patient", U"the patient", 0},
                     {U"", U"deciliter", U"deciliter", 0},
                     {U"110 mg per", U"", U"", 0},
                 });
}

// The deletion starts right after the first number, so " to" costs 3 and ", to" costs 4. The dash
// then touches both numbers, as in "5–10". After "from" the wording stays, since "from 5–10" would
// mix the two ways of writing a range.
TEST(CrossCommitRange, JoinsNumberToNumberWithAnEnDash) {
  expect_deletes(apply_cross_commit_range_conversion,
                 {
                     {U"5 to", U" 10 mg", U"\u201310 mg", 3},
                     {U"5, to", U"10", U"\u201310", 4},
                     {U"5.5 TO", U"7", U"\u20137", 3},
                     {U"5 to ", U"10", U"\u201310", 3},  // the blank after "to" is not deleted
                     {U"from 5 to", U"10", U"10", 0},
                     {U"5 to", U"the left side", U"the left side", 0},
                     {U"", U"10", U"10", 0},
                 });
}

// Deletes " over", 5 characters, or 6 with a blank after it, so that "170 over" and "90" read
// "170/90". The limit on digits holds for both numbers, and a label such as "grade" before the
// first one rules the repair out.
TEST(CrossCommitOverSlash, TheTrailingOverIsDeletedBeforeTheSecondNumber) {
  expect_deletes(apply_cross_commit_trailing_over_slash,
                 {
                     {U"BP 170 over", U"90", U"/90", 5},
                     {U"her pressure was 170 over ", U"90 today", U"/90 today", 6},
                     {U"170 over", U"1000", U"1000", 0},  // at most three digits
                     {U"1700 over", U"90", U"90", 0},
                     {U"grade 3 over", U"6", U"6", 0},  // a labelled ratio takes Roman numerals
                     {U"", U"90", U"90", 0},
                 });
}

// Here "over" comes with the new commit, so nothing typed has to be taken back: the word becomes a
// slash and the text joins the tail. A number must follow, which keeps "over the weekend" as
// words.
TEST(CrossCommitOverSlash, ALeadingOverJoinsTheSecondNumber) {
  expect_joins(apply_cross_commit_leading_over_slash,
               {
                   {U"BP 170", U"over 90 mmHg", U"/90 mmHg", true},
                   {U"170", U"over the weekend", U"over the weekend", false},
                   {U"stage 2", U"over 4", U"over 4", false},
                   {U"170", U"", U"", false},
               });
  // This check gets the text in front of the first number. A closing "grade" or "stage" refuses
  // the slash, whatever its case and whichever blank follows it.
  EXPECT_TRUE(over_slash_seam_is_eligible(U"BP "));
  EXPECT_FALSE(over_slash_seam_is_eligible(U"murmur grade "));
  EXPECT_FALSE(over_slash_seam_is_eligible(U"Stage\t"));
}

// The first half of the unit is on screen already and must go before the abbreviation can replace
// the whole. For "mm of" that is 5 characters, and the blank after "55" stays to separate "mmHg".
// For "degrees" it is 8, because "°F" has to touch the number.
TEST(CrossCommitSplitUnit, ReplacesTheTypedHeadWithTheAbbreviation) {
  expect_deletes(apply_cross_commit_split_unit,
                 {
                     {U"55 mm of", U"mercury", U"mmHg", 5},
                     {U"72 beats per", U"minute", U"bpm", 9},
                     {U"55 mm", U"of mercury today", U"mmHg today", 2},
                     {U"36.8 degrees", U"Fahrenheit", U"\u00b0F", 8},  // a tight symbol takes the blank too
                     {U"55mm", U"hg", U"mmHg", 2},
                     {U"55 millimeters of", U"mercury", U"mmHg", 14},
                     {U"55 millimeters", U"of mercury", U"mmHg", 11},
                     {U"55 mm  ", U"hg", U"mmHg", 4},  // the tail's trailing blanks are deleted with the head
                     {U"the beats per", U"minute", U"minute", 0},  // no digit
                     {U"", U"mercury", U"mercury", 0},
                 });
}

// Bounds how far back the number may stand.
TEST(CrossCommitSplitUnit, NeedsADigitAmongTheLastFortyCharactersOfTheTail) {
  // The 5 opens a tail of 43 characters and so lies outside the last forty; the unit is left
  // alone.
  const std::u32string far = U"5 " + std::u32string(38, U'x') + U" mm";
  EXPECT_EQ(apply_cross_commit_split_unit(far, U"hg").delete_count, 0);
  const std::u32string near = U"5 mm";
  // The tail is even longer here, 45 characters, but its 5 is near the end, so the 2 characters of
  // "mm" are replaced. What matters is where the digit stands, not how long the tail is.
  EXPECT_EQ(apply_cross_commit_split_unit(std::u32string(40, U'x') + U" " + near, U"hg").delete_count, 2);
}

// Deletes "times" and any blanks after it but keeps the blank before it, giving "lisinopril x2
// weeks". The refused rows are other readings of the same words: an age after "at times", a second
// dimension after "2 cm", a fraction, and a number with a unit stuck to it.
TEST(CrossCommitDoseMultiplier, TurnsTimesAndACountIntoAMultiplier) {
  expect_deletes(apply_cross_commit_dose_multiplier,
                 {
                     {U"lisinopril times", U"2 weeks", U"x2 weeks", 5},
                     {U"oriented times", U"3.", U"x3.", 5},
                     {U"repeat times", U"one dose", U"x1 dose", 5},
                     {U"repeat TIMES", U"2 days", U"x2 days", 5},
                     {U"lisinopril times  ", U"2 weeks", U"x2 weeks", 7},
                     {U"repeat times", U"2.5 days", U"x2.5 days", 5},
                     {U"at times", U"45 year old", U"45 year old", 0},
                     {U"2 cm times", U"3 cm", U"3 cm", 0},
                     {U"times", U"2/3", U"2/3", 0},
                     {U"times", U"20mg", U"20mg", 0},
                     {U"", U"2 weeks", U"2 weeks", 0},
                 });
}

// Whether "one" is a number shows only when a unit or a dose form such as "tablet" follows. Its 3
// characters are then replaced by "1", and a known unit is shortened in the same step. "someone"
// is refused because "one" must be a whole word.
TEST(CrossCommitSpelledOne, DigitisesAOneThatTheNextCommitShowsToBeAQuantity) {
  expect_deletes(apply_cross_commit_spelled_one,
                 {
                     {U"take one", U"milligram daily", U"1 mg daily", 3},
                     {U"take one", U"tablet daily", U"1 tablet daily", 3},
                     {U"one", U"percent", U"1%", 3},
                     {U"take one ", U"milligram", U"1 mg", 4},
                     {U"someone", U"milligram", U"milligram", 0},
                     {U"the one", U"on the left", U"on the left", 0},
                     {U"", U"milligram", U"milligram", 0},
                     {U"take one", U"", U"", 0},
                 });
}

// Returns just the text, since the label in the tail stays as typed. The label picks the form: a
// plain "stage" turns 4a into IVA, GOLD keeps digits with a capital letter, and CKD keeps digits
// with a small one. A label too far before "stage" no longer counts, so 3 becomes III. "grade"
// needs a ratio out of 6 before it takes Roman numerals.
TEST(CrossCommitClinicalNumeral, WritesTheStageOrGradeNumeralInHouseForm) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"CKD stage", U"3B", U"3b"},
      {U"stage", U"3 b", U"3b"},
      {U"stage", U"4a", U"IVA"},
      {U"GOLD stage", U"4a", U"4A"},
      {U"stage", U"7b", U"7B"},
      {U"stage", U"2 disease", U"II disease"},  // the letter must stand alone
      {U"stage", U"2 a", U"IIA"},
      {U"CKD stage", U"4", U"4"},
      {U"stage", U"5", U"5"},
      {U"kidney disease stage", U"3", U"3"},
      {U"stage", U"3", U"III"},
      {U"CKD this text runs on well past forty characters before stage", U"3", U"III"},
      {U"grade", U"3 over 6 murmur", U"III/VI murmur"},
      {U"grade", U"2 out of 6", U"II/VI"},
      {U"grade", U"2", U"2"},
      {U"grade", U"7/8", U"7/8"},
      {U"stage", U" 3B", U" 3b"},  // leading blanks stay
      {U"", U"3", U"3"},
      {U"stage", U"", U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply_cross_commit_clinical_numeral(c.tail, c.text), c.expected) << show(c.tail, c.text);
  }
}

// Runs one seam through each of six repairs and then searches their log lines for the words around
// the units, and for the result "IVA".
TEST(CrossCommitSeams, RepairLinesCarryNoDictatedText) {
  base::log::Capture capture;
  apply_cross_commit_trailing_per_rate(U"glucose 110 mg per", U"deciliter daily");
  apply_cross_commit_range_conversion(U"aspirin 5 to", U"10 mg");
  apply_cross_commit_dose_multiplier(U"lisinopril times", U"2 weeks");
  apply_cross_commit_spelled_one(U"take one", U"milligram daily");
  apply_cross_commit_clinical_numeral(U"tumour stage", U"4a");
  apply_cross_commit_split_unit(U"pressure 55 mm of", U"mercury");
  const std::vector<std::string> lines = capture.messages("corvane.commit_postprocessor");
  // With no lines captured the loop below would pass without checking anything, so that case is
  // fatal.
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    // The list leaves out unit words such as "deciliter" and "mercury", so a repair may name the
    // unit it converted.
    for (const char* word : {"glucose", "daily", "lisinopril", "weeks", "aspirin", "take", "tumour", "IVA", "pressure"}) {
      EXPECT_EQ(line.find(word), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace corvane::postprocess
