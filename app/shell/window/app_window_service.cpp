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
    if (disposed_) return;
    switch (event) {
      case uiruntime::WindowEvent::close: close_.notify(); break;
      case uiruntime::WindowEvent::focus: focus_.notify(); break;
      case uiruntime::WindowEvent::blur: blur_.notify(); break;
      default: break;
    }
  });
}

DesktopWindowService::~DesktopWindowService() { dispose(); }

void DesktopWindowService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  window_.remove_listener(window_listener_);
  close_.clear();
  focus_.clear();
  blur_.clear();
}

ListenerId DesktopWindowService::listenToCloseRequests(std::function<void()> listener) {
  return close_.add(std::move(listener));
}

void DesktopWindowService::stopListening(ListenerId id) {
  close_.remove(id);
  focus_.remove(id);
  blur_.remove(id);
}

ListenerId DesktopWindowService::listenToFocus(std::function<void()> listener) { return focus_.add(std::move(listener)); }

ListenerId DesktopWindowService::listenToBlur(std::function<void()> listener) { return blur_.add(std::move(listener)); }

void DesktopWindowService::showAndFocus() {
  if (window_.is_minimized()) window_.restore();
  window_.show(uiruntime::ShowActivation::activate);
  window_.focus();
}

}  // namespace app
