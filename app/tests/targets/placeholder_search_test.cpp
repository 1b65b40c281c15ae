// Blanks found in a field read from an EHR target, from the caret, with
// wrap-around, and the read with the blank selected.
#include "app/targets/placeholder_search.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

FocusedTextInfo readOf(Text text, std::int64_t caret, std::int64_t sliceStart = 0) {
  return FocusedTextInfo({.text = std::move(text),
                          .caret = caret,
                          .selectionStart = caret,
                          .selectionEnd = caret,
                          .windowed = sliceStart > 0,
                          .textSliceStartOffset = sliceStart});
}

// start-end "text" "label", or "none".
std::string shown(const std::optional<PlaceholderMatch>& match) {
  if (!match) return "none";
  return std::to_string((*match)->start) + "-" + std::to_string((*match)->end) + " " + inQuotes((*match)->text) + " " +
         inQuotes((*match)->label);
}

TEST(PlaceholderSearchTest, TheNearestBlankFromTheCaretWrapsRound) {
  struct Row {
    Text text;
    std::int64_t caret;
    bool forward;
    std::string match;
  };
  const std::vector<Row> rows = {
      {U"A {{x}} B [y] C", 0, true, "2-7 \"{{x}}\" \"x\""},
      {U"A {{x}} B [y] C", 15, true, "2-7 \"{{x}}\" \"x\""},
      {U"A {{x}} B [y] C", 0, false, "10-13 \"[y]\" \"y\""},
      {U"A {{x}} B [y] C", 8, true, "10-13 \"[y]\" \"y\""},
      {U"A {{x}} B [y] C", 9, false, "2-7 \"{{x}}\" \"x\""},
      // Both patterns match; the bracket field starts first.
      {U"[{{a}}]", 0, true, "0-7 \"[{{a}}]\" \"{{a}}\""},
      // A bracket field holds no opening bracket.
      {U"[a[b]", 0, true, "2-5 \"[b]\" \"b\""},
      // A curly field holds no closing brace, and may span lines.
      {U"{{a}b}} {{c\nd}}", 0, true, "8-15 \"{{c\nd}}\" \"c\nd\""},
      {U"{{x but never closed", 0, true, "none"},
      {U"{{x}", 0, true, "none"},
      {U"no blanks here", 3, true, "none"},
      {U"", 0, true, "none"},
  };
  for (const Row& row : rows) {
    const std::optional<PlaceholderMatch> match = findPlaceholder(readOf(row.text, row.caret), row.forward);
    EXPECT_EQ(shown(match), row.match) << toUtf8(row.text) << " caret " << row.caret
                                       << (row.forward ? " forward" : " back");
  }
}

TEST(PlaceholderSearchTest, AWindowedReadAnswersInDocumentOffsets) {
  // The read is the slice from 100; the caret is a document offset.
  const FocusedTextInfo slice = readOf(U"ab [y] cd", 104, 100);
  const std::optional<PlaceholderMatch> match = findPlaceholder(slice, false);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(shown(match), "103-106 \"[y]\" \"y\"");
  EXPECT_EQ(match->toString(), "PlaceholderMatch(\"y\" @ 103-106)");

  const FocusedTextInfo selected = withPlaceholderSelected(slice, *match);
  EXPECT_EQ(selected->caret, 103);
  EXPECT_EQ(selected->selectionStart, 103);
  EXPECT_EQ(selected->selectionEnd, 106);
  EXPECT_EQ(selected->nativeSelectedText, U"[y]");
  EXPECT_EQ(selected->selectedText(), U"[y]");
  EXPECT_EQ(selected->textSliceStartOffset, 100);
  EXPECT_EQ(selected->text, slice->text);
}

}  // namespace
}  // namespace app
