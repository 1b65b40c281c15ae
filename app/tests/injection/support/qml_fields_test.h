#pragma once
// A fixture base for tests over the module's own fields: real Quick
// Controls fields from a QML text, in a shown, active offscreen window.
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

class QmlFieldsTest : public ::testing::Test {
 protected:
  // Shows the root item of `qml` (named `url` in errors) in a 480 x 360
  // window and waits until the window is active.
  void showFields(const char* qml, const char* url) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QString::fromUtf8(url)));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(root, nullptr);
    window.resize(480, 360);
    root->setParentItem(window.contentItem());
    window.show();
    window.requestActivate();
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return window.isActive(); }));
  }

  QQuickItem* item(const char* name) { return root->findChild<QQuickItem*>(QString::fromUtf8(name)); }
  // Gives the named item the active focus; the item, which the test checks
  // has the focus when it matters.
  QQuickItem* focus(const char* name) {
    QQuickItem* target = item(name);
    target->forceActiveFocus();
    EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return window.activeFocusItem() == target; }));
    return target;
  }

  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
};

}  // namespace app::test
