/*
 * Reads the active window and a window's process id from X properties over an xcb connection the
 * object opens and closes itself. Both questions go through one property reader, while window
 * existence is a separate request to the server. The remaining overrides give fixed answers and
 * send no request. Each request waits for its reply on the calling thread.
 */
#include "runner/tests/integration/test_desktop_windows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace runner::testing {

namespace {

using text_automation::WindowId;

class XcbTestWindows final : public text_automation::DesktopWindows {
 public:
  XcbTestWindows() {
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    // A failed connect still yields a connection object, which the destructor releases; the
    // queries test for the error again and answer nullopt or false.
    if (xcb_connection_has_error(connection_) != 0) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The iterator starts at screen 0, so a display ending in .1 takes one step to reach its root.
    for (int i = 0; i < screen; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
  }
  ~XcbTestWindows() override { xcb_disconnect(connection_); }
  XcbTestWindows(const XcbTestWindows&) = delete;
  XcbTestWindows& operator=(const XcbTestWindows&) = delete;

  std::optional<WindowId> activeWindow() override {
    const auto value = cardinal(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // The property can be present and hold 0, which means that no window is active.
    if (!value || *value == 0) return std::nullopt;
    return *value;
  }
  std::optional<int> windowPid(WindowId window) override {
    const auto value = cardinal(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
  }
  std::optional<std::string> windowTitle(WindowId) override { return std::string(); }
  std::optional<std::vector<WindowId>> clientList() override { return std::nullopt; }
  bool activate(WindowId, std::chrono::milliseconds) override { return false; }
  text_automation::Subscription onActiveWindowChanged(std::function<void(std::optional<WindowId>)>) override {
    return {};
  }
  std::optional<std::filesystem::path> executableOf(int) override { return std::nullopt; }
  bool isWindow(WindowId window) override {
    if (xcb_connection_has_error(connection_) != 0) return false;
    // An unknown window yields a null reply, since the null error argument drops the error.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool exists = attributes != nullptr;
    std::free(attributes);
    return exists;
  }
  bool isUserFacing(WindowId window) override { return isWindow(window); }
  void minimize(WindowId) override {}

 private:
  // Gives the first 32-bit item of a property, or nullopt when it is absent, of another type or
  // shorter than four bytes. The value is copied out before the reply that holds it is freed.
  std::optional<std::uint32_t> cardinal(xcb_window_t window, const char* name, xcb_atom_t type) {
    if (xcb_connection_has_error(connection_) != 0) return std::nullopt;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    std::optional<std::uint32_t> value;
    if (atom != nullptr) {
      xcb_get_property_reply_t* property =
          xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, atom->atom, type, 0, 1), nullptr);
      if (property != nullptr && xcb_get_property_value_length(property) >= 4) {
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(property));
      }
      std::free(property);
    }
    std::free(atom);
    return value;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace

std::unique_ptr<text_automation::DesktopWindows> MakeTestDesktopWindows() {
  return std::make_unique<XcbTestWindows>();
}

}  // namespace runner::testing
