/*
 * Runs the nearest-placeholder call from argument decoding to the reply map against a fake field.
 * The first test checks how raw channel arguments become a request; the others build the request
 * directly and look at three results: the reply, the ranges the field was asked to select, and the
 * label used when the target was restored. A null reply stands for nothing selected. Window reads
 * are counted to show when the search stops widening.
 */
#include <gtest/gtest.h>

#include "runner/tests/text_automation/selection/fake_selection_environment.h"
#include "runner/text_automation/selection/selection_calls.h"

namespace runner::text_automation {
namespace {

using testing::FakeSelectionEnvironment;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// One pass by default, so a test sees a single window unless it asks for widening.
NearestPlaceholderRequest request(bool forward, int before, int after, int passes = 1) {
  return NearestPlaceholderRequest{forward, before, after, passes};
}

// Null when the value is not a map or lacks the key. Callers dereference the result, so the reply
// must be known to be a map first.
const ChannelValue* entry(const ChannelValue& value, const char* key) {
  const ChannelMap* map = value.map();
  return map ? map->find(key) : nullptr;
}

TEST(NearestPlaceholderTest, ArgumentsAreClamped) {
  // Both window sides and the pass count lie outside their limits: 100 is raised to 4096, 300000
  // cut to 256000 and 10 passes to 6. The sizes may come as 32-bit or 64-bit integers.
  auto decoded = DecodeNearestPlaceholder(
      ChannelMap{{"forward", 1}, {"windowBeforeChars", 100}, {"windowAfterChars", std::int64_t{300000}}, {"maxPasses", 10}});
  const NearestPlaceholderRequest& r = std::get<NearestPlaceholderRequest>(decoded);
  EXPECT_TRUE(r.forward);  // not a bool: forward
  EXPECT_EQ(r.window_before, 4096);
  EXPECT_EQ(r.window_after, 256000);
  EXPECT_EQ(r.max_passes, 6);
  auto backward = DecodeNearestPlaceholder(ChannelMap{{"forward", false}});
  EXPECT_FALSE(std::get<NearestPlaceholderRequest>(backward).forward);
  // An absent size stays 0 and is not raised to the 4096 minimum; 0 means no text on that side.
  EXPECT_EQ(std::get<NearestPlaceholderRequest>(backward).window_after, 0);
  EXPECT_EQ(std::get<MethodResult>(DecodeNearestPlaceholder(nullptr)),
            MethodResult::error("INVALID_ARGS", "Expected map argument"));
}

TEST(NearestPlaceholderTest, SelectsInSearchDirectionAndSkipsTheSelectedOne) {
  struct Case {
    const char* name;
    TextRange selection;
    bool forward;
    TextRange selected;
  };
  // '{{x}}' at 2-7, '{{y}}' at 10-15.
  const Case cases[] = {
      {"caret at 10, forward", {10, 10}, true, {10, 15}},
      {"caret at 10, backward", {10, 10}, false, {2, 7}},
      {"{{x}} selected, forward", {2, 7}, true, {10, 15}},
      {"{{x}} selected, backward wraps", {2, 7}, false, {10, 15}},
  };
  // A window of 4096 on both sides covers the whole 15-character document, so window offsets and
  // document offsets are the same here.
  for (const Case& c : cases) {
    FakeSelectionEnvironment env(U"a {{x}} b {{y}}");
    env.field.setSelection(c.selection);
    ChannelValue reply = RunSelectNearestPlaceholder(env, request(c.forward, 4096, 4096));
    ASSERT_TRUE(reply.map()) << c.name;
    EXPECT_EQ(*entry(reply, "selectionStart"), ChannelValue(c.selected.start)) << c.name;
    EXPECT_EQ(*entry(reply, "selectionEnd"), ChannelValue(c.selected.end)) << c.name;
    EXPECT_EQ(*entry(reply, "caretPosition"), ChannelValue(c.selected.end)) << c.name;
    // Only the backward search from the caret at 10 ends on '{{x}}'. Both forward cases and the
    // wrap from the selected '{{x}}' end on '{{y}}'.
    EXPECT_EQ(*entry(reply, "nativeSelectedText"), ChannelValue(c.forward || c.selection.start == 2 ? "{{y}}" : "{{x}}"))
        << c.name;
    EXPECT_EQ(env.field.selects.back(), c.selected) << c.name;
    // Exactly one restore, under the label for success; a failed search uses another label.
    EXPECT_EQ(env.restored, std::vector<std::string>{"selectNearestPlaceholder"}) << c.name;
  }
}

TEST(NearestPlaceholderTest, ReplyDescribesTheWindow) {
  FakeSelectionEnvironment env(U"dose: {{dose}}");
  // The caret is at 0, so a window with nothing before it still starts at the document's start,
  // and 4096 after it passes the end at 14. That is why both clipped flags are true and the slice
  // offset is 0.
  ChannelValue reply = RunSelectNearestPlaceholder(env, request(true, 0, 4096));
  EXPECT_EQ(reply, ChannelValue(ChannelMap{{"text", "dose: {{dose}}"},
                                           {"caretPosition", 14},
                                           {"selectionStart", 6},
                                           {"selectionEnd", 14},
                                           {"focusKey", "atspi:test|type:50004|class:|name:"},
                                           {"rootWindowHandle", std::int64_t{0x400001}},
                                           {"supportsTextPattern", true},
                                           {"supportsValuePattern", false},
                                           {"supportsWin32Edit", false},
                                           {"canSetSelection", true},
                                           {"canReplaceSelection", true},
                                           {"isTextField", true},
                                           {"isBrowserTextPatternSurface", false},
                                           {"nativeSelectedText", "{{dose}}"},
                                           {"isTextWindowed", true},
                                           {"textSliceStartOffset", 0},
                                           {"textWindowClippedStart", true},
                                           {"textWindowClippedEnd", true},
                                           {"hasPreciseSelectionOffsets", false}}));
}

TEST(NearestPlaceholderTest, ListLineHitIsTrimmedToThePlaceholder) {
  FakeSelectionEnvironment env(U"Plan:\n3. {{dose}}\n");
  env.field.report_hit = [](TextRange hit, TextRange within) {
    return within.length() > 11 ? TextRange{6, 17} : hit;
  };
  ChannelValue reply = RunSelectNearestPlaceholder(env, request(true, 0, 4096));
  ASSERT_TRUE(reply.map());
  // Past the three characters of '3. ': 6 + 3 = 9.
  EXPECT_EQ(env.field.selects.back(), (TextRange{9, 17}));
}

TEST(NearestPlaceholderTest, WideningStopsWhereTheWindowCannotGrow) {
  struct Case {
    const char* name;
    NearestPlaceholderRequest request;
    int reads;
    bool selected;
  };
  // The caret at 0; the placeholder 6000 characters after it.
  std::u32string document(7000, U'.');
  // Five characters replace five, so the length stays 7000 and the placeholder is 6000-6005,
  // outside a first window of 0-4096.
  document.replace(6000, 5, U"{{z}}");
  // The two cases that stop early have passes left over. A side of 0 has nothing to grow from, and
  // the backward search already has the document's start in its first window, so another read
  // would bring no new text.
  const Case cases[] = {
      {"after side of 0 never grows", request(true, 4096, 0, 6), 1, false},
      {"one pass only", request(true, 0, 4096, 1), 1, false},
      {"second pass reaches it", request(true, 0, 4096, 6), 2, true},
      {"backward from the document start stops at once", request(false, 4096, 4096, 6), 1, false},
  };
  for (const Case& c : cases) {
    FakeSelectionEnvironment env(document);
    ChannelValue reply = RunSelectNearestPlaceholder(env, c.request);
    EXPECT_EQ(!reply.isNull(), c.selected) << c.name;
    EXPECT_EQ(env.window_reads, c.reads) << c.name;
    if (!c.selected) {
      // The target is restored after a failed search too, once, under a label that tells it from a
      // success.
      EXPECT_EQ(env.restored, std::vector<std::string>{"selectNearestPlaceholder not-selected"}) << c.name;
    }
  }
}

TEST(NearestPlaceholderTest, WindowAtTheDocumentEndEndsAForwardSearch) {
  FakeSelectionEnvironment env(U"no placeholder here");
  EXPECT_TRUE(RunSelectNearestPlaceholder(env, request(true, 4096, 4096, 6)).isNull());
  // One read although six passes are allowed: the first window already reaches the document's end,
  // so there is nothing further ahead to widen into.
  EXPECT_EQ(env.window_reads, 1);
}

// Three separate ways to come up empty, each a null reply and not an error: no focused field, a
// focused field without a text surface, and text without a placeholder.
TEST(NearestPlaceholderTest, NothingToSelectAnswersNull) {
  FakeSelectionEnvironment no_field(U"{{a}}");
  no_field.info.reset();
  EXPECT_TRUE(RunSelectNearestPlaceholder(no_field, request(true, 4096, 4096)).isNull());
  FakeSelectionEnvironment no_text(U"{{a}}");
  no_text.has_text = false;
  EXPECT_TRUE(RunSelectNearestPlaceholder(no_text, request(true, 4096, 4096)).isNull());
  FakeSelectionEnvironment none(U"plain text only");
  EXPECT_TRUE(RunSelectNearestPlaceholder(none, request(true, 4096, 4096)).isNull());
}

}  // namespace
}  // namespace runner::text_automation
