// The two read methods over the scripted tree: what they answer, what they
// never read, and the faults of the offsets they report.
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/reads/focus_snapshot.h"
#include "runner/text_automation/reads/selection_read.h"
#include "runner/text_automation/reads/surface_classification.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

ChannelMap mapOf(const MethodResult& result) {
  const ChannelMap* map = result.value().map();
  EXPECT_NE(map, nullptr) << describe(result);
  return map != nullptr ? *map : ChannelMap{};
}

template <class T>
T valueOf(const ChannelMap& map, std::string_view key) {
  const ChannelValue* value = map.find(key);
  EXPECT_NE(value, nullptr) << key;
  const T* typed = value != nullptr ? value->get<T>() : nullptr;
  EXPECT_NE(typed, nullptr) << key;
  return typed != nullptr ? *typed : T{};
}

const ChannelMap kWindow{{"windowBeforeChars", std::int32_t{100}}, {"windowAfterChars", std::int32_t{100}}};

TEST(FocusedTextInfo, WindowedReadOfAPlainField) {
  AutomationFixture fixture;
  const auto field = fixture.addFocusedField("hello world");
  fixture.accessibility.setSelections(field.element, {TextSpan{6, 11}});
  const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo", kWindow));
  EXPECT_EQ(valueOf<std::string>(info, "text"), "hello world");
  EXPECT_EQ(valueOf<std::int32_t>(info, "selectionStart"), 6);
  EXPECT_EQ(valueOf<std::int32_t>(info, "selectionEnd"), 11);
  EXPECT_EQ(valueOf<std::int32_t>(info, "caretPosition"), 11);
  EXPECT_EQ(valueOf<std::string>(info, "nativeSelectedText"), "world");
  EXPECT_TRUE(valueOf<bool>(info, "isTextWindowed"));
  EXPECT_TRUE(valueOf<bool>(info, "textWindowClippedStart"));
  EXPECT_TRUE(valueOf<bool>(info, "textWindowClippedEnd"));
  EXPECT_TRUE(valueOf<bool>(info, "hasPreciseSelectionOffsets"));
  EXPECT_TRUE(valueOf<bool>(info, "supportsTextPattern"));
  EXPECT_FALSE(valueOf<bool>(info, "supportsValuePattern"));
  EXPECT_FALSE(valueOf<bool>(info, "supportsWin32Edit"));
  EXPECT_TRUE(valueOf<bool>(info, "isTextField"));
  EXPECT_FALSE(valueOf<bool>(info, "isBrowserTextPatternSurface"));
  EXPECT_EQ(valueOf<std::int64_t>(info, "rootWindowHandle"), std::int64_t{field.window});
  EXPECT_EQ(valueOf<std::string>(info, "focusKey").rfind("atspi::1.", 0), 0u);
  // The log describes, never quotes.
  for (const std::string& line : fixture.captured.lines()) EXPECT_EQ(line.find("world"), std::string::npos) << line;
}

TEST(FocusedTextInfo, ZeroWidthSpacesAreNotCounted) {
  AutomationFixture fixture;
  const auto field = fixture.addFocusedField("a\u200Bb\u200Bcd");
  fixture.accessibility.setCaret(field.element, 4);  // after "a b c" with both U+200B
  const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo", kWindow));
  EXPECT_EQ(valueOf<std::string>(info, "text"), "abcd");
  EXPECT_EQ(valueOf<std::int32_t>(info, "caretPosition"), 2);
}

TEST(FocusedTextInfo, WithoutWindowsTheValueIsServedWithTheFieldsOwnOffsets) {
  AutomationFixture fixture;
  const auto field = fixture.addFocusedField("\xEF\xBB\xBFnote");
  fixture.accessibility.setCaret(field.element, 3);
  // A null argument reads as all defaults, not as an error.
  const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo"));
  EXPECT_EQ(valueOf<std::string>(info, "text"), "\xE2\x81\xA0note");
  EXPECT_FALSE(valueOf<bool>(info, "isTextWindowed"));
  EXPECT_TRUE(valueOf<bool>(info, "supportsValuePattern"));
  EXPECT_EQ(valueOf<std::int32_t>(info, "caretPosition"), 3);
  EXPECT_TRUE(valueOf<bool>(info, "hasPreciseSelectionOffsets"));
  EXPECT_TRUE(fixture.captured.contains("policy=no_full_doc_text"));
}

TEST(FocusedTextInfo, AFailedWindowedReadLeavesNoOffsetsBehindTheValue) {
  AutomationFixture fixture;
  fixture.addFocusedField("some text");
  // No caret and no selection: the windowed read fails, the value is read.
  fixture.accessibility.failCalls("caretOffset");
  const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo", kWindow));
  EXPECT_EQ(valueOf<std::string>(info, "text"), "some text");
  EXPECT_EQ(valueOf<std::int32_t>(info, "selectionStart"), 0);
  EXPECT_EQ(valueOf<std::int32_t>(info, "caretPosition"), 0);
  EXPECT_EQ(valueOf<std::int32_t>(info, "textSliceStartOffset"), 0);
  EXPECT_FALSE(valueOf<bool>(info, "isTextWindowed"));
  EXPECT_FALSE(valueOf<bool>(info, "hasPreciseSelectionOffsets"));
}

TEST(FocusedTextInfo, ANonBrowserTextWithoutEditingOrWindowsReadsNoText) {
  AutomationFixture fixture;
  FakeElementSpec spec;
  spec.role = Role::Paragraph;
  spec.interfaces.editable_text = false;
  fixture.addFocusedField("static words", spec);
  const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo"));
  EXPECT_EQ(valueOf<std::string>(info, "text"), "");
  EXPECT_TRUE(valueOf<bool>(info, "supportsTextPattern"));
  const std::vector<std::string> calls = fixture.accessibility.callNames();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "text"), 0);
}

TEST(FocusedTextInfo, ABrowserEditorWithoutWindowsGetsTheAutoWindow) {
  AutomationFixture fixture;
  FakeElementSpec spec;
  spec.role = Role::Section;
  spec.attributes = {{"class", "ql-editor"}};
  const auto field = fixture.addFocusedField(std::string(3000, 'x'), spec, 5151, 0x4200001, "Chromium");
  fixture.accessibility.setCaret(field.element, 1500);
  const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo"));
  EXPECT_EQ(valueOf<std::string>(info, "text").size(), 1024u);
  EXPECT_EQ(valueOf<std::int32_t>(info, "textSliceStartOffset"), 988);
  EXPECT_EQ(valueOf<std::int32_t>(info, "caretPosition"), 1500);
  EXPECT_TRUE(valueOf<bool>(info, "isTextWindowed"));
  EXPECT_TRUE(valueOf<bool>(info, "isBrowserTextPatternSurface"));
}

TEST(FocusedTextInfo, EmbeddedParagraphsFormOneDocument) {
  AutomationFixture fixture;
  FakeElementSpec host_spec;
  host_spec.role = Role::Section;
  host_spec.text = "";
  const auto field = fixture.addFocusedField("", host_spec, 5151, 0x4200001, "Chromium");
  FakeElementSpec paragraph;
  paragraph.role = Role::Paragraph;
  paragraph.states.editable = true;
  const Element first = fixture.accessibility.addEmbedded(field.element, [&] {
    auto spec = paragraph;
    spec.text = "one";
    return spec;
  }());
  fixture.accessibility.addEmbedded(field.element, [&] {
    auto spec = paragraph;
    spec.text = "\n";  // an empty paragraph
    return spec;
  }());
  const Element third = fixture.accessibility.addEmbedded(field.element, [&] {
    auto spec = paragraph;
    spec.text = "three";
    return spec;
  }());
  fixture.accessibility.setCaret(field.element, -1);
  fixture.accessibility.setCaret(first, -1);
  fixture.accessibility.setCaret(third, 2);
  const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo", kWindow));
  EXPECT_EQ(valueOf<std::string>(info, "text"), "one\n\nthree");
  EXPECT_EQ(valueOf<std::int32_t>(info, "caretPosition"), 7);
}

TEST(FocusedTextInfo, PasswordFieldsAreNeverRead) {
  AutomationFixture fixture;
  FakeElementSpec spec;
  spec.role = Role::PasswordText;
  fixture.addFocusedField("secret", spec);
  const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo", kWindow));
  EXPECT_EQ(valueOf<std::string>(info, "text"), "");
  for (const testing::RecordedCall& call : fixture.accessibility.calls()) EXPECT_NE(call.method, "text");
  EXPECT_EQ(valueOf<std::string>(mapOf(fixture.call("getFocusedSelectionInfo")), "nativeSelectedText"), "");
}

TEST(FocusedReads, NoFocusedElementAnswersNull) {
  AutomationFixture fixture;
  EXPECT_EQ(fixture.call("getFocusedTextInfo", kWindow), MethodResult::success());
  EXPECT_EQ(fixture.call("getFocusedSelectionInfo"), MethodResult::success());
  // The active window's process has no focused element.
  const auto field = fixture.addFocusedField("x");
  fixture.windows.addWindow(0x5000001, 999, "other");
  fixture.windows.setActive(0x5000001);
  EXPECT_EQ(fixture.call("getFocusedTextInfo", kWindow), MethodResult::success());
  (void)field;
}

// The bus gone, no field can be asked for: the text read answers that
// failure rather than an empty desktop.
TEST(FocusedReads, NoFocusedElementWhileTheBusIsGoneIsAnError) {
  AutomationFixture fixture;
  fixture.accessibility.setReachable(false);
  EXPECT_EQ(fixture.call("getFocusedTextInfo", kWindow),
            MethodResult::error("ACCESSIBILITY_UNREACHABLE", "The accessibility bus cannot be reached"));
  fixture.accessibility.setReachable(true);
  EXPECT_EQ(fixture.call("getFocusedTextInfo", kWindow), MethodResult::success());
}

TEST(FocusedReads, FocusedElementIsFoundByWalkingWhenCollectionFails) {
  AutomationFixture fixture;
  const auto field = fixture.addFocusedField("walk me");
  fixture.accessibility.failCalls("matchFocused");
  fixture.accessibility.setCaret(field.element, 2);
  EXPECT_EQ(valueOf<std::int32_t>(mapOf(fixture.call("getFocusedTextInfo", kWindow)), "caretPosition"), 2);
}

// The field is found while the focus search meets a busy target (its
// focused query runs out of time once) or a state set read from a cache
// that has not yet heard the field is focused: a dictated "next line" read
// there must not be lost.
TEST(FocusedReads, TheFocusedFieldIsFoundThroughABusyTargetOrAStaleStateSet) {
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "stale state set" : "query timed out once");
    AutomationFixture fixture;
    const auto field = fixture.addFocusedField("still here");
    fixture.accessibility.setCaret(field.element, 5);
    if (stale) {
      StateSet states = *fixture.accessibility.states(field.element);
      states.focused = false;
      fixture.accessibility.setStates(field.element, states);
    } else {
      fixture.accessibility.timeOutCalls("matchFocused", 1);
    }
    EXPECT_EQ(valueOf<std::int32_t>(mapOf(fixture.call("getFocusedTextInfo", kWindow)), "caretPosition"), 5);
  }
}

// The module reads the focused field once a second for minutes after a
// dictation: a read of the field read before asks only for the focus and
// the field's text and selection, and still sees every change of them; a
// field focused anew, or an application come since, is looked up afresh.
TEST(FocusedReads, AReadRepeatedOnTheSameFieldAsksOnlyForTheFocusTextAndSelection) {
  AutomationFixture fixture;
  const auto field = fixture.addFocusedField("hello world");
  fixture.accessibility.setCaret(field.element, 5);
  EXPECT_EQ(valueOf<std::string>(mapOf(fixture.call("getFocusedTextInfo")), "text"), "hello world");

  const std::set<std::string> repeated = {"matchFocused", "text", "selections", "caretOffset"};
  std::string expected = "hello world";
  for (int round = 0; round < 3; ++round) {
    fixture.accessibility.clearCalls();
    fixture.accessibility.setCaret(field.element, static_cast<int>(expected.size()));
    const std::string typed(1, static_cast<char>('a' + round));
    fixture.accessibility.typeAt(field.element, typed);
    expected += typed;
    const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo"));
    EXPECT_EQ(valueOf<std::string>(info, "text"), expected);
    EXPECT_EQ(valueOf<std::int32_t>(info, "caretPosition"), static_cast<std::int32_t>(expected.size()));
    const std::vector<std::string> names = fixture.accessibility.callNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), repeated) << ::testing::PrintToString(names);
    EXPECT_LE(names.size(), 4u) << ::testing::PrintToString(names);
  }

  // Another field of another program: everything is read for it.
  FakeElementSpec other_spec;
  other_spec.name = "Other";
  const auto other = fixture.addFocusedField("second", other_spec, 5151, 0x4c00003);
  fixture.accessibility.setCaret(other.element, 2);
  fixture.accessibility.clearCalls();
  const ChannelMap info = mapOf(fixture.call("getFocusedTextInfo"));
  EXPECT_EQ(valueOf<std::string>(info, "text"), "second");
  EXPECT_NE(valueOf<std::string>(info, "focusKey").find("|name:Other"), std::string::npos);
  const std::vector<std::string> names = fixture.accessibility.callNames();
  for (const char* fresh : {"applications", "role", "attributes", "toolkitName"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), fresh), names.end()) << fresh;
  }
}

// A user's log gets each read's own lines without debug lines on: the
// read's trace, the element by its class and type, its name by its shape
// (a name may be made of the field's text), and the no-element line of a
// window with nothing focused in it; lines the reads give only for
// someone following the program (the windowed read's timing) wait for
// debug lines.
TEST(FocusedReads, TheReadsWriteTheirOwnLinesWithoutDebugLines) {
  {
    SCOPED_TRACE("a text field");
    AutomationFixture fixture(false);
    FakeElementSpec named;
    named.name = "Jane Doe";
    fixture.addFocusedField("hello", named);
    ASSERT_TRUE(fixture.call("getFocusedTextInfo", kWindow).isSuccess());
    ASSERT_TRUE(fixture.call("getFocusedSelectionInfo").isSuccess());
    for (const char* line :
         {"[UIAutomation] ========== getFocusedTextInfo START ==========",
          "[UIAutomation] Element Name: '\u2039" "8 chars\u203a'", "[UIAutomation] Element ClassName: ",
          "[UIAutomation] Element ControlType: ", "[UIAutomation] Returning: text=5 chars",
          "[UIAutomation] Focused text surface: browserTextPattern=0",
          "[UIAutomation] ========== getFocusedTextInfo END ==========",
          "[UIAutomation] ========== getFocusedSelectionInfo START ==========",
          "[UIAutomation] Returning focused selection: selected=0 chars",
          "[UIAutomation] ========== getFocusedSelectionInfo END =========="}) {
      EXPECT_TRUE(fixture.captured.contains(line)) << line << "\n" << ::testing::PrintToString(fixture.captured.lines());
    }
    EXPECT_FALSE(fixture.captured.contains("uia_window_get_text_ms"));
    for (const std::string& line : fixture.captured.lines()) {
      EXPECT_EQ(line.find("Jane"), std::string::npos) << line;
      EXPECT_EQ(line.find("hello"), std::string::npos) << line;
    }
  }
  {
    SCOPED_TRACE("another program's button");
    FakeElementSpec button;
    button.role = Role::PushButton;
    button.name = "Continue";
    button.interfaces = Interfaces{};
    AutomationFixture fixture(false);
    fixture.addFocusedField("", button, 4242);
    ASSERT_TRUE(fixture.call("getFocusedTextInfo").isSuccess());
    EXPECT_TRUE(fixture.captured.contains("WARNING: Element supports NEITHER TextPattern nor ValuePattern"));
  }
  {
    SCOPED_TRACE("nothing focused");
    AutomationFixture fixture(false);
    fixture.addFocusedField("hello");
    fixture.accessibility.setFocused(Element{}, false);
    fixture.call("getFocusedTextInfo");
    EXPECT_TRUE(fixture.captured.contains("[UIAutomation] FAILED to get focused element! (none in the active window)"));
  }
  // With debug lines on the lines only for someone following are there too.
  AutomationFixture traced;
  traced.addFocusedField("hello");
  ASSERT_TRUE(traced.call("getFocusedTextInfo", kWindow).isSuccess());
  EXPECT_TRUE(traced.captured.contains("[UIAutomation] uia_window_get_text_ms="));
}

TEST(FocusedSelectionInfo, SelectedTextAndCapabilities) {
  AutomationFixture fixture;
  const auto field = fixture.addFocusedField("pick this word");
  fixture.accessibility.setSelections(field.element, {TextSpan{5, 9}});
  const ChannelMap info = mapOf(fixture.call("getFocusedSelectionInfo"));
  EXPECT_EQ(valueOf<std::string>(info, "nativeSelectedText"), "this");
  EXPECT_TRUE(valueOf<bool>(info, "canSetSelection"));
  EXPECT_TRUE(valueOf<bool>(info, "canReplaceSelection"));
  EXPECT_TRUE(valueOf<bool>(info, "supportsValuePattern"));
  EXPECT_TRUE(fixture.captured.contains("[UIAutomation] Foreground window: '\u20395 chars\u203a' (HWND: 0x03a00007)"));
}

TEST(FocusedSelectionInfo, OverlayInFrontWithTheScratchpadFocusedTouchesNoTree) {
  AutomationFixture fixture;
  fixture.addFocusedField("x");
  fixture.windows.addWindow(0x6000001, 1, "overlay");
  fixture.windows.setActive(0x6000001);
  fixture.seams.overlay.overlay_window = 0x6000001;
  fixture.seams.scratchpad_focus.is_granted = true;
  fixture.accessibility.clearCalls();
  EXPECT_EQ(fixture.call("getFocusedSelectionInfo"), MethodResult::success());
  EXPECT_TRUE(fixture.accessibility.calls().empty());
  // Without the scratchpad's focus and with no target to restore: null too.
  fixture.seams.scratchpad_focus.is_granted = false;
  EXPECT_EQ(fixture.call("getFocusedSelectionInfo"), MethodResult::success());
  EXPECT_TRUE(fixture.captured.contains("overlay in front and no saved target"));
}

TEST(FocusKey, FormAndCut) {
  EXPECT_EQ(BuildFocusKey(ObjectAddress{":1.7", "/org/a11y/atspi/accessible/12"}, kControlEdit, "ql-editor", "Note"),
            "atspi::1.7/org/a11y/atspi/accessible/12|type:50004|class:ql-editor|name:Note");
  // A name of two-byte characters cut at the limit ends on a whole one.
  const std::string key = BuildFocusKey(ObjectAddress{":1.7", "/p"}, kControlEdit, "", std::string(600, 'x') + "\xC3\xA9");
  EXPECT_LE(key.size(), 511u);
  const std::string accents = BuildFocusKey(ObjectAddress{":1.7", "/p"}, kControlEdit, "", [] {
    std::string name;
    for (int i = 0; i < 300; ++i) name += "\xC3\xA9";
    return name;
  }());
  EXPECT_LE(accents.size(), 511u);
  EXPECT_NE(static_cast<unsigned char>(accents.back()), 0xC3);
  EXPECT_EQ(CutAtCharacter("a\xE2\x82\xAC", 3), "a");
  EXPECT_EQ(CutAtCharacter("a\xE2\x82\xAC", 4), "a\xE2\x82\xAC");
}

TEST(FocusKey, ControlTypesByRole) {
  const std::tuple<Role, bool, int> rows[] = {
      {Role::Entry, false, kControlEdit},      {Role::PasswordText, false, kControlEdit},
      {Role::Text, true, kControlEdit},        {Role::Paragraph, true, kControlText},
      {Role::Static, false, kControlText},     {Role::Heading, false, kControlText},
      {Role::Section, true, kControlDocument}, {Role::Section, false, kControlCustom},
      {Role::DocumentWeb, false, kControlDocument}, {Role::Panel, false, kControlPane},
      {Role::Filler, false, kControlPane},     {Role::PushButton, false, kControlCustom},
  };
  for (const auto& [role, editable, type] : rows) EXPECT_EQ(ControlTypeOf(role, editable), type);
}

struct SurfaceCase {
  const char* name;
  SurfaceInputs inputs;
  bool browser;
  const char* reason;
};

TEST(SurfaceClassification, DecisionTable) {
  const SurfaceCase cases[] = {
      {"no text", {false, kControlEdit, false, true, false, false, ""}, false, "no_text_pattern"},
      {"edit control", {true, kControlEdit, true, false, true, false, ""}, false, "win32_edit"},
      {"word", {true, kControlDocument, true, false, false, true, ""}, false, "word_document"},
      {"button", {true, kControlButton, false, true, false, false, ""}, false, "unsupported_control_type"},
      {"browser, no window", {true, kControlEdit, false, true, false, false, ""}, true, "browser_host_missing_native"},
      {"browser editor class", {true, kControlEdit, true, true, false, false, "x ql-editor"}, true,
       "browser_host_contenteditable"},
      {"browser document", {true, kControlDocument, true, true, false, false, ""}, true, "browser_host_document_like"},
      {"browser plain edit", {true, kControlEdit, true, true, false, false, ""}, false, "browser_host_noneditable"},
      {"remote editor", {true, kControlCustom, false, false, false, false, "contenteditable"}, true,
       "remote_contenteditable"},
      {"other host", {true, kControlEdit, false, false, false, false, ""}, false, "non_browser_host"},
  };
  for (const SurfaceCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::string reason;
    EXPECT_EQ(ClassifyFocusSurface(row.inputs, &reason), row.browser);
    EXPECT_EQ(reason, row.reason);
  }
}

// A browser host is a Chromium toolkit's element, one inside a web document
// of any toolkit but Gecko's (Firefox is no such host), or one in a window
// whose title names Chrome or Edge.
TEST(SurfaceClassification, BrowserHostsByToolkitWebDocumentAndTitle) {
  struct Case {
    const char* name;
    const char* toolkit;
    bool in_web_document;
    const char* title;
    bool browser;
  };
  const Case cases[] = {
      {"a GTK field", "GTK", false, "Notes", false},
      {"Chromium", "Chromium", false, "Notes", true},
      {"a web view of a GTK program", "GTK", true, "Help", true},
      {"Firefox's page", "Gecko", true, "Chart - Mozilla Firefox", false},
      {"Firefox's own field", "Gecko", false, "Mozilla Firefox", false},
      {"a window titled for Chrome", "GTK", false, "Chart - Google Chrome", true},
      {"a window titled for Edge", "Qt", false, "Chart - Microsoft Edge", true},
      {"msedge in the title", "GTK", false, "MSEdge remote", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomationFixture fixture;
    const Element app = fixture.accessibility.addApplication(c.toolkit, 5151, "browser");
    Element parent = fixture.accessibility.add(app, FakeElementSpec{Role::Frame, "w", {}, {}, {}, {}, false});
    if (c.in_web_document) {
      parent = fixture.accessibility.add(parent, FakeElementSpec{Role::DocumentWeb, "", {}, {}, {}, {}, false});
    }
    FakeElementSpec spec;
    spec.role = Role::Entry;
    spec.states.editable = true;
    spec.states.focusable = true;
    spec.text = "x";
    const Element field = fixture.accessibility.add(parent, spec);
    fixture.accessibility.setFocused(field, false);
    fixture.windows.addWindow(0x4c00001, 5151, c.title);
    fixture.windows.setActive(0x4c00001);
    const ChannelMap info = mapOf(fixture.call("getFocusedSelectionInfo"));
    EXPECT_EQ(valueOf<bool>(info, "isBrowserTextPatternSurface"), c.browser);
  }
}

TEST(SurfaceClassification, FocusSummaryLine) {
  AutomationFixture fixture;
  FakeElementSpec spec;
  spec.attributes = {{"class", "ql-editor"}};
  const auto field = fixture.addFocusedField("private words", spec);
  LogFocusSummary(fixture.context, field.element, "insertText", "before", "probe");
  LogFocusSummary(fixture.context, nullptr, "insertText", "after");
  const std::vector<std::string> lines = fixture.captured.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[UIAutomation] insertText before: focus summary (ptr="), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("type=50004 class=ql-editor hwnd="), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" root="), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("textPattern=1 valuePattern=1 editLike=0) reasonTag=probe"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("private"), std::string::npos);
  EXPECT_EQ(lines[1], "[UIAutomation] insertText after: focus summary unavailable (element=null) "
                      "reasonTag=focus_summary_unavailable");
}

TEST(SurfaceClassification, ClassNamePredicates) {
  EXPECT_TRUE(IsBrowserEditorClassName("ng-scope x editing"));
  EXPECT_FALSE(IsBrowserEditorClassName("ng-scope"));
  EXPECT_FALSE(IsBrowserEditorClassName(""));
  EXPECT_TRUE(IsSlateEditorClassName("Slate-Editor"));
  EXPECT_TRUE(IsWysihtml5ClassName("x wysihtml5-editor"));
}

TEST(SelectionRead, CaretSelectionAndMissingText) {
  AutomationFixture fixture;
  const auto read = [](AutomationFixture& f) {
    std::map<int, std::vector<Element>> applications;
    return ReadFocusedSelectionInfo(f.accessibility, f.windows, f.captured.log(), applications);
  };
  const auto field = fixture.addFocusedField(std::string(30, 'q'));
  fixture.accessibility.setCaret(field.element, 12);
  const SelectionInfo caret = read(fixture);
  EXPECT_TRUE(caret.valid);
  EXPECT_EQ(caret.selection_start, 12);
  EXPECT_EQ(caret.selection_end, 12);
  EXPECT_EQ(caret.selected_text, "");
  EXPECT_EQ(caret.document_text, std::string(30, 'q'));

  fixture.accessibility.setSelections(field.element, {TextSpan{2, 5}});
  EXPECT_EQ(read(fixture).selected_text, "qqq");

  FakeElementSpec no_text;
  no_text.interfaces.text = false;
  AutomationFixture other;
  other.addFocusedField("", no_text);
  EXPECT_EQ(read(other), SelectionInfo{});
}

// The selection check reads the focused field again and again while a
// write runs: the applications of the field's process are looked up on the
// desktop once, and again only when the focus is not among them.
TEST(SelectionRead, TheReaderLooksTheApplicationsUpOnce) {
  AutomationFixture fixture;
  std::map<int, std::vector<Element>> applications;
  const auto field = fixture.addFocusedField("hello world");
  fixture.accessibility.setCaret(field.element, 5);
  const auto countOf = [&](const char* method) {
    const std::vector<std::string> names = fixture.accessibility.callNames();
    return std::count(names.begin(), names.end(), method);
  };
  EXPECT_TRUE(ReadFocusedSelectionInfo(fixture.accessibility, fixture.windows, fixture.captured.log(), applications).valid);
  EXPECT_EQ(countOf("applications"), 1);
  fixture.accessibility.clearCalls();
  const SelectionInfo again =
      ReadFocusedSelectionInfo(fixture.accessibility, fixture.windows, fixture.captured.log(), applications);
  EXPECT_EQ(again.selection_start, 5);
  EXPECT_EQ(countOf("applications"), 0);

  // Another program's field in front: its process is looked up.
  const auto other = fixture.addFocusedField("second", {}, 5151, 0x4c00003);
  fixture.accessibility.setCaret(other.element, 2);
  fixture.accessibility.clearCalls();
  const SelectionInfo elsewhere =
      ReadFocusedSelectionInfo(fixture.accessibility, fixture.windows, fixture.captured.log(), applications);
  EXPECT_EQ(elsewhere.document_text, "second");
  EXPECT_EQ(countOf("applications"), 1);
}

}  // namespace
}  // namespace runner::text_automation
