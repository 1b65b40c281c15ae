#include "app/injection/text_value_edits.h"

#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

using app::TextRange;
using app::TextSelection;
using app::TextValue;
using app::TextValueEdits;

// U+1F600, two UTF-16 units.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

struct EditCase {
  const char* name;
  QString text;
  TextSelection before;
  std::function<TextValue(const TextValue&)> edit;
  QString expectedText;
  TextSelection after;
};

TextValue valueOf(const EditCase& c) { return TextValue{c.text, c.before, TextRange{2, 3}}; }

class TextValueEditsTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(TextValueEditsTest, GivesTheTextAndSelectionAndClearsComposing) {
  const EditCase& c = GetParam();
  const TextValue input = valueOf(c);
  const TextValue out = c.edit(input);
  EXPECT_EQ(out.text, c.expectedText);
  EXPECT_EQ(out.selection, c.after);
  if (out != input) {
    EXPECT_EQ(out.composing, TextRange{});
  }
  EXPECT_EQ(input, valueOf(c)) << "the input is never changed";
}

auto insert(const char* text) {
  return [t = QString::fromUtf8(text)](const TextValue& v) { return TextValueEdits::replaceSelection(v, t); };
}
auto word(bool extend, bool forward) {
  return [=](const TextValue& v) { return TextValueEdits::moveByWord(v, extend, forward); };
}
auto line(bool extend, bool toEnd) {
  return [=](const TextValue& v) { return TextValueEdits::moveToLineEdge(v, extend, toEnd); };
}
auto document(bool extend, bool toEnd) {
  return [=](const TextValue& v) { return TextValueEdits::moveToDocumentEdge(v, extend, toEnd); };
}
auto caret(int delta, bool extend) {
  return [=](const TextValue& v) { return TextValueEdits::moveCaretBy(v, delta, extend); };
}
const auto backspace = [](const TextValue& v) { return TextValueEdits::deleteBackward(v); };
const auto del = [](const TextValue& v) { return TextValueEdits::deleteForward(v); };

const QString kTwoWords = "alpha  beta";
const QString kCrLf = "one\r\ntwo";

const std::array kCases = {
    EditCase{"NeverHadACaretInsertsAtTheEnd", "abc", {-1, -1}, insert("d"), "abcd", {4, 4}},
    EditCase{"InsertReplacesTheSelection", "abcdef", {4, 1}, insert("XY"), "aXYef", {3, 3}},
    EditCase{"SelectionPastTheEndIsClamped", "abc", {1, 99}, insert("Z"), "aZ", {2, 2}},
    EditCase{"BackspaceAtZeroChangesNothing", "abc", {0, 0}, backspace, "abc", {0, 0}},
    EditCase{"DeleteAtTheEndChangesNothing", "abc", {3, 3}, del, "abc", {3, 3}},
    EditCase{"BackspaceDeletesOneCharacter", "abc", {2, 2}, backspace, "ac", {1, 1}},
    EditCase{"BackspaceDeletesASelection", "abcd", {3, 1}, backspace, "ad", {1, 1}},
    EditCase{"DeleteDeletesOneCharacter", "abc", {1, 1}, del, "ac", {1, 1}},
    EditCase{"BackspaceTakesTheWholePair", "a" + kEmoji, {3, 3}, backspace, "a", {1, 1}},
    EditCase{"DeleteTakesTheWholePair", kEmoji + "b", {0, 0}, del, "b", {0, 0}},
    EditCase{"LeftStepsOverThePair", "a" + kEmoji + "b", {3, 3}, caret(-1, false), "a" + kEmoji + "b", {1, 1}},
    EditCase{"RightStepsOverThePair", "a" + kEmoji + "b", {1, 1}, caret(1, false), "a" + kEmoji + "b", {3, 3}},
    EditCase{"RightFromInsideAPairLeavesIt", kEmoji, {1, 1}, caret(1, false), kEmoji, {2, 2}},
    EditCase{"LeftMovesFromTheExtent", "abcdef", {4, 2}, caret(-1, false), "abcdef", {1, 1}},
    EditCase{"ShiftRightKeepsTheBase", "abcdef", {1, 3}, caret(1, true), "abcdef", {1, 4}},
    EditCase{"CaretMovesClampAtTheEnds", "ab", {1, 1}, caret(5, false), "ab", {2, 2}},
    EditCase{"CtrlLeftFromInsideTheSecondWord", kTwoWords, {9, 9}, word(false, false), kTwoWords, {7, 7}},
    EditCase{"CtrlRightFromInsideTheFirstWord", kTwoWords, {2, 2}, word(false, true), kTwoWords, {7, 7}},
    EditCase{"ShiftCtrlRightExtendsFromTheExtent", kTwoWords, {0, 2}, word(true, true), kTwoWords, {0, 7}},
    EditCase{"PunctuationMovesWithItsWord", "end. next", {5, 5}, word(false, false), "end. next", {0, 0}},
    EditCase{"HomeOnTheFirstLine", "one\ntwo", {2, 2}, line(false, false), "one\ntwo", {0, 0}},
    EditCase{"HomeOnTheSecondLine", "one\ntwo", {6, 6}, line(false, false), "one\ntwo", {4, 4}},
    EditCase{"EndOnTheLastLine", "one\ntwo", {5, 5}, line(false, true), "one\ntwo", {7, 7}},
    EditCase{"EndStopsAfterTheCarriageReturn", kCrLf, {1, 1}, line(false, true), kCrLf, {4, 4}},
    EditCase{"ShiftEndExtends", "one\ntwo", {1, 1}, line(true, true), "one\ntwo", {1, 3}},
    EditCase{"CtrlHome", "one\ntwo", {5, 5}, document(false, false), "one\ntwo", {0, 0}},
    EditCase{"ShiftCtrlEnd", "one\ntwo", {5, 2}, document(true, true), "one\ntwo", {5, 7}},
};

INSTANTIATE_TEST_SUITE_P(Edits, TextValueEditsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextValueEditsScanTest, WordAndLineScansClampTheirPosition) {
  EXPECT_EQ(TextValueEdits::previousWordStart("ab cd", -4), 0);
  EXPECT_EQ(TextValueEdits::nextWordStart("ab cd", 40), 5);
  EXPECT_EQ(TextValueEdits::lineStart("a\nb", 99), 2);
  EXPECT_EQ(TextValueEdits::lineEnd("a\nb", -1), 1);
  EXPECT_EQ(TextValueEdits::nextWordStart("a\t\r\n b", 0), 5) << "all four separators are one run";
}

}  // namespace
