#pragma once
// The main window as the module drives it: its minimum size, the
// prevent-close switch, show, hide, focus, minimise, restore, close and
// destroy, the three state queries, and the window events the module
// listens to. Everything runs on the GUI thread; listeners are called there.
#include <QSize>

#include "uiruntime/plugins/listeners.h"

namespace uiruntime {

// quit: the system asked the program to end (see request_quit).
enum class WindowEvent { close, focus, blur, minimize, restore, quit };

enum class ShowActivation { activate, inactive };

class WindowManager {
 public:
  virtual ~WindowManager() = default;

  // Completes once the window exists; every other operation may be called
  // after it.
  virtual void ensure_initialized() = 0;
  // Logical pixels.
  virtual void set_minimum_size(QSize size) = 0;

  // While prevent-close is on, a close request (the close button, or close())
  // leaves the window open and is reported as WindowEvent::close instead.
  virtual void set_prevent_close(bool prevent) = 0;
  virtual bool is_prevent_close() const = 0;

  virtual void show(ShowActivation activation) = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void minimize() = 0;
  // Leaves the minimised state; a window that is not minimised is unchanged.
  virtual void restore() = 0;
  // A close request, as the close button makes it.
  virtual void close() = 0;
  // Ends the window without a close request, whatever prevent-close says.
  virtual void destroy() = 0;
  // The system asks the program to end (a termination signal). While
  // prevent-close is on, the module decides how its window ends: the request
  // is reported as WindowEvent::quit and true is returned. Otherwise nothing
  // is reported and the answer is false: the caller ends the window itself.
  virtual bool request_quit() = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_focused() const = 0;

  virtual ListenerId add_listener(Listeners<WindowEvent>::Callback listener) = 0;
  virtual bool remove_listener(ListenerId id) = 0;
};

}  // namespace uiruntime
