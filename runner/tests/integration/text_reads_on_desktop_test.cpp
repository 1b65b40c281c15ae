// The read methods against gtk_field on the test desktop: what the focused
// GTK entry and text view hold, read over the accessibility bus by the
// automation thread, equals what GTK reports itself.
#include <signal.h>

#include <gtest/gtest.h>

#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/text_automation/reads/selection_read.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// Nullopt covers an answer that is no map, a missing key and a value of another type. It compares
// unequal to any expected string, so a polling condition simply stays false until the right answer
// comes. The string is copied, so it does not depend on the result's lifetime.
std::optional<std::string> stringAt(const MethodResult& result, std::string_view key) {
  const ChannelMap* map = result.value().map();
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

// Same rules as stringAt, for values held as 32-bit integers.
std::optional<std::int32_t> intAt(const MethodResult& result, std::string_view key) {
  const ChannelMap* map = result.value().map();
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  if (value == nullptr || value->get<std::int32_t>() == nullptr) return std::nullopt;
  return *value->get<std::int32_t>();
}

// Each test gets a fresh fixture and so its own TestDesktop. A desktop that is not ready fails in
// SetUp, and the test body is then not run.
class TextReadsOnTestDesktop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(desktop_.ready()) << desktop_.problem(); }
  TestDesktop desktop_;
};

// 4096 characters either side of the caret exceed the length of the short texts read with this
// window, so the answer's text is the whole field.
const ChannelMap kWindow{{"windowBeforeChars", std::int32_t{4096}}, {"windowAfterChars", std::int32_t{4096}}};

TEST_F(TextReadsOnTestDesktop, GtkEntryAndTextViewReadBackExactly) {
  const std::string entry = "Patient seen today \xE2\x80\x94 stable";
  const std::string view = "History:\nno allergies\n\nPlan: review";
  GtkField field("gtk_field reads", entry, view);
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  // "Patient " takes offsets 0 to 7, so 8 to 12 selects "seen"; the end offset is exclusive.
  ASSERT_TRUE(field.select(GtkPart::Entry, 8, 12));
  DesktopAutomation automation;

  // Polls on both text and selection end, because an answer could carry the right text while the
  // selection is still an earlier one.
  const auto entry_info = automation.callUntil("getFocusedTextInfo", kWindow, [&](const MethodResult& result) {
    return stringAt(result, "text") == entry && intAt(result, "selectionEnd") == 12;
  });
  ASSERT_TRUE(entry_info);
  // The polling condition used the test's constant; this compares with the text GTK itself
  // returns, including the dash that takes three bytes in UTF-8.
  ASSERT_EQ(stringAt(*entry_info, "text"), field.text(GtkPart::Entry)) << automation.logText();
  EXPECT_EQ(intAt(*entry_info, "selectionStart"), 8);
  EXPECT_EQ(intAt(*entry_info, "caretPosition"), 12);
  EXPECT_EQ(stringAt(*entry_info, "nativeSelectedText"), "seen");
  // A search limited to position 0 can match only there, so a result of 0 means that the key
  // starts with the prefix.
  EXPECT_EQ(stringAt(*entry_info, "focusKey")->rfind("atspi:", 0), 0u);
  const auto selection = automation.call("getFocusedSelectionInfo");
  ASSERT_TRUE(selection);
  EXPECT_EQ(stringAt(*selection, "nativeSelectedText"), "seen");

  // The reads follow the focus, so the view has to be focused before its text can be expected.
  ASSERT_TRUE(field.focus(GtkPart::View));
  // "History:" and its line break fill offsets 0 to 8, so 9 to 11 is "no".
  ASSERT_TRUE(field.select(GtkPart::View, 9, 11));
  const auto view_info = automation.callUntil("getFocusedTextInfo", kWindow, [&](const MethodResult& result) {
    return stringAt(result, "text") == view && intAt(result, "selectionEnd") == 11;
  });
  ASSERT_TRUE(view_info);
  EXPECT_EQ(stringAt(*view_info, "text"), field.text(GtkPart::View));
  EXPECT_EQ(intAt(*view_info, "selectionStart"), 9);
  EXPECT_EQ(stringAt(*view_info, "nativeSelectedText"), "no");
  // The log describes the field, never quotes it.
  EXPECT_FALSE(automation.log().contains("allergies"));
}

TEST_F(TextReadsOnTestDesktop, ALongTextViewIsReadAsAWindowAroundTheCaret) {
  std::string view;
  // Each line has 22 characters, making 11000 in all. The text is plain ASCII, so byte positions
  // in the string equal character offsets in the field.
  for (int i = 0; i < 500; ++i) view += "line " + std::to_string(1000 + i) + " of the note\n";
  GtkField field("gtk_field long", "", view, GtkPart::View);
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_TRUE(field.focus(GtkPart::View));
  // Equal offsets place a bare caret. At 6000 there are more than 4096 characters on both sides,
  // so neither end of the text cuts the window short.
  ASSERT_TRUE(field.select(GtkPart::View, 6000, 6000));
  DesktopAutomation automation;
  const ChannelMap small{{"windowBeforeChars", std::int32_t{4096}}, {"windowAfterChars", std::int32_t{10}}};
  const auto info = automation.callUntil("getFocusedTextInfo", small, [&](const MethodResult& result) {
    return intAt(result, "caretPosition") == 6000;
  });
  ASSERT_TRUE(info);
  ASSERT_EQ(intAt(*info, "caretPosition"), 6000) << automation.logText();
  // The slice starts at 6000 - 4096 = 1904, which shows that the text before it was left out.
  EXPECT_EQ(intAt(*info, "textSliceStartOffset"), 6000 - 4096);
  // Although only 10 characters after the caret were asked for, the expected slice runs 4096 past
  // it, to offset 10096, for 8192 characters in total.
  EXPECT_TRUE(stringAt(*info, "text") == view.substr(6000 - 4096, 4096 + 4096));
}

// The write checks' read, made by the selection worker over its own bus
// connection: the field's document and selection as GTK holds them; a
// program that does not answer (stopped) gives the caller its empty answer
// at its bound.
TEST_F(TextReadsOnTestDesktop, TheSelectionWorkerReadsTheFieldAndGivesUpOnAStoppedProgram) {
  const std::string view = "Plan:\nrecheck in two weeks";
  GtkField field("gtk_field worker", "", view, GtkPart::View);
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_TRUE(field.focus(GtkPart::View));
  // "Plan:" and its line break take offsets 0 to 5, so the seven letters of "recheck" lie from 6
  // to 13.
  ASSERT_TRUE(field.select(GtkPart::View, 6, 13));
  DesktopAutomation automation;
  text_automation::SelectionInfo info;
  // The program registers on the bus a moment after its window shows; a
  // generous bound, as the first read also makes the connection.
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] {
        EXPECT_TRUE(automation.onAutomationThread([&](text_automation::AutomationContext& context) {
          info = text_automation::GetSelectionInfoViaUiaWorker(context, std::chrono::seconds(5));
        }));
        // The selection end is checked along with validity, so a valid read of an earlier
        // selection does not end the wait.
        return info.valid && info.selection_end == 13;
      },
      kDesktopDeadline))
      << automation.logText();
  EXPECT_EQ(info.document_text, view);
  EXPECT_EQ(info.selection_start, 6);
  EXPECT_EQ(info.selected_text, "recheck");

  // SIGSTOP leaves the process and its bus connection in place but keeps it from answering, which
  // makes the read run into its bound.
  ASSERT_EQ(::kill(static_cast<pid_t>(field.pid()), SIGSTOP), 0);
  // Filled with values that differ from the default, so the comparison below passes only if the
  // call really wrote an empty answer.
  text_automation::SelectionInfo stopped{true, "unset", "", 0, 0};
  // EXPECT rather than ASSERT matters here: a fatal failure would return before SIGCONT and leave
  // the field's process stopped.
  EXPECT_TRUE(automation.onAutomationThread([&](text_automation::AutomationContext& context) {
    // No bound is passed this time, so the default applies; the log line expected below reports it
    // as 80 ms.
    stopped = text_automation::GetSelectionInfoViaUiaWorker(context);
  }));
  ::kill(static_cast<pid_t>(field.pid()), SIGCONT);
  EXPECT_EQ(stopped, text_automation::SelectionInfo{});
  EXPECT_TRUE(automation.log().contains("[UIAutomation] Selection read worker timeout after 80 ms"))
      << automation.logText();
}

TEST_F(TextReadsOnTestDesktop, QtTextAreaReadsBackExactly) {
  // The accented letter takes two bytes in UTF-8 but is one character. It comes after the
  // selection, so it tests the text and not the offsets.
  const std::string text = "Assessment: improving\nPlan: \xC3\xA9tude";
  QtTextArea area("qt_text_area reads", text);
  ASSERT_TRUE(area.waitReady()) << area.errors().toStdString();
  ASSERT_TRUE(TestDesktop::activateWindow(area.title()));
  ASSERT_TRUE(area.focus());
  // "Assessment: " is 12 characters long and "improving" is 9, giving 12 to 21.
  ASSERT_TRUE(area.select(12, 21));
  DesktopAutomation automation;
  const auto info = automation.callUntil("getFocusedTextInfo", kWindow, [&](const MethodResult& result) {
    return stringAt(result, "text") == text && intAt(result, "selectionEnd") == 21;
  });
  ASSERT_TRUE(info);
  ASSERT_EQ(stringAt(*info, "text"), area.text()) << automation.logText();
  EXPECT_EQ(intAt(*info, "selectionStart"), 12);
  EXPECT_EQ(stringAt(*info, "nativeSelectedText"), "improving");
}

// The editor's third paragraph is split into text nodes by the bold run, and its second holds only
// a line break. Offsets in the answers therefore have to be added up across paragraphs and nodes.
constexpr char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><title>Reads page</title></head>
<body><textarea id="area" rows="6" cols="60"></textarea>
<div id="editor" contenteditable="true" class="note-editor"><p>First line</p><p><br></p><p>Third <b>bold</b> end</p></div>
</body></html>)";

TEST_F(TextReadsOnTestDesktop, ChromiumTextareaAndContenteditableReadBackAsTheDomHoldsThem) {
  ChromiumPage page("Reads page", kPage);
  ASSERT_TRUE(page.waitReady()) << page.problem();
  // The page has to be in the active window for its focused element to be the one the automation
  // reads.
  ASSERT_TRUE(TestDesktop::activateWindow(page.windowTitle()));
  DesktopAutomation automation;

  const std::string area_text = "Chief complaint:\ncough for 3 days";
  // The doubled backslash reaches the script as an escape, which JavaScript turns into the line
  // break. "Chief complaint:" and that break take 17 characters, so 17 to 22 selects "cough".
  ASSERT_TRUE(page.evaluate("(() => { const a = document.getElementById('area'); a.value = " +
                            std::string("'Chief complaint:\\ncough for 3 days'") +
                            "; a.focus(); a.setSelectionRange(17, 22); return 1; })()"));
  // Confirms what the DOM holds before the bus is asked, so a later mismatch is not caused by the
  // script.
  ASSERT_EQ(page.evaluate("document.getElementById('area').value"), area_text);
  const auto area = automation.callUntil("getFocusedTextInfo", kWindow, [&](const MethodResult& result) {
    return stringAt(result, "text") == area_text && intAt(result, "selectionEnd") == 22;
  });
  ASSERT_TRUE(area);
  ASSERT_EQ(stringAt(*area, "text"), area_text) << automation.logText();
  EXPECT_EQ(intAt(*area, "selectionStart"), 17);
  EXPECT_EQ(stringAt(*area, "nativeSelectedText"), "cough");

  // The editor: its paragraphs are children; the empty one reads empty.
  ASSERT_TRUE(page.evaluate("(() => { const e = document.getElementById('editor'); e.focus();"
                            " const t = e.lastElementChild.firstChild; const r = document.createRange();"
                            " r.setStart(t, 2); r.setEnd(t, 4); const s = getSelection(); s.removeAllRanges();"
                            " s.addRange(r); return 1; })()"));
  // The first paragraph spans 0 to 10 and the empty one sits at 11, so the third starts at 12.
  // Offsets 2 to 4 in its first text node become 14 to 16, the letters "ir".
  const std::string editor_text = "First line\n\nThird bold end";
  const auto editor = automation.callUntil("getFocusedTextInfo", kWindow, [&](const MethodResult& result) {
    return stringAt(result, "text") == editor_text && intAt(result, "selectionEnd") == 16;
  });
  ASSERT_TRUE(editor);
  ASSERT_EQ(stringAt(*editor, "text"), editor_text) << automation.logText();
  EXPECT_EQ(intAt(*editor, "selectionStart"), 14);
  EXPECT_EQ(stringAt(*editor, "nativeSelectedText"), "ir");
  // A caret alone, inside the bold run of the third paragraph.
  ASSERT_TRUE(page.evaluate("(() => { const b = document.querySelector('#editor b').firstChild;"
                            " getSelection().collapse(b, 2); return 1; })()"));
  const auto caret = automation.callUntil("getFocusedTextInfo", kWindow, [&](const MethodResult& result) {
    // The bold run starts at 12 + 6 = 18, and two characters into it is 20. The earlier selection
    // ended at 16, so an old answer does not meet this condition.
    return intAt(result, "caretPosition") == 20;
  });
  ASSERT_TRUE(caret);
  EXPECT_EQ(intAt(*caret, "caretPosition"), 20) << automation.logText();
  EXPECT_EQ(intAt(*caret, "selectionStart"), 20);
  // The DOM holds the same paragraphs.
  EXPECT_EQ(page.evaluate("Array.from(document.getElementById('editor').children).map(p => p.textContent).join('\\n')"),
            editor_text);
  // The focus is still in the editor, so this answer describes a field inside a browser page.
  const auto surface = automation.call("getFocusedSelectionInfo");
  ASSERT_TRUE(surface);
  const ChannelValue* browser = surface->value().map()->find("isBrowserTextPatternSurface");
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(*browser->get<bool>());
}

}  // namespace
}  // namespace runner::testing

#include "runner/tests/integration/automation_probe.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

// The real program: its main window's channel answers from its automation
// thread; names it has no method for answer NotImplemented.
TEST_F(TextReadsOnTestDesktop, TheProgramsChannelAnswersTheModule) {
  GtkField field("gtk_field program", "from the program", "");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  // The program switches the accessibility bus on when it finds it off.
  ASSERT_TRUE(TestDesktop::setAccessibilityEnabled(false));
  // Created only after accessibility was switched off, so the wait below sees a change made since
  // then.
  AutomationProbe probe;
  ASSERT_TRUE(probe.waitConnected()) << probe.problem();
  EXPECT_TRUE(uiruntime::testing::waitUntil([] { return TestDesktop::accessibilityEnabled() == true; },
                                            kDesktopDeadline));
  // Brings the field to the front again, since the program has a main window of its own that may
  // have become active.
  ASSERT_TRUE(TestDesktop::activateWindow(field.title()));
  EXPECT_EQ(probe.call("noSuchMethod"), MethodResult::notImplemented());
  const auto info = probe.call("getFocusedSelectionInfo");
  ASSERT_TRUE(info);
  // Only success is checked, not the selected text; the log line below ties the answer to the
  // program's own method.
  EXPECT_TRUE(info->isSuccess()) << describe(*info);
  EXPECT_TRUE(probe.program()->waitForErr("[UIAutomation] Method called: getFocusedSelectionInfo"));
}

}  // namespace
}  // namespace runner::testing
