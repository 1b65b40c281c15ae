/*
 * Turns a text selection that contains {{label}} tokens into a macro session and checks where its
 * offsets are counted from. The session remembers the selection's place in the field, while its
 * placeholders are measured from the start of the selected text.
 */
#include "app/dictation/flow/flow_selection_macro.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(FlowSelectionMacroTest, SelectionTokensBecomePlaceholders) {
  const FocusedTextInfo info({.text = U"Note: BP {{BP}}, HR {{HR}} end", .selectionStart = 6, .selectionEnd = 26});
  const auto macro = macroFromSelection(info);
  ASSERT_TRUE(macro);
  EXPECT_EQ((*macro)->text, U"BP {{BP}}, HR {{HR}}");
  EXPECT_EQ((*macro)->sourceText, (*macro)->text);
  EXPECT_EQ((*macro)->anchorOffset, 6);
  ASSERT_EQ((*macro)->placeholders.size(), 2u);
  const Placeholder& second = *(*macro)->placeholders[1];
  EXPECT_EQ(second->index, 1);
  EXPECT_EQ(second->label, U"HR");
  // {{HR}} starts at 20 in the field; less the selection start of 6 that is 14, and the 6
  // character token ends at 20.
  EXPECT_EQ(second->start, 14);
  EXPECT_EQ(second->end, 20);
  EXPECT_FALSE(second->filled);
}

// No session comes from a bare caret, even one inside a token, from a selection without tokens, or
// from a range whose end lies before its start.
TEST(FlowSelectionMacroTest, NothingToAttach) {
  EXPECT_FALSE(macroFromSelection(FocusedTextInfo({.text = U"{{BP}}", .selectionStart = 2, .selectionEnd = 2})));
  EXPECT_FALSE(macroFromSelection(FocusedTextInfo({.text = U"plain text", .selectionStart = 0, .selectionEnd = 5})));
  EXPECT_FALSE(macroFromSelection(FocusedTextInfo({.text = U"{{BP}}", .selectionStart = 6, .selectionEnd = 0})));
}

}  // namespace
}  // namespace app
