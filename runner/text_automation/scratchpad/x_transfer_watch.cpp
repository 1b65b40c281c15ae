/*
 * Watches the X server for raw key and button events, device changes and changes of the active
 * window, and hands them decoded to one callback on a thread of its own. ensureRunning starts that
 * thread once and waits for its report; the thread then drains events until the stop pipe is
 * written or the connection fails. windowUnderPointer shares the thread's xcb connection and so
 * belongs in the callback, while modifierOrButtonHeld uses a separate Xlib display under a lock.
 * Destruction joins the thread before closing what it uses.
 */
#include "runner/text_automation/scratchpad/x_transfer_watch.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace runner::text_automation::scratchpad {

namespace {

constexpr std::chrono::milliseconds kStartBound{2000};

template <class T>
struct FreeReply {
  void operator()(T* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  // A length of 0 fetches the type alone, which is None when the window lacks the property.
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
  return reply && reply->type != XCB_ATOM_NONE;
}

}  // namespace

// started says that the outcome of the start is known, running what it was; both are written under
// mutex. The xcb connection and the ids belong to the worker until it is joined.
struct XTransferWatch::Thread {
  std::once_flag once;
  std::mutex mutex;
  std::condition_variable up;
  bool started = false;
  bool running = false;
  std::function<void(const GuardEvent&)> deliver;
  std::array<int, 2> stop{-1, -1};
  std::thread worker;

  // The watching thread's.
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t wm_state = XCB_ATOM_NONE;
  GuardEventIds ids;

  // The caller's connection for the held keys and buttons.
  std::mutex held_mutex;
  Display* held_display = nullptr;

  void report(bool ok) {
    const std::lock_guard lock(mutex);
    started = true;
    running = ok;
    up.notify_all();
  }

  void selectEvents() {
    // The request wants each header followed directly by its mask bits; the 1 in the header counts
    // them in 32-bit words.
    struct Mask {
      xcb_input_event_mask_t head;
      std::uint32_t bits;
    };
    // Raw events are asked of master devices only, so that one key press arrives once and the
    // guard's count of its own events comes out even. Hierarchy changes can be selected only for
    // all devices.
    const std::array<Mask, 2> masks{{
        {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE},
        {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY},
    }};
    xcb_input_xi_select_events(connection, root, 2, reinterpret_cast<const xcb_input_event_mask_t*>(masks.data()));
  }

  void lookUpXtestDevices() {
    // Cleared first: if the query fails, no device counts as XTEST and every event is treated as
    // the user's.
    ids.xtest_devices.clear();
    const Reply<xcb_input_xi_query_device_reply_t> reply(xcb_input_xi_query_device_reply(
        connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!reply) return;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
      const std::string name(xcb_input_xi_device_info_name(it.data), it.data->name_len);
      const bool slave =
          it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD || it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER;
      if (slave && name.find("XTEST") != std::string::npos) ids.xtest_devices.push_back(it.data->deviceid);
    }
  }

  bool connect(const std::string& display_name) {
    int screen_number = 0;
    connection = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
    // xcb_connect returns an object even on failure; it stays in connection for the destructor to
    // disconnect.
    if (xcb_connection_has_error(connection) != 0) return false;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A display name ending in .1 gives screen number 1, so the iterator moves on once from the
    // first screen.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    root = screens.data->root;
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (input == nullptr || input->present == 0) return false;
    ids.input_opcode = input->major_opcode;
    const Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2) return false;
    ids.active_window_atom = internAtom(connection, "_NET_ACTIVE_WINDOW");
    wm_state = internAtom(connection, "WM_STATE");
    const std::uint32_t property_changes = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &property_changes);
    selectEvents();
    // Looked up after the selection, so that a device added in between is announced and triggers a
    // new lookup.
    lookUpXtestDevices();
    xcb_flush(connection);
    return xcb_connection_has_error(connection) == 0;
  }

  void run(const std::string& display_name) {
    if (!connect(display_name)) {
      report(false);
      return;
    }
    report(true);
    std::array<pollfd, 2> fds{{{xcb_get_file_descriptor(connection), POLLIN, 0}, {stop[0], POLLIN, 0}}};
    while (xcb_connection_has_error(connection) == 0) {
      // Waiting for a reply can put events into xcb's own queue, where poll cannot see them, so
      // the queue is emptied before each poll.
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const GuardEvent decoded = DecodeGuardEvent(*event, ids);
        std::free(event);
        if (decoded.kind == GuardEventKind::DevicesChanged) {
          // Done before the next event is decoded, so that input from a new XTEST device is
          // already recognised.
          lookUpXtestDevices();
          selectEvents();
          xcb_flush(connection);
        }
        deliver(decoded);
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if ((fds[1].revents & POLLIN) != 0) return;
    }
  }

  // The client window of a top-level window: the window itself or the
  // first one below it that carries WM_STATE (the window manager's frame
  // holds the client).
  std::optional<WindowId> clientOf(xcb_window_t top) {
    std::vector<xcb_window_t> level{top};
    // Goes level by level, four at most: the window itself and three below. A frame without
    // WM_STATE whose child has it yields the child at depth 1; with none found, the top window
    // stands for itself.
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
      std::vector<xcb_window_t> next;
      for (xcb_window_t window : level) {
        if (hasProperty(connection, window, wm_state)) return window;
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
      }
      level = std::move(next);
    }
    return top;
  }
};

XTransferWatch::XTransferWatch(std::string display_name)
    : display_name_(std::move(display_name)), thread_(std::make_unique<Thread>()) {}

XTransferWatch::~XTransferWatch() {
  stop();
  for (int fd : thread_->stop) {
    if (fd >= 0) ::close(fd);
  }
  if (thread_->connection != nullptr) xcb_disconnect(thread_->connection);
  if (thread_->held_display != nullptr) XCloseDisplay(thread_->held_display);
}

void XTransferWatch::stop() {
  if (thread_->worker.joinable()) {
    const char stop = 1;
    if (::write(thread_->stop[1], &stop, 1) < 0) {
      // The pipe is ours and open; a failed write leaves the join to wait
      // for the connection's end.
    }
    thread_->worker.join();
  }
}

bool XTransferWatch::ensureRunning(std::function<void(const GuardEvent&)> deliver) {
  Thread& t = *thread_;
  // Only the first call's callback is kept. A start slower than 2 seconds answers false here, and
  // a later call can still answer true; a failed start stays failed.
  std::call_once(t.once, [&] {
    t.deliver = std::move(deliver);
    if (::pipe(t.stop.data()) != 0) {
      t.report(false);
      return;
    }
    t.worker = std::thread([&t, name = display_name_] { t.run(name); });
  });
  std::unique_lock lock(t.mutex);
  t.up.wait_for(lock, kStartBound, [&] { return t.started; });
  return t.running;
}

bool XTransferWatch::modifierOrButtonHeld() {
  Thread& t = *thread_;
  const std::lock_guard lock(t.held_mutex);
  if (t.held_display == nullptr) {
    t.held_display = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
    if (t.held_display == nullptr) return false;
  }
  Display* display = t.held_display;
  std::array<char, 32> keys{};
  XQueryKeymap(display, keys.data());
  for (KeySym keysym : {XK_Control_L, XK_Control_R, XK_Shift_L, XK_Shift_R, XK_Alt_L, XK_Alt_R, XK_Super_L,
                        XK_Super_R}) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // The keymap holds one bit per keycode: code 37 is bit 5 of byte 4. Code 0 means that no key
    // carries the keysym.
    if (code != 0 && (static_cast<unsigned char>(keys[code / 8]) & (1U << (code % 8))) != 0) return true;
  }
  Window root_return = 0;
  Window child_return = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned int mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root_return, &child_return, &root_x, &root_y, &x, &y, &mask);
  // The mask also carries modifiers and locks such as Caps Lock; only the three buttons are
  // tested.
  return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

std::optional<WindowId> XTransferWatch::windowUnderPointer() {
  Thread& t = *thread_;
  if (t.connection == nullptr) return std::nullopt;
  const Reply<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(t.connection, xcb_query_pointer(t.connection, t.root), nullptr));
  // The root's child under the pointer may be the window manager's frame, so clientOf looks inside
  // it for the client.
  if (!pointer || pointer->child == XCB_WINDOW_NONE) return std::nullopt;
  return t.clientOf(pointer->child);
}

}  // namespace runner::text_automation::scratchpad
