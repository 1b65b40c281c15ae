/*
 * Maps each screen to the address of its QML file in the built-in resources and asks the engine to
 * show it, logging a warning when no object comes back.
 */
#include "app/shell/screens.h"

#include <QString>
#include <QtGlobal>

#include "uiruntime/engine/engine.h"

namespace app {

QUrl screenUrl(Screen screen) {
  // The starting value doubles as the answer for SplashApp, whose case only breaks.
  const char* file = "SplashApp.qml";
  switch (screen) {
    case Screen::SplashApp:
      break;
    case Screen::OverlayEngineApp:
      file = "OverlayEngineApp.qml";
      break;
    case Screen::OverlayErrorScreen:
      file = "OverlayErrorScreen.qml";
      break;
    case Screen::TourCardApp:
      file = "TourCardApp.qml";
      break;
  }
  return QUrl(QStringLiteral("qrc:/qt/qml/Ovelin/App/") + QString::fromLatin1(file));
}

void showScreenOrWarn(uiruntime::Engine& engine, Screen screen) {
  QString error;
  if (engine.showScreen(screenUrl(screen), &error) == nullptr) {
    qWarning("[Main] %s cannot be shown: %s", qPrintable(screenUrl(screen).toString()), qPrintable(error));
  }
}

}  // namespace app
