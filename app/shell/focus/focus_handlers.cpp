#include "app/shell/focus/focus_handlers.h"

#include <exception>
#include <string>

#include "app/core/logging/logging_service.h"
#include "base/failure.h"

namespace app {

AppMinimizeHandler::AppMinimizeHandler(uiruntime::WindowManager& window, OverlayControl& overlay,
                                       std::function<bool()> signedIn)
    : window_(window), overlay_(overlay), signed_in_(std::move(signedIn)) {
  listener_ = window_.add_listener([this](uiruntime::WindowEvent event) { onEvent(event); });
}

AppMinimizeHandler::~AppMinimizeHandler() { window_.remove_listener(listener_); }

void AppMinimizeHandler::onEvent(uiruntime::WindowEvent event) {
  switch (event) {
    case uiruntime::WindowEvent::focus:
      if (!minimised_) overlay_.hideOnRestore();
      return;
    case uiruntime::WindowEvent::blur:
      if (!minimised_ && signed_in_()) overlay_.showOnMinimize();
      return;
    case uiruntime::WindowEvent::minimize:
      minimised_ = true;
      if (signed_in_()) overlay_.showOnMinimize();
      return;
    case uiruntime::WindowEvent::restore:
      minimised_ = false;
      overlay_.hideOnRestore();
      return;
    case uiruntime::WindowEvent::close:
    case uiruntime::WindowEvent::quit: return;
  }
}

InAppDareduziv::~InAppDareduziv() {
  if (listener_) window_.remove_listener(*listener_);
}

void InAppDareduziv::install() {
  if (listener_) return;
  listener_ = window_.add_listener([this](uiruntime::WindowEvent event) {
    if (event != uiruntime::WindowEvent::focus && event != uiruntime::WindowEvent::blur) return;
    setWindowFocused(event == uiruntime::WindowEvent::focus);
  });
  try {
    window_focused_ = window_.is_focused();
  } catch (...) {
    logging_.warning("windowManager.isFocused failed; defaulting to foreground", "InAppDareduziv",
                     {.code = {}, .context = {}, .data = {}, .error = std::current_exception(), .stackTrace = {}});
    window_focused_ = true;
  }
  syncTargetActive();
}

void InAppDareduziv::setWindowFocused(bool focused) {
  if (focused == window_focused_) return;
  window_focused_ = focused;
  syncTargetActive();
}

void InAppDareduziv::syncTargetActive() {
  const bool active = isTargetActive();
  if (last_pushed_ == active) return;
  last_pushed_ = active;
  if (on_change_) on_change_(active);
}

Outcome<Unit> WindowFocusResyncController::install() {
  if (!last_resync_) last_resync_ = clock_();
  try {
    if (!listener_) listener_ = events_.listenToFocus([this] { onWindowFocus(); });
    return Unit{};
  } catch (...) {
    return makeFailure<AppWindowFailure>("Could not listen for window focus to re-sync preferences: " +
                                         base::failure_message(std::current_exception()));
  }
}

void WindowFocusResyncController::onWindowFocus() {
  const auto now = clock_();
  if ((last_resync_ && now - *last_resync_ < kMinimumInterval) || in_flight_) return;
  last_resync_ = now;
  in_flight_ = true;
  logging_.info("Window regained focus — re-syncing server preferences and hotkeys", "WindowFocusResync");
  running_.emplace(resync());
}

QCoro::Task<> WindowFocusResyncController::resync() {
  std::optional<Outcome<Unit>> outcome;
  try {
    outcome.emplace(co_await refresh_());
  } catch (...) {
    outcome.emplace(makeFailure<UnknownFailure>(base::failure_message(std::current_exception())));
  }
  if (!outcome->ok()) {
    logging_.warning("Focus re-sync failed: " + toUtf8(outcome->failure().message()), "WindowFocusResync",
                     {.code = std::string(outcome->failure().code()), .context = {}, .data = {}, .error = {},
                      .stackTrace = {}});
  }
  in_flight_ = false;
}

void WindowFocusResyncController::dispose() {
  if (listener_) events_.stopListening(*listener_);
  listener_.reset();
}

}  // namespace app
