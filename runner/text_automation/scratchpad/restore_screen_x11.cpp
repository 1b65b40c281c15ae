// The editor restore's screen over X: the window manager's properties
// (through the EWMH form), WM_CLASS, the client areas as the root shows
// them, the pointer, and the click through XTest.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runner/log/native_log.h"
#include "runner/text_automation/scratchpad/restore_screen.h"
#include "runner/text_automation/x11/ewmh_desktop_windows.h"
#include "runner/text_automation/x11/xtest_pointer.h"

namespace runner::text_automation::scratchpad {

namespace {

template <class T>
std::unique_ptr<T, decltype(&std::free)> owned(T* reply) {
  return std::unique_ptr<T, decltype(&std::free)>(reply, &std::free);
}

class X11RestoreScreen final : public RestoreScreen {
 public:
  explicit X11RestoreScreen(NativeLog& log) : log_(log), windows_(EwmhDesktopWindows::connect()) {
    int screen_number = 0;
    connection_ = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection_) != 0) {
      log_.NativeLogPrintf("[ScratchpadFocus] no X display for the editor restore");
      return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem > 0) {
      root_ = screens.data->root;
      root_width_ = screens.data->width_in_pixels;
      root_height_ = screens.data->height_in_pixels;
      // The X server's own figure, from the pixels and millimetres it
      // reports for the screen.
      if (screens.data->width_in_millimeters > 0) {
        dpi_ = static_cast<unsigned>(screens.data->width_in_pixels * 25.4 / screens.data->width_in_millimeters + 0.5);
      }
    }
  }
  ~X11RestoreScreen() override {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }

  std::optional<WindowId> activeWindow() override {
    if (!windows_) return std::nullopt;
    auto active = windows_->activeWindow();
    if (!active || *active == 0) return std::nullopt;
    return *active;
  }

  std::optional<std::string> windowClass(WindowId window) override {
    if (!usable() || window == 0) return std::nullopt;
    auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    // Instance name NUL class name NUL.
    const std::string value(data, static_cast<std::size_t>(length > 0 ? length : 0));
    const std::size_t split = value.find('\0');
    if (split == std::string::npos) return std::nullopt;
    std::string name = value.substr(split + 1);
    if (const std::size_t end = name.find('\0'); end != std::string::npos) name.resize(end);
    return name;
  }

  std::optional<std::uint32_t> windowPid(WindowId window) override {
    if (!windows_) return std::nullopt;
    auto pid = windows_->windowPid(window);
    if (!pid) return std::nullopt;
    return static_cast<std::uint32_t>(*pid);
  }

  std::optional<std::string> windowTitle(WindowId window) override {
    if (!windows_) return std::nullopt;
    return windows_->windowTitle(window);
  }

  ClientCapture captureClientArea(WindowId window) override {
    const std::optional<PixelBox> rect = clientRect(window);
    if (!rect) return {};
    ClientCapture capture;
    capture.dpi = dpi_;
    capture.screen_rect = *rect;
    capture.width = rect->right - rect->left;
    capture.height = rect->bottom - rect->top;
    auto image = owned(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(rect->left),
                      static_cast<std::int16_t>(rect->top), static_cast<std::uint16_t>(capture.width),
                      static_cast<std::uint16_t>(capture.height), ~0U),
        nullptr));
    const auto expected = static_cast<std::size_t>(capture.width) * static_cast<std::size_t>(capture.height) * 4;
    // A root of 24 or 32 bits a pixel comes as four bytes a pixel, blue
    // first; any other depth is not read.
    if (!image || (image->depth != 24 && image->depth != 32) ||
        static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != expected) {
      return capture;
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    capture.pixels.assign(data, data + expected);
    return capture;
  }

  std::vector<StackedWindow> stackedWindows() override {
    std::vector<StackedWindow> stacked;
    if (!windows_) return stacked;
    for (EwmhDesktopWindows::Window window : windows_->clientsTopFirst()) {
      if (auto rect = clientRect(window, false)) stacked.push_back({window, *rect});
    }
    return stacked;
  }

  std::optional<PointerState> queryPointer() override {
    if (!usable()) return std::nullopt;
    auto reply = owned(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    if (!reply || reply->same_screen == 0) return std::nullopt;
    return PointerState{reply->root_x, reply->root_y, (reply->mask & XCB_BUTTON_MASK_1) != 0,
                        (reply->mask & XCB_BUTTON_MASK_3) != 0};
  }

  int click(int x, int y, int back_x, int back_y) override {
    std::lock_guard lock(pointer_mutex_);
    return pointer_.clickAndReturn(x, y, back_x, back_y);
  }

 private:
  bool usable() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0 && root_ != 0; }

  // The client area in root pixels; nothing for a window that is gone or
  // not viewable, and (unless `whole` is false) one not wholly on the root
  // or larger than a capture takes.
  std::optional<PixelBox> clientRect(WindowId window, bool whole = true) {
    if (!usable() || window == 0) return std::nullopt;
    auto attributes_cookie = xcb_get_window_attributes(connection_, window);
    auto geometry_cookie = xcb_get_geometry(connection_, window);
    auto translate_cookie = xcb_translate_coordinates(connection_, window, root_, 0, 0);
    auto attributes = owned(xcb_get_window_attributes_reply(connection_, attributes_cookie, nullptr));
    auto geometry = owned(xcb_get_geometry_reply(connection_, geometry_cookie, nullptr));
    auto translated = owned(xcb_translate_coordinates_reply(connection_, translate_cookie, nullptr));
    if (!attributes || !geometry || !translated) return std::nullopt;
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (!whole) {
      if (!viewable) return std::nullopt;
      return PixelBox{translated->dst_x, translated->dst_y, translated->dst_x + geometry->width,
                      translated->dst_y + geometry->height};
    }
    const CaptureArea area = CaptureAreaFor(viewable, translated->dst_x, translated->dst_y, geometry->width,
                                            geometry->height, root_width_, root_height_);
    if (!area.found) return std::nullopt;
    return area.screen_rect;
  }

  NativeLog& log_;
  std::unique_ptr<EwmhDesktopWindows> windows_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  int root_width_ = 0;
  int root_height_ = 0;
  unsigned dpi_ = 96;
  std::mutex pointer_mutex_;
  XTestPointer pointer_;
};

}  // namespace

std::optional<WindowId> WindowAt(const std::vector<StackedWindow>& top_first, int x, int y) {
  for (const StackedWindow& stacked : top_first) {
    const PixelBox& r = stacked.rect;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return stacked.window;
  }
  return std::nullopt;
}

std::unique_ptr<RestoreScreen> MakeX11RestoreScreen(NativeLog& log) { return std::make_unique<X11RestoreScreen>(log); }

}  // namespace runner::text_automation::scratchpad
