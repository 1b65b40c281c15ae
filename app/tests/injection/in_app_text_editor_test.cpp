#include "app/injection/in_app_text_editor.h"

#include <memory>

#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/tests/injection/support/qml_fields_test.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using uiruntime::testing::waitUntil;

// Real Quick Controls fields in a shown, active offscreen window.
constexpr char kFields[] = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 480; height: 360
    property int changes: 0
    TextField { objectName: "limited"; width: 200; maximumLength: 8; text: "abc"
                onTextChanged: parent.changes += 1 }
    TextArea { objectName: "area"; y: 60; width: 300; height: 120 }
    TextField { objectName: "digits"; y: 200; width: 200; validator: IntValidator {} }
    TextField { objectName: "locked"; y: 250; width: 200; readOnly: true; text: "fixed" }
    Item { objectName: "plain"; y: 300; width: 20; height: 20; activeFocusOnTab: true }
}
)";

class InAppTextEditorTest : public app::test::QmlFieldsTest {
 protected:
  void SetUp() override { showFields(kFields, "qrc:/fields.qml"); }

  QString text(const char* name) { return item(name)->property("text").toString(); }

  app::InAppTextEditor editor{[this] { return &window; }};
};

TEST_F(InAppTextEditorTest, FindsOnlyAFocusedEditableField) {
  EXPECT_EQ(app::focusedInAppEditable(nullptr), nullptr);
  focus("plain");
  EXPECT_FALSE(app::isInAppTextFieldFocused(&window));
  EXPECT_FALSE(editor.insertIntoInAppField("x"));
  EXPECT_FALSE(editor.moveCaretBy(1, false));
  focus("locked");
  EXPECT_FALSE(app::isInAppTextFieldFocused(&window)) << "a read-only field is not a dictation target";
  focus("area");
  EXPECT_EQ(app::focusedInAppEditable(&window), item("area"));
  EXPECT_TRUE(app::isInAppTextFieldFocused(&window));
}

TEST_F(InAppTextEditorTest, InsertsAsTypingDoesAndReportsALimitThatCutsTheText) {
  focus("limited");
  const int before = root->property("changes").toInt();
  // The field set its text without a caret of the user's: the insertion
  // lands at the end.
  EXPECT_TRUE(editor.insertIntoInAppField("de"));
  EXPECT_EQ(text("limited"), "abcde");
  EXPECT_GT(root->property("changes").toInt(), before) << "the change handler ran";
  EXPECT_EQ(app::readFieldValue(*item("limited")).selection, app::TextSelection::collapsedAt(5));

  EXPECT_FALSE(editor.insertIntoInAppField("WXYZ")) << "the length limit cut the insertion";
  EXPECT_EQ(text("limited"), "abcdeWXY");

  EXPECT_FALSE(editor.insertNewline()) << "single line";
  EXPECT_EQ(text("limited"), "abcdeWXY");

  focus("digits");
  EXPECT_TRUE(editor.insertIntoInAppField("42"));
  EXPECT_FALSE(editor.insertIntoInAppField("x")) << "the validator refused";
  EXPECT_EQ(text("digits"), "42");
}

TEST_F(InAppTextEditorTest, EditsAndMovesInAMultiLineField) {
  focus("area");
  EXPECT_TRUE(editor.insertIntoInAppField("alpha  beta"));
  EXPECT_TRUE(editor.insertNewline());
  EXPECT_TRUE(editor.insertIntoInAppField(QString::fromUtf8("ok\xF0\x9F\x98\x80")));
  EXPECT_EQ(text("area"), QString::fromUtf8("alpha  beta\nok\xF0\x9F\x98\x80"));

  EXPECT_TRUE(editor.deleteBackward()) << "the whole pair goes";
  EXPECT_EQ(text("area"), "alpha  beta\nok");
  EXPECT_TRUE(editor.moveToDocumentEdge(false, false));
  EXPECT_TRUE(editor.moveByWord(false, true));
  EXPECT_EQ(app::readFieldValue(*item("area")).selection, app::TextSelection::collapsedAt(7));
  EXPECT_TRUE(editor.moveCaretBy(2, true));
  EXPECT_EQ(app::readFieldValue(*item("area")).selection, (app::TextSelection{7, 9}));
  EXPECT_TRUE(editor.insertIntoInAppField("BE"));
  EXPECT_EQ(text("area"), "alpha  BEta\nok");
  EXPECT_TRUE(editor.moveToLineEdge(false, true));
  EXPECT_EQ(app::readFieldValue(*item("area")).selection, app::TextSelection::collapsedAt(11));
  EXPECT_TRUE(editor.deleteForward());
  EXPECT_EQ(text("area"), "alpha  BEtaok");
}

TEST_F(InAppTextEditorTest, UndoAndRedoGoThroughTheFieldsOwnHistory) {
  focus("area");
  EXPECT_FALSE(editor.undoOrRedo(false)) << "nothing to undo yet";
  EXPECT_TRUE(editor.insertIntoInAppField("dictated"));
  EXPECT_TRUE(editor.undoOrRedo(false));
  EXPECT_EQ(text("area"), "");
  EXPECT_TRUE(editor.undoOrRedo(true));
  EXPECT_EQ(text("area"), "dictated");
  EXPECT_FALSE(editor.undoOrRedo(true)) << "nothing left to redo";
}

TEST_F(InAppTextEditorTest, MovesTheFocusAlongTheChain) {
  focus("limited");
  EXPECT_TRUE(editor.moveFocus(true));
  EXPECT_NE(window.activeFocusItem(), item("limited"));
  EXPECT_TRUE(editor.moveFocus(false));
  EXPECT_EQ(window.activeFocusItem(), item("limited"));
}

}  // namespace
