// The focused element of this process's own window, on the test desktop
// over the real accessibility bus: what the program's own focus reader
// names must be the element the walk of its tree over the bus finds, a
// field deep in a window of many elements.
#include <QAccessible>
#include <QByteArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/text_automation/automation_context.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

constexpr char kTitle[] = "own window focus";
constexpr char kWords[] = "own window words";

// Rows of buttons ahead of the field, as a page's list before its search
// field: the walk over the bus visits them before it.
const QByteArray kWindowQml = R"(
import QtQuick
Window {
  title: "own window focus"
  width: 420; height: 360; visible: true
  Column {
    Accessible.role: Accessible.Pane
    Accessible.name: "page"
    Repeater {
      model: 12
      delegate: Row {
        Accessible.role: Accessible.Grouping
        Accessible.name: "row " + index
        Repeater {
          model: 6
          delegate: Rectangle {
            width: 8; height: 8
            Accessible.role: Accessible.Button
            Accessible.name: "button"
          }
        }
      }
    }
    Item {
      width: 300; height: 40
      Accessible.role: Accessible.Grouping
      Accessible.name: "search"
      TextInput {
        objectName: "field"
        width: 300; height: 30
        text: "own window words"
        focus: true
        Accessible.role: Accessible.EditableText
        Accessible.name: "search field"
      }
    }
  }
}
)";

std::string stringOf(const MethodResult& result, const char* key) {
  const ChannelMap* map = result.value().map();
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  const std::string* text = value != nullptr ? value->get<std::string>() : nullptr;
  return text != nullptr ? *text : std::string();
}

TEST(OwnWindowFocusOnX, TheOwnReaderNamesTheFieldTheWalkOverTheBusFinds) {
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  // As the program does: this process serves its own tree to the bus.
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  QAccessible::setActive(true);
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(kWindowQml, QUrl());
  std::unique_ptr<QObject> window(component.create());
  ASSERT_TRUE(window) << component.errorString().toStdString();
  ASSERT_TRUE(TestDesktop::activateWindow(kTitle));
  static_cast<QQuickWindow*>(window.get())->requestActivate();

  DesktopAutomation automation;
  const ChannelMap around{{"windowBeforeChars", std::int32_t{100}}, {"windowAfterChars", std::int32_t{100}}};
  // The window registers on the bus a moment after it shows.
  const std::optional<MethodResult> own = automation.callUntil(
      "getFocusedTextInfo", around, [](const MethodResult& read) { return stringOf(read, "text") == kWords; });
  ASSERT_TRUE(own);
  ASSERT_EQ(stringOf(*own, "text"), kWords) << describe(*own);
  // The reader's path led to it: no walk over the bus stood in.
  EXPECT_TRUE(automation.log().contains("this program's own focus, 4 deep, found by its path"));
  EXPECT_FALSE(automation.log().contains("the own focus path no longer leads"));
  EXPECT_FALSE(automation.log().contains("Focus search: no focused element among"));

  ASSERT_TRUE(automation.onAutomationThread([](text_automation::AutomationContext& context) {
    context.own_focus = {};
    context.focus_memo = {};
  }));
  const std::optional<MethodResult> walked = automation.call("getFocusedTextInfo", around);
  ASSERT_TRUE(walked);
  EXPECT_EQ(stringOf(*walked, "text"), kWords) << describe(*walked);
  EXPECT_EQ(stringOf(*walked, "focusKey"), stringOf(*own, "focusKey"));
}

}  // namespace
}  // namespace runner::testing
