#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/log/native_log.h"
#include "runner/text_automation/probe/probe_log.h"
#include "runner/text_automation/probe/tab_keys.h"

namespace runner::text_automation {
namespace {

constexpr std::uint32_t kTabKeysym = 0xff09;
constexpr std::uint32_t kNumLockKeysym = 0xff7f;

template <class T>
std::unique_ptr<T, decltype(&std::free)> owned(T* reply) {
  return {reply, &std::free};
}

xcb_keycode_t keycodeFor(xcb_connection_t* connection, std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_keycode_t min = setup->min_keycode;
  const xcb_keycode_t max = setup->max_keycode;
  auto mapping = owned(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, min, static_cast<std::uint8_t>(max - min + 1)), nullptr));
  if (!mapping || mapping->keysyms_per_keycode == 0) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
  const int count = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
  for (int i = 0; i < count; ++i) {
    if (syms[i] == keysym) return static_cast<xcb_keycode_t>(min + i / mapping->keysyms_per_keycode);
  }
  return 0;
}

std::uint32_t numLockMask(xcb_connection_t* connection) {
  const xcb_keycode_t num_lock = keycodeFor(connection, kNumLockKeysym);
  auto map = owned(xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
  if (num_lock != 0 && map) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int per_modifier = map->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int k = 0; k < per_modifier; ++k) {
        if (codes[modifier * per_modifier + k] == num_lock) return 1U << modifier;
      }
    }
  }
  return XCB_MOD_MASK_2;
}

class Xi2TabKeys final : public TabKeySource {
 public:
  explicit Xi2TabKeys(NativeLog& log) : log_(log) {}
  ~Xi2TabKeys() override { stop(); }

  bool start(std::function<void(bool shift)> pressed) override {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return true;
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_) != 0) return fail("no X display");
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(connection_, &xcb_input_id);
    if (xi == nullptr || xi->present == 0) return fail("no XInput extension");
    opcode_ = xi->major_opcode;
    auto version = owned(
        xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
    if (!version || version->major_version < 2) return fail("XInput 2 not available");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    tab_ = keycodeFor(connection_, kTabKeysym);
    if (tab_ == 0) return fail("no key for Tab");
    // Tab and Shift+Tab whatever the lock keys; Alt (and every other
    // modifier) left out, so Alt+Tab stays the window manager's.
    const std::uint32_t num_lock = numLockMask(connection_);
    modifiers_.clear();
    for (std::uint32_t base : {0U, static_cast<std::uint32_t>(XCB_MOD_MASK_SHIFT)}) {
      for (std::uint32_t locks : {0U, static_cast<std::uint32_t>(XCB_MOD_MASK_LOCK), num_lock,
                                  static_cast<std::uint32_t>(XCB_MOD_MASK_LOCK) | num_lock}) {
        modifiers_.push_back(base | locks);
      }
    }
    keyboards_ = masterKeyboards();
    if (keyboards_.empty()) return fail("no keyboard");
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    for (xcb_input_device_id_t keyboard : keyboards_) {
      auto grab = owned(xcb_input_xi_passive_grab_device_reply(
          connection_,
          xcb_input_xi_passive_grab_device(connection_, XCB_CURRENT_TIME, root_, XCB_CURSOR_NONE, tab_, keyboard,
                                           static_cast<std::uint16_t>(modifiers_.size()), 1,
                                           XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_SYNC,
                                           XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_OWNER_NO_OWNER, &mask,
                                           modifiers_.data()),
          nullptr));
      if (!grab) {
        ungrab();
        return fail("the Tab grab was refused");
      }
      if (grab->num_modifiers != 0) {
        ProbeLog(log_, "tab grab: %u of %zu modifier states held by another client", grab->num_modifiers,
                 modifiers_.size());
      }
    }
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
      ungrab();
      return fail("no wake descriptor");
    }
    pressed_ = std::move(pressed);
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
      thread_.join();
      ungrab();
    }
    close();
  }

  bool running() const override {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
  }

 private:
  bool fail(const char* why) {
    ProbeLog(log_, "tab grab not installed: %s", why);
    close();
    return false;
  }

  void ungrab() {
    if (connection_ == nullptr || tab_ == 0) return;
    for (xcb_input_device_id_t keyboard : keyboards_) {
      xcb_input_xi_passive_ungrab_device(connection_, root_, tab_, keyboard,
                                         static_cast<std::uint16_t>(modifiers_.size()), XCB_INPUT_GRAB_TYPE_KEYCODE,
                                         modifiers_.data());
    }
    xcb_flush(connection_);
  }

  std::vector<xcb_input_device_id_t> masterKeyboards() {
    std::vector<xcb_input_device_id_t> found;
    auto devices = owned(xcb_input_xi_query_device_reply(
        connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL_MASTER), nullptr));
    if (!devices) return found;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
      if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD) found.push_back(it.data->deviceid);
    }
    return found;
  }

  void close() {
    if (wake_ >= 0) ::close(wake_);
    wake_ = -1;
    if (connection_ != nullptr) xcb_disconnect(connection_);
    connection_ = nullptr;
  }

  // XTest's slave devices carry "XTEST" in their names.
  bool fromXTest(xcb_input_device_id_t source) {
    auto devices = owned(
        xcb_input_xi_query_device_reply(connection_, xcb_input_xi_query_device(connection_, source), nullptr));
    if (!devices) return false;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
      const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                  static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
      if (it.data->deviceid == source && name.find("XTEST") != std::string_view::npos) return true;
    }
    return false;
  }

  void handle(const xcb_input_key_press_event_t& press) {
    const bool replay = fromXTest(press.sourceid);
    // The frozen keyboard goes on at once: the press either goes on to the
    // focused program as if never taken, or is consumed here. A consumed
    // press's grab ends with it, which thaws the keyboard too: what came
    // while it was frozen, and comes while Tab is down (the program's own
    // keystrokes among them), goes to the focused program, not here.
    if (replay) {
      xcb_input_xi_allow_events(connection_, press.time, press.deviceid, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE, 0, root_);
    } else {
      xcb_input_xi_ungrab_device(connection_, press.time, press.deviceid);
    }
    xcb_flush(connection_);
    const bool shift = (press.mods.effective & XCB_MOD_MASK_SHIFT) != 0;
    ProbeLog(log_, "tab press %s (device %u, shift=%d)", replay ? "from XTest given back" : "taken", press.sourceid,
             shift ? 1 : 0);
    if (!replay && pressed_) pressed_(shift);
  }

  void run() {
    std::array<pollfd, 2> fds{pollfd{xcb_get_file_descriptor(connection_), POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
    while (xcb_connection_has_error(connection_) == 0) {
      while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
        auto event = owned(raw);
        if (event->response_type == 0) {
          const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
          ProbeLog(log_, "tab grab: X error %u (request %u.%u)", error->error_code, error->major_code, error->minor_code);
          continue;
        }
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if (generic->extension != opcode_ || generic->event_type != XCB_INPUT_KEY_PRESS) continue;
        const auto* press = reinterpret_cast<const xcb_input_key_press_event_t*>(event.get());
        if (press->detail == tab_) handle(*press);
      }
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if ((fds[1].revents & POLLIN) != 0) return;
    }
    ProbeLog(log_, "tab grab: the X connection was lost");
  }

  NativeLog& log_;
  mutable std::mutex mutex_;
  xcb_connection_t* connection_ = nullptr;
  std::uint8_t opcode_ = 0;
  xcb_window_t root_ = 0;
  xcb_keycode_t tab_ = 0;
  std::vector<std::uint32_t> modifiers_;
  std::vector<xcb_input_device_id_t> keyboards_;
  int wake_ = -1;
  std::function<void(bool)> pressed_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<TabKeySource> MakeXi2TabKeySource(NativeLog& log) { return std::make_unique<Xi2TabKeys>(log); }

}  // namespace runner::text_automation
