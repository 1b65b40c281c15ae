/*
 * Checks that text operations go to the module's own focused field or else over the channel to the
 * desktop program, and how the in-app side reads and selects text. LocalTargetDatasource makes the
 * choice from the enabled flag and the focus, with InAppTextDatasource over a real TextArea on one
 * side and LocalTextDatasource over a fake host on the other. The recorded host calls show which
 * way an operation went. The later tests call the in-app datasource directly; its offsets are code
 * points, while the TextArea's properties count UTF-16 units.
 */
#include <memory>

#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/injection/datasources/local_target_datasource.h"
#include "app/injection/datasources/in_app_text_datasource.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "app/tests/injection/support/qml_fields_test.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using test::FakeField;
using test::FakeUiAutomationHost;
using test::runNow;
using uiruntime::testing::waitUntil;

// Two focus targets are enough here: the area is a text field, and the plain item takes the focus
// without being one, so focusing it makes the router leave the in-app side.
constexpr char kFields[] = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 480; height: 360
    TextArea { objectName: "area"; width: 300; height: 120 }
    Item { objectName: "plain"; y: 300; width: 20; height: 20; activeFocusOnTab: true }
}
)";

class InAppRoutingTest : public test::QmlFieldsTest {
 protected:
  void SetUp() override { showFields(kFields, "qrc:/routing.qml"); }

  QQuickItem* area() { return item("area"); }
  // The text is set first because the cursor position has to lie within it. The cursor counts
  // UTF-16 units.
  void setArea(const QString& text, int cursor) {
    area()->setProperty("text", text);
    area()->setProperty("cursorPosition", cursor);
  }
  QString areaText() { return area()->property("text").toString(); }

  // The host refers to this field and the router takes the host's invoke function and the editor,
  // so the declaration order has to stay as it is.
  FakeField field{U"other"};
  FakeUiAutomationHost host{field};
  // The router asks for it through a lambda, so a test can switch it between two calls without
  // building a new router.
  bool enabled = true;
  std::shared_ptr<InAppTextDatasource> editor = std::make_shared<InAppTextDatasource>(
      std::make_shared<InAppTextEditor>([this] { return &window; }));
  LocalTargetDatasource router{std::make_shared<LocalTextDatasource>(host.invoke()), [this] { return enabled; },
                                  editor};
};

TEST_F(InAppRoutingTest, TextGoesToTheOwnFieldWhileItHasTheFocus) {
  // The focus is what sends the following calls to the area; the text alone would not.
  focus("area");
  setArea("ab", 2);
  EXPECT_TRUE(router.targetsInAppField());
  EXPECT_TRUE(runNow(router.insertText(U"c")));
  EXPECT_TRUE(runNow(router.sendKeys(U"d")));
  EXPECT_TRUE(runNow(router.applyShortPunctuationKeys(U".")));
  EXPECT_TRUE(runNow(router.moveCaretTo(1)));
  // The caret stands at 1 with nothing selected, so the replacement is an insert. The text went
  // from "ab" over "abc" and "abcd" to "abcd." and now becomes "a-bcd.".
  EXPECT_TRUE(runNow(router.replaceSelection(U"-")));
  EXPECT_EQ(areaText(), "a-bcd.");
  // The text holds no placeholder, so none is the expected reply.
  EXPECT_FALSE(runNow(router.selectNearestPlaceholder(true, 1, 10, 10)).has_value());
  const auto format = runNow(router.getSelectionFormatAttributes());
  ASSERT_TRUE(format.has_value());
  // The variant has to hold a 32-bit integer; the same number in another integer type may not
  // compare equal.
  EXPECT_EQ(format->at("fontWeight"), uiruntime::ChannelValue(std::int32_t{400}));
  EXPECT_TRUE(host.calls.empty()) << "nothing went over the channel";

  // The mode switches and window calls stay on the channel.
  EXPECT_TRUE(runNow(router.setMacroMode(true)));
  EXPECT_TRUE(runNow(router.setTabInterceptActive(true)));
  EXPECT_TRUE(runNow(router.saveFocusedWindow()));
  // An assertion that stops the test, because the next line indexes into the list.
  ASSERT_EQ(host.calls.size(), 3u);
  EXPECT_EQ(host.calls[0].method, "setMacroMode");
}

// The in-app side is used when both conditions hold: the flag is on and a text field has the
// focus. Each of the other rows breaks one of them, and the same router is used throughout.
TEST_F(InAppRoutingTest, TheRouteIsAskedOnEveryCall) {
  struct Case {
    const char* name;
    bool enabled;
    const char* focused;
    bool inApp;
  };
  const Case cases[] = {
      {"own field, dictation in the app on", true, "area", true},
      {"own field, dictation in the app off", false, "area", false},
      {"no text field focused", true, "plain", false},
  };
  for (const auto& c : cases) {
    enabled = c.enabled;
    focus(c.focused);
    setArea("ab", 2);
    // Both targets go back to a known text and the call list is emptied, so a stray insert from an
    // earlier row cannot hide in this one.
    field.reset(U"other");
    host.calls.clear();
    EXPECT_EQ(router.targetsInAppField(), c.inApp) << c.name;
    // The insert succeeds on either route, so the answer does not tell which field was written;
    // the next checks do.
    EXPECT_TRUE(runNow(router.insertText(U"!"))) << c.name;
    EXPECT_EQ(areaText(), c.inApp ? "ab!" : "ab") << c.name;
    EXPECT_EQ(field.utf8(), c.inApp ? "other" : "other!") << c.name;
    // The desktop route costs exactly one host call, the in-app route none.
    EXPECT_EQ(host.calls.size(), c.inApp ? 0u : 1u) << c.name;
  }
}

// The same place has two numbers here: after the emoji the TextArea says 3 units and the
// datasource says 2 code points. Passing one for the other would shift edits or cut the pair in
// half.
TEST_F(InAppRoutingTest, OffsetsAreCodePointsAndNeverSplitAPair) {
  focus("area");
  // "a", an emoji (two UTF-16 units), "b".
  setArea(QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), 3);
  const auto read = editor->getFocusedTextInfo(std::nullopt, std::nullopt);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ((*read)->text, U"a\U0001F600b");
  EXPECT_EQ((*read)->caret, 2) << "after the emoji, in code points";
  EXPECT_FALSE((*read)->windowed);

  // Code points 1 to 2 cover the emoji, which are units 1 to 3 in the TextArea. The third argument
  // is the text expected there.
  EXPECT_TRUE(editor->setSelection(1, 2, Text(U"\U0001F600")));
  EXPECT_EQ(area()->property("selectionStart").toInt(), 1);
  EXPECT_EQ(area()->property("selectionEnd").toInt(), 3);
  const auto selection = editor->getFocusedSelectionInfo();
  ASSERT_TRUE(selection.has_value());
  EXPECT_EQ((*selection)->selectedText, U"\U0001F600");
  // Code points 0 to 2 hold "a" and the emoji, not "a" alone, so the call answers false.
  EXPECT_FALSE(editor->setSelection(0, 2, Text(U"a"))) << "the expected text differs";

  // Replaces the emoji selected above, so this step relies on the refused selection having left
  // the earlier one in place.
  EXPECT_TRUE(editor->replaceSelection(U"\u00E9"));
  EXPECT_EQ(areaText(), QString::fromUtf8("a\xC3\xA9" "b"));
  // Offsets outside the text are moved to its nearest end and still answer true: 99 becomes 3, and
  // -4 becomes 0.
  EXPECT_TRUE(editor->moveCaretTo(99));
  EXPECT_EQ(area()->property("cursorPosition").toInt(), 3) << "clamped to the text";
  EXPECT_TRUE(editor->moveCaretTo(-4));
  EXPECT_EQ(area()->property("cursorPosition").toInt(), 0);
}

// The ends may come in either order. They are sorted and limited to the text before the expected
// text is compared, so 9 and 3 are checked against "345678".
TEST_F(InAppRoutingTest, ASelectionRunsFromTheSmallerOffset) {
  focus("area");
  struct Case {
    const char* name;
    std::int64_t start;
    std::int64_t end;
    std::optional<Text> expected;
    bool answer;
    int selectionStart;
    int selectionEnd;
  };
  const Case cases[] = {
      {"ends given backwards", 9, 3, std::nullopt, true, 3, 9},
      {"backwards, the expected text between them", 9, 3, Text(U"345678"), true, 3, 9},
      {"backwards, another text between them", 9, 3, Text(U"9"), false, 1, 1},
      {"clamped on both sides", 20, -1, std::nullopt, true, 0, 10},
  };
  // The cursor starts at 1, so the refused row shows an untouched selection as 1 and 1.
  for (const auto& c : cases) {
    setArea("0123456789", 1);
    EXPECT_EQ(editor->setSelection(c.start, c.end, c.expected), c.answer) << c.name;
    EXPECT_EQ(area()->property("selectionStart").toInt(), c.selectionStart) << c.name;
    EXPECT_EQ(area()->property("selectionEnd").toInt(), c.selectionEnd) << c.name;
  }
}

TEST_F(InAppRoutingTest, AWindowSaysWhereItStarts) {
  focus("area");
  setArea("0123456789", 5);
  // Two characters before and three after the caret at 5 give the range 3 to 8.
  const auto window = editor->getFocusedTextInfo(2, 3);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ((*window)->text, U"34567");
  EXPECT_TRUE((*window)->windowed);
  EXPECT_EQ((*window)->textSliceStartOffset, 3);
  // The caret stays an offset into the whole text, not into the slice. Local offsets subtract the
  // slice start: 5 - 3 = 2, which is why "34" lies before the caret.
  EXPECT_EQ((*window)->caret, 5);
  EXPECT_EQ((*window)->toLocalOffset(5), 2);
  EXPECT_EQ((*window)->textBeforeCaret(), U"34");

  // The window runs around the selection; a clipped flag says it reaches
  // that end of the text.
  struct Case {
    const char* name;
    QString text;
    int selectionStart;
    int selectionEnd;
    // A missing size or one below 1 means no window: the whole text is returned with windowed
    // false and both clipped flags false.
    std::optional<std::int64_t> before;
    std::optional<std::int64_t> after;
    const char32_t* read;
    bool windowed;
    std::int64_t sliceStart;
    bool clippedStart;
    bool clippedEnd;
  };
  const QString fifty = QString(50, QChar('x'));
  // The window is measured from the selection's ends, so 4 to 6 with two on each side gives 2 to
  // 8. Sizes that pass an end stop there: 1 - 3 becomes 0, and 8 + 5 becomes 10. In the row of 50
  // characters the window covers the whole text and still counts as windowed.
  const Case cases[] = {
      {"inside the text", "0123456789", 5, 5, 2, 3, U"34567", true, 3, false, false},
      {"around the selection", "0123456789", 4, 6, 2, 2, U"234567", true, 2, false, false},
      {"reaching the start", "0123456789", 1, 1, 3, 2, U"012", true, 0, true, false},
      {"reaching the end", "0123456789", 8, 8, 2, 5, U"6789", true, 6, false, true},
      {"50 characters, window (100, 100)", fifty, 20, 20, 100, 100, U"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       true, 0, true, true},
      {"one size below 1", "0123456789", 5, 5, 10, 0, U"0123456789", false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    area()->setProperty("text", c.text);
    // Selecting is a method of the TextArea and not a property, so it is invoked by name, with
    // argument types that match its int parameters.
    QMetaObject::invokeMethod(area(), "select", Q_ARG(int, c.selectionStart), Q_ARG(int, c.selectionEnd));
    const auto read = editor->getFocusedTextInfo(c.before, c.after);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)->text, Text(c.read));
    EXPECT_EQ((*read)->windowed, c.windowed);
    EXPECT_EQ((*read)->textSliceStartOffset, c.sliceStart);
    EXPECT_EQ((*read)->textWindowClippedStart, c.clippedStart);
    EXPECT_EQ((*read)->textWindowClippedEnd, c.clippedEnd);
    EXPECT_EQ((*read)->selectionStart, c.selectionStart);
    EXPECT_EQ((*read)->selectionEnd, c.selectionEnd);
  }
  // The table has left its last row's text and selection behind; the snapshot reads below start
  // again from caret 5.
  setArea("0123456789", 5);

  const auto caret = editor->readFocusedSnapshot(FocusedTextReadRequest(
      {.kind = FocusedTextReadKind::caretWindow, .windowBeforeChars = 2, .windowAfterChars = 3}));
  ASSERT_TRUE(caret.has_value());
  EXPECT_EQ((*caret)->capability, FocusedTextCapabilityMode::textPattern);
  EXPECT_EQ((*caret)->windowBeforeUsed, 2);
  // The target window request returns the whole ten characters, without being marked as widened.
  const auto target = editor->readFocusedSnapshot(targetWindowRequest(1, 2));
  ASSERT_TRUE(target.has_value() && (*target)->info.has_value());
  EXPECT_EQ((*(*target)->info)->text, U"0123456789");
  EXPECT_FALSE((*target)->widened);
  const auto selectionOnly =
      editor->readFocusedSnapshot(FocusedTextReadRequest({.kind = FocusedTextReadKind::selectionOnly}));
  ASSERT_TRUE(selectionOnly.has_value());
  // A selection-only read still succeeds but carries no text info, so callers have to test info
  // separately from the reply itself.
  EXPECT_FALSE((*selectionOnly)->info.has_value());
}

// The order of the search shows in the rows: an exact match at the target offsets wins, then the
// match nearest the target start, or nearest the start when no target is given.
TEST_F(InAppRoutingTest, SelectionByText) {
  struct Case {
    const char* name;
    SelectionByTextQuery query;
    bool selected;
    std::optional<Text> detail;
    // Where the match begins. The value -1 belongs to rows without a match and is not compared.
    int selectionStart;
  };
  // "a.c abc a.c": the text is searched as it is, never as a pattern.
  const Case cases[] = {
      {"at the target offsets", {.text = U"a.c", .start = 0, .targetStart = 8, .targetEnd = 11}, true,
       Text(U"target_offsets"), 8},
      {"nearest the target start", {.text = U"a.c", .start = 0, .targetStart = 6, .targetEnd = 7}, true,
       std::nullopt, 8},
      {"nearest the start", {.text = U"a.c", .start = 2}, true, std::nullopt, 0},
      {"a pattern matches nothing", {.text = U"a.*c", .start = 0}, false, Text(U"not_found"), -1},
      {"empty", {.text = U"", .start = 0}, false, Text(U"not_found"), -1},
      {"offsets far off", {.text = U"abc", .start = -99, .targetStart = 1 << 30, .targetEnd = -7}, true,
       std::nullopt, 4},
  };
  // In "a.c abc a.c" the text "a.c" stands at 0 and 8. Target start 6 is 2 away from the second
  // and 6 from the first, so 8 wins; start 2 is nearer to 0. "abc" occurs once, at 4, and is found
  // however far off the offsets are.
  focus("area");
  for (const auto& c : cases) {
    setArea("a.c abc a.c", 0);
    const SelectionByTextResult result = editor->setSelectionByText(c.query);
    EXPECT_EQ(result->selected, c.selected) << c.name;
    EXPECT_EQ(result->detail, c.detail) << c.name;
    // Strategy, verification and position describe a match, so they are checked just for the rows
    // that have one.
    if (c.selected) {
      EXPECT_EQ(result->strategy, SelectionByTextStrategy::genericFindText) << c.name;
      EXPECT_TRUE(result->exactTextVerified) << c.name;
      EXPECT_EQ(area()->property("selectionStart").toInt(), c.selectionStart) << c.name;
    }
  }
  // Without a text field in focus the search gives a reason of its own, which tells this state
  // from "not_found"; the other calls answer false or none.
  focus("plain");
  EXPECT_EQ(editor->setSelectionByText({.text = U"abc"})->detail, Text(U"no_editable"));
  EXPECT_FALSE(editor->setSelection(0, 1, std::nullopt));
  EXPECT_FALSE(editor->getFocusedTextInfo(std::nullopt, std::nullopt).has_value());
}

}  // namespace
}  // namespace app
