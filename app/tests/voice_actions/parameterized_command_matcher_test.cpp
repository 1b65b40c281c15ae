#include "app/voice_actions/matching/parameterized_command_matcher.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using A = VoiceCommandAction;

struct ParamCase {
  const char* name;
  const char32_t* text;
  std::optional<A> action;
  const char32_t* before = U"";
  const char32_t* after = U"";
  std::optional<Text> target = std::nullopt;
};

class ParameterizedMatchTest : public testing::TestWithParam<ParamCase> {};

TEST_P(ParameterizedMatchTest, FindsTheCommand) {
  const ParamCase& c = GetParam();
  const auto match = ParameterizedCommandMatcher{}.bestMatch(c.text);
  if (!c.action) {
    EXPECT_FALSE(match) << toUtf8(match->phrase);
    return;
  }
  ASSERT_TRUE(match);
  EXPECT_EQ(match->action, *c.action);
  EXPECT_EQ(match->textBefore, c.before);
  EXPECT_EQ(match->textAfter, c.after);
  if (c.target) {
    EXPECT_EQ(match->arguments->text, c.target);
  }
  EXPECT_FALSE(match->crossChunk);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParameterizedMatchTest,
    testing::Values(ParamCase{"GoTo", U"go to the summary", A::goToText, U"", U"", Text{U"the summary"}},
                    ParamCase{"GoToAfterTooManyWords", U"I want to go to the summary", std::nullopt},
                    ParamCase{"CopyAtTheStart", U"copy the plan", A::copyText},
                    ParamCase{"CopyAfterWords", U"please copy the plan", std::nullopt},
                    ParamCase{"CopyAfterASentence", U"Done. Copy the plan", A::copyText, U"Done"},
                    ParamCase{"SelectRange", U"select left kidney through the end", A::selectRange},
                    ParamCase{"SelectThat", U"select that", A::selectLastWord},
                    ParamCase{"Delete", U"delete the rash", A::deleteLastOccurrence, U"", U"", Text{U"the rash"}},
                    ParamCase{"Dictation", U"the patient is stable", std::nullopt},
                    ParamCase{"Empty", U"", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ParameterizedCommandMatcherTest, ARangeIsOneSelectionOfBothPhrases) {
  const auto match = ParameterizedCommandMatcher{}.bestMatch(U"select left kidney through the end");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->arguments->start, Text{U"left kidney"});
  EXPECT_EQ(match->arguments->end, Text{U"the end"});
}

TEST(ParameterizedCommandMatcherTest, ExcludedKeysAreNeverReturned) {
  EXPECT_FALSE(ParameterizedCommandMatcher{}.bestMatch(U"copy the plan", {U"copy"}));
}

TEST(ParameterizedCommandMatcherTest, AcrossCommits) {
  struct Case {
    const char* name;
    const char32_t* held;
    const char32_t* commit;
    std::optional<A> action;
    std::int64_t consumed;
  };
  for (const auto& c : {Case{"SelectMayCross", U"please select the", U"left kidney", A::selectText, 11},
                        Case{"DeleteMayNotCross", U"now delete the", U"rash", std::nullopt, 0},
                        Case{"CopyAfterAHeldDeterminer", U"the", U"copy of the plan", std::nullopt, 0}}) {
    CommandLookbackBuffer buffer;
    buffer.joinWithHeld(U"x");
    buffer.recordTail(U"x", Text{c.held});
    const CommandLookbackText lookback = buffer.joinWithHeld(c.commit);
    const auto match = ParameterizedCommandMatcher{}.bestMatch(lookback.joined, {}, lookback);
    if (!c.action) {
      EXPECT_FALSE(match) << c.name;
      continue;
    }
    ASSERT_TRUE(match) << c.name;
    EXPECT_EQ(match->action, *c.action) << c.name;
    EXPECT_TRUE(match->crossChunk) << c.name;
    EXPECT_EQ(match->lookbackConsumed, c.consumed) << c.name;
    EXPECT_EQ(match->textBefore, U"") << c.name;
  }
}

TEST(ParameterizedCommandMatcherTest, Continuation) {
  struct Case {
    const char32_t* text;
    bool continues;
  };
  for (const auto& c : {Case{U"through the end", true}, Case{U"Through", true},
                        Case{U"Patient is stable today", false}, Case{U"The last paragraph", true},
                        Case{U"the first sentence", true}, Case{U"one two three four five six seven eight nine", false},
                        Case{U"", false}, Case{U"  ", false}}) {
    EXPECT_EQ(ParameterizedCommandMatcher::looksLikeContinuation(c.text), c.continues) << toUtf8(c.text);
  }
}

TEST(ParameterizedCommandMatcherTest, LogFormsGiveTheArgumentsShapesNeverTheirWords) {
  EXPECT_EQ(formatCommandArgs(VoiceCommandArgs({.text = Text{U"lisinopril"}})), "text=\u203910 chars\u203a");
  EXPECT_EQ(formatCommandArgs(VoiceCommandArgs{}), "none");
  EXPECT_EQ(formatCommandArgs(VoiceCommandArgs({.start = Text{U"a"}, .end = Text{U"two weeks"}})),
            "start=\u20391 char\u203a, end=\u20399 chars\u203a");
}

}  // namespace
}  // namespace app
