#include "app/injection/reconcile/words_only_reconciler.h"

#include <string>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

struct ReconcileCase {
  const char* name;
  const char32_t* live;
  const char32_t* final;
  const char32_t* text;
  std::string summary;
};

TEST(ReconcileWordsOnly, RewritesOnlyTheWordsThatDiffer) {
  const ReconcileCase cases[] = {
      {"final's capital and full stop not taken", U"the patient has a fever", U"The patient has a mild fever.",
       U"the patient has a mild fever", "sub=0 ins=1 del=0 join=0 brk=0"},
      {"deleted word between numbers becomes the joiner", U"BP 120 over 80", U"BP 120/80", U"BP 120/80",
       "sub=0 ins=0 del=1 join=1 brk=0"},
      {"no joiner across punctuation", U"BP 120 over, 80", U"BP 120/80", U"BP 120, 80",
       "sub=0 ins=0 del=1 join=0 brk=0"},
      {"numeric separator inside an equal run", U"98 6 degrees", U"98.6 degrees", U"98.6 degrees",
       "sub=0 ins=0 del=0 join=1 brk=0"},
      {"a full stop between letters joins nothing", U"see a b now", U"see a.b now", U"see a b now",
       "sub=0 ins=0 del=0 join=0 brk=0"},
      {"a trailing word deleted with the space before", U"sats 98 percent", U"sats 98%", U"sats 98",
       "sub=0 ins=0 del=1 join=0 brk=0"},
      {"the final's line break taken", U"plan one two three", U"plan one two\nthree", U"plan one two\nthree",
       "sub=0 ins=0 del=0 join=0 brk=1"},
      {"a live line break left alone", U"plan one two\nthree", U"plan one two\n\nthree", U"plan one two\nthree",
       "sub=0 ins=0 del=0 join=0 brk=0"},
      {"replacement keeps a capitalised live word", U"Fever is high today", U"fevers is high today",
       U"Fevers is high today", "sub=1 ins=0 del=0 join=0 brk=0"},
      {"replacement keeps a lower-case live word", U"the fever is high", U"the Fevers is high",
       U"the fevers is high", "sub=1 ins=0 del=0 join=0 brk=0"},
      {"inserted capital lowered mid-sentence", U"pain in the knee", U"pain in the Left knee",
       U"pain in the left knee", "sub=0 ins=1 del=0 join=0 brk=0"},
      {"inserted capital kept after a full stop", U"pain. knee is fine", U"pain. Left knee is fine",
       U"pain. Left knee is fine", "sub=0 ins=1 del=0 join=0 brk=0"},
      {"inserted before the first word takes its capital", U"Patient has fever", U"The patient has fever",
       U"The patient has fever", "sub=0 ins=1 del=0 join=0 brk=0"},
      {"inserted after a joiner of the final", U"BP 120 today", U"BP 120/80 today", U"BP 120/80 today",
       "sub=0 ins=1 del=0 join=1 brk=0"},
      {"last word deleted, its comma stays", U"Hello, world", U"Hello", U"Hello,", "sub=0 ins=0 del=1 join=0 brk=0"},
      {"first word deleted with the space after", U"um the patient", U"the patient", U"the patient",
       "sub=0 ins=0 del=1 join=0 brk=0"},
      {"middle word deleted with the space before", U"word one, two", U"word two", U"word, two",
       "sub=0 ins=0 del=1 join=0 brk=0"},
      {"repeat across a line break: the earlier copy goes", U"the\nthe patient", U"the patient", U"\nthe patient",
       "sub=0 ins=0 del=1 join=0 brk=0"},
      {"a replacement never spans a line break", U"pain left\nknee today", U"pain leg today",
       U"pain left\nknee today", "sub=0 ins=0 del=0 join=0 brk=0"},
      {"punctuation and spacing of the field stay", U"Temp  38.5, pulse; fine", U"temp 38 5 pulse is fine",
       U"Temp  38.5, pulse is; fine", "sub=0 ins=1 del=0 join=0 brk=0"},
  };
  for (const ReconcileCase& c : cases) {
    const WordsOnlyMergeResult result = reconcileWordsOnly(c.live, c.final);
    EXPECT_TRUE(result->applied) << c.name;
    EXPECT_EQ(toUtf8(result->text), toUtf8(c.text)) << c.name;
    EXPECT_EQ(wordsOnlySummary(result), c.summary) << c.name;
  }
}

struct RefusalCase {
  const char* name;
  const char32_t* live;
  const char32_t* final;
  std::string summary;
};

TEST(ReconcileWordsOnly, RefusesWhenTooFewWordsAreShared) {
  const RefusalCase cases[] = {
      {"under 60 % of the smaller count", U"alpha beta gamma delta", U"one two three delta",
       "sub=0 ins=0 del=0 join=0 brk=0 skipped=anchored=1 existing=4 final=4"},
      {"under 40 % of the larger count", U"pain knee", U"pain knee a b c d",
       "sub=0 ins=0 del=0 join=0 brk=0 skipped=anchored=2 existing=2 final=6"},
      {"no live words", U" , ", U"the patient", "sub=0 ins=0 del=0 join=0 brk=0 skipped=empty"},
      {"no final words", U"the patient", U"", "sub=0 ins=0 del=0 join=0 brk=0 skipped=empty"},
  };
  for (const RefusalCase& c : cases) {
    const WordsOnlyMergeResult result = reconcileWordsOnly(c.live, c.final);
    EXPECT_FALSE(result->applied) << c.name;
    EXPECT_EQ(result->text, Text(c.live)) << c.name;
    EXPECT_EQ(wordsOnlySummary(result), c.summary) << c.name;
  }
}

// A long turn is compared whole: its one misheard word is rewritten.
TEST(ReconcileWordsOnly, ALongTurnIsComparedWhole) {
  Text live;
  Text final;
  for (int i = 0; i < 1200; ++i) {
    const Text word = U"w" + toText(std::to_string(i)) + U" ";
    live += i == 700 ? Text(U"fever ") : word;
    final += word;
  }
  const WordsOnlyMergeResult result = reconcileWordsOnly(live, final);
  ASSERT_TRUE(result->applied);
  EXPECT_EQ(result->text, final);
}

TEST(PlanWordsOnlyTurnReplacement, LogsTheSummaryAndRefusesAMismatch) {
  test::RecordedLogging logging;
  const TurnReplacementPlan applied =
      planWordsOnlyTurnReplacement(U"the patient has a fever", 4, U"The patient has a mild fever.", logging.service);
  ASSERT_TRUE(std::holds_alternative<Text>(applied));
  EXPECT_EQ(std::get<Text>(applied), U"the patient has a mild fever");

  const TurnReplacementPlan refused = planWordsOnlyTurnReplacement(U"the patient", 5, U"", logging.service);
  ASSERT_TRUE(std::holds_alternative<ReconcileRefusal>(refused));
  EXPECT_EQ(std::get<ReconcileRefusal>(refused)->code, U"words_only_mismatch");

  EXPECT_EQ(logging.messages("TextInjectionOrchestrator", LogLevel::info),
            (std::vector<std::string>{"Turn reconcile (words only) turn=4: sub=0 ins=1 del=0 join=0 brk=0",
                                      "Turn reconcile (words only) turn=5: sub=0 ins=0 del=0 join=0 brk=0 "
                                      "skipped=empty"}));
}

struct CaseCase {
  const char32_t* first;
  const char32_t* second;
  const char32_t* result;
};

TEST(CaseHelpers, CaseForContextLowersCapitalsMidSentence) {
  const CaseCase cases[] = {
      {U"Left", U"pain in", U"left"},      {U"Left", U"pain.", U"Left"},   {U"Left", U"pain:\n  ", U"Left"},
      {U"Left", U"pain\n", U"Left"},       {U"Left", U"Why? ", U"Left"},   {U"Left", U"", U"left"},
      {U"BP", U"pain in", U"BP"},          {U"left", U"pain.", U"left"},   {U"\u00C9cole", U"la", U"\u00E9cole"},
  };
  for (const CaseCase& c : cases) {
    EXPECT_EQ(toUtf8(caseForContext(c.first, c.second)), toUtf8(c.result)) << toUtf8(c.first) << " after "
                                                                            << toUtf8(c.second);
  }
}

TEST(CaseHelpers, AdaptWordCaseFollowsTheLiveWord) {
  const CaseCase cases[] = {
      {U"fever", U"Fevers", U"fevers"}, {U"Fever", U"fevers", U"Fevers"}, {U"BP", U"bp", U"bp"},
      {U"Fever", U"BP", U"BP"},         {U"fever", U"BP", U"BP"},         {U"Fever", U"Fevers", U"Fevers"},
  };
  for (const CaseCase& c : cases) {
    EXPECT_EQ(toUtf8(adaptWordCase(c.first, c.second)), toUtf8(c.result)) << toUtf8(c.first) << " / "
                                                                           << toUtf8(c.second);
  }
}

}  // namespace
}  // namespace app
