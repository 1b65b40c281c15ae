#include "app/voice_actions/text/deletion_spans.h"

#include <gtest/gtest.h>

#include <functional>

namespace app::deletion_spans {
namespace {

struct SpanCase {
  const char* name;
  std::function<std::optional<TextSpan>(TextView, std::int64_t)> unit;
  const char32_t* text;
  std::int64_t caret;
  // What the field holds once the span is gone; null: no span.
  const char32_t* left;
};

class DeletionSpansTest : public testing::TestWithParam<SpanCase> {};

TEST_P(DeletionSpansTest, LeavesTheRestOfTheText) {
  const SpanCase& c = GetParam();
  const TextView text = c.text;
  const auto span = c.unit(text, c.caret);
  if (!c.left) {
    EXPECT_FALSE(span);
    return;
  }
  ASSERT_TRUE(span);
  Text left{text.substr(0, static_cast<std::size_t>(span->start))};
  left += text.substr(static_cast<std::size_t>(span->end));
  EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Units, DeletionSpansTest,
    testing::Values(SpanCase{"LastSentence", lastSentence, U"One. Two. ", 10, U"One. "},
                    SpanCase{"LastSentenceAtStart", lastSentence, U"One.", 0, nullptr},
                    SpanCase{"LastWordWithItsMark", lastWord, U"hello world.", 12, U"hello"},
                    SpanCase{"NoWordBefore", lastWord, U"   ", 3, nullptr},
                    SpanCase{"NextWordFromTheCaret", nextWord, U"hello world", 5, U"hello"},
                    SpanCase{"NoNextWord", nextWord, U"hello", 5, nullptr},
                    SpanCase{"LastLine", currentLine, U"abc\ndef", 7, U"abc"},
                    SpanCase{"FirstLine", currentLine, U"abc\ndef", 0, U"def"},
                    // At the start of a line that holds text the line above
                    // stays.
                    SpanCase{"LineStart", currentLine, U"abc\ndef", 4, U"abc"},
                    SpanCase{"AfterAColon", currentLine, U"BP: 120.", 8, U"BP: "},
                    SpanCase{"EmptyText", currentLine, U"", 0, nullptr},
                    SpanCase{"FirstParagraph", currentParagraph, U"p1 a\np1 b\n\np2", 2, U"p2"},
                    SpanCase{"LastParagraph", currentParagraph, U"p1 a\np1 b\n\np2", 12, U"p1 a\np1 b\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace app::deletion_spans
