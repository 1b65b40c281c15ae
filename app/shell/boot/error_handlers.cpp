#include "app/shell/boot/error_handlers.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "base/failure.h"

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
    if (callback) callback(kToolkitErrorLabel, details);
    if (previous_toolkit) previous_toolkit(details);
    else if (present) present(details);
  };
  handlers.platform = [previous_platform, callback](const ErrorDetails& details) {
    if (callback) callback(kPlatformErrorLabel, details);
    const bool handled_before = previous_platform ? previous_platform(details) : false;
    return handled_before || static_cast<bool>(callback);
  };
}

std::function<void(const std::exception_ptr&)> platformFailureHook(ErrorHandlerSet& handlers) {
  return [chain = &handlers](const std::exception_ptr& error) {
    if (chain->platform) chain->platform(ErrorDetails{.error = base::failure_message(error), .stackTrace = std::nullopt});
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
  const ErrorDetails details{.error = message.toStdString(), .stackTrace = std::nullopt, .fatal = type == QtFatalMsg};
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

std::atomic<ErrorHandlerSet*> g_terminate_chain{nullptr};
std::terminate_handler g_previous_terminate = nullptr;
std::atomic_flag g_terminating = ATOMIC_FLAG_INIT;

[[noreturn]] void onTerminate() {
  // A second terminate (from inside the chain, or another thread) ends the
  // process without running it again.
  if (!g_terminating.test_and_set()) {
    ErrorHandlerSet* chain = g_terminate_chain.load();
    if (chain != nullptr && chain->platform) {
      std::string error = "std::terminate called without an active exception";
      if (const std::exception_ptr current = std::current_exception()) error = base::failure_message(current);
      try {
        chain->platform(ErrorDetails{.error = error, .stackTrace = std::nullopt, .fatal = true});
      } catch (...) {
      }
    }
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

TerminateReports::TerminateReports(ErrorHandlerSet& handlers) {
  g_terminate_chain = &handlers;
  g_previous_terminate = std::set_terminate(onTerminate);
}

TerminateReports::~TerminateReports() {
  std::set_terminate(g_previous_terminate);
  g_previous_terminate = nullptr;
  g_terminate_chain = nullptr;
}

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
