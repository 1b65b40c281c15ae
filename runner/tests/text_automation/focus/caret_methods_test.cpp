#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/browser/browser_edit.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

ChannelValue Position(int position) { return ChannelMap{{"position", position}}; }

std::size_t CallsOf(const testing::FakeAccessibility& accessibility, const std::string& method) {
  std::size_t count = 0;
  for (const std::string& name : accessibility.callNames()) count += name == method ? 1 : 0;
  return count;
}

TEST(MoveCaretTo, PutsACollapsedCaretAtTheOffsetAndReadsItBack) {
  AutomationFixture f;
  const AutomationFixture::Field field = f.addFocusedField("hello world");
  EXPECT_EQ(f.call("moveCaretTo", Position(6)).value(), true);
  EXPECT_EQ(f.accessibility.caretOf(field.element), 6);
  EXPECT_EQ(f.call("moveCaretTo", Position(0)).value(), true);
  EXPECT_EQ(f.accessibility.caretOf(field.element), 0);
}

TEST(MoveCaretTo, ACaretAlreadyThereIsNotMovedAndZeroWidthSpacesDoNotCount) {
  AutomationFixture f;
  const AutomationFixture::Field field = f.addFocusedField("ab\xE2\x80\x8B" "cd");
  f.accessibility.setCaret(field.element, 4);  // after "ab", U+200B, "c"
  f.accessibility.clearCalls();
  EXPECT_EQ(f.call("moveCaretTo", Position(3)).value(), true);
  EXPECT_EQ(CallsOf(f.accessibility, "setCaretOffset"), 0u);
  EXPECT_TRUE(f.captured.contains("caret already at position 3 - skipping move"));
}

TEST(MoveCaretTo, ACaretThatStaysOffIsNoMove) {
  const struct {
    const char* name;
    int settles_at;  // where the field puts the caret whatever was asked
    bool moved;
  } rows[] = {
      {"two characters off is tolerated", 8, true},
      // It used to count as moved with any drift.
      {"far off after both tries", 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AutomationFixture f;
    const AutomationFixture::Field field = f.addFocusedField("0123456789 0123456789");
    f.accessibility.setCaret(field.element, 20);
    f.accessibility.afterCall("setCaretOffset", [&] { f.accessibility.setCaret(field.element, row.settles_at); });
    const uiruntime::MethodResult result = f.call("moveCaretTo", Position(10));
    if (row.moved) {
      EXPECT_EQ(result.value(), true);
      EXPECT_EQ(CallsOf(f.accessibility, "setCaretOffset"), 1u);
    } else {
      EXPECT_EQ(result.errorCode(), "UNSUPPORTED");
      EXPECT_EQ(result.errorMessage(), "Focused element does not support caret movement via UI Automation");
      EXPECT_EQ(CallsOf(f.accessibility, "setCaretOffset"), 2u);
    }
  }
}

TEST(MoveCaretTo, AnswersUnsupportedWhereNoCaretCanBeSet) {
  AutomationFixture none;
  EXPECT_EQ(none.call("moveCaretTo", Position(1)).errorCode(), "UNSUPPORTED");

  AutomationFixture past_end;
  past_end.addFocusedField("short");
  EXPECT_EQ(past_end.call("moveCaretTo", Position(50)).errorCode(), "UNSUPPORTED");
  EXPECT_TRUE(past_end.captured.contains("moveCaretTo: position 50 out of docText bounds (5)"));

  // The program's main window is in front and the saved field's window
  // does not come back: the caret is not touched.
  AutomationFixture refused;
  const AutomationFixture::Field field = refused.addFocusedField("text");
  refused.windows.addWindow(0x100, 1, "main");
  refused.context.target.main_window = 0x100;
  refused.context.target.saved_window = field.window;
  refused.windows.setActive(0x100);
  refused.windows.refuseActivation();
  refused.accessibility.clearCalls();
  EXPECT_EQ(refused.call("moveCaretTo", Position(2)).errorCode(), "UNSUPPORTED");
  EXPECT_EQ(CallsOf(refused.accessibility, "setCaretOffset"), 0u);

  AutomationFixture f;
  EXPECT_EQ(f.call("moveCaretTo", ChannelMap{}).errorMessage(), "Missing 'position' argument");
  EXPECT_EQ(f.call("moveCaretTo", ChannelValue()).errorMessage(), "Expected map argument");
  EXPECT_EQ(f.call("moveCaretTo", ChannelMap{{"position", std::int64_t{3}}}).errorCode(), "INVALID_ARGS");
}

TEST(MoveCaretTo, ABrowserDocumentTakesTheBrowserRoute) {
  AutomationFixture f;
  f.addFocusedField("text", {}, 4242, 0x3a00007, "Chromium");
  f.seams.browser_edit.is_available = true;
  EXPECT_EQ(f.call("moveCaretTo", Position(2)).value(), true);
  EXPECT_EQ(f.seams.browser_edit.calls(), (std::vector<std::string>{"moveCaretWithRetry"}));

  // Where the route left the caret, as the browser module reports it.
  BrowserSelection landed;
  landed.ok = true;
  landed.actual_start = landed.actual_end = 1;
  landed.drift_tolerated = true;
  f.seams.browser_edit.outcome = OutcomeOf(landed);
  EXPECT_EQ(f.call("moveCaretTo", Position(2)).value(), true);
  EXPECT_TRUE(f.captured.contains("moveCaretTo browser route: ok=1 actual=[1,1) drift_tolerated=1 err="));

  f.seams.browser_edit.outcome = BrowserEditOutcome{false, {}, {}};
  const uiruntime::MethodResult failed = f.call("moveCaretTo", Position(2));
  EXPECT_EQ(failed.errorCode(), "BROWSER_MOVE_CARET_FAILED");
  EXPECT_EQ(failed.errorMessage(), "browser MoveCaretWithRetry failed");
  f.seams.browser_edit.outcome = BrowserEditOutcome{false, "caret did not land", {}};
  EXPECT_EQ(f.call("moveCaretTo", Position(2)).errorMessage(), "caret did not land");
}

TEST(CollapseSelectionToEnd, LeavesACaretAtTheSelectionsEnd) {
  AutomationFixture f;
  const AutomationFixture::Field field = f.addFocusedField("secret words here");
  f.accessibility.setSelections(field.element, {TextSpan{7, 12}});
  EXPECT_EQ(f.call("collapseSelectionToEnd").value(), true);
  EXPECT_EQ(f.accessibility.caretOf(field.element), 12);
  EXPECT_TRUE(f.accessibility.selectionsOf(field.element).empty());
  EXPECT_TRUE(f.captured.contains("pre-collapse selLen=5 \u20395 chars\u203a lead=letter trail=letter"));
  EXPECT_FALSE(f.captured.contains("words"));

  // Nothing selected: the caret stays and that is a success.
  f.accessibility.setCaret(field.element, 3);
  EXPECT_EQ(f.call("collapseSelectionToEnd").value(), true);
  EXPECT_EQ(f.accessibility.caretOf(field.element), 3);

  f.accessibility.setSelections(field.element, {TextSpan{0, 6}});
  f.accessibility.failCalls("setCaretOffset");
  EXPECT_EQ(f.call("collapseSelectionToEnd").errorCode(), "COLLAPSE_FAILED");

  AutomationFixture none;
  const uiruntime::MethodResult failed = none.call("collapseSelectionToEnd");
  EXPECT_EQ(failed.errorCode(), "COLLAPSE_FAILED");
  EXPECT_EQ(failed.errorMessage(), "Could not collapse selection to end");
}

TEST(SelectionFormatAttributes, ReportsWhatHoldsOverTheWholeSelection) {
  AutomationFixture f;
  const AutomationFixture::Field field = f.addFocusedField("bold and mixed");
  f.accessibility.setAttributeRun(field.element, TextSpan{0, 4}, {{"weight", "700"}, {"style", "italic"}});
  f.accessibility.setAttributeRun(field.element, TextSpan{4, 14},
                                  {{"weight", "700"}, {"style", "normal"}, {"underline", "single"}});
  f.accessibility.setSelections(field.element, {TextSpan{0, 4}});
  EXPECT_EQ(f.call("getSelectionFormatAttributes").value(),
            ChannelValue(ChannelMap{{"fontWeight", 700}, {"isItalic", true}, {"underlineStyle", 0}}));
  // Italic and underline differ across the selection: left out.
  f.accessibility.setSelections(field.element, {TextSpan{2, 10}});
  EXPECT_EQ(f.call("getSelectionFormatAttributes").value(), ChannelValue(ChannelMap{{"fontWeight", 700}}));
  EXPECT_TRUE(f.captured.contains("getSelectionFormatAttributes: 1 attrs returned"));

  AutomationFixture none;
  EXPECT_TRUE(none.call("getSelectionFormatAttributes").value().isNull());
}

}  // namespace
}  // namespace runner::text_automation
