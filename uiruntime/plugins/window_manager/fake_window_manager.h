#pragma once
// A window manager for tests: it keeps the window's state in fields, moves it
// as a desktop would (minimising blurs, showing with activation focuses),
// reports the events that follow, and lets a test fail any operation and
// play the user's part (close button, switching to another program).
#include <QSize>

#include "uiruntime/plugins/scripted_failures.h"
#include "uiruntime/plugins/window_manager/window_manager.h"

namespace uiruntime {

class FakeWindowManager final : public WindowManager {
 public:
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

  // The user presses the close button.
  void press_close_button() { close(); }
  // The user switches to another program (blur) or back (focus).
  void set_user_focus(bool focused);

  ScriptedFailures& script() { return script_; }
  QSize minimum_size() const { return minimum_size_; }
  bool destroyed() const { return destroyed_; }
  // Shown without activation the last time it was shown.
  bool shown_inactive() const { return shown_inactive_; }
  std::size_t listener_count() const { return listeners_.size(); }

 private:
  void set_focused(bool focused);

  mutable ScriptedFailures script_;
  Listeners<WindowEvent> listeners_;
  QSize minimum_size_;
  bool prevent_close_ = false;
  bool visible_ = false;
  bool minimized_ = false;
  bool focused_ = false;
  bool destroyed_ = false;
  bool shown_inactive_ = false;
};

}  // namespace uiruntime
