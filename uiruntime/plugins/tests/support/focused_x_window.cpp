#include "uiruntime/plugins/tests/support/focused_x_window.h"

#include <poll.h>

#include <chrono>
#include <stdexcept>

#include <X11/Xutil.h>

namespace uiruntime::test {
namespace {

constexpr auto kEventDeadline = std::chrono::seconds(10);

}  // namespace

FocusedWindow::FocusedWindow(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
  if (display_ == nullptr) throw std::runtime_error("cannot open " + display_name);
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
  XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
  XMapWindow(display_, window_);
  const auto wait_for = [this](int type) {
    XEvent event;
    while (next(event)) {
      if (event.type == type) return;
    }
    XCloseDisplay(display_);
    throw std::runtime_error("the window did not get ready in time");
  };
  wait_for(MapNotify);
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  wait_for(FocusIn);
}

FocusedWindow::~FocusedWindow() { XCloseDisplay(display_); }

std::vector<KeyRecord> FocusedWindow::keys(std::size_t n) {
  std::vector<KeyRecord> out;
  while (out.size() < n) {
    XEvent event;
    if (!next(event)) break;
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    out.push_back({event.type == KeyPress, XLookupKeysym(&event.xkey, 0), event.xkey.state});
  }
  return out;
}

bool FocusedWindow::focused() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus == window_;
}

bool FocusedWindow::next(XEvent& event) {
  const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
  while (XPending(display_) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(left.count()));
  }
  XNextEvent(display_, &event);
  return true;
}

}  // namespace uiruntime::test
