// The hooks a background apply hands the verified range applier: the
// caret kept out of a blank line, and a selected placeholder found again in
// the tracked macro of the placeholder service.
#include "app/postedit/background/apply_hooks.h"

#include "app/tests/placeholders/placeholder_service_rig.h"

namespace app::test {
namespace {

FocusedTextInfo readOf(const Text& text) {
  return FocusedTextInfo({.text = text, .textPattern = true, .isTextField = true});
}

TEST(PostEditApplyHooksTest, ACaretIsMovedPastAParagraphBreakItWouldLandIn) {
  std::vector<std::string> lines;
  const PostEditLog log{.debugSink = [&lines](std::string_view line) { lines.emplace_back(line); }};
  const PostEditApplyHooks hooks({}, log);
  struct Case {
    const char* label;
    Text text;
    std::int64_t caret;
    std::vector<RangeEdit> applied;
    std::int64_t expected;
  };
  const RangeEdit before{.start = 0, .end = 3, .replacement = U"end", .expectedText = U"edn"};
  const Case cases[] = {
      {"between the two line feeds", U"end.\n\nNext", 5, {before}, 6},
      {"before the full stop", U"end.\n\nNext", 3, {before}, 6},
      {"after the first CR LF", U"end.\r\n\r\nNext", 6, {before}, 8},
      {"on a line of its own", U"end.\nNext", 5, {before}, 5},
      {"an edit ending after the caret", U"end.\n\nNext", 5, {{.start = 4, .end = 6, .replacement = U"\n\n\n"}}, 5},
      {"outside the read", U"end.\n\nNext", 40, {before}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(hooks.adjustCaretPastParagraphBreak(readOf(c.text), c.caret, c.applied), c.expected);
  }
  EXPECT_EQ(hooks.adjustCaretPastParagraphBreak(std::nullopt, 5, {before}), 5);
  EXPECT_EQ(lines, (std::vector<std::string>{"Adjusting caret past paragraph break: 5 -> 6",
                                             "Adjusting caret past sentence punct + paragraph break: 3 -> 6",
                                             "Adjusting caret past paragraph break: 6 -> 8"}));
}

class RelocateSelectedPlaceholderTest : public ServiceRig {
 protected:
  PostEditLog log;
  PostEditApplyHooks hooks{[this] { return &service; }, log};

  std::optional<OffsetRange> relocate(std::int64_t predicted, const Text& token) {
    return hooks.relocateSelectedPlaceholder(readOf(field.text()), {predicted, predicted + 5}, token);
  }
};

TEST_F(RelocateSelectedPlaceholderTest, TheCurrentPlaceholdersOwnOccurrenceIsChosen) {
  field.reset(U"", 0);
  insert("{{x}} and {{x}}");
  ASSERT_TRUE(finish(service.next()).ok());
  ASSERT_EQ((*service.trackedMacro())->activeIndex, 1);
  // Predicted nearer the first, yet the current one is the second.
  EXPECT_EQ(relocate(0, U"{{x}}"), (OffsetRange{10, 15}));
}

TEST_F(RelocateSelectedPlaceholderTest, OtherwiseTheNearestOccurrenceTheFirstOnATie) {
  field.reset(U"", 0);
  insert("{{p}} [a] then, [a]");
  // "[a]" at 6 and 16.
  EXPECT_EQ(relocate(15, U"[a]"), (OffsetRange{16, 19}));
  EXPECT_EQ(relocate(11, U"[a]"), (OffsetRange{6, 9}));
  EXPECT_EQ(relocate(10, U"[b]"), std::nullopt);
  EXPECT_EQ(relocate(10, U""), std::nullopt);
}

TEST(PostEditApplyHooksTest, WithoutATrackedMacroNothingIsRelocated) {
  const PostEditLog log;
  const PostEditApplyHooks hooks({}, log);
  EXPECT_EQ(hooks.relocateSelectedPlaceholder(readOf(U"{{a}}"), {0, 5}, U"{{a}}"), std::nullopt);
}

}  // namespace
}  // namespace app::test
