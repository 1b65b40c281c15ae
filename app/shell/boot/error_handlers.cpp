#include "app/shell/boot/error_handlers.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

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

// Qt's message hook is one function pointer for the process, so the chains
// it feeds are reached through this one list while a QtToolkitMessages
// lives.
// Messages come from any thread; the list changes on the UI thread.
std::mutex g_mutex;
std::vector<ErrorHandlerSet*> g_chains;
QtMessageHandler g_previous = nullptr;

bool alive(const ErrorHandlerSet* chain) {
  const std::lock_guard lock(g_mutex);
  return std::find(g_chains.begin(), g_chains.end(), chain) != g_chains.end() && static_cast<bool>(chain->toolkit);
}
thread_local bool t_inside = false;

void passToPrevious(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previous != nullptr) {
    g_previous(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  std::vector<ErrorHandlerSet*> chains;
  {
    const std::lock_guard lock(g_mutex);
    for (auto it = g_chains.rbegin(); it != g_chains.rend(); ++it) {
      if ((*it)->toolkit) chains.push_back(*it);
    }
  }
  if (t_inside || chains.empty() || type == QtDebugMsg || type == QtInfoMsg) {
    passToPrevious(type, context, message);
    return;
  }
  t_inside = true;
  const ErrorDetails details{.error = message.toStdString(), .stackTrace = std::nullopt};
  // A chain may end an engine: each is looked up again before it runs.
  for (ErrorHandlerSet* chain : chains) {
    if (!alive(chain)) continue;
    try {
      chain->toolkit(details);
    } catch (...) {
    }
  }
  t_inside = false;
}

}  // namespace

QtToolkitMessages::QtToolkitMessages(ErrorHandlerSet& handlers) : handlers_(&handlers) {
  if (!handlers.presentDefault) {
    handlers.presentDefault = [](const ErrorDetails& details) {
      std::fprintf(stderr, "%s\n", details.error.c_str());
    };
  }
  const std::lock_guard lock(g_mutex);
  if (g_chains.empty()) g_previous = qInstallMessageHandler(onQtMessage);
  g_chains.push_back(handlers_);
}

QtToolkitMessages::~QtToolkitMessages() {
  const std::lock_guard lock(g_mutex);
  g_chains.erase(std::remove(g_chains.begin(), g_chains.end(), handlers_), g_chains.end());
  if (!g_chains.empty()) return;
  qInstallMessageHandler(g_previous);
  g_previous = nullptr;
}

}  // namespace app
