#include "runner/overlay/popup_click_watch.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

#include <QSocketNotifier>

#include "runner/log/native_log.h"

namespace runner {

bool IsOutsidePopupClick(std::uint32_t button, std::int32_t x, std::int32_t y,
                         const std::optional<PixelRect>& content) {
  const bool watched = button == 1 || button == 2 || button == 3 || button == 8 || button == 9;
  if (!watched) return false;
  if (!content) return true;
  return x < content->left || x >= content->right || y < content->top || y >= content->bottom;
}

struct PopupClickWatch::Watch {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  std::uint8_t input_opcode = 0;
  std::unique_ptr<QSocketNotifier> notifier;

  ~Watch() {
    notifier.reset();
    if (connection != nullptr) xcb_disconnect(connection);
  }

  bool connect() {
    int screen_number = 0;
    connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection) != 0) return false;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    root = screens.data->root;
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (input == nullptr || input->present == 0) return false;
    input_opcode = input->major_opcode;
    std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 0), nullptr),
        &std::free);
    if (!version || version->major_version < 2) return false;
    struct Mask {
      xcb_input_event_mask_t head;
      std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(connection, root, 1, &mask.head);
    xcb_flush(connection);
    return xcb_connection_has_error(connection) == 0;
  }
};

PopupClickWatch::PopupClickWatch(NativeLog& log, std::function<std::optional<PixelRect>()> content,
                                 std::function<void()> clicked_outside)
    : log_(log), content_(std::move(content)), clicked_outside_(std::move(clicked_outside)) {}

PopupClickWatch::~PopupClickWatch() = default;

void PopupClickWatch::SetPopupMouseHook(bool open) {
  if (!open) {
    if (watch_ == nullptr) return;
    watch_.reset();
    log_.NativeLogPrintf("[Overlay] Popup mouse hook removed");
    return;
  }
  if (watch_ != nullptr) return;
  auto watch = std::make_unique<Watch>();
  if (!watch->connect()) {
    log_.NativeLogPrintf("[Overlay] Popup mouse hook %s", "failed");
    return;
  }
  watch->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(watch->connection), QSocketNotifier::Read);
  QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
  watch_ = std::move(watch);
  log_.NativeLogPrintf("[Overlay] Popup mouse hook %s", "installed");
}

void PopupClickWatch::readEvents() {
  if (watch_ == nullptr) return;
  xcb_connection_t* connection = watch_->connection;
  int outside = 0;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == watch_->input_opcode &&
        generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
      const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
      std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
          xcb_query_pointer_reply(connection, xcb_query_pointer(connection, watch_->root), nullptr), &std::free);
      if (pointer && IsOutsidePopupClick(press->detail, pointer->root_x, pointer->root_y, content_())) ++outside;
    }
    std::free(event);
  }
  if (xcb_connection_has_error(connection) != 0) {
    watch_.reset();
    log_.NativeLogPrintf("[Overlay] Popup mouse hook removed");
  }
  // Reported after the events are read, one report per press: a report
  // may close the watch.
  for (; outside > 0 && clicked_outside_; --outside) clicked_outside_();
}

}  // namespace runner
