// The program's accessible tree of a Qt Quick scene, read through the
// accessibility interfaces as the bus reads them: the texts a user reads
// (also those under Qt Quick's own objects and those that come later),
// their links, and a field that hides its text.
#include <QAccessible>
#include <QByteArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uiruntime/accessibility/control_accessible.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using uiruntime::testing::waitUntil;

struct Node {
  QAccessible::Role role;
  QString name;
  bool hidden;
  QAccessibleInterface* object;
};

// Depth first below `root`, as an assistive technology walks it.
void collect(QAccessibleInterface* root, std::vector<Node>& out, int depth = 0) {
  if (root == nullptr || depth > 64) return;
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (child == nullptr) continue;
    out.push_back({child->role(), child->text(QAccessible::Name), static_cast<bool>(child->state().invisible), child});
    collect(child, out, depth + 1);
  }
}

class SceneAccessibility : public ::testing::Test {
 protected:
  void SetUp() override { uiruntime::installControlAccessibility(); }

  // `qml` shown in the window; the window's accessible object asked for
  // once, as the bus asks for it when the window shows.
  QQuickItem* show(const QByteArray& qml) {
    QQmlComponent component(&engine_);
    component.setData("import QtQuick\n" + qml, QUrl());
    root_.reset(qobject_cast<QQuickItem*>(component.create()));
    EXPECT_NE(root_, nullptr) << component.errorString().toStdString();
    if (root_ == nullptr) return nullptr;
    root_->setParentItem(window_.contentItem());
    window_.resize(400, 300);
    window_.show();
    EXPECT_NE(windowAccessible(), nullptr);
    return root_.get();
  }
  QAccessibleInterface* windowAccessible() { return QAccessible::queryAccessibleInterface(&window_); }
  std::vector<Node> tree() {
    std::vector<Node> out;
    collect(windowAccessible(), out);
    return out;
  }
  // The first object of `role` named `name`, once the tree holds it.
  QAccessibleInterface* awaitNamed(QAccessible::Role role, const QString& name) {
    QAccessibleInterface* found = nullptr;
    waitUntil([&] {
      for (const Node& node : tree()) {
        if (node.role == role && node.name == name) found = node.object;
      }
      return found != nullptr;
    });
    return found;
  }

  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> root_;
};

TEST_F(SceneAccessibility, TextsAreReadByWhatTheyShowUnderEveryKindOfParent) {
  show(R"(import QtQuick.Templates as T
  Item {
    width: 400; height: 300
    Column {
      Text { text: "Welcome back" }
      Text { text: "<b>Dictate</b> into any field"; textFormat: Text.RichText }
      Text { text: "Styled <i>hint</i>" }
      // An icon-font glyph says nothing.
      Text { text: "\ue029" }
      Text { text: "Hidden words"; visible: false }
      // Under an object of Qt Quick's own, which lists only accessible
      // items.
      Rectangle {
        width: 200; height: 40
        Accessible.role: Accessible.Pane
        Accessible.name: "Card"
        Text { text: "Inside the card" }
      }
      Text { text: "Named"; Accessible.name: "Given name" }
      // A drawing its QML leaves out, under a control of this layer's own.
      T.Control {
        width: 200; height: 40
        readonly property int accessibleRole: Accessible.Pane
        Accessible.role: accessibleRole
        Accessible.name: "Row"
        Text { text: "\u203A"; Accessible.ignored: true }
      }
    }
  })");
  ASSERT_NE(awaitNamed(QAccessible::StaticText, "Welcome back"), nullptr);
  struct Case {
    QString name;
    bool hidden;
  };
  for (const Case& expected : std::vector<Case>{{"Welcome back", false},
                                                {"Dictate into any field", false},
                                                {"Styled hint", false},
                                                {"\ue029", true},
                                                {"Hidden words", true},
                                                {"Inside the card", false},
                                                {"Given name", false}}) {
    SCOPED_TRACE(expected.name.toStdString());
    bool found = false;
    for (const Node& node : tree()) {
      if (node.role != QAccessible::StaticText || node.name != expected.name) continue;
      found = true;
      EXPECT_EQ(node.hidden, expected.hidden);
    }
    EXPECT_TRUE(found);
  }
  // The drawing left out is never read, wherever it stands.
  for (const Node& node : tree()) EXPECT_TRUE(node.name != "\u203A" || node.hidden);
}

TEST_F(SceneAccessibility, ATextThatComesLaterAndOneThatChangesAreReadAsTheyAreNow) {
  QQuickItem* root = show(R"(Item {
    width: 400; height: 300
    property bool more: false
    property string greeting: ""
    Text { text: greeting }
    Loader { active: more; sourceComponent: Text { text: "Loaded row" } }
    Repeater { model: more ? 2 : 0; Text { required property int index; text: "Row " + index } }
  })");
  ASSERT_NE(root, nullptr);
  // The scene is watched from the first turn of the loop after the ask.
  ASSERT_TRUE(waitUntil([&] {
    for (const Node& node : tree()) {
      if (node.role == QAccessible::StaticText) return true;
    }
    return false;
  }));
  root->setProperty("more", true);
  root->setProperty("greeting", QStringLiteral("Good morning"));
  for (const char* name : {"Loaded row", "Row 0", "Row 1", "Good morning"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(awaitNamed(QAccessible::StaticText, QString::fromUtf8(name)), nullptr);
  }
}

TEST_F(SceneAccessibility, ALinkOfARichTextAndATextMadeAButtonArePressedAsAClickActivatesThem) {
  QQuickItem* root = show(R"(Column {
    width: 400; height: 300
    property string activated: ""
    property bool undone: false
    Text {
      textFormat: Text.RichText
      text: "Don't have an account? Sign up in <a href=\"orbisk\">Ovelin <b>Orbisk</b></a>"
      onLinkActivated: link => parent.activated = link
    }
    Text {
      text: "Undo"
      Accessible.role: Accessible.Button
      Accessible.onPressAction: parent.undone = true
    }
  })");
  ASSERT_NE(root, nullptr);
  QAccessibleInterface* text =
      awaitNamed(QAccessible::StaticText, "Don't have an account? Sign up in Ovelin Orbisk");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->childCount(), 1);
  QAccessibleInterface* link = text->child(0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->role(), QAccessible::Link);
  EXPECT_EQ(link->text(QAccessible::Name), "Ovelin Orbisk");
  EXPECT_EQ(link->parent(), text);
  QAccessibleActionInterface* action = link->actionInterface();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  action->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(root->property("activated").toString(), "orbisk");

  QAccessibleInterface* undo = awaitNamed(QAccessible::Button, "Undo");
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(undo->actionInterface(), nullptr);
  undo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(root->property("undone").toBool());
}

TEST_F(SceneAccessibility, AFieldThatHidesItsTextIsNamedAndGivesOnlyItsMask) {
  QQuickItem* root = show(R"(Item {
    width: 400; height: 300
    property alias field: field
    TextInput {
      id: field
      width: 200; height: 30
      echoMode: TextInput.Password
      passwordCharacter: "*"
      readonly property string accessibleName: "Password"
      Accessible.name: accessibleName
      Accessible.description: "Enter your password"
      text: "old"
    }
  })");
  ASSERT_NE(root, nullptr);
  auto* field = root->property("field").value<QQuickItem*>();
  ASSERT_NE(field, nullptr);
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(field);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->role(), QAccessible::EditableText);
  EXPECT_EQ(object->text(QAccessible::Name), "Password");
  EXPECT_EQ(object->text(QAccessible::Description), "Enter your password");
  EXPECT_TRUE(object->state().passwordEdit);
  EXPECT_TRUE(object->state().editable);
  ASSERT_NE(object->textInterface(), nullptr);
  ASSERT_NE(object->editableTextInterface(), nullptr);

  // Written as an assistive technology writes a field's whole text.
  object->editableTextInterface()->replaceText(0, object->textInterface()->characterCount(), "Dictate-2-test");
  EXPECT_EQ(field->property("text").toString(), "Dictate-2-test");
  EXPECT_EQ(object->textInterface()->characterCount(), 14);
  EXPECT_EQ(object->textInterface()->text(0, -1), QString(14, QLatin1Char('*')));
  EXPECT_EQ(object->text(QAccessible::Value), QString(14, QLatin1Char('*')));
  object->editableTextInterface()->insertText(0, "x");
  EXPECT_EQ(field->property("text").toString(), "xDictate-2-test");

  // Shown, as the sign-up page's eye shows it, it reads as it is.
  field->setProperty("echoMode", 0);
  EXPECT_FALSE(object->state().passwordEdit);
  EXPECT_EQ(object->textInterface()->text(0, 3), "xDi");
}

TEST_F(SceneAccessibility, ATextAreaThatNamesItselfTakesTextAndOneReadOnlyReadsItsWords) {
  QQuickItem* root = show(R"(Column {
    width: 400; height: 300
    property alias note: note
    property alias reply: reply
    TextEdit {
      id: note
      width: 300; height: 60
      readonly property string accessibleName: "Scratchpad"
      Accessible.name: accessibleName
      text: "BP"
    }
    TextEdit {
      id: reply
      width: 300; height: 60
      readOnly: true
      textFormat: TextEdit.RichText
      text: "Five <b>mg</b> twice a day"
      readonly property string accessibleName: getText(0, length)
      Accessible.name: accessibleName
    }
  })");
  ASSERT_NE(root, nullptr);
  auto* note = root->property("note").value<QQuickItem*>();
  QAccessibleInterface* field = QAccessible::queryAccessibleInterface(note);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->role(), QAccessible::EditableText);
  EXPECT_EQ(field->text(QAccessible::Name), "Scratchpad");
  EXPECT_TRUE(field->state().editable);
  EXPECT_TRUE(field->state().multiLine);
  ASSERT_NE(field->editableTextInterface(), nullptr);
  field->editableTextInterface()->replaceText(0, field->textInterface()->characterCount(), "BP 120 over 80");
  EXPECT_EQ(note->property("text").toString(), "BP 120 over 80");
  field->editableTextInterface()->insertText(2, ",");
  EXPECT_EQ(field->textInterface()->text(0, -1), "BP, 120 over 80");

  QAccessibleInterface* words = awaitNamed(QAccessible::StaticText, "Five mg twice a day");
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->object(), root->property("reply").value<QQuickItem*>());
  EXPECT_FALSE(words->state().editable);
  ASSERT_NE(words->textInterface(), nullptr);
  EXPECT_EQ(words->textInterface()->text(0, words->textInterface()->characterCount()), "Five mg twice a day");
}

// A template control, and a plain item drawn as a button (a mouse area, an
// icon on an Item), that declares whether its menu is open.
TEST_F(SceneAccessibility, AControlThatOpensAMenuTellsWhetherItIsOpen) {
  for (const QByteArray& kind : {QByteArray("T.Control"), QByteArray("MouseArea"), QByteArray("Item")}) {
    SCOPED_TRACE(kind.toStdString());
    QQuickItem* root = show(R"(import QtQuick.Templates as T
    Item {
      width: 400; height: 300
      property alias chip: chip
      property int presses: 0
      )" + kind + R"( {
        id: chip
        width: 100; height: 28
        property bool open: false
        readonly property bool accessibleExpanded: open
        readonly property int accessibleRole: Accessible.Button
        Accessible.role: accessibleRole
        Accessible.name: "Hotkey: Ctrl + Shift + D"
        Accessible.onPressAction: parent.presses++
      }
    })");
    ASSERT_NE(root, nullptr);
    auto* chip = root->property("chip").value<QQuickItem*>();
    QAccessibleInterface* object = QAccessible::queryAccessibleInterface(chip);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->role(), QAccessible::Button);
    EXPECT_TRUE(object->state().expandable);
    EXPECT_TRUE(object->state().collapsed);
    EXPECT_FALSE(object->state().expanded);

    chip->setProperty("open", true);
    EXPECT_TRUE(object->state().expanded);
    EXPECT_FALSE(object->state().collapsed);
    ASSERT_NE(object->actionInterface(), nullptr);
    object->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(root->property("presses").toInt(), 1);
  }
}

// Where the keyboard is, as a screen reader asks each object: a page's
// body (a focus scope made accessible) and a control holding a field say
// they are focused only while they have the keyboard themselves, not
// while the field inside has it; a text drawn as a link in the Tab order
// is focusable, takes the keyboard through "SetFocus" and says it has it.
TEST_F(SceneAccessibility, OnlyTheObjectWithTheKeyboardSaysItIsFocusedAndALinkTextTakesIt) {
  QQuickItem* root = show(R"(import QtQuick.Templates as T
  Item {
    width: 400; height: 300
    property alias page: page
    property alias holder: holder
    property alias field: field
    property alias link: link
    FocusScope {
      id: page
      anchors.fill: parent
      Accessible.role: Accessible.Pane
      Accessible.name: "Personal Dictionary"
      Column {
        T.Control {
          id: holder
          width: 200; height: 30
          readonly property int accessibleRole: Accessible.Grouping
          Accessible.role: accessibleRole
          Accessible.name: "Search"
          contentItem: TextInput { id: field; width: 200; height: 30; activeFocusOnTab: true }
        }
        Text {
          id: link
          text: "Learn more"
          activeFocusOnTab: true
          Accessible.role: Accessible.Link
        }
      }
    }
  })");
  ASSERT_NE(root, nullptr);
  window_.requestActivate();
  ASSERT_TRUE(waitUntil([&] { return window_.isExposed() && window_.isActive(); }));
  auto item = [&](const char* name) { return root->property(name).value<QQuickItem*>(); };
  QAccessibleInterface* page = QAccessible::queryAccessibleInterface(item("page"));
  QAccessibleInterface* holder = QAccessible::queryAccessibleInterface(item("holder"));
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(item("link"));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(page->role(), QAccessible::Pane);
  EXPECT_EQ(page->text(QAccessible::Name), "Personal Dictionary");

  item("page")->forceActiveFocus();
  ASSERT_TRUE(waitUntil([&] { return window_.activeFocusItem() == item("page"); }));
  EXPECT_TRUE(page->state().focused) << "the page with the keyboard itself";

  item("field")->forceActiveFocus();
  ASSERT_TRUE(waitUntil([&] { return item("field")->hasActiveFocus(); }));
  EXPECT_TRUE(item("page")->hasActiveFocus()) << "the toolkit's focus scope around the field";
  EXPECT_FALSE(page->state().focused) << "the page says it is focused while the field has the keyboard";
  EXPECT_FALSE(holder->state().focused) << "the control says it is focused while its field has the keyboard";

  EXPECT_TRUE(link->state().focusable);
  EXPECT_FALSE(link->state().focused);
  ASSERT_NE(link->actionInterface(), nullptr);
  EXPECT_TRUE(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
  link->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  ASSERT_TRUE(waitUntil([&] { return item("link")->hasActiveFocus(); })) << "SetFocus did not give the link the keyboard";
  EXPECT_TRUE(link->state().focused);
  EXPECT_FALSE(page->state().focused);
}

// A plain item drawn as a dialog that keeps the user on it says it is
// modal, and its controls are still its children.
TEST_F(SceneAccessibility, APlainItemDrawnAsAModalDialogSaysItIsModal) {
  QQuickItem* root = show(R"(import QtQuick.Templates as T
  Item {
    width: 400; height: 300
    property alias card: card
    property bool keeps: true
    Rectangle {
      id: card
      width: 300; height: 200
      readonly property bool accessibleModal: parent.keeps
      Accessible.role: Accessible.Dialog
      Accessible.name: "Welcome"
      T.Button { width: 100; height: 30; Accessible.name: "Let's go!" }
    }
  })");
  ASSERT_NE(root, nullptr);
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(root->property("card").value<QQuickItem*>());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->role(), QAccessible::Dialog);
  EXPECT_EQ(card->text(QAccessible::Name), "Welcome");
  EXPECT_TRUE(card->state().modal);
  ASSERT_EQ(card->childCount(), 1);
  EXPECT_EQ(card->child(0)->text(QAccessible::Name), "Let's go!");
  root->setProperty("keeps", false);
  EXPECT_FALSE(card->state().modal);
}

// A level drawn on plain items is read as a progress bar with its value as
// it is now, its bars not among its children; one that declares no value
// has none (this Qt gives none to a progress bar it serves itself).
TEST_F(SceneAccessibility, ALevelDrawnOnPlainItemsIsReadWithItsValue) {
  QQuickItem* root = show(R"(Item {
    width: 400; height: 300
    property alias meter: meter
    property alias plain: plain
    property int level: 30
    Row {
      id: meter
      width: 100; height: 18
      readonly property int accessibleValue: parent.level
      readonly property int accessibleMinimum: 0
      readonly property int accessibleMaximum: 100
      Accessible.role: Accessible.ProgressBar
      Accessible.name: "Microphone level"
      Rectangle { width: 5; height: 10; Accessible.name: "bar" }
    }
    Item {
      id: plain
      y: 40; width: 100; height: 18
      Accessible.role: Accessible.ProgressBar
      Accessible.name: "Without a value"
    }
  })");
  ASSERT_NE(root, nullptr);
  QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(root->property("meter").value<QQuickItem*>());
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(meter->role(), QAccessible::ProgressBar);
  EXPECT_EQ(meter->text(QAccessible::Name), "Microphone level");
  EXPECT_EQ(meter->childCount(), 0);
  QAccessibleValueInterface* value = meter->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 30);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  root->setProperty("level", 75);
  EXPECT_EQ(value->currentValue().toInt(), 75);
  QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(root->property("plain").value<QQuickItem*>());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->valueInterface(), nullptr);
}

}  // namespace
