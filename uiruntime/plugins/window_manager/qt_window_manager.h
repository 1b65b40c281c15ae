#pragma once
// The window manager over one Qt top-level window (a QWindow, such as the
// QQuickWindow the host creates for the main engine).
#include <functional>
#include <memory>

#include <QPointer>
#include <QWindow>

#include "uiruntime/plugins/window_manager/window_manager.h"

namespace uiruntime {

class QtWindowManager final : public WindowManager {
 public:
  // `on_destroyed` runs after destroy() has ended the window: the host ends
  // the program there, also when the window was hidden at the time.
  QtWindowManager(QWindow& window, std::function<void()> on_destroyed);
  ~QtWindowManager() override;
  QtWindowManager(const QtWindowManager&) = delete;
  QtWindowManager& operator=(const QtWindowManager&) = delete;

  void ensure_initialized() override;
  void set_minimum_size(QSize size) override;
  void set_prevent_close(bool prevent) override;
  bool is_prevent_close() const override { return prevent_close_; }
  void show(ShowActivation activation) override;
  void hide() override;
  void focus() override;
  void minimize() override;
  void restore() override;
  void close() override;
  void destroy() override;
  bool request_quit() override;
  bool is_visible() const override;
  bool is_minimized() const override;
  bool is_focused() const override;
  ListenerId add_listener(Listeners<WindowEvent>::Callback listener) override;
  bool remove_listener(ListenerId id) override;

 private:
  class CloseFilter;

  QWindow& window() const;
  bool on_close_request();
  void on_active_changed();
  void on_state_changed(Qt::WindowStates states);

  QPointer<QWindow> window_;
  std::function<void()> on_destroyed_;
  std::unique_ptr<CloseFilter> filter_;
  Listeners<WindowEvent> listeners_;
  bool prevent_close_ = false;
  bool destroying_ = false;
  bool minimized_ = false;
};

}  // namespace uiruntime
