#include "uiruntime/plugins/user_idle/xcb_user_idle.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace uiruntime {
namespace {

bool under_wayland() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  if (session != nullptr && std::strcmp(session, "wayland") == 0) return true;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland != nullptr && *wayland != '\0';
}

}  // namespace

struct XcbUserIdle::Connection {
  xcb_connection_t* xcb = nullptr;
  xcb_window_t root = 0;
  ~Connection() {
    if (xcb != nullptr) xcb_disconnect(xcb);
  }
};

XcbUserIdle::XcbUserIdle(std::string display_name) : display_name_(std::move(display_name)) {}

XcbUserIdle::~XcbUserIdle() = default;

std::optional<std::chrono::milliseconds> XcbUserIdle::idle_time() {
  if (display_name_.empty() && under_wayland()) return std::nullopt;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (connection_ && xcb_connection_has_error(connection_->xcb) != 0) connection_.reset();
  if (!connection_) {
    auto opened = std::make_unique<Connection>();
    int screen_number = 0;
    opened->xcb = xcb_connect(display_name_.empty() ? nullptr : display_name_.c_str(), &screen_number);
    if (xcb_connection_has_error(opened->xcb) != 0) return std::nullopt;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(opened->xcb, &xcb_screensaver_id);
    if (extension == nullptr || extension->present == 0) return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(opened->xcb));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return std::nullopt;
    opened->root = screens.data->root;
    connection_ = std::move(opened);
  }
  xcb_generic_error_t* error = nullptr;
  xcb_screensaver_query_info_reply_t* reply = xcb_screensaver_query_info_reply(
      connection_->xcb, xcb_screensaver_query_info(connection_->xcb, connection_->root), &error);
  std::free(error);
  if (reply == nullptr) return std::nullopt;
  const std::chrono::milliseconds idle(reply->ms_since_user_input);
  std::free(reply);
  return idle;
}

}  // namespace uiruntime
