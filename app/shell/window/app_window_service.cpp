#include "app/shell/window/app_window_service.h"

#include <exception>

#include "base/failure.h"

namespace app {

Outcome<Unit> AppWindowService::restoreWindow() {
  try {
    showAndFocus();
    return Unit{};
  } catch (...) {
    return makeFailure<AppWindowFailure>("Could not restore the window: " +
                                         base::failure_message(std::current_exception()));
  }
}

DesktopWindowService::DesktopWindowService(uiruntime::WindowManager& window) : window_(window) {
  window_listener_ = window_.add_listener([this](uiruntime::WindowEvent event) {
    if (!disposed_) listeners_.notify(event);
  });
}

DesktopWindowService::~DesktopWindowService() { dispose(); }

void DesktopWindowService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  window_.remove_listener(window_listener_);
  listeners_.clear();
}

ListenerId DesktopWindowService::listenTo(uiruntime::WindowEvent event, std::function<void()> listener) {
  return listeners_.add([event, listener = std::move(listener)](uiruntime::WindowEvent heard) {
    if (heard == event) listener();
  });
}

ListenerId DesktopWindowService::listenToCloseRequests(std::function<void()> listener) {
  return listenTo(uiruntime::WindowEvent::close, std::move(listener));
}

ListenerId DesktopWindowService::listenToQuitRequests(std::function<void()> listener) {
  return listenTo(uiruntime::WindowEvent::quit, std::move(listener));
}

void DesktopWindowService::stopListening(ListenerId id) { listeners_.remove(id); }

ListenerId DesktopWindowService::listenToFocus(std::function<void()> listener) {
  return listenTo(uiruntime::WindowEvent::focus, std::move(listener));
}

void DesktopWindowService::showAndFocus() {
  if (window_.is_minimized()) window_.restore();
  window_.show(uiruntime::ShowActivation::activate);
  window_.focus();
}

}  // namespace app
