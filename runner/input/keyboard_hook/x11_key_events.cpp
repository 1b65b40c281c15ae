#include "runner/input/keyboard_hook/x11_key_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "runner/log/native_log.h"
#include "runner/text_automation/x11/xtest_sent_keys.h"

namespace runner::keyboard_hook {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
  return Reply<T>(raw, &std::free);
}

}  // namespace

struct X11KeyEvents::State {
  explicit State(NativeLog& log) : log(log) {}
  ~State() {
    stop();
    if (wake >= 0) close(wake);
    if (connection != nullptr) xcb_disconnect(connection);
  }

  NativeLog& log;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  std::uint8_t xinput_opcode = 0;
  int wake = -1;
  std::thread reader;

  std::mutex mutex;
  Sink sink;
  bool installed = false;
  bool stopping = false;
  // The keymap's unshifted keysym of each keycode.
  std::array<std::uint32_t, 256> keysyms{};
  std::vector<GrabbedChord> chords;
  // The grabs in place: keycode and modifier mask.
  std::vector<std::pair<xcb_keycode_t, std::uint16_t>> grabs;
  // Presses of grabbed keys whose raw event was seen, with the server's
  // time of each: kept (true) or replayed, in the order of the presses.
  // Raw events are not held back while the keyboard is frozen, so a second
  // press's may come before the first press's grab is answered; and a
  // press that another client's grab took has a raw event but never comes
  // here. A grabbed press takes the decision of its own time.
  std::map<xcb_keycode_t, std::deque<std::pair<xcb_timestamp_t, bool>>> decided;
  // Keys grabbed for their auto-repeats, which come without raw events.
  std::vector<xcb_keycode_t> repeat_keys;

  void start() {
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader = std::thread([this] { run(); });
  }

  void stop() {
    {
      const std::lock_guard lock(mutex);
      if (stopping) return;
      stopping = true;
    }
    if (wake >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
    }
    if (reader.joinable()) reader.join();
  }

  void loadKeymap() {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_keycode_t min = setup->min_keycode;
    const xcb_keycode_t max = setup->max_keycode;
    auto mapping = reply(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, min, static_cast<std::uint8_t>(max - min + 1)), nullptr));
    std::array<std::uint32_t, 256> read{};
    if (mapping && mapping->keysyms_per_keycode > 0) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
      const int count = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
      const int per_code = mapping->keysyms_per_keycode;
      for (int i = 0; i * per_code < count && min + i <= max; ++i) {
        std::uint32_t keysym = syms[i * per_code];
        if (keysym == 0 && per_code > 1) keysym = syms[i * per_code + 1];
        read[static_cast<std::size_t>(min + i)] = keysym;
      }
    }
    const std::lock_guard lock(mutex);
    keysyms = read;
  }

  std::uint16_t numLockMaskLocked() {
    xcb_keycode_t num_lock = 0;
    for (std::size_t code = 0; code < keysyms.size(); ++code) {
      if (keysyms[code] == XK_Num_Lock) num_lock = static_cast<xcb_keycode_t>(code);
    }
    auto map = reply(xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (num_lock != 0 && map) {
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
      const int per_modifier = map->keycodes_per_modifier;
      for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < per_modifier; ++k) {
          if (codes[modifier * per_modifier + k] == num_lock) return static_cast<std::uint16_t>(1U << modifier);
        }
      }
    }
    return XCB_MOD_MASK_2;
  }

  // Puts exactly the grabs of `chords` in place, each with Caps Lock and
  // Num Lock on or off.
  void regrabLocked() {
    for (const auto& [keycode, modifiers] : grabs) xcb_ungrab_key(connection, keycode, root, modifiers);
    grabs.clear();
    decided.clear();
    repeat_keys.clear();
    const std::uint16_t num_lock = numLockMaskLocked();
    std::vector<xcb_void_cookie_t> cookies;
    for (const GrabbedChord& chord : chords) {
      xcb_keycode_t keycode = 0;
      for (std::size_t code = 0; code < keysyms.size() && keycode == 0; ++code) {
        if (keysyms[code] == chord.keysym) keycode = static_cast<xcb_keycode_t>(code);
      }
      if (keycode == 0) continue;
      if (chord.repeats && std::find(repeat_keys.begin(), repeat_keys.end(), keycode) == repeat_keys.end()) {
        repeat_keys.push_back(keycode);
      }
      std::uint16_t modifiers = 0;
      if (chord.ctrl) modifiers |= XCB_MOD_MASK_CONTROL;
      if (chord.shift) modifiers |= XCB_MOD_MASK_SHIFT;
      if (chord.alt) modifiers |= XCB_MOD_MASK_1;
      for (std::uint16_t variant : {modifiers, static_cast<std::uint16_t>(modifiers | XCB_MOD_MASK_LOCK),
                                    static_cast<std::uint16_t>(modifiers | num_lock),
                                    static_cast<std::uint16_t>(modifiers | XCB_MOD_MASK_LOCK | num_lock)}) {
        cookies.push_back(xcb_grab_key_checked(connection, 0, root, variant, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_SYNC));
        grabs.emplace_back(keycode, variant);
      }
    }
    bool refused = false;
    for (xcb_void_cookie_t cookie : cookies) refused = reply(xcb_request_check(connection, cookie)) != nullptr || refused;
    if (refused) log.NativeLogPrintf("[KeyboardHook] A key grab was refused by the X server");
    xcb_flush(connection);
  }

  bool selectLocked(bool on) {
    struct {
      xcb_input_event_mask_t head;
      std::uint32_t mask;
    } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
          on ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE} : 0U};
    struct {
      xcb_input_event_mask_t head;
      std::uint32_t mask;
    } hierarchy{{XCB_INPUT_DEVICE_ALL, 1}, on ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_HIERARCHY} : 0U};
    const bool raw_ok =
        reply(xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, root, 1, &raw.head))) ==
        nullptr;
    const bool hierarchy_ok = reply(xcb_request_check(connection, xcb_input_xi_select_events_checked(
                                                                      connection, root, 1, &hierarchy.head))) ==
                              nullptr;
    return raw_ok && hierarchy_ok;
  }

  void run() {
    const int fd = xcb_get_file_descriptor(connection);
    for (;;) {
      std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wake, POLLIN, 0}}};
      // Events read while a reply was awaited are already queued: drain
      // before waiting.
      drain();
      {
        const std::lock_guard lock(mutex);
        if (stopping) return;
      }
      if (xcb_connection_has_error(connection) != 0) {
        log.NativeLogPrintf("[KeyboardHook] The X connection was lost; the keyboard hook is off");
        return;
      }
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if ((fds[1].revents & POLLIN) != 0) return;
    }
  }

  void drain() {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
      auto event = reply(raw);
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_GE_GENERIC) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if (generic->extension != xinput_opcode) continue;
        if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
          const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event.get());
          rawKey(static_cast<xcb_keycode_t>(key->detail), generic->event_type == XCB_INPUT_RAW_KEY_PRESS, key->time);
        } else if (generic->event_type == XCB_INPUT_HIERARCHY) {
          // A keyboard came or went: the selection again, so that the new
          // one is heard too.
          const std::lock_guard lock(mutex);
          if (installed && !selectLocked(true)) {
            log.NativeLogPrintf("[KeyboardHook] Raw key events could not be selected again");
          }
        }
      } else if (type == XCB_KEY_PRESS) {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        grabbedPress(press->detail, press->time);
      } else if (type == XCB_MAPPING_NOTIFY) {
        loadKeymap();
        const std::lock_guard lock(mutex);
        regrabLocked();
      }
    }
  }

  void rawKey(xcb_keycode_t keycode, bool press, xcb_timestamp_t time) {
    HookKeyEvent event;
    event.keycode = keycode;
    event.press = press;
    event.injected = text_automation::XTestSentKeys::instance().takeIfOwn(keycode, press);
    Sink to;
    {
      const std::lock_guard lock(mutex);
      event.keysym = keysyms[keycode];
      to = sink;
    }
    const bool taken = to ? to(event) : false;
    if (!press) return;
    const std::lock_guard lock(mutex);
    for (const auto& grab : grabs) {
      if (grab.first == keycode) {
        decided[keycode].emplace_back(time, taken);
        break;
      }
    }
  }

  // The keyboard waits until this press is kept or replayed. A held key's
  // repeat has no raw event: it is kept. A kept press's grab ends at once,
  // as only the press is the hook's: its release and what comes while the
  // key is down go to the focused window.
  void grabbedPress(xcb_keycode_t keycode, xcb_timestamp_t time) {
    bool keep = false;
    {
      const std::lock_guard lock(mutex);
      keep = std::find(repeat_keys.begin(), repeat_keys.end(), keycode) != repeat_keys.end();
      if (const auto it = decided.find(keycode); it != decided.end()) {
        std::deque<std::pair<xcb_timestamp_t, bool>>& pending = it->second;
        // Earlier presses' decisions are of presses that went elsewhere.
        while (!pending.empty() && static_cast<std::int32_t>(time - pending.front().first) > 0) pending.pop_front();
        if (!pending.empty() && pending.front().first == time) {
          keep = pending.front().second;
          pending.pop_front();
        }
      }
    }
    if (keep) {
      // Letting go of the grab thaws the keyboard too, and what came while
      // it was frozen (the program's own keystrokes among them) goes on to
      // the focused window. Thawed first, it would come to this grab and
      // be lost.
      xcb_ungrab_keyboard(connection, time);
    } else {
      xcb_allow_events(connection, XCB_ALLOW_REPLAY_KEYBOARD, time);
    }
    xcb_flush(connection);
  }
};

std::unique_ptr<X11KeyEvents> X11KeyEvents::connect(NativeLog& log, const std::string& display_name) {
  auto state = std::make_shared<State>(log);
  int screen_number = 0;
  state->connection = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
  if (xcb_connection_has_error(state->connection) != 0) return nullptr;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(state->connection));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  state->root = screens.data->root;
  state->loadKeymap();
  state->start();
  return std::unique_ptr<X11KeyEvents>(new X11KeyEvents(std::move(state)));
}

X11KeyEvents::X11KeyEvents(std::shared_ptr<State> state) : state_(std::move(state)) {}

X11KeyEvents::~X11KeyEvents() {
  state_->stop();
  const std::lock_guard lock(state_->mutex);
  if (xcb_connection_has_error(state_->connection) != 0) return;
  state_->chords.clear();
  state_->regrabLocked();
}

void X11KeyEvents::setSink(Sink sink) {
  const std::lock_guard lock(state_->mutex);
  state_->sink = std::move(sink);
}

bool X11KeyEvents::install(unsigned long& error) {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  if (s.xinput_opcode == 0) {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(s.connection, &xcb_input_id);
    auto version = xi != nullptr && xi->present != 0
                       ? reply(xcb_input_xi_query_version_reply(
                             s.connection, xcb_input_xi_query_version(s.connection, 2, 2), nullptr))
                       : Reply<xcb_input_xi_query_version_reply_t>(nullptr, &std::free);
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2)) {
      error = 1;
      return false;
    }
    s.xinput_opcode = xi->major_opcode;
  }
  if (!s.selectLocked(true)) {
    error = 2;
    return false;
  }
  s.installed = true;
  return true;
}

void X11KeyEvents::uninstall() {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  if (!s.installed) return;
  s.installed = false;
  s.selectLocked(false);
}

void X11KeyEvents::setGrabs(const std::vector<GrabbedChord>& chords) {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  s.chords = chords;
  s.regrabLocked();
}

std::vector<HookKeyEvent> X11KeyEvents::heldKeys() {
  State& s = *state_;
  const std::lock_guard lock(s.mutex);
  std::vector<HookKeyEvent> held;
  auto map = reply(xcb_query_keymap_reply(s.connection, xcb_query_keymap(s.connection), nullptr));
  if (!map) return held;
  // Keycodes below 8 are never keys.
  for (std::size_t code = 8; code < s.keysyms.size(); ++code) {
    if (((map->keys[code / 8] >> (code % 8)) & 1U) == 0) continue;
    held.push_back(HookKeyEvent{static_cast<std::uint8_t>(code), s.keysyms[code], true, false});
  }
  return held;
}

}  // namespace runner::keyboard_hook
