#include "app/shell/boot/error_handlers.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <utility>

namespace app {

bool isBenignKeyboardAssertion(std::string_view error) {
  return error.find("KeyDownEvent is dispatched") != std::string_view::npos &&
         error.find("physical key is already pressed") != std::string_view::npos;
}

void installErrorHandlers(ErrorHandlerSet& handlers, ErrorCallback callback) {
  ToolkitHandler previous_toolkit = handlers.toolkit;
  PlatformHandler previous_platform = handlers.platform;
  auto present = handlers.presentDefault;
  handlers.toolkit = [previous_toolkit, callback, present](const ErrorDetails& details) {
    if (isBenignKeyboardAssertion(details.error)) return;
    if (callback) callback("Unhandled Skein error", details);
    if (previous_toolkit) previous_toolkit(details);
    else if (present) present(details);
  };
  handlers.platform = [previous_platform, callback](const ErrorDetails& details) {
    if (callback) callback("Unhandled platform error", details);
    const bool handled_before = previous_platform ? previous_platform(details) : false;
    return handled_before || static_cast<bool>(callback);
  };
}

namespace {

// Qt's message hook is one function pointer for the process, so the chain
// it feeds is reached through this one pointer while a QtToolkitMessages
// lives.
ErrorHandlerSet* g_handlers = nullptr;
QtMessageHandler g_previous = nullptr;
thread_local bool t_inside = false;

void passToPrevious(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previous != nullptr) {
    g_previous(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (t_inside || g_handlers == nullptr || !g_handlers->toolkit || type == QtDebugMsg || type == QtInfoMsg) {
    passToPrevious(type, context, message);
    return;
  }
  t_inside = true;
  try {
    g_handlers->toolkit({.error = message.toStdString(), .stackTrace = std::nullopt});
  } catch (...) {
  }
  t_inside = false;
}

}  // namespace

QtToolkitMessages::QtToolkitMessages(ErrorHandlerSet& handlers) {
  g_handlers = &handlers;
  if (!handlers.presentDefault) {
    handlers.presentDefault = [](const ErrorDetails& details) {
      std::fprintf(stderr, "%s\n", details.error.c_str());
    };
  }
  g_previous = qInstallMessageHandler(onQtMessage);
}

QtToolkitMessages::~QtToolkitMessages() {
  qInstallMessageHandler(g_previous);
  g_previous = nullptr;
  g_handlers = nullptr;
}

}  // namespace app
