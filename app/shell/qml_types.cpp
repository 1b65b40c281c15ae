// The module's C++ types that its screens import as Ovelin.Shell: the style
// tables and theme (one instance per QML engine) and the notice lifecycle.
// Registered when the application object exists (at once when the module is
// loaded into a running host).
#include <QCoreApplication>
#include <QQmlEngine>

#include "app/shell/controls/control_styles.h"
#include "app/shell/controls/notice_lifecycle.h"

namespace {

void registerShellTypes() {
  qmlRegisterSingletonType<app::ControlStyles>("Ovelin.Shell", 1, 0, "Styles",
                                               [](QQmlEngine*, QJSEngine*) -> QObject* {
                                                 return new app::ControlStyles;
                                               });
  qmlRegisterType<app::NoticeLifecycle>("Ovelin.Shell", 1, 0, "NoticeLifecycle");
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(registerShellTypes)
