/*
 * Runs three rules for voice command text against fixed tables of cases: moving a spoken number
 * behind a currency sign, dropping a trigger word repeated after its command, and telling a
 * command that is still incomplete. The middle test first runs the real matcher, because the rule
 * needs the matched command and its end position. Each failure prints the input text.
 */
#include "app/voice_actions/matching/voice_command_rules.h"

#include <gtest/gtest.h>

#include "app/voice_actions/matching/command_phrase_matcher.h"

namespace app {
namespace {

TEST(VoiceCommandRulesTest, PrefixSymbolMovesTheNumberBehindTheSign) {
  struct Case {
    const char32_t* before;
    const char32_t* newBefore;
    const char32_t* replacement;
  };
  // The number moves only from the end of the text: "it costs 5" leaves "it costs" and gives "$5".
  // Without a number there, the sign stands alone and the text before it stays whole.
  for (const auto& c : {Case{U"it costs 5", U"it costs", U"$5"}, Case{U"pay 1,250.50 ", U"pay", U"$1,250.50"},
                        Case{U"12", U"", U"$12"}, Case{U"no number", U"no number", U"$"}, Case{U"", U"", U"$"}}) {
    const auto [before, replacement] = applyPrefixSymbol(c.before, U"$");
    EXPECT_EQ(before, c.newBefore) << toUtf8(c.before);
    EXPECT_EQ(replacement, c.replacement) << toUtf8(c.before);
  }
}

TEST(VoiceCommandRulesTest, EchoedTriggerWordIsDroppedAsAWholeWordOnly) {
  struct Case {
    const char32_t* text;
    const char32_t* after;
  };
  const CommandPhraseMatcher matcher([] { return false; });
  // "scratch that that was wrong" loses the second "that" and the blank after it, while "lines"
  // stays after "delete line" because it merely begins with the trigger word. After "new line",
  // the repeated "line" is kept, leading blank included.
  for (const auto& c : {Case{U"scratch that that was wrong", U"was wrong"}, Case{U"delete line lines", U"lines"},
                        Case{U"new line line two", U" line two"}, Case{U"Scratch that. That one", U"one"}}) {
    const auto match = matcher.findBestMatch(c.text);
    // An assertion, not an expectation: the next statement dereferences the match.
    ASSERT_TRUE(match) << toUtf8(c.text);
    EXPECT_EQ(dropEchoedTriggerWord(match->textAfter, *match->command, c.text, match->matchEnd), c.after)
        << toUtf8(c.text);
  }
}

TEST(VoiceCommandRulesTest, IncompleteStarters) {
  struct Case {
    const char32_t* text;
    bool held;
  };
  // Punctuation and doubled blanks don't hide a starter, a trailing "through" or "thru" reopens a
  // complete selection, and "selection" doesn't count as "select".
  for (const auto& c : {Case{U"Select.", true}, Case{U"delete", true}, Case{U"go  to", true},
                        Case{U"select the left kidney through", true}, Case{U"Select the cyst thru", true},
                        Case{U"select the left kidney", false}, Case{U"selection", false}, Case{U"...", false},
                        Case{U"", false}}) {
    EXPECT_EQ(isIncompleteStarter(c.text), c.held) << toUtf8(c.text);
  }
  EXPECT_EQ(stripTrailingPunct(U"  Select.!? "), U"Select");
}

}  // namespace
}  // namespace app
