#include "app/injection/voice/voice_phrases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace app::test {
namespace {

using A = VoiceCommandAction;

struct PhraseCase {
  const char32_t* text;
  bool punctuationOnly;
  bool attaches;
  bool navigationUnit;
};

TEST(VoicePhrasesTest, PunctuationAndNavigationPhrases) {
  const std::vector<PhraseCase> cases{
      {U"", false, false, false},
      {U" ", true, false, false},
      {U", .", true, true, false},
      {U" -)", true, false, false},
      {U"]}\u00a0!", true, true, false},
      {U"a.", false, false, false},
      {U".a", false, true, false},
      {U"\u2026", false, false, false},
      {U"New Paragraph", false, false, true},
      {U"next line", false, false, true},
      {U"NEW SECTION", false, false, true},
      {U"newline", false, false, true},
      {U"comma", false, false, false},
  };
  for (const PhraseCase& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    EXPECT_EQ(isPunctuationOnly(c.text), c.punctuationOnly);
    EXPECT_EQ(startsWithAttachingPunctuation(c.text), c.attaches);
    EXPECT_EQ(parseNavigationUnit(c.text), c.navigationUnit);
  }
}

TEST(VoicePhrasesTest, LastNonSpaceIndexBeforeAnOffset) {
  struct Case {
    const char32_t* text;
    std::int64_t offset;
    std::optional<std::int64_t> index;
  };
  const std::vector<Case> cases{
      {U"ab  ", 4, 1},
      {U"   ", 3, std::nullopt},
      {U"", 5, std::nullopt},
      // An offset past the text starts from its last character.
      {U"ab", 40, 1},
      // The character at the offset itself is not examined.
      {U"a b", 2, 0},
      {U"a\n\t", 3, 0},
      {U"ab", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.text) + " @" + std::to_string(c.offset));
    EXPECT_EQ(lastNonSpaceIndexBefore(c.text, c.offset), c.index);
  }
}

TEST(VoicePhrasesTest, SentenceMarksAreSingleMarks) {
  for (const char32_t* mark : {U".", U",", U"!", U"?", U";", U":"}) EXPECT_TRUE(isSentenceMark(mark)) << toUtf8(mark);
  for (const char32_t* other : {U"", U"..", U"-", U")", U"a", U" ."}) {
    EXPECT_FALSE(isSentenceMark(other)) << toUtf8(other);
  }
}

TEST(VoicePhrasesTest, OnlyTheInsertingActionsAreNotEditing) {
  for (const A action : {A::insertMacro, A::insertPunctuation, A::insertNewline}) {
    EXPECT_FALSE(isEditingAction(action)) << memberName(action);
  }
  for (const A action : {A::insertTab, A::insertShiftTab, A::pressTab, A::moveCaretEnd, A::deleteLastWord, A::capsOn}) {
    EXPECT_TRUE(isEditingAction(action)) << memberName(action);
  }
}

struct VisibleCase {
  const char* name;
  const char32_t* text;
  std::int64_t caret;
  const char32_t* injected;
  bool visible;
};

TEST(VoicePhrasesTest, InjectedTextVisibleBeforeCaret) {
  const std::vector<VisibleCase> cases{
      {"empty", U"abc", 3, U"", true},
      {"same words, case and spacing aside", U"Heart  rate\t72 ", 15, U"heart rate 72", true},
      {"words after the caret", U"abc def", 3, U"def", false},
      {"other words", U"Hello", 5, U"world", false},
      {"the last 32 characters are enough", U"0123456789abcdefghijklmnopqrstuvwxyz", 36,
       U"XXXX456789abcdefghijklmnopqrstuvwxyz", true},
      {"fewer than 32 must all be there", U"bcdef", 5, U"abcdef", false},
      {"spaces", U"ab", 2, U"  ", true},
      {"a line break before the caret", U"ab\n", 3, U" \n", true},
      {"a CR before the caret", U"ab\r", 3, U"\n", true},
      {"no line break before the caret", U"ab ", 3, U"\n", false},
      // Only a line feed asks for a line break before the caret.
      {"a lone CR", U"ab", 2, U"\r", true},
  };
  for (const VisibleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FocusedTextInfo read({.text = c.text, .caret = c.caret, .selectionStart = c.caret, .selectionEnd = c.caret});
    EXPECT_EQ(injectedTextVisibleBeforeCaret(read, c.injected), c.visible);
  }
}

}  // namespace
}  // namespace app::test
