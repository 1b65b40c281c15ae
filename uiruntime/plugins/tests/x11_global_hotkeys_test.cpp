// System-wide hotkeys on a private X server: XTest presses reach the
// handlers once per press whatever the lock keys, a combination another
// client grabbed is refused, and the focused program keeps its focus, never
// sees the grabbed press and loses no key that came while it was held.
#include "uiruntime/plugins/hotkeys/x11_global_hotkeys.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTest>
#include <gtest/gtest.h>

#include "uiruntime/keys/key_catalogue.h"
#include "uiruntime/plugins/plugin_error.h"
#include "uiruntime/plugins/tests/support/focused_x_window.h"
#include "uiruntime/plugins/tests/support/xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace uiruntime {
namespace {

constexpr int kEventBoundMs = 10000;
constexpr KeyId kKeyD = 100;

// The user's keyboard: XTest presses and releases, each taken by the
// server before the call returns.
class Keyboard {
 public:
  explicit Keyboard(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("cannot open " + display_name);
  }
  ~Keyboard() { XCloseDisplay(display_); }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  void down(KeySym keysym) { send(keysym, True); }
  void up(KeySym keysym) { send(keysym, False); }
  void tap(KeySym keysym) {
    down(keysym);
    up(keysym);
  }
  unsigned int modifierState() {
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
    return mask;
  }
  Display* display() { return display_; }

 private:
  void send(KeySym keysym, Bool press) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), press, CurrentTime);
    XSync(display_, False);
  }

  Display* display_;
};

Hotkey hotkey(const QString& id, KeyId key, std::vector<HotkeyModifier> modifiers) {
  return Hotkey{id, key, std::move(modifiers), HotkeyScope::system};
}

class X11GlobalHotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hotkeys_ = X11GlobalHotkeys::connect(server_.display_name());
    ASSERT_NE(hotkeys_, nullptr);
    // Every event the server took before the marker's press has been read
    // once the marker's handler ran: X delivers in order.
    hotkeys_->register_hotkey(hotkey("marker", keyids::kF1 + 11, {}), [this] { calls_.push_back("marker"); }, {});
  }

  void registerRecorded(const QString& id, KeyId key, std::vector<HotkeyModifier> modifiers) {
    const std::string name = id.toStdString();
    hotkeys_->register_hotkey(
        hotkey(id, key, std::move(modifiers)), [this, name] { calls_.push_back(name + " down"); },
        [this, name] { calls_.push_back(name + " up"); });
  }

  // The calls up to the marker's, the marker left out.
  std::vector<std::string> callsUpToMarker() {
    keyboard_.tap(XK_F12);
    const bool seen = QTest::qWaitFor([this] { return !calls_.empty() && calls_.back() == "marker"; }, kEventBoundMs);
    EXPECT_TRUE(seen) << "the marker press never arrived";
    std::vector<std::string> out(calls_.begin(), calls_.end() - (seen ? 1 : 0));
    calls_.clear();
    return out;
  }

  test::XvfbServer server_;
  Keyboard keyboard_{server_.display_name()};
  std::unique_ptr<X11GlobalHotkeys> hotkeys_;
  std::vector<std::string> calls_;
};

TEST_F(X11GlobalHotkeysTest, APressRunsKeyDownOnceAndKeyUpOnceWhateverTheLockKeys) {
  registerRecorded("dictate", kKeyD, {HotkeyModifier::control, HotkeyModifier::shift});
  const struct {
    const char* locks;
    KeySym toggle;  // pressed before the row, turning a lock on or off
    unsigned int expected_state;
  } kRows[] = {
      {"none", 0, 0},
      {"Num Lock", XK_Num_Lock, Mod2Mask},
      {"Num Lock and Caps Lock", XK_Caps_Lock, Mod2Mask | LockMask},
      {"Caps Lock", XK_Num_Lock, LockMask},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.locks);
    if (row.toggle != 0) keyboard_.tap(row.toggle);
    ASSERT_EQ(keyboard_.modifierState() & (Mod2Mask | LockMask), row.expected_state);
    keyboard_.down(XK_Control_L);
    keyboard_.down(XK_Shift_L);
    keyboard_.tap(XK_d);
    keyboard_.up(XK_Shift_L);
    keyboard_.up(XK_Control_L);
    EXPECT_EQ(callsUpToMarker(), (std::vector<std::string>{"dictate down", "dictate up"}));
  }
}

TEST_F(X11GlobalHotkeysTest, ReleasingAModifierFirstEndsTheHoldOnlyAtTheKeysRelease) {
  registerRecorded("hold", keyids::kSpace, {HotkeyModifier::control});
  keyboard_.down(XK_Control_L);
  keyboard_.down(XK_space);
  keyboard_.up(XK_Control_L);
  keyboard_.up(XK_space);
  EXPECT_EQ(callsUpToMarker(), (std::vector<std::string>{"hold down", "hold up"}));
}

TEST_F(X11GlobalHotkeysTest, TheKeyWithoutItsModifiersOrAReleaseWithoutAPressRunNothing) {
  registerRecorded("dictate", kKeyD, {HotkeyModifier::control, HotkeyModifier::shift});
  keyboard_.tap(XK_d);
  keyboard_.down(XK_Control_L);
  keyboard_.tap(XK_d);
  keyboard_.up(XK_Control_L);
  // The combination's key is released alone, its press was never a hotkey.
  keyboard_.down(XK_d);
  keyboard_.down(XK_Control_L);
  keyboard_.down(XK_Shift_L);
  keyboard_.up(XK_d);
  keyboard_.up(XK_Shift_L);
  keyboard_.up(XK_Control_L);
  EXPECT_EQ(callsUpToMarker(), std::vector<std::string>{});
}

TEST_F(X11GlobalHotkeysTest, UnregisteringStopsDeliveryAndSharedCombinationsKeepTheirGrab) {
  registerRecorded("start", kKeyD, {HotkeyModifier::control, HotkeyModifier::alt});
  registerRecorded("stop", kKeyD, {HotkeyModifier::alt, HotkeyModifier::control});
  const auto press = [this] {
    keyboard_.down(XK_Control_L);
    keyboard_.down(XK_Alt_L);
    keyboard_.tap(XK_d);
    keyboard_.up(XK_Alt_L);
    keyboard_.up(XK_Control_L);
  };
  press();
  EXPECT_EQ(callsUpToMarker(), (std::vector<std::string>{"start down", "stop down", "start up", "stop up"}));

  hotkeys_->unregister("start");
  hotkeys_->unregister("not registered");
  press();
  EXPECT_EQ(callsUpToMarker(), (std::vector<std::string>{"stop down", "stop up"}));

  hotkeys_->unregister("stop");
  press();
  EXPECT_EQ(callsUpToMarker(), std::vector<std::string>{});

  registerRecorded("again", kKeyD, {HotkeyModifier::control, HotkeyModifier::alt});
  hotkeys_->unregister_all();
  hotkeys_->register_hotkey(hotkey("marker", keyids::kF1 + 11, {}), [this] { calls_.push_back("marker"); }, {});
  press();
  EXPECT_EQ(callsUpToMarker(), std::vector<std::string>{});
}

TEST_F(X11GlobalHotkeysTest, ACombinationAnotherClientGrabbedIsRefused) {
  Display* other = keyboard_.display();
  const KeyCode k = XKeysymToKeycode(other, XK_k);
  XGrabKey(other, k, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  try {
    registerRecorded("taken", 107, {HotkeyModifier::control, HotkeyModifier::alt});
    FAIL() << "the grab of another client was taken over";
  } catch (const PluginError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Ctrl + Alt + K is held by another program"));
  }
  // Nothing of the refused registration stays behind: once the other
  // client lets go, the combination can be registered.
  XUngrabKey(other, k, ControlMask | Mod1Mask, DefaultRootWindow(other));
  XSync(other, False);
  EXPECT_NO_THROW(registerRecorded("free now", 107, {HotkeyModifier::control, HotkeyModifier::alt}));
}

TEST_F(X11GlobalHotkeysTest, AKeyTheKeyboardCannotMakeIsRefused) {
  EXPECT_THROW(registerRecorded("unknown", 0x7fffffff00, {}), PluginError);
  EXPECT_THROW(registerRecorded("no keysym", keyids::kNumpadParenLeft, {}), PluginError);
}

// A key sent while the hotkey is held (the program's own keystroke, typed
// while the user holds the dictation key) reaches the focused window, and
// does before the GUI thread ran at all: the grab is let go of on the
// plug-in's own thread.
TEST_F(X11GlobalHotkeysTest, TheFocusedWindowKeepsTheFocusAndGetsAllButTheGrabbedPress) {
  test::FocusedWindow window(server_.display_name());
  registerRecorded("dictate", kKeyD, {HotkeyModifier::control, HotkeyModifier::shift});
  auto seenBy = [&](std::size_t n) {
    std::vector<std::pair<bool, KeySym>> seen;
    for (const test::KeyRecord& key : window.keys(n)) seen.emplace_back(key.press, key.keysym);
    return seen;
  };
  keyboard_.down(XK_Control_L);
  keyboard_.down(XK_Shift_L);
  keyboard_.down(XK_d);
  keyboard_.tap(XK_x);
  EXPECT_EQ(seenBy(4), (std::vector<std::pair<bool, KeySym>>{
                           {true, XK_Control_L}, {true, XK_Shift_L}, {true, XK_x}, {false, XK_x}}));
  keyboard_.up(XK_d);
  keyboard_.up(XK_Shift_L);
  keyboard_.up(XK_Control_L);
  EXPECT_EQ(callsUpToMarker(), (std::vector<std::string>{"dictate down", "dictate up"}));
  // The release of the grabbed key comes without its press, as it does
  // whenever the key is held past the answer.
  EXPECT_EQ(seenBy(3), (std::vector<std::pair<bool, KeySym>>{
                           {false, XK_d}, {false, XK_Shift_L}, {false, XK_Control_L}}));
  EXPECT_TRUE(window.focused());
}

}  // namespace
}  // namespace uiruntime
