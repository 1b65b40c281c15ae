// The keyboard hook on the test desktop: the X server's raw key events and
// the navigation grabs, with gtk_field's entry focused. The user's keys are
// XTest events of another sender than the program's (as a remote desktop's
// or a test's are); the program's own keys go through its noted sender.
// The dictation key is held by a press-and-hold hotkey, as the app
// registers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "runner/input/keyboard_hook/held_shift.h"
#include "runner/input/keyboard_hook/keyboard_hook.h"
#include "runner/input/keyboard_hook/x11_key_events.h"
#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/integration/automation_probe.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/text_automation/x11/xtest_keyboard.h"
#include "uiruntime/keys/key_catalogue.h"
#include "uiruntime/plugins/hotkeys/x11_global_hotkeys.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using keyboard_hook::HookModes;
using keyboard_hook::KeyboardHook;
using uiruntime::testing::waitUntil;

constexpr int kVkTab = 0x09;
constexpr int kVkLeft = 0x25;
constexpr int kVkSpace = 0x20;
// The user holds the right Ctrl: the user's and the program's XTest events
// come from one XTest device, and the program's chords use the left one.
constexpr int kVkControl = 0xA3;
constexpr int kVkShift = 0xA0;
constexpr int kVkX = 0x58;

// The focused field holds no placeholders.
class NoPlaceholders final : public keyboard_hook::FocusedTextProbe {
 public:
  bool focusedTextHasPlaceholders() override { return false; }
};

class KeyboardHookOnX : public ::testing::Test {
 protected:
  // One desktop for the suite (a window manager started right after another
  // ended may give up).
  static void SetUpTestSuite() { desktop = new TestDesktop; }
  static void TearDownTestSuite() { delete desktop; }

  void SetUp() override {
    ASSERT_TRUE(desktop->ready()) << desktop->problem();
    ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
    std::optional<std::uint32_t> window;
    ASSERT_TRUE(waitUntil([&] { return (window = display.findWindow(field.title())).has_value(); }, kDesktopDeadline));
    ASSERT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() == window || (field.present() && false); },
                          kDesktopDeadline));
    ASSERT_TRUE(field.focus(GtkPart::Entry));
    keyboard_hook::HeldShift::instance().reset();
    device = keyboard_hook::X11KeyEvents::connect(captured.log());
    ASSERT_NE(device, nullptr);
    hook = std::make_unique<KeyboardHook>(
        captured.log(), *device, probe,
        [this](const char* method, uiruntime::ChannelMap arguments) {
          const std::lock_guard lock(mutex);
          const uiruntime::ChannelValue* direction = arguments.find("direction");
          calls.push_back(std::string(method) +
                          (direction != nullptr && direction->get<std::string>() != nullptr
                               ? " " + *direction->get<std::string>()
                               : std::string()));
        },
        "libapp.so", teardown);
    device->setSink([h = hook.get()](const keyboard_hook::HookKeyEvent& event) { return h->onKey(event); });
    hook->InstallKeyboardHook();
    ASSERT_TRUE(hook->installed());
  }

  void TearDown() override {
    // The user's keys all up, so that none stays down for the next test.
    for (int vk : {kVkControl, kVkShift, kVkSpace, kVkTab}) user.send_virtual_key(vk, false);
    device.reset();
    hook.reset();
    keyboard_hook::HeldShift::instance().reset();
  }

  void setModes(const std::function<void(HookModes&)>& change) {
    HookModes modes = hook->modesSeam().modes();
    change(modes);
    hook->modesSeam().setModes(modes);
    hook->refreshSeam().refresh();
  }
  std::vector<std::string> seen() {
    const std::lock_guard lock(mutex);
    return calls;
  }
  bool waitForCalls(std::size_t count) {
    return waitUntil([&] { return seen().size() >= count; }, kDesktopDeadline);
  }
  // The user types x and waits until one of the field's parts holds it.
  std::optional<GtkPart> typeMarker() {
    user.press({kVkX, false, false, false});
    std::optional<GtkPart> where;
    waitUntil(
        [&] {
          if (field.text(GtkPart::Entry).value_or("").find('x') != std::string::npos) where = GtkPart::Entry;
          if (field.text(GtkPart::View).value_or("").find('x') != std::string::npos) where = GtkPart::View;
          return where.has_value();
        },
        kDesktopDeadline);
    return where;
  }

  static TestDesktop* desktop;
  GtkField field{"hook target", "", ""};
  XDisplay display;
  CapturedLog captured;
  NoPlaceholders probe;
  std::atomic<bool> teardown{false};
  std::mutex mutex;
  std::vector<std::string> calls;
  std::unique_ptr<keyboard_hook::X11KeyEvents> device;
  std::unique_ptr<KeyboardHook> hook;
  // The user's keyboard: XTest events the program did not send.
  uiruntime::XTestKeyPressSimulator user;
  // The program's own keys.
  text_automation::XTestKeyboard own;
};

TestDesktop* KeyboardHookOnX::desktop = nullptr;

TEST_F(KeyboardHookOnX, ACtrlSpaceHoldEndsAtTheUsersReleaseAndTheEntryGetsNoSpace) {
  auto hotkeys = uiruntime::X11GlobalHotkeys::connect();
  ASSERT_NE(hotkeys, nullptr);
  int downs = 0;
  hotkeys->register_hotkey(
      uiruntime::Hotkey{"hold", uiruntime::keyids::kSpace, {uiruntime::HotkeyModifier::control}, {}},
      [&] { ++downs; }, [] {});
  setModes([](HookModes& m) {
    m.dareduziv_key_active = true;
    m.dareduziv_vk = kVkSpace;
    m.dareduziv_ctrl = true;
  });
  const struct {
    const char* name;
    bool ctrl_first;
  } rows[] = {{"Space let go first", false}, {"Ctrl let go first", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      const std::lock_guard lock(mutex);
      calls.clear();
    }
    const int downs_before = downs;
    user.send_virtual_key(kVkControl, true);
    user.send_virtual_key(kVkSpace, true);
    ASSERT_TRUE(waitUntil([&] { return downs == downs_before + 1; }, kDesktopDeadline));
    // The program's own key during the hold lets go of the held Ctrl
    // around it (and holds it again), which does not end the hold.
    own.pressChord({kVkLeft, false, false, false});
    user.send_virtual_key(row.ctrl_first ? kVkControl : kVkSpace, false);
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(seen(), std::vector<std::string>{"onDareduzivKeyUp"});
    EXPECT_TRUE(captured.contains(row.ctrl_first ? "Dareduziv modifier released VK=0xA3" : "main key released VK=0x20"));
    user.send_virtual_key(row.ctrl_first ? kVkSpace : kVkControl, false);
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(seen(), (std::vector<std::string>{"onDareduzivKeyUp", "onDareduzivKeyUp"}));
    EXPECT_TRUE(captured.contains("[KeyboardHook] Ignoring INJECTED modifier release VK=0xA3"));
  }
  // The entry kept the focus and holds no space.
  EXPECT_EQ(typeMarker(), GtkPart::Entry);
  EXPECT_EQ(field.text(GtkPart::Entry), "x");
}

// A held key's grabbed repeat that the hook is slow to answer freezes the
// keyboard; the program's own keystroke sent meanwhile reaches the entry
// once the repeat is answered (kept: it types no space).
TEST_F(KeyboardHookOnX, AKeystrokeSentWhileAHeldKeysRepeatWaitsReachesTheEntry) {
  ASSERT_TRUE(field.setText(GtkPart::Entry, ""));
  std::mutex gate;
  std::condition_variable opened;
  bool holding = false;
  bool open = false;
  // The hook's thread held at the raw press of Space, before it answers
  // the grabbed press that follows it.
  device->setSink([&](const keyboard_hook::HookKeyEvent& event) {
    if (!event.press || event.keysym != 0x20) return false;
    std::unique_lock lock(gate);
    holding = true;
    opened.notify_all();
    opened.wait_for(lock, kDesktopDeadline, [&] { return open; });
    return true;
  });
  device->setGrabs({keyboard_hook::GrabbedChord{0x20, false, false, false, true}});
  user.send_virtual_key(kVkSpace, true);
  {
    std::unique_lock lock(gate);
    ASSERT_TRUE(opened.wait_for(lock, kDesktopDeadline, [&] { return holding; }));
  }
  // The server has taken it when the call returns: the keyboard is frozen.
  own.pressChord({kVkX, false, false, false});
  {
    const std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  user.send_virtual_key(kVkSpace, false);
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::Entry) == "x"; }, kDesktopDeadline))
      << "the entry holds \"" << field.text(GtkPart::Entry).value_or("<unreadable>") << "\"";
  device->setGrabs({});
}

TEST_F(KeyboardHookOnX, TheNavigationChordsAreTakenAndOtherTabsPass) {
  setModes([](HookModes& m) {
    m.tab_navigation_ready = true;
    m.macro_mode = true;
  });
  user.press({kVkTab, false, false, false});
  ASSERT_TRUE(waitForCalls(1));
  user.press({kVkTab, false, true, false});
  ASSERT_TRUE(waitForCalls(2));
  EXPECT_EQ(seen(), (std::vector<std::string>{"onMacroTabNavigation next", "onMacroTabNavigation previous"}));
  // Neither reached GTK: the entry has the focus still.
  EXPECT_EQ(typeMarker(), GtkPart::Entry);

  // Ctrl+Tab is the field's: GTK moves the focus on, and the hook reports
  // nothing (the Tab after it is the only call).
  user.press({kVkTab, true, false, false});
  ASSERT_TRUE(field.setText(GtkPart::Entry, ""));
  EXPECT_EQ(typeMarker(), GtkPart::View);
  ASSERT_TRUE(field.setText(GtkPart::View, ""));
  ASSERT_TRUE(field.focus(GtkPart::Entry));
  user.press({kVkTab, false, false, false});
  ASSERT_TRUE(waitForCalls(3));
  EXPECT_EQ(seen().back(), "onMacroTabNavigation next");

  // The program's own Tab is replayed to the field and reported to no one.
  own.pressChord({kVkTab, false, false, false});
  EXPECT_EQ(typeMarker(), GtkPart::View);
  EXPECT_EQ(seen().size(), 3u);
}

TEST_F(KeyboardHookOnX, WithTheProbeOverrideOrInterceptionOffTabReachesTheField) {
  const struct {
    const char* name;
    bool probe_override;
    bool macro;
  } rows[] = {{"probe override", true, true}, {"ready without macro or intercept", false, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(field.setText(GtkPart::Entry, ""));
    ASSERT_TRUE(field.setText(GtkPart::View, ""));
    ASSERT_TRUE(field.focus(GtkPart::Entry));
    setModes([&](HookModes& m) {
      m.tab_navigation_ready = true;
      m.macro_mode = row.macro;
    });
    hook->probeOverrideSeam().setOverride(row.probe_override);
    user.press({kVkTab, false, false, false});
    EXPECT_EQ(typeMarker(), GtkPart::View);
    EXPECT_TRUE(seen().empty());
    hook->probeOverrideSeam().setOverride(false);
  }
}

long callsOf(const AutomationProbe& probe, const char* method) {
  return std::count(probe.events().begin(), probe.events().end(), std::string(method));
}

// The real program, called from its module's side: its hook reports the
// hold's end and the navigation key to the module on the automation
// channel, and its own keys, sent for the module, end nothing.
TEST_F(KeyboardHookOnX, TheProgramsHookReportsToItsModule) {
  // This test's own hook is not the one under test.
  hook->Teardown();
  AutomationProbe program;
  ASSERT_TRUE(program.waitConnected()) << program.problem();
  ASSERT_TRUE(program.program()->waitForErr("[KeyboardHook] Low-level keyboard hook installed"));
  ASSERT_TRUE(TestDesktop::activateWindow(field.title()));
  const auto armed =
      program.call("setDareduzivMode", uiruntime::ChannelMap{{"active", true}, {"vkCode", kVkSpace}, {"ctrl", true}});
  ASSERT_TRUE(armed && armed->value() == uiruntime::ChannelValue(true));

  user.send_virtual_key(kVkControl, true);
  user.send_virtual_key(kVkSpace, true);
  ASSERT_TRUE(program.program()->waitForErr("[KeyboardHook] Dareduziv main key held VK=0x20"));
  // A key the module has the program press: the release of the held Ctrl
  // around it is the program's own.
  const auto pressed = program.call("simulateKeyPress", uiruntime::ChannelMap{{"vkCode", kVkLeft}});
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(program.program()->waitForErr("[KeyboardHook] Ignoring INJECTED modifier release VK=0xA3"));
  EXPECT_EQ(callsOf(program, "onDareduzivKeyUp"), 0);
  user.send_virtual_key(kVkControl, false);
  ASSERT_TRUE(waitUntil([&] { return callsOf(program, "onDareduzivKeyUp") == 1; }, kDesktopDeadline));
  user.send_virtual_key(kVkSpace, false);
  ASSERT_TRUE(waitUntil([&] { return callsOf(program, "onDareduzivKeyUp") == 2; }, kDesktopDeadline));

  for (const char* method : {"setTabNavigationReady", "setMacroMode"}) {
    const auto set = program.call(method, uiruntime::ChannelMap{{"active", true}});
    ASSERT_TRUE(set && set->value() == uiruntime::ChannelValue(true)) << method;
  }
  user.press({kVkTab, false, false, false});
  EXPECT_TRUE(waitUntil([&] { return callsOf(program, "onMacroTabNavigation") == 1; }, kDesktopDeadline));
}

}  // namespace
}  // namespace runner::testing
