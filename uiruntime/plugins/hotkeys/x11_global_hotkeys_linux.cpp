#include "uiruntime/plugins/hotkeys/x11_global_hotkeys.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QObject>
#include <QtGlobal>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
// The XKB header names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "uiruntime/keys/hotkey_combo.h"
#include "uiruntime/keys/key_catalogue.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

constexpr std::uint8_t kBadAccess = 10;
constexpr std::uint16_t kCombinationMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
  return Reply<T>(raw, &std::free);
}

std::uint16_t maskOf(HotkeyModifier modifier) {
  switch (modifier) {
    case HotkeyModifier::control: return XCB_MOD_MASK_CONTROL;
    case HotkeyModifier::alt: return XCB_MOD_MASK_1;
    case HotkeyModifier::shift: return XCB_MOD_MASK_SHIFT;
    case HotkeyModifier::meta: return XCB_MOD_MASK_4;
  }
  return 0;
}

KeyId groupKeyOf(HotkeyModifier modifier) {
  switch (modifier) {
    case HotkeyModifier::control: return modifierGroupKey(ModifierGroup::ctrl);
    case HotkeyModifier::alt: return modifierGroupKey(ModifierGroup::alt);
    case HotkeyModifier::shift: return modifierGroupKey(ModifierGroup::shift);
    case HotkeyModifier::meta: return modifierGroupKey(ModifierGroup::meta);
  }
  return 0;
}

QString comboText(const Hotkey& hotkey) {
  std::vector<KeyId> modifiers;
  for (HotkeyModifier modifier : hotkey.modifiers) modifiers.push_back(groupKeyOf(modifier));
  return formatHotkeyCombo(modifiers, hotkey.key);
}

}  // namespace

struct X11GlobalHotkeys::State {
  struct Registration {
    Hotkey hotkey;
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
    HotkeyHandler key_down;
    HotkeyHandler key_up;
    // Between the press that ran key-down and the first release.
    bool held = false;
  };

  // A key event as the reader thread passes it to the GUI thread.
  struct KeyEvent {
    bool press = false;
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
  };

  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  // The major opcode of XInput, when raw key releases are selected; set
  // before the reader starts.
  std::uint8_t xinput_opcode = 0;
  // GUI thread only: the registrations, and the object the reader's events
  // are delivered through (what is still queued for it goes with it).
  std::map<QString, Registration> registrations;
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  bool connection_lost_logged = false;
  // The reader: its eventfd asks it to read the queue again (replies
  // waited for on the GUI thread may have queued events that the socket no
  // longer announces) or, with `stopping`, to end.
  std::thread reader;
  int wake = -1;
  std::atomic<bool> stopping{false};

  ~State() {
    stopping = true;
    nudge();
    if (reader.joinable()) reader.join();
    if (wake >= 0) ::close(wake);
    context.reset();
    if (connection != nullptr) xcb_disconnect(connection);
  }

  void nudge() {
    if (wake < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
  }

  void start() {
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader = std::thread([this] { read(); });
  }

  // Key repeats then come as presses without releases between them, so a
  // held key does not look like a string of short presses.
  void enableDetectableAutoRepeat() {
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (xkb == nullptr || xkb->present == 0) return;
    auto use = reply(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    if (!use || use->supported == 0) return;
    auto flags = reply(xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    if (!flags || (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT) == 0) {
      qInfo("[GlobalHotkeys] Detectable auto-repeat is not available; repeated presses are dropped by state");
    }
  }

  // Raw releases reach this client even while another client holds the
  // keyboard, so a hold always ends.
  void selectRawKeyReleases() {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(connection, &xcb_input_id);
    if (xi == nullptr || xi->present == 0) return;
    auto version = reply(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2)) return;
    struct {
      xcb_input_event_mask_t head;
      std::uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    xcb_input_xi_select_events(connection, root, 1, &select.head);
    xinput_opcode = xi->major_opcode;
  }

  xcb_keycode_t keycodeFor(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_keycode_t min = setup->min_keycode;
    const xcb_keycode_t max = setup->max_keycode;
    auto mapping = reply(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, min, static_cast<std::uint8_t>(max - min + 1)), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int count = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    const int per_code = mapping->keysyms_per_keycode;
    // The unshifted keysym of a key names it best; a keysym reached only
    // with a level shift comes second.
    for (int column = 0; column < per_code; ++column) {
      for (int i = column; i < count; i += per_code) {
        if (syms[i] == keysym) return static_cast<xcb_keycode_t>(min + i / per_code);
      }
    }
    return 0;
  }

  // The modifier bit Num Lock sets; the usual Mod2 when the map says none.
  std::uint16_t numLockMask() {
    const xcb_keycode_t num_lock = keycodeFor(XK_Num_Lock);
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

  // The grab with Caps Lock and Num Lock on or off: the combination works
  // whatever state the lock keys are in.
  std::array<std::uint16_t, 4> grabVariants(std::uint16_t modifiers) {
    const std::uint16_t num_lock = numLockMask();
    return {modifiers, static_cast<std::uint16_t>(modifiers | XCB_MOD_MASK_LOCK),
            static_cast<std::uint16_t>(modifiers | num_lock),
            static_cast<std::uint16_t>(modifiers | XCB_MOD_MASK_LOCK | num_lock)};
  }

  bool grabInUse(xcb_keycode_t keycode, std::uint16_t modifiers, const QString& except) const {
    for (const auto& [identifier, r] : registrations) {
      if (identifier != except && r.keycode == keycode && r.modifiers == modifiers) return true;
    }
    return false;
  }

  void ungrab(xcb_keycode_t keycode, std::uint16_t modifiers) {
    for (std::uint16_t variant : grabVariants(modifiers)) xcb_ungrab_key(connection, keycode, root, variant);
  }

  void remove(const QString& identifier) {
    const auto it = registrations.find(identifier);
    if (it == registrations.end()) return;
    const xcb_keycode_t keycode = it->second.keycode;
    const std::uint16_t modifiers = it->second.modifiers;
    registrations.erase(it);
    if (!grabInUse(keycode, modifiers, {})) ungrab(keycode, modifiers);
  }


  // The reader thread. A press made its key's grab active and froze the
  // keyboard until it is answered: every key would come here while it is
  // held, and the focused window loses its focus state for as long (a
  // press-and-hold lasts the whole dictation, whose keys and reads need the
  // field, and each of the held key's repeats grabs again). So the press is
  // answered here at once, whatever the GUI thread is doing, by letting go
  // of the grab: that thaws the keyboard, and what came meanwhile (the
  // program's own keystrokes among them) goes on to the focused window; a
  // keyboard thawed under the grab would bring it here, and it would be
  // lost. The hold's end is the raw release, which arrives without the
  // grab; without raw events the grab stays, its own release ending the
  // hold.
  void read() {
    std::array<pollfd, 2> fds{pollfd{xcb_get_file_descriptor(connection), POLLIN, 0}, pollfd{wake, POLLIN, 0}};
    while (!stopping) {
      std::vector<KeyEvent> events;
      bool answered = false;
      do {
        if (answered) {
          // The server has taken the answers before any handler runs: a
          // handler's own keys, or another client's, never find the
          // keyboard still frozen. Events that came meanwhile wait in the
          // connection's queue, which the next pass drains.
          std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
          answered = false;
        }
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
          auto event = reply(raw);
          const std::uint8_t type = event->response_type & 0x7f;
          if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            if (xinput_opcode != 0) {
              xcb_ungrab_keyboard(connection, press->time);
            } else {
              xcb_allow_events(connection, XCB_ALLOW_ASYNC_KEYBOARD, press->time);
            }
            xcb_flush(connection);
            answered = true;
            events.push_back({true, press->detail, static_cast<std::uint16_t>(press->state & kCombinationMask)});
          } else if (type == XCB_KEY_RELEASE) {
            events.push_back({false, reinterpret_cast<const xcb_key_release_event_t*>(event.get())->detail, 0});
          } else if (type == XCB_GE_GENERIC && xinput_opcode != 0) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            if (generic->extension == xinput_opcode && generic->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
              const auto* release = reinterpret_cast<const xcb_input_raw_key_release_event_t*>(event.get());
              events.push_back({false, static_cast<xcb_keycode_t>(release->detail), 0});
            }
          }
        }
      } while (answered && xcb_connection_has_error(connection) == 0);
      const bool lost = xcb_connection_has_error(connection) != 0;
      if (!events.empty() || lost) {
        QMetaObject::invokeMethod(
            context.get(), [this, events = std::move(events), lost] { deliver(events, lost); }, Qt::QueuedConnection);
      }
      if (lost) return;
      fds[0].revents = fds[1].revents = 0;
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake, &count, sizeof count);
      }
    }
  }

  // The GUI thread: the events the reader passed on.
  void deliver(const std::vector<KeyEvent>& events, bool lost) {
    std::vector<HotkeyHandler> handlers;
    for (const KeyEvent& event : events) {
      if (event.press) {
        pressed(event.keycode, event.modifiers, handlers);
      } else {
        released(event.keycode, handlers);
      }
    }
    if (lost && !connection_lost_logged) {
      connection_lost_logged = true;
      qWarning("[GlobalHotkeys] The X connection was lost; system-wide hotkeys are off");
    }
    // A handler may register or unregister hotkeys: they run on copies,
    // after the registrations were read.
    for (const HotkeyHandler& handler : handlers) {
      if (handler) handler();
    }
  }

  void pressed(xcb_keycode_t keycode, std::uint16_t modifiers, std::vector<HotkeyHandler>& handlers) {
    for (auto& [identifier, r] : registrations) {
      if (r.keycode != keycode || r.modifiers != modifiers || r.held) continue;
      r.held = true;
      handlers.push_back(r.key_down);
    }
  }

  // The grab's release and the raw release of one physical release both
  // arrive; the first ends the hold, the second finds none. The modifiers
  // may be gone already, so only the key counts.
  void released(xcb_keycode_t keycode, std::vector<HotkeyHandler>& handlers) {
    for (auto& [identifier, r] : registrations) {
      if (r.keycode != keycode || !r.held) continue;
      r.held = false;
      handlers.push_back(r.key_up);
    }
  }
};

std::unique_ptr<X11GlobalHotkeys> X11GlobalHotkeys::connect(const std::string& display_name) {
  auto state = std::make_unique<State>();
  int screen_number = 0;
  state->connection = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
  if (xcb_connection_has_error(state->connection) != 0) return nullptr;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(state->connection));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  state->root = screens.data->root;
  state->enableDetectableAutoRepeat();
  state->selectRawKeyReleases();
  xcb_flush(state->connection);
  state->start();
  return std::unique_ptr<X11GlobalHotkeys>(new X11GlobalHotkeys(std::move(state)));
}

X11GlobalHotkeys::X11GlobalHotkeys(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11GlobalHotkeys::~X11GlobalHotkeys() {
  // Leaving the grabs to the disconnect would do too; an explicit ungrab
  // frees the combinations at once for the next program.
  if (xcb_connection_has_error(state_->connection) == 0) {
    unregister_all();
  }
}

void X11GlobalHotkeys::register_hotkey(const Hotkey& hotkey, HotkeyHandler key_down, HotkeyHandler key_up) {
  State& s = *state_;
  s.remove(hotkey.identifier);
  std::uint16_t modifiers = 0;
  for (HotkeyModifier modifier : hotkey.modifiers) modifiers |= maskOf(modifier);
  const KnownKey* key = knownKey(hotkey.key);
  const xcb_keycode_t keycode = (key != nullptr && key->keysym != 0) ? s.keycodeFor(key->keysym) : 0;
  if (keycode == 0) {
    throw PluginError(QStringLiteral("No key on this keyboard makes %1").arg(comboText(hotkey)));
  }
  if (!s.grabInUse(keycode, modifiers, hotkey.identifier)) {
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t variant : s.grabVariants(modifiers)) {
      cookies.push_back(xcb_grab_key_checked(s.connection, 0, s.root, variant, keycode, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_SYNC));
    }
    bool taken = false;
    bool failed = false;
    for (xcb_void_cookie_t cookie : cookies) {
      if (auto error = reply(xcb_request_check(s.connection, cookie))) {
        (error->error_code == kBadAccess ? taken : failed) = true;
      }
    }
    if (taken || failed) {
      s.ungrab(keycode, modifiers);
      xcb_flush(s.connection);
      s.nudge();
      throw PluginError(taken ? QStringLiteral("%1 is held by another program").arg(comboText(hotkey))
                              : QStringLiteral("The X server refused the key grab for %1").arg(comboText(hotkey)));
    }
  }
  s.registrations[hotkey.identifier] =
      State::Registration{hotkey, keycode, modifiers, std::move(key_down), std::move(key_up), false};
  xcb_flush(s.connection);
  s.nudge();
}

void X11GlobalHotkeys::unregister(const QString& identifier) {
  state_->remove(identifier);
  xcb_flush(state_->connection);
  state_->nudge();
}

void X11GlobalHotkeys::unregister_all() {
  while (!state_->registrations.empty()) state_->remove(state_->registrations.begin()->first);
  xcb_flush(state_->connection);
  state_->nudge();
}

}  // namespace uiruntime
