#include "app/injection/reconcile/full_turn_merge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

constexpr std::string_view kTag = "TextInjectionOrchestrator";

// "w0 w1 ... w<count-1>" with the given prefix.
Text words(int count, std::u32string_view prefix, int first = 0) {
  Text out;
  for (int i = first; i < first + count; ++i) {
    if (!out.empty()) out += U' ';
    out += prefix;
    out += toText(std::to_string(i));
  }
  return out;
}

struct UnanchoredCase {
  const char* name;
  Text live;
  Text final;
  bool unanchored;
  std::string logged;  // the stats of the log line, when unanchored
};

TEST(IsTurnUnanchored, RefusesLiveTextsThatShareTooFewWords) {
  const UnanchoredCase cases[] = {
      {"five live words are never judged", words(5, U"a"), words(12, U"b"), false, ""},
      {"two of twelve anchored", words(10, U"a"), words(2, U"a") + U" " + words(10, U"b"), true,
       "anchored=2 existing=10 final=12"},
      {"three of twelve anchored", words(10, U"a"), words(3, U"a") + U" " + words(9, U"b"), false, ""},
      {"empty final against six words", words(6, U"a"), U"", true, "anchored=0 existing=6 final=0"},
      // The final retracts a short turn's provisional words.
      {"empty final against five words", words(5, U"a"), U"", false, ""},
      {"blank final against a short turn", U" the patient", U" \n ", false, ""},
      // A long turn is judged as a short one: compared whole.
      {"a long turn with its final", words(1200, U"a"), words(1200, U"a") + U" more", false, ""},
      {"a long turn against another text", words(1200, U"a"), words(1200, U"b"), true,
       "anchored=0 existing=1200 final=1200"},
  };
  for (const UnanchoredCase& c : cases) {
    test::RecordedLogging logging;
    EXPECT_EQ(isTurnUnanchored(c.live, 7, c.final, logging.service), c.unanchored) << c.name;
    const auto lines = logging.messages(kTag, LogLevel::info);
    if (c.unanchored) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(lines[0], "Turn reconcile skipped (reconcile_skipped_unanchored) turn=7: " + c.logged) << c.name;
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }
}

TEST(PlanFullTurnReplacement, RefusesOrMerges) {
  test::RecordedLogging logging;
  const TurnReplacementPlan refused = planFullTurnReplacement(words(6, U"a"), 2, U"", logging.service);
  ASSERT_TRUE(std::holds_alternative<ReconcileRefusal>(refused));
  EXPECT_EQ(std::get<ReconcileRefusal>(refused)->code, U"reconcile_skipped_unanchored");

  // A short turn's empty final takes its words out, keeping its separator.
  const TurnReplacementPlan retracted = planFullTurnReplacement(U" we saw", 2, U"", logging.service);
  ASSERT_TRUE(std::holds_alternative<Text>(retracted));
  EXPECT_EQ(std::get<Text>(retracted), U" ");

  const TurnReplacementPlan merged = planFullTurnReplacement(U" we saw", 2, U"We saw it", logging.service);
  ASSERT_TRUE(std::holds_alternative<Text>(merged));
  EXPECT_EQ(std::get<Text>(merged), U" We saw it");
}

struct MergeCase {
  const char* name;
  const char32_t* live;
  const char32_t* final;
  const char32_t* merged;
};

TEST(MergeFinalIntoLiveSlice, KeepsTheSlicesSeparatorsAndLineBreaks) {
  const MergeCase cases[] = {
      {"leading space kept", U" we saw", U"We saw it", U" We saw it"},
      {"leading full stop and space kept", U". Then", U"Then we", U". Then we"},
      {"final with its own punctuation", U" and then ", U", and then", U", and then "},
      {"trailing whitespace kept", U"we saw  ", U"We saw it", U"We saw it  "},
      {"final's own trailing space wins", U"we saw ", U"We saw it ", U"We saw it "},
      {"two leading line feeds kept", U"\n\nnext line", U"Next line", U"\n\nNext line"},
      {"final's line feed replaces a leading space", U" next", U"\nNext", U"\nNext"},
      {"live line feed beats the final's", U"\nnext", U"\n\nNext", U"\nNext"},
      {"line break restored between the same words", U"one two\nthree", U"one two three", U"one two\nthree"},
      {"three line feeds come back as two", U"one two\n\n\nthree", U"one two three", U"one two\n\nthree"},
      {"CR LF comes back as a line feed", U"one two\r\nthree", U"one two three", U"one two\nthree"},
      {"break dropped when its words part", U"one\ntwo", U"one three two", U"one three two"},
      {"breaks placed in order, once each", U"a b\nc a b\nc", U"a b c a b c", U"a b\nc a b\nc"},
      {"loose match of punctuated words", U"the visit.\nNext week", U"The visit next week", U"The visit\nnext week"},
      {"invisible characters dropped", U"\u200B we\uFFFC saw", U"We saw", U" We saw"},
  };
  for (const MergeCase& c : cases) {
    EXPECT_EQ(toUtf8(mergeFinalIntoLiveSlice(c.live, c.final)), toUtf8(c.merged)) << c.name;
  }
}

TEST(LineBreakRunsBetweenTokens, CountsLineFeedsBetweenNonSpaceRuns) {
  const std::vector<LineBreakRun> runs = lineBreakRunsBetweenTokens(U"Plan:\r\n\r\n- rest\rthen  more \n");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->before, U"Plan:");
  EXPECT_EQ(runs[0]->after, U"-");
  EXPECT_EQ(runs[0]->count, 2);
  EXPECT_EQ(runs[1]->before, U"rest");
  EXPECT_EQ(runs[1]->after, U"then");
  EXPECT_EQ(runs[1]->count, 1);
  EXPECT_TRUE(lineBreakRunsBetweenTokens(U"\n\nlead and trail\n").empty());
}

}  // namespace
}  // namespace app
