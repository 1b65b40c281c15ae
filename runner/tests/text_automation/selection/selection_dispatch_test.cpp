// The selection methods through the channel's dispatch, on the scripted
// accessibility tree: what they set on the field's elements and what they
// answer.
#include <algorithm>

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/selection/automation_selection_environment.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// Drives the selection methods by name through the channel dispatch against a scripted
// accessibility tree, and checks both the answer and its effect on the elements. The dispatch
// tests build a fresh fixture, add a focused field, send a map of arguments, then read back the
// recorded selections, caret, calls or captured log. Where the list of calls matters, it is
// cleared after the field is added, so that only later calls count. The helper here fetches one
// key of a map answer and gives null when the answer is no map; callers dereference it at once, so
// they rely on the key being there.
const ChannelValue* entry(const MethodResult& result, const char* key) {
  const ChannelMap* map = result.value().map();
  return map ? map->find(key) : nullptr;
}

TEST(SelectionDispatch, SetSelectionSelectsTheRangeOnTheField) {
  AutomationFixture fixture;
  AutomationFixture::Field field = fixture.addFocusedField("the quick brown fox");
  // Offsets are half open: 'the ' fills 0 to 3, so 'quick' runs from 4 up to, but not including,
  // 9.
  EXPECT_EQ(fixture.call("setSelection", ChannelMap{{"start", 4}, {"end", 9}, {"expectedText", "quick"}}),
            MethodResult::success(true));
  EXPECT_EQ(fixture.accessibility.selectionsOf(field.element), (std::vector<TextSpan>{{4, 9}}));

  // The text has 19 characters, so 19 is the position after the last one. Equal start and end ask
  // for a caret, which the tree reports through caretOf.
  EXPECT_EQ(fixture.call("setSelection", ChannelMap{{"start", 19}, {"end", 19}}), MethodResult::success(true));
  EXPECT_EQ(fixture.accessibility.caretOf(field.element), 19);
}

TEST(SetSelectionDispatch, RefusedAndUnsupportedCalls) {
  AutomationFixture fixture;
  AutomationFixture::Field field = fixture.addFocusedField("text");
  // Drops the calls recorded while the field was added; otherwise the empty list expected below
  // could not show that bad arguments are refused before the tree is touched.
  fixture.accessibility.clearCalls();
  EXPECT_EQ(fixture.call("setSelection", ChannelMap{{"start", 3}, {"end", 1}}),
            MethodResult::error("INVALID_ARGS", "'end' must not be before 'start'"));
  EXPECT_TRUE(fixture.accessibility.callNames().empty());

  // A field that ignores every selection: nothing reads back, so nothing
  // counts as selected.
  fixture.accessibility.failCalls("setSelection");
  // The calls that could place a range or a caret are failed together, so no alternative route can
  // make the selection and only the error is left to answer.
  fixture.accessibility.failCalls("addSelection");
  fixture.accessibility.failCalls("setCaretOffset");
  EXPECT_EQ(fixture.call("setSelection", ChannelMap{{"start", 1}, {"end", 3}}),
            MethodResult::error("UNSUPPORTED", "Focused element does not support selection via UI Automation"));
  (void)field;
}

TEST(SelectionDispatch, PasswordFieldIsNeverRead) {
  AutomationFixture fixture;
  FakeElementSpec spec;
  spec.role = Role::PasswordText;
  fixture.addFocusedField("hunter2", spec);
  fixture.accessibility.clearCalls();
  EXPECT_EQ(fixture.call("setSelection", ChannelMap{{"start", 0}, {"end", 3}}).errorCode(), "UNSUPPORTED");
  // The refusal alone would not prove that the field went unread, so no recorded call may be
  // 'text', and the captured log is searched for the beginning of the content, which also catches
  // a partial quotation.
  for (const auto& call : fixture.accessibility.calls()) EXPECT_NE(call.method, "text") << call.method;
  EXPECT_FALSE(fixture.captured.contains("hunter"));
}

TEST(SelectionDispatch, SetSelectionByTextSelectsInsideTheWindow) {
  AutomationFixture fixture;
  AutomationFixture::Field field = fixture.addFocusedField("alpha foo beta foo gamma");
  // 'foo' stands at 6 and again at 15. The offsets name the second one, so a selection of 6 to 9
  // would mean they were ignored; 64 characters on either side cover the whole 24-character text.
  MethodResult result =
      fixture.call("setSelectionByText", ChannelMap{{"text", "foo"},
                                                    {"start", 15},
                                                    {"targetStart", 15},
                                                    {"targetEnd", 18},
                                                    {"windowBefore", 64},
                                                    {"windowAfter", 64}});
  ASSERT_TRUE(result.isSuccess());
  EXPECT_EQ(*entry(result, "selected"), ChannelValue(true));
  EXPECT_EQ(*entry(result, "strategy"), ChannelValue("word_window_find_text"));
  EXPECT_EQ(fixture.accessibility.selectionsOf(field.element), (std::vector<TextSpan>{{15, 18}}));

  // Leaving out the window sizes still gives a map and not a channel error; its 'detail' entry
  // names the reason.
  MethodResult no_windows = fixture.call("setSelectionByText", ChannelMap{{"text", "foo"}, {"start", 15}});
  EXPECT_EQ(*entry(no_windows, "detail"), ChannelValue("missing_window_params"));
}

// The range is scrolled into view on the element that holds it before it is
// selected; a toolkit that refuses the scroll is logged and the selection
// is made all the same.
TEST(SelectionDispatch, TheRangeIsScrolledIntoViewBeforeItIsSelected) {
  const ChannelMap query{{"text", "foo"}, {"start", 15}, {"targetStart", 15}, {"targetEnd", 18},
                         {"windowBefore", 64}, {"windowAfter", 64}};
  // Both passes expect the same selection. Only the log line checked at the end depends on whether
  // the scroll was refused.
  for (const bool refused : {false, true}) {
    AutomationFixture fixture;
    AutomationFixture::Field field = fixture.addFocusedField("alpha foo beta foo gamma");
    if (refused) fixture.accessibility.failCalls("scrollSubstringTo");
    fixture.accessibility.clearCalls();
    const MethodResult result = fixture.call("setSelectionByText", query);
    ASSERT_TRUE(result.isSuccess()) << refused;
    EXPECT_EQ(*entry(result, "selected"), ChannelValue(true)) << refused;
    EXPECT_EQ(fixture.accessibility.selectionsOf(field.element), (std::vector<TextSpan>{{15, 18}})) << refused;

    // Held in one local vector because the lambda below returns iterators into it, which are then
    // compared with its end and measured from its beginning.
    const std::vector<testing::RecordedCall> calls = fixture.accessibility.calls();
    const auto named = [&calls](const char* method) {
      return std::find_if(calls.begin(), calls.end(), [method](const auto& c) { return c.method == method; });
    };
    const auto scroll = named("scrollSubstringTo");
    // A refused scroll must still appear among the calls, so this holds in both passes. The
    // assertion also stops the test before an end iterator is dereferenced.
    ASSERT_NE(scroll, calls.end()) << refused;
    EXPECT_EQ(scroll->element, testing::FakeAccessibility::idOf(field.element));
    EXPECT_EQ(scroll->numbers, (std::vector<int>{15, 18}));
    // Compares positions in the call list. A missing setSelection would give the end position and
    // still pass, so proof that a selection was made rests on the selectionsOf check above.
    EXPECT_LT(scroll - calls.begin(), named("setSelection") - calls.begin());
    EXPECT_EQ(fixture.captured.contains("setSelectionByText window-anchored ScrollIntoView failed"), refused);
  }
}

TEST(SelectionDispatch, NearestPlaceholderInADocumentWithEmbeddedParagraphs) {
  AutomationFixture fixture;
  FakeElementSpec host;
  host.role = Role::Section;
  host.interfaces.hypertext = true;
  // The host's own text is empty; the words live in the two embedded paragraphs, so the search has
  // to go through the children to find any placeholder.
  AutomationFixture::Field field = fixture.addFocusedField("", host, 5151, 0x4c00003, "Chromium");
  FakeElementSpec first;
  first.role = Role::Paragraph;
  first.embedded = true;
  first.text = "Dose: {{dose}}";
  // Copies the role and the embedded flag from the first paragraph, so only the text differs.
  FakeElementSpec second = first;
  second.text = "Route: {{route}}";
  const Element p1 = fixture.accessibility.addEmbedded(field.element, first);
  const Element p2 = fixture.accessibility.addEmbedded(field.element, second);
  // 'Dose: {{dose}}' has 14 characters, so the caret sits at the very end of the first paragraph
  // and the next placeholder forward lies in the second.
  fixture.accessibility.setCaret(p1, 14);

  MethodResult result =
      fixture.call("selectNearestPlaceholder", ChannelMap{{"forward", true}, {"windowAfterChars", 100},
                                                          {"windowBeforeChars", 100}});
  ASSERT_TRUE(result.isSuccess());
  // The answer can succeed without being a map, so this is asserted before entries are
  // dereferenced, and a failure prints the whole answer.
  ASSERT_TRUE(result.value().map()) << describe(result);
  EXPECT_EQ(*entry(result, "nativeSelectedText"), ChannelValue("{{route}}"));
  EXPECT_EQ(*entry(result, "isBrowserTextPatternSurface"), ChannelValue(true));
  // The offsets count within the second paragraph, not across the document: 'Route: ' takes 7
  // characters and the 9 of '{{route}}' end at 16.
  EXPECT_EQ(fixture.accessibility.selectionsOf(p2), (std::vector<TextSpan>{{7, 16}}));
}

// The browser module selects by offsets with snap tolerance only for
// setSelection in a ProseMirror editor; setSelectionByText never has it.
TEST(SelectionDispatch, OnlySetSelectionInAProseMirrorEditorSelectsWithSnapTolerance) {
  struct Case {
    const char* name;
    const char* class_name;
    const char* method;
    ChannelMap arguments;
    bool snap;
  };
  const Case cases[] = {
      {"setSelection, ProseMirror", "ProseMirror", "setSelection", ChannelMap{{"start", 0}, {"end", 2}}, true},
      {"setSelection, another editor", "ql-editor", "setSelection", ChannelMap{{"start", 0}, {"end", 2}}, false},
      {"setSelectionByText, ProseMirror", "ProseMirror", "setSelectionByText",
       ChannelMap{{"text", "ab"}, {"start", 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomationFixture fixture;
    // Makes the browser module available, so that the calls reach the fake that records the snap
    // tolerance.
    fixture.seams.browser_edit.is_available = true;
    FakeElementSpec spec;
    spec.role = Role::Section;
    spec.attributes = {{"class", c.class_name}};
    fixture.addFocusedField("abc", spec, 5151, 0x4c00003, "Chromium");
    EXPECT_TRUE(fixture.call(c.method, c.arguments).isSuccess());
    // Comparing with a vector of one element also requires that exactly one tolerance was
    // recorded, so a second attempt by offsets would fail the case.
    EXPECT_EQ(fixture.seams.browser_edit.snap_tolerances, std::vector<bool>{c.snap});
  }
}

TEST(SelectionClassification, ProseMirrorEditorsAreVerifiedByPosition) {
  EXPECT_TRUE(IsProseMirrorClass("ProseMirror editor"));
  EXPECT_TRUE(IsProseMirrorClass("ProseMirror"));
  EXPECT_FALSE(IsProseMirrorClass("Prosemirro"));  // not longer than 10
  // At 19 characters this name is long enough, so it is refused for its spelling and not for its
  // length.
  EXPECT_FALSE(IsProseMirrorClass("prose-mirror-editor"));
}

}  // namespace
}  // namespace runner::text_automation
