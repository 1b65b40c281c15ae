// Key presses on the module's own fields: real Quick Controls fields in an
// offscreen window, each press the edit the key would make there.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/injection/datasources/local_target_datasource.h"
#include "app/injection/datasources/in_app_text_datasource.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/scripted_clipboard.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "app/tests/injection/support/qml_fields_test.h"

namespace app {
namespace {

using test::runNow;

// The tests use the object names to focus and find these items. The line field is declared after
// the area, and Tab follows that order. The plain item can take the focus but is no text field,
// which gives the tests a focused item without text to edit.
constexpr char kFields[] = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 480; height: 360
    TextArea { objectName: "area"; width: 300; height: 120 }
    TextField { objectName: "line"; y: 140; width: 300 }
    Item { objectName: "plain"; y: 300; width: 20; height: 20; activeFocusOnTab: true }
}
)";

// Offsets in the field's own UTF-16 units.
struct Key {
  // A virtual-key number: 8 is Backspace, 9 Tab, 13 Enter, 35 End, 36 Home, 37 Left, 39 Right and
  // 46 Delete; letters use their capital's code, as 65 for A.
  int vk;
  // The modifiers are given by position in the tables, so {39, false, true} is Ctrl+Right and {39,
  // false, false, true} is Shift+Right.
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
};

class InAppKeyPressesTest : public test::QmlFieldsTest {
 protected:
  void SetUp() override { showFields(kFields, "qrc:/keys.qml"); }

  // Focuses the field and sets its text with the selection (base, extent).
  void prepare(const char* name, const QString& text, int base, int extent) {
    // The focus and the text come before the selection, because the edit below works on the
    // focused field and its offsets refer to the new text.
    focus(name)->setProperty("text", text);
    // The edit receives the current value and returns a changed copy, so the text stays as set. A
    // failed assertion leaves this helper but not the calling test.
    ASSERT_TRUE(textEditor->editInAppField([&](const TextValue& value) {
      TextValue next = value;
      next.selection = TextSelection{base, extent};
      return next;
    }));
  }
  bool press(Key key) { return runNow(editor->simulateKeyPress(key.vk, key.alt, key.ctrl, key.shift)); }
  // Needs a focused text field, since the result of focusedField is dereferenced unchecked.
  TextValue value() { return readFieldValue(*textEditor->focusedField()); }

  // Declared before the datasource, whose initializer takes both the editor and the clipboard.
  std::shared_ptr<InAppTextEditor> textEditor = std::make_shared<InAppTextEditor>([this] { return &window; });
  std::shared_ptr<test::ScriptedClipboard> clipboard = std::make_shared<test::ScriptedClipboard>();
  std::shared_ptr<InAppTextDatasource> editor = std::make_shared<InAppTextDatasource>(textEditor, clipboard);
};

struct KeyCase {
  const char* name;
  const char* field;
  QString text;
  int base;
  int extent;
  Key key;
  // True means the key was handled, even when it changed nothing, as Backspace at the start of the
  // text; false means that the field has no edit for it.
  bool answer;
  QString expectedText;
  // The base stays and the extent moves, so a selection can run backwards: Ctrl+Shift+Home from 4
  // gives {4, 0}.
  TextSelection expectedSelection;
};

TEST_F(InAppKeyPressesTest, EachKeyMakesItsEditOrAnswersFalse) {
  // Three UTF-16 units in all, so offset 3 is the end and 2 would fall inside the pair. Backspace
  // or Left from 3 therefore has to reach 1.
  const QString emoji = QString::fromUtf8("a\xF0\x9F\x98\x80");  // "a" and one character in two units
  // In "foo  bar" Ctrl+Right passes three letters and two spaces to 5. In "ab\ncd" the second line
  // starts at 3, after the break, and ends at 5. Right on the selection (1, 2) goes one step on
  // from its moving end to 3 and does not stop at the selection's edge. The rows that answer false
  // also expect text and selection unchanged.
  const std::vector<KeyCase> cases{
      {"Ctrl+Right skips the word, then the spaces", "area", "foo  bar", 0, 0, {39, false, true}, true, "foo  bar", {5, 5}},
      {"Ctrl+Left back to the word's start", "area", "foo  bar", 5, 5, {37, false, true}, true, "foo  bar", {0, 0}},
      {"Ctrl+Shift+Right extends", "area", "foo  bar", 0, 0, {39, false, true, true}, true, "foo  bar", {0, 5}},
      {"Alt answers false", "area", "abc", 1, 1, {37, true}, false, "abc", {1, 1}},
      {"Ctrl+B is in no table", "area", "abc", 1, 1, {66, false, true}, false, "abc", {1, 1}},
      {"Up is in no table", "area", "a\nb", 3, 3, {38}, false, "a\nb", {3, 3}},
      {"Enter in a single-line field", "line", "abc", 1, 1, {13}, false, "abc", {1, 1}},
      {"Enter in a text area", "area", "ab", 1, 1, {13}, true, "a\nb", {2, 2}},
      {"Backspace at the start", "area", "abc", 0, 0, {8}, true, "abc", {0, 0}},
      {"Backspace takes a pair whole", "area", emoji, 3, 3, {8}, true, "a", {1, 1}},
      {"Backspace takes the selection", "area", "abcd", 1, 3, {8}, true, "ad", {1, 1}},
      {"Delete at the end", "area", "abc", 3, 3, {46}, true, "abc", {3, 3}},
      {"Delete after the caret", "area", "abc", 1, 1, {46}, true, "ac", {1, 1}},
      {"Left steps over a pair", "area", emoji, 3, 3, {37}, true, emoji, {1, 1}},
      {"Shift+Right keeps the base", "area", "abcd", 1, 1, {39, false, false, true}, true, "abcd", {1, 2}},
      {"Right collapses a selection's moving end", "area", "abcd", 1, 2, {39}, true, "abcd", {3, 3}},
      {"Home to the line's start", "area", "ab\ncd", 4, 4, {36}, true, "ab\ncd", {3, 3}},
      {"End to the line's end", "area", "ab\ncd", 4, 4, {35}, true, "ab\ncd", {5, 5}},
      {"Shift+End selects to the line's end", "area", "ab\ncd\nef", 3, 3, {35, false, false, true}, true,
       "ab\ncd\nef", {3, 5}},
      {"Ctrl+Shift+Home to the text's start", "area", "ab\ncd", 4, 4, {36, false, true, true}, true, "ab\ncd",
       {4, 0}},
      {"Ctrl+End to the text's end", "area", "ab\ncd", 1, 1, {35, false, true}, true, "ab\ncd", {5, 5}},
      {"Ctrl+A selects all", "area", "ab\ncd", 1, 1, {65, false, true}, true, "ab\ncd", {0, 5}},
      {"Ctrl+Z without history", "line", "abc", 1, 1, {90, false, true}, false, "abc", {1, 1}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets focus, text and selection anew, so no row depends on the edit of the one before it.
    prepare(c.field, c.text, c.base, c.extent);
    EXPECT_EQ(press(c.key), c.answer);
    EXPECT_EQ(value().text, c.expectedText);
    EXPECT_EQ(value().selection, c.expectedSelection);
  }
}

TEST_F(InAppKeyPressesTest, TabMovesTheFocusAndCtrlKeysNeedAField) {
  prepare("area", "abc", 1, 1);
  EXPECT_TRUE(press({9}));
  EXPECT_EQ(window.activeFocusItem(), item("line"));
  // Shift+Tab goes back to the area, so the modifier reverses the direction.
  EXPECT_TRUE(press({9, false, false, true}));
  EXPECT_EQ(window.activeFocusItem(), item("area"));
  // From here the focus is on an item without text, where select all, Backspace and paste have
  // nothing to act on and answer false.
  focus("plain");
  EXPECT_FALSE(press({65, false, true}));
  EXPECT_FALSE(press({8}));
  EXPECT_FALSE(press({86, false, true}));
  // The paste is turned down before the clipboard is read, so no content is fetched that could not
  // be used.
  EXPECT_EQ(clipboard->reads, 0);
}

struct ClipboardCase {
  const char* name;
  Key key;
  // None and an empty string are different states: a clipboard without text, and one that holds
  // text of length zero.
  std::optional<QString> before;
  // Numbers of the reads that fail, counted from one; refusedWrites does the same for the writes.
  std::set<int> refusedReads;
  std::set<int> refusedWrites;
  bool answer;
  QString expectedText;
  std::optional<QString> expectedClipboard;
};

// Cut has to write the clipboard before it removes the text: when the write is refused, the
// selected characters would otherwise be lost.
TEST_F(InAppKeyPressesTest, CopyCutAndPasteGoThroughTheClipboard) {
  // The selection 1 to 3 of "abcd" is "bc", so a cut leaves "ad" and a paste lands between "a" and
  // "d". Pasting none or empty text answers true and keeps the selected "bc"; it does not delete
  // it. Brackets and braces are pasted literally.
  const std::vector<ClipboardCase> cases{
      {"Ctrl+C copies the selection", {67, false, true}, std::nullopt, {}, {}, true, "abcd", "bc"},
      {"Ctrl+C refused", {67, false, true}, "old", {}, {1}, false, "abcd", "old"},
      {"Ctrl+X cuts", {88, false, true}, std::nullopt, {}, {}, true, "ad", "bc"},
      {"Ctrl+X refused keeps the text", {88, false, true}, "old", {}, {1}, false, "abcd", "old"},
      {"Ctrl+V pastes as is", {86, false, true}, "[name] {{x}}", {}, {}, true, "a[name] {{x}}d", "[name] {{x}}"},
      {"Ctrl+V with none", {86, false, true}, std::nullopt, {}, {}, true, "abcd", std::nullopt},
      {"Ctrl+V with empty text", {86, false, true}, "", {}, {}, true, "abcd", ""},
      {"Ctrl+V refused", {86, false, true}, "x", {1}, {}, false, "abcd", "x"},
  };
  for (const ClipboardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused calls are given by number, so each row starts counting again.
    clipboard->reads = clipboard->writes = 0;
    clipboard->content = c.before ? std::optional<Text>(toText(c.before->toStdString())) : std::nullopt;
    clipboard->refusedReads = c.refusedReads;
    clipboard->refusedWrites = c.refusedWrites;
    prepare("area", "abcd", 1, 3);
    EXPECT_EQ(press(c.key), c.answer);
    EXPECT_EQ(value().text, c.expectedText);
    const std::optional<Text> expected =
        c.expectedClipboard ? std::optional<Text>(toText(c.expectedClipboard->toStdString())) : std::nullopt;
    EXPECT_EQ(clipboard->content, expected);
  }
  // An empty selection copies nothing and leaves the clipboard alone.
  clipboard->writes = 0;
  prepare("area", "abcd", 2, 2);
  // Copy and cut without a selection still count as handled keys and answer true.
  EXPECT_TRUE(press({67, false, true}));
  EXPECT_TRUE(press({88, false, true}));
  EXPECT_EQ(clipboard->writes, 0);
  EXPECT_EQ(value().text, "abcd");
}

TEST_F(InAppKeyPressesTest, WithoutAClipboardCopyAndPasteAnswerFalse) {
  // Built without the clipboard argument, which copy and paste then have to do without.
  InAppTextDatasource bare(textEditor);
  prepare("area", "abcd", 1, 3);
  EXPECT_FALSE(runNow(bare.simulateKeyPress(67, false, true, false)));
  EXPECT_FALSE(runNow(bare.simulateKeyPress(86, false, true, false)));
  // The refused paste has not removed the selected "bc" either.
  EXPECT_EQ(value().text, "abcd");
}

// Uses Ctrl+V because a scripted clipboard can refuse one chosen press in the middle of a batch.
TEST_F(InAppKeyPressesTest, ABatchStopsAtItsFirstRefusedPress) {
  prepare("area", "", 0, 0);
  clipboard->content = Text(U"x");
  clipboard->refusedReads = {2};
  // The arguments are key, count, ctrl and shift; this overload has no alt, unlike the router's
  // batch call further down.
  EXPECT_FALSE(runNow(editor->simulateKeyPressBatch(86, 3, true, false)));
  // Two reads for three requested presses: the second was refused and the third was not tried. The
  // first paste stays in the field, as a failed batch is not undone.
  EXPECT_EQ(clipboard->reads, 2);
  EXPECT_EQ(value().text, "x");
  // Nothing to press counts as success, for zero and for a negative count.
  EXPECT_TRUE(runNow(editor->simulateKeyPressBatch(8, 0, false, false)));
  EXPECT_TRUE(runNow(editor->simulateKeyPressBatch(8, -2, false, false)));
  prepare("area", "abcdef", 6, 6);
  EXPECT_TRUE(runNow(editor->simulateKeyPressBatch(8, 4, false, false)));
  EXPECT_EQ(value().text, "ab");
}

// The app-wide route hands a key press on the module's own field to the
// field, never to the desktop program.
TEST_F(InAppKeyPressesTest, TheRouteSendsKeysOnOwnFieldsToTheField) {
  test::FakeField other{U"other"};
  test::FakeUiAutomationHost host{other};
  LocalTargetDatasource router{std::make_shared<LocalTextDatasource>(host.invoke()), [] { return true; }, editor};
  prepare("area", "ab", 2, 2);
  // Enter makes "ab" into "ab" with a line break; the two Backspaces then take the break and the
  // "b", leaving "a".
  EXPECT_TRUE(runNow(router.simulateKeyPress(13, false, false, false)));
  EXPECT_TRUE(runNow(router.simulateKeyPressBatch(8, 2, false, false, false)));
  EXPECT_EQ(value().text, "a");
  // Neither the single press nor the batch reached the fake desktop host.
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace app
