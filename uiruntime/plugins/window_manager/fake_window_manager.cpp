#include "uiruntime/plugins/window_manager/fake_window_manager.h"

#include <utility>


namespace uiruntime {

void FakeWindowManager::ensure_initialized() { script_.enter("ensure_initialized"); }

void FakeWindowManager::set_minimum_size(QSize size) {
  script_.enter("set_minimum_size");
  minimum_size_ = size;
}

void FakeWindowManager::set_prevent_close(bool prevent) {
  script_.enter("set_prevent_close");
  prevent_close_ = prevent;
}

void FakeWindowManager::show(ShowActivation activation) {
  script_.enter("show");
  visible_ = true;
  shown_inactive_ = activation == ShowActivation::inactive;
  if (activation == ShowActivation::activate && !minimized_) set_focused(true);
}

void FakeWindowManager::hide() {
  script_.enter("hide");
  visible_ = false;
  set_focused(false);
}

void FakeWindowManager::focus() {
  script_.enter("focus");
  if (visible_ && !minimized_) set_focused(true);
}

void FakeWindowManager::minimize() {
  script_.enter("minimize");
  if (minimized_) return;
  set_focused(false);
  minimized_ = true;
  listeners_.notify(WindowEvent::minimize);
}

void FakeWindowManager::restore() {
  script_.enter("restore");
  if (!minimized_) return;
  minimized_ = false;
  visible_ = true;
  listeners_.notify(WindowEvent::restore);
}

void FakeWindowManager::close() {
  script_.enter("close");
  if (destroyed_) return;
  if (prevent_close_) {
    listeners_.notify(WindowEvent::close);
    return;
  }
  visible_ = false;
  set_focused(false);
}

void FakeWindowManager::destroy() {
  script_.enter("destroy");
  visible_ = false;
  focused_ = false;
  destroyed_ = true;
}

bool FakeWindowManager::request_quit() {
  script_.enter("request_quit");
  if (destroyed_ || !prevent_close_) return false;
  listeners_.notify(WindowEvent::quit);
  return true;
}

bool FakeWindowManager::is_visible() const {
  script_.enter("is_visible");
  return visible_;
}

bool FakeWindowManager::is_minimized() const {
  script_.enter("is_minimized");
  return minimized_;
}

bool FakeWindowManager::is_focused() const {
  script_.enter("is_focused");
  return focused_;
}

ListenerId FakeWindowManager::add_listener(Listeners<WindowEvent>::Callback listener) {
  return listeners_.add(std::move(listener));
}

bool FakeWindowManager::remove_listener(ListenerId id) { return listeners_.remove(id); }

void FakeWindowManager::set_user_focus(bool focused) {
  if (focused && (!visible_ || minimized_)) return;
  set_focused(focused);
}

void FakeWindowManager::set_focused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  listeners_.notify(focused ? WindowEvent::focus : WindowEvent::blur);
}

}  // namespace uiruntime
