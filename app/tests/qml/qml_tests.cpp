// Qt Quick Test over the module's screens: every tst_*.qml file in this
// folder. The screens come from libapp.so, which this program links, as the
// QML module Ovelin.App.
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

class ScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(app_qml_tests, ScreensSetup)

#include "qml_tests.moc"
