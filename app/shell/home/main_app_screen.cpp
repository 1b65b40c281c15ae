#include "app/shell/home/main_app_screen.h"

#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtGlobal>

#include "app/shell/home/shell_view_models.h"
#include "uiruntime/engine/engine.h"

namespace app {

bool showMainApp(uiruntime::Engine& engine, ShellViewModels& shell) {
  const QUrl url(QStringLiteral("qrc:/qt/qml/Ovelin/App/MainApp.qml"));
  QString error;
  QQuickItem* root = engine.showScreen(url, &error);
  if (root == nullptr) {
    qWarning("[Main] %s cannot be shown: %s", qPrintable(url.toString()), qPrintable(error));
    return false;
  }
  root->setProperty("shell", QVariant::fromValue<QObject*>(&shell));
  return true;
}

}  // namespace app
