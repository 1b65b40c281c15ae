/*
 * Runs the candidate heuristics over a table of edits and dictionary entries, and checks the
 * phonetic key one of the rules rests on. Each row names the single code expected, so a row that
 * breaks several rules also fixes their order. The verdict is a variant, flattened to text so that
 * acceptance and each rejection compare alike.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/postedit/learning/candidate_heuristics.h"

namespace {

using app::PersonalDictionaryEntry;
using app::Text;

PersonalDictionaryEntry entry(Text misspelled, Text correct) {
  return PersonalDictionaryEntry({.id = 1, .misspelledText = std::move(misspelled), .correctText = std::move(correct)});
}

// `get_if` gives null when the variant holds something other than a rejection, and that reads as
// "accept".
std::string outcome(const app::HeuristicVerdict& verdict) {
  if (const auto* rejected = std::get_if<app::HeuristicVerdictReject>(&verdict)) {
    return app::heuristicRejectCode((*rejected)->reason);
  }
  return "accept";
}

TEST(CandidateHeuristicsTest, FirstFailingRuleDecides) {
  const struct {
    Text original, edited;
    std::vector<PersonalDictionaryEntry> entries;
    // The dictionary rows share one edit and differ in the entry. The same pair in other letter
    // case is already known, the same misspelling with another correction is taken, and the pair
    // swapped is a reverse. "hipertensian" matches neither text and collides by sound alone.
    std::string expected;
  } rows[] = {
      {U"hypertention", U"hypertension", {}, "accept"},
      {U"the", U"a", {}, "TOKEN_TOO_SHORT"},
      // The number rule comes before the length rule.
      {U"5 mg", U"10 mg", {}, "NUMERIC_TOKEN"},
      {U"tylenol", U"Tylenol", {}, "CASE_ONLY"},
      {U"Tylenol", U"tylenol", {}, "CASE_ONLY"},
      {U"knee,", U"knee.", {}, "PUNCTUATION_ONLY"},
      {U"  ", U"new", {}, "INSERTION_OR_DELETION"},
      {U"one two three", U"one", {}, "SPAN_TOO_LONG"},
      {U"kidney", U"spleen", {}, "NOT_SIMILAR"},
      {U"hypertention", U"hypertension", {entry(U"HYPERTENTION", U"Hypertension")}, "ALREADY_IN_DICTIONARY"},
      {U"hypertention", U"hypertension", {entry(U"hypertention", U"hypertensive")}, "TRIGGER_ALREADY_MAPPED"},
      {U"hypertention", U"hypertension", {entry(U"hypertension", U"hypertention")}, "REVERSE_OF_EXISTING"},
      {U"hypertention", U"hypertension", {entry(U"hipertensian", U"hypertensian")}, "PHONETIC_COLLISION"},
      // An entry whose correct text is the edit itself is no collision.
      {U"hypertention", U"hypertension", {entry(U"hipertension", U"Hypertension")}, "accept"},
  };
  const app::CandidateHeuristics heuristics;
  for (const auto& row : rows) {
    // The edited text goes first and the original last. Both are `Text`, so swapping them would
    // still compile.
    EXPECT_EQ(outcome(heuristics.evaluate(row.edited, row.entries, row.original)), row.expected)
        << app::toUtf8(row.original) << " -> " << app::toUtf8(row.edited);
  }
}

TEST(CandidateHeuristicsTest, PhoneticKeyIsThePrimaryCodeAtMostSixLong) {
  EXPECT_EQ(app::primaryPhoneticKey(U""), "");
  EXPECT_LE(app::primaryPhoneticKey(U"hypertension").size(), 6u);
  // A changed vowel leaves the key as it was, which lets the collision row above match a
  // differently spelled entry.
  EXPECT_EQ(app::primaryPhoneticKey(U"hypertension"), app::primaryPhoneticKey(U"hypertensian"));
}

}  // namespace
