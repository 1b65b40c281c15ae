#include "app/macros/pad_text_rendering.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace app {
namespace {

PadTextSpan plain(std::int64_t start, std::int64_t end) { return {.start = start, .end = end}; }

PadTextState pad(Text text, std::optional<std::vector<std::int64_t>> codes = std::nullopt, bool focused = false,
                 std::optional<PadTextRange> selection = std::nullopt,
                 std::optional<PadTextRange> composing = std::nullopt) {
  return PadTextState{std::move(text), std::move(codes), focused, selection, composing};
}

TEST(PadTextSpans, CutAtRunsSelectionAndComposing) {
  const std::vector<std::int64_t> boldPain{0, 0, 0, 0, 0, 1, 1, 1, 1};  // "Knee pain"
  const struct {
    const char* name;
    PadTextState state;
    std::vector<PadTextSpan> spans;
  } rows[] = {
      {"empty", pad(U""), {}},
      {"plain and focused: the standard rendering", pad(U"abcdefg", std::nullopt, true, PadTextRange{2, 5}), {plain(0, 7)}},
      {"plain, unfocused selection: three spans",
       pad(U"abcdefg", std::nullopt, false, PadTextRange{2, 5}),
       {plain(0, 2), {.start = 2, .end = 5, .unfocusedSelection = true}, plain(5, 7)}},
      {"plain, a reversed selection past the end is clamped",
       pad(U"abcdefg", std::nullopt, false, PadTextRange{99, 4}),
       {plain(0, 4), {.start = 4, .end = 7, .unfocusedSelection = true}}},
      {"plain, an empty or invalid selection draws as standard",
       pad(U"abcdefg", std::nullopt, false, PadTextRange{3, 3}),
       {plain(0, 7)}},
      {"plain, a selection with a negative end", pad(U"abcdefg", std::nullopt, false, PadTextRange{-1, 3}), {plain(0, 7)}},
      // A bold run cut by the selection of an unfocused field: split at the
      // run's ends and the selection's; only the selected stretches
      // carry the highlight.
      {"bold run cut by an unfocused selection",
       pad(U"Knee pain",  boldPain, false, PadTextRange{3, 7}),
       {plain(0, 3),
        {.start = 3, .end = 5, .unfocusedSelection = true},
        {.start = 5, .end = 7, .bold = true, .unfocusedSelection = true},
        {.start = 7, .end = 9, .bold = true}}},
      {"focused: the selection is not drawn", pad(U"Knee pain",  boldPain, true, PadTextRange{3, 7}),
       {plain(0, 5), {.start = 5, .end = 9, .bold = true}}},
      {"the composing range is underlined",
       pad(U"Knee pain",  boldPain, true, std::nullopt, PadTextRange{0, 4}),
       {{.start = 0, .end = 4, .underline = true}, plain(4, 5), {.start = 5, .end = 9, .bold = true}}},
      {"a composing range outside the text is not shown",
       pad(U"Knee pain",  boldPain, true, std::nullopt, PadTextRange{4, 12}),
       {plain(0, 5), {.start = 5, .end = 9, .bold = true}}},
      {"italic, underline and strikethrough codes",
       pad(U"abc",  std::vector<std::int64_t>{2, 4, 8}, true),
       {{.start = 0, .end = 1, .italic = true},
        {.start = 1, .end = 2, .underline = true},
        {.start = 2, .end = 3, .strikethrough = true}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(buildPadTextSpans(row.state), row.spans);
  }
}

// The highlighter over a document: formats land at the document's UTF-16
// positions (an emoji counts two there, one in the rules).
TEST(PadTextHighlighterTest, DrawsTheSpansAtTheDocumentsOwnOffsets) {
  QTextDocument document(QString::fromUtf8("\U0001F600 pain"));
  PadTextHighlighter highlighter;
  highlighter.attach(&document);
  highlighter.setHasStyleCodes(true);
  highlighter.setStyleCodes({0, 0, 1, 1, 1, 1});
  highlighter.setFocused(false);
  // The field's own offsets: after the emoji and its space (3 units), to
  // the end (7).
  highlighter.setSelectionStart(3);
  highlighter.setSelectionEnd(7);
  const std::vector<PadTextSpan> spans = highlighter.spans();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1], (PadTextSpan{.start = 2, .end = 6, .bold = true, .unfocusedSelection = true}));

  const QList<QTextLayout::FormatRange> formats = document.firstBlock().layout()->formats();
  bool highlighted = false;
  for (const QTextLayout::FormatRange& range : formats) {
    if (range.format.background().color() != QColor(0x1A, 0x73, 0xE8)) continue;
    highlighted = true;
    EXPECT_EQ(range.start, 3);
    EXPECT_EQ(range.length, 4);
    EXPECT_EQ(range.format.fontWeight(), QFont::Bold);
    EXPECT_EQ(range.format.foreground().color(), QColor(Qt::white));
  }
  EXPECT_TRUE(highlighted);

  // Focused again: the highlight goes.
  highlighter.setFocused(true);
  for (const QTextLayout::FormatRange& range : document.firstBlock().layout()->formats()) {
    EXPECT_NE(range.format.background().color(), QColor(0x1A, 0x73, 0xE8));
  }
}

}  // namespace
}  // namespace app
