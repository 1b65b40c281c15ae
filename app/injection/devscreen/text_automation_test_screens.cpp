#include "app/injection/devscreen/text_automation_test_screens.h"

#include <QQmlEngine>

namespace app {

QObject* TextAutomationTestScreens::open(QObject* page) {
  if (page == nullptr) return nullptr;
  auto* screen = new TextAutomationTestScreen(deps_, page);
  // Returned to QML, yet its page's: the collector never takes it.
  QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);
  return screen;
}

}  // namespace app
