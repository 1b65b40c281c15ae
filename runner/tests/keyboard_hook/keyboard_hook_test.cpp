#include "runner/input/keyboard_hook/keyboard_hook.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "runner/input/keyboard_hook/held_shift.h"
#include "runner/tests/fakes/captured_log.h"

namespace runner::keyboard_hook {
namespace {

// The device as a script: what the hook asked of it.
class ScriptedDevice final : public KeyEventDevice {
 public:
  bool install(unsigned long& error) override {
    ++installs;
    error = install_error;
    if (install_error != 0) return false;
    selected = true;
    return true;
  }
  void uninstall() override {
    ++uninstalls;
    selected = false;
  }
  void setGrabs(const std::vector<GrabbedChord>& chords) override { grabs = chords; }
  std::vector<HookKeyEvent> heldKeys() override { return held; }

  std::vector<HookKeyEvent> held;
  unsigned long install_error = 0;
  int installs = 0;
  int uninstalls = 0;
  bool selected = false;
  std::vector<GrabbedChord> grabs;
};

class ScriptedProbe final : public FocusedTextProbe {
 public:
  bool focusedTextHasPlaceholders() override {
    ++asked;
    return has_placeholders;
  }
  bool has_placeholders = false;
  int asked = 0;
};

struct Sent {
  std::string method;
  uiruntime::ChannelMap arguments;
};

// The keys of a usual PC keyboard.
std::uint8_t keycodeOf(std::uint32_t keysym) {
  switch (keysym) {
    case XK_space: return 65;
    case XK_Tab: return 23;
    case XK_Control_L: return 37;
    case XK_Control_R: return 105;
    case XK_Shift_L: return 50;
    case XK_Shift_R: return 62;
    case XK_Alt_L: return 64;
    case XK_Super_L: return 133;
    case XK_a: return 38;
    case XK_F9: return 75;
    default: return 200;
  }
}

struct Key {
  std::uint32_t keysym;
  bool press;
  bool injected = false;
};

Key Down(std::uint32_t keysym) { return {keysym, true}; }
Key Up(std::uint32_t keysym) { return {keysym, false}; }
Key OwnDown(std::uint32_t keysym) { return {keysym, true, true}; }
Key OwnUp(std::uint32_t keysym) { return {keysym, false, true}; }

class KeyboardHookTest : public ::testing::Test {
 protected:
  KeyboardHookTest()
      : hook(captured.log(), device, probe,
             [this](const char* method, uiruntime::ChannelMap arguments) { sent.push_back({method, arguments}); },
             "libapp.so", teardown) {
    HeldShift::instance().reset();
  }
  ~KeyboardHookTest() override { HeldShift::instance().reset(); }

  void setModes(const std::function<void(HookModes&)>& change) {
    HookModes modes = hook.modesSeam().modes();
    change(modes);
    hook.modesSeam().setModes(modes);
    hook.refreshSeam().refresh();
  }
  void armCtrlSpace() {
    setModes([](HookModes& m) {
      m.dareduziv_key_active = true;
      m.dareduziv_vk = 0x20;
      m.dareduziv_ctrl = true;
    });
  }
  void readyForNavigation(bool macro = true) {
    setModes([macro](HookModes& m) {
      m.tab_navigation_ready = true;
      m.macro_mode = macro;
    });
  }
  // The answers of the hook (taken or not), key by key.
  std::vector<bool> play(const std::vector<Key>& keys) {
    std::vector<bool> taken;
    for (const Key& key : keys) {
      taken.push_back(hook.onKey(HookKeyEvent{keycodeOf(key.keysym), key.keysym, key.press, key.injected}));
    }
    return taken;
  }
  std::size_t linesWith(std::string_view text) const {
    const std::vector<std::string> lines = captured.lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
  }

  runner::testing::CapturedLog captured;
  ScriptedDevice device;
  ScriptedProbe probe;
  std::atomic<bool> teardown{false};
  std::vector<Sent> sent;
  KeyboardHook hook;
};

const uiruntime::ChannelMap kKeyUp{{"type", "dareduzivKeyUp"}};

TEST_F(KeyboardHookTest, CtrlSpaceHoldEndsAtTheUsersReleaseOfItsKeys) {
  const struct {
    const char* name;
    std::vector<Key> keys;
    std::size_t key_ups;
    std::size_t held_lines;
    const char* line;
  } rows[] = {
      {"hold with repeats, release Space", {Down(XK_Control_L), Down(XK_space), Down(XK_space), Down(XK_space),
        Up(XK_space)}, 1, 1, "[KeyboardHook] Dareduziv main key released VK=0x20 - notifying libapp.so"},
      {"Ctrl released first, then Space", {Down(XK_Control_L), Down(XK_space), Up(XK_Control_L), Up(XK_space)}, 2, 1,
       "[KeyboardHook] Dareduziv modifier released VK=0xA2 - notifying libapp.so"},
      {"right Ctrl", {Down(XK_Control_R), Down(XK_space), Up(XK_Control_R)}, 1, 1,
       "[KeyboardHook] Dareduziv modifier released VK=0xA3 - notifying libapp.so"},
      {"our injected Ctrl release is ignored", {Down(XK_Control_L), Down(XK_space), OwnDown(XK_Control_L),
        OwnUp(XK_Control_L)}, 0, 1, "[KeyboardHook] Ignoring INJECTED modifier release VK=0xA2"},
      {"a space we type during the hold", {Down(XK_Control_L), Down(XK_space), OwnDown(XK_space), OwnUp(XK_space)}, 0,
       1, nullptr},
      {"releases without a press", {Up(XK_space), Up(XK_Control_L)}, 0, 0, nullptr},
      {"a key the keymap does not know", {{0, true}, {0, false}}, 0, 0, nullptr},
      {"Shift is not a modifier of the chord", {Down(XK_Shift_L), Down(XK_space), Up(XK_Shift_L)}, 0, 1, nullptr},
      {"another key", {Down(XK_a), Up(XK_a)}, 0, 0, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sent.clear();
    runner::testing::CapturedLog fresh;
    KeyboardHook h(fresh.log(), device, probe,
                   [this](const char* method, uiruntime::ChannelMap arguments) { sent.push_back({method, arguments}); },
                   "libapp.so", teardown);
    HookModes modes;
    modes.dareduziv_key_active = true;
    modes.dareduziv_vk = 0x20;
    modes.dareduziv_ctrl = true;
    h.modesSeam().setModes(modes);
    h.refreshSeam().refresh();
    for (const Key& key : row.keys) {
      // The user's downs of the main key are taken (where the hook's grab
      // holds them: the repeats); nothing else is, the program's own space
      // least of all.
      const bool user_main_down = key.press && !key.injected && key.keysym == XK_space;
      EXPECT_EQ(h.onKey(HookKeyEvent{keycodeOf(key.keysym), key.keysym, key.press, key.injected}), user_main_down);
    }
    EXPECT_EQ(sent.size(), row.key_ups);
    for (const Sent& call : sent) {
      EXPECT_EQ(call.method, "onDareduzivKeyUp");
      EXPECT_EQ(call.arguments, kKeyUp);
    }
    const std::vector<std::string> lines = fresh.lines();
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("[KeyboardHook] Dareduziv main key held VK=0x20 - swallowing repeats") != l.npos;
              })),
              row.held_lines);
    if (row.line != nullptr) {
      EXPECT_TRUE(fresh.contains(row.line));
    }
  }
}

// A re-press right after a release: the module stops the first hold at
// the hotkeys' key-up, disarms the chord and arms it again for the second
// press, and on a busy machine the first press's releases can reach the
// hook only then. They end the hold that ended, never the new one; the new
// press's own releases end it, also when a key of the chord stayed down
// between the two presses.
TEST_F(KeyboardHookTest, AReleaseOfTheHoldThatEndedNeverEndsTheNextOne) {
  readyForNavigation(false);
  const auto disarm = [this] { setModes([](HookModes& m) { m.dareduziv_key_active = false; m.dareduziv_vk = 0; }); };
  struct Step {
    std::vector<Key> keys;
    bool arm = false;
    bool disarm = false;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::size_t> key_ups;  // notifications after each step
  } rows[] = {
      {"the first press's releases come after the second press armed the chord",
       {{{Down(XK_Control_L), Down(XK_space)}, true},
        {{}, false, true},
        {{}, true},
        {{Up(XK_space), Up(XK_Control_L)}},
        {{Down(XK_Control_L), Down(XK_space), Up(XK_space)}}},
       {0, 0, 0, 0, 1}},
      {"in order, each press ends its own hold",
       {{{Down(XK_Control_L), Down(XK_space)}, true},
        {{Up(XK_space), Up(XK_Control_L)}},
        {{}, false, true},
        {{Down(XK_Control_L), Down(XK_space)}, true},
        {{Up(XK_Control_L)}}},
       {0, 2, 2, 2, 3}},
      {"Ctrl held between two taps of Space, the second tap seen before it armed the chord",
       {{{Down(XK_Control_L), Down(XK_space)}, true},
        {{Up(XK_space)}},
        {{}, false, true},
        {{Down(XK_space)}, true},
        {{Up(XK_Control_L)}}},
       {0, 1, 1, 1, 2}},
      {"Ctrl held between two taps of Space, the chord armed before the second tap came",
       {{{Down(XK_Control_L), Down(XK_space)}, true},
        {{Up(XK_space)}},
        {{}, false, true},
        {{}, true},
        {{Down(XK_space), Up(XK_Control_L)}}},
       {0, 1, 1, 1, 2}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sent.clear();
    std::vector<std::size_t> key_ups;
    for (const Step& step : row.steps) {
      play(step.keys);
      if (step.arm) armCtrlSpace();
      if (step.disarm) disarm();
      key_ups.push_back(sent.size());
    }
    EXPECT_EQ(key_ups, row.key_ups);
    // What is still down goes up with the chord disarmed.
    disarm();
    play({Up(XK_space), Up(XK_Control_L)});
  }
}

// The hold's main key, down with its chord armed: its repeats are grabbed
// with each part of the chord's modifiers a user may still hold once one is
// let go (while all are down the hotkeys' grab has them), from the hold on,
// until the key is let go, also after the dictation and its mode ended.
TEST_F(KeyboardHookTest, TheHeldMainKeysRepeatsAreGrabbedUntilItIsLetGo) {
  const GrabbedChord bare{XK_space, false, false, false, true};
  const GrabbedChord with_ctrl{XK_space, true, false, false, true};
  const GrabbedChord with_shift{XK_space, false, true, false, true};
  const struct {
    const char* name;
    bool shift;
    std::vector<GrabbedChord> grabs;
  } rows[] = {
      {"Ctrl+Space", false, {bare}},
      {"Ctrl+Shift+Space", true, {bare, with_ctrl, with_shift}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    setModes([&](HookModes& m) {
      m.dareduziv_key_active = true;
      m.dareduziv_vk = 0x20;
      m.dareduziv_ctrl = true;
      m.dareduziv_shift = row.shift;
    });
    EXPECT_TRUE(device.grabs.empty()) << "no grab before the main key is down";
    std::vector<Key> downs{Down(XK_Control_L)};
    if (row.shift) downs.push_back(Down(XK_Shift_L));
    downs.push_back(Down(XK_space));
    play(downs);
    EXPECT_EQ(device.grabs, row.grabs) << "in place before a modifier is let go";
    // Ctrl let go first ends the dictation; its mode goes off with Space
    // still down, whose repeats are still taken.
    play({Up(XK_Control_L)});
    EXPECT_EQ(device.grabs, row.grabs);
    setModes([](HookModes& m) { m.dareduziv_key_active = false; });
    EXPECT_TRUE(hook.installed());
    EXPECT_EQ(device.grabs, row.grabs);
    EXPECT_EQ(play({Down(XK_space), Down(XK_space), OwnDown(XK_space), OwnUp(XK_space)}),
              (std::vector<bool>{true, true, false, false}));
    if (row.shift) play({Up(XK_Shift_L)});
    EXPECT_FALSE(play({Up(XK_space)})[0]);
    EXPECT_TRUE(device.grabs.empty());
    EXPECT_FALSE(hook.installed());
    // Space pressed again afterwards is the user's typing.
    EXPECT_FALSE(play({Down(XK_space)})[0]);
  }
}

// A hold whose Ctrl was let go before the hook came back, its main key still
// down: the repeats are grabbed from the install on, and the teardown takes
// the grab away.
TEST_F(KeyboardHookTest, AMainKeyDownAtTheInstallIsHeldAndTheTeardownEndsIt) {
  device.held = {{keycodeOf(XK_space), XK_space, true, false}};
  armCtrlSpace();
  ASSERT_TRUE(hook.installed());
  EXPECT_EQ(device.grabs, (std::vector<GrabbedChord>{{XK_space, false, false, false, true}}));
  hook.Teardown();
  EXPECT_FALSE(hook.installed());
  EXPECT_TRUE(device.grabs.empty());
}

// The hook goes when the dictation mode is switched off after a hold, and
// comes back when the next hold's press arms it again: that press is down
// before the hook is, and letting either of its keys go ends the hold.
TEST_F(KeyboardHookTest, TheKeysHeldWhenTheHookComesBackEndTheHoldWhenLetGo) {
  const auto held = [](std::uint32_t keysym) { return HookKeyEvent{keycodeOf(keysym), keysym, true, false}; };
  const struct {
    const char* name;
    std::uint32_t released;
    const char* line;
  } rows[] = {
      {"Ctrl let go first", XK_Control_R, "[KeyboardHook] Dareduziv modifier released VK=0xA3 - notifying libapp.so"},
      {"Space let go first", XK_space, "[KeyboardHook] Dareduziv main key released VK=0x20 - notifying libapp.so"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    armCtrlSpace();
    play({Down(XK_Control_R), Down(XK_space), Up(XK_space), Up(XK_Control_R)});
    setModes([](HookModes& m) { m.dareduziv_key_active = false; });
    ASSERT_FALSE(hook.installed());
    sent.clear();
    device.held = {held(XK_Control_R), held(XK_space)};
    armCtrlSpace();
    ASSERT_TRUE(hook.installed());
    const std::size_t lines = linesWith(row.line);
    play({Up(row.released)});
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(linesWith(row.line), lines + 1);
    device.held.clear();
  }
}

TEST_F(KeyboardHookTest, AHoldWhoseReleaseNeverCameLogsNoSecondHeldLine) {
  armCtrlSpace();
  play({Down(XK_Control_L), Down(XK_space)});
  setModes([](HookModes& m) { m.dareduziv_key_active = false; });
  EXPECT_EQ(hook.modes().dareduziv_vk, 0x20);
  play({Up(XK_space), Up(XK_Control_L)});
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(hook.mainKeyHeld());
  armCtrlSpace();
  play({Down(XK_Control_L), Down(XK_space)});
  EXPECT_EQ(linesWith("main key held"), 1u);
  play({Up(XK_space)});
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_FALSE(hook.mainKeyHeld());
}

TEST_F(KeyboardHookTest, FieldNavigationChordsAreTakenOnlyWithExactModifiers) {
  const struct {
    const char* name;
    std::vector<Key> keys;
    const char* direction;
  } rows[] = {
      {"Tab", {Down(XK_Tab)}, "next"},
      {"Shift+Tab", {Down(XK_Shift_L), Down(XK_Tab)}, "previous"},
      {"right Shift+Tab", {Down(XK_Shift_R), Down(XK_Tab)}, "previous"},
      {"Ctrl+Tab passes", {Down(XK_Control_L), Down(XK_Tab)}, nullptr},
      {"Alt+Tab passes", {Down(XK_Alt_L), Down(XK_Tab)}, nullptr},
      {"Win+Tab passes", {Down(XK_Super_L), Down(XK_Tab)}, nullptr},
      {"Ctrl+Shift+Tab passes", {Down(XK_Control_L), Down(XK_Shift_L), Down(XK_Tab)}, nullptr},
      {"our own Tab passes", {OwnDown(XK_Tab)}, nullptr},
      {"our own Shift does not count", {OwnDown(XK_Shift_L), Down(XK_Tab)}, "next"},
      {"a Shift let go does not count", {Down(XK_Shift_L), Up(XK_Shift_L), Down(XK_Tab)}, "next"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sent.clear();
    runner::testing::CapturedLog fresh;
    KeyboardHook h(fresh.log(), device, probe,
                   [this](const char* method, uiruntime::ChannelMap arguments) { sent.push_back({method, arguments}); },
                   "libapp.so", teardown);
    HookModes modes;
    modes.tab_navigation_ready = true;
    modes.macro_mode = true;
    h.modesSeam().setModes(modes);
    h.refreshSeam().refresh();
    bool taken = false;
    for (const Key& key : row.keys) taken = h.onKey(HookKeyEvent{keycodeOf(key.keysym), key.keysym, key.press, key.injected});
    EXPECT_EQ(taken, row.direction != nullptr);
    if (row.direction == nullptr) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "onMacroTabNavigation");
    EXPECT_EQ(sent[0].arguments, (uiruntime::ChannelMap{{"type", "tabNavigation"}, {"direction", row.direction}}));
    EXPECT_TRUE(fresh.contains(std::string("[KeyboardHook] Field-nav key VK=0x09 (") + row.direction +
                               ") - intercepting for placeholder nav"));
  }
}

TEST_F(KeyboardHookTest, TheChordsAreGrabbedOnlyWhileInterceptionIsOn) {
  const GrabbedChord tab{XK_Tab, false, false, false};
  const GrabbedChord shift_tab{XK_Tab, false, true, false};
  readyForNavigation(false);
  EXPECT_TRUE(device.grabs.empty());
  EXPECT_FALSE(play({Down(XK_Tab)})[0]);

  setModes([](HookModes& m) { m.tab_intercept_active = true; });
  EXPECT_EQ(device.grabs, (std::vector<GrabbedChord>{tab, shift_tab}));
  EXPECT_TRUE(play({Up(XK_Tab), Down(XK_Tab)})[1]);

  // Chords the module sets are grabbed as set.
  setModes([](HookModes& m) {
    m.next_field = {0x75, true, false, false};
    m.previous_field = {0x75, true, true, false};
  });
  EXPECT_EQ(device.grabs, (std::vector<GrabbedChord>{{XK_F6, true, false, false}, {XK_F6, true, true, false}}));

  setModes([](HookModes& m) { m.tab_navigation_ready = false; });
  EXPECT_TRUE(device.grabs.empty());
}

TEST_F(KeyboardHookTest, WithTheProbeOverrideTabIsNeverTaken) {
  readyForNavigation();
  setModes([](HookModes& m) { m.tab_intercept_active = true; });
  hook.probeOverrideSeam().setOverride(true);
  EXPECT_TRUE(captured.contains("[KeyboardHook] Probe tab override ON (saved macro=1 intercept=1 ready=1)"));
  EXPECT_TRUE(hook.probeOverrideActive());
  EXPECT_TRUE(device.grabs.empty());
  // The setters still write the live flags; the hook still takes nothing.
  readyForNavigation();
  EXPECT_TRUE(device.grabs.empty());
  EXPECT_FALSE(play({Down(XK_Tab)})[0]);
  EXPECT_TRUE(sent.empty());
  // A second "on" changes nothing.
  hook.probeOverrideSeam().setOverride(true);
  EXPECT_EQ(linesWith("Probe tab override ON"), 1u);

  setModes([](HookModes& m) {
    m.tab_intercept_active = false;
    m.macro_mode = false;
  });
  hook.probeOverrideSeam().setOverride(false);
  EXPECT_TRUE(captured.contains("[KeyboardHook] Probe tab override OFF (restored macro=1 intercept=1 ready=1)"));
  const HookModes restored = hook.modes();
  EXPECT_TRUE(restored.macro_mode && restored.tab_intercept_active && restored.tab_navigation_ready);
  EXPECT_EQ(device.grabs.size(), 2u);
  EXPECT_TRUE(play({Up(XK_Tab), Down(XK_Tab)})[1]);
  hook.probeOverrideSeam().setOverride(false);
  EXPECT_EQ(linesWith("Probe tab override OFF"), 1u);
}

TEST_F(KeyboardHookTest, TheHookComesAndGoesWithTheModes) {
  hook.InstallKeyboardHook();
  EXPECT_TRUE(hook.installed());
  EXPECT_TRUE(captured.contains("[KeyboardHook] Low-level keyboard hook installed"));
  hook.InstallKeyboardHook();
  EXPECT_EQ(device.installs, 1);
  // The first refresh with every mode off removes it.
  hook.refreshSeam().refresh();
  EXPECT_FALSE(hook.installed());
  EXPECT_FALSE(device.selected);
  EXPECT_TRUE(captured.contains("[KeyboardHook] Keyboard hook uninstalled"));
  // Not installed, it hears nothing.
  hook.modesSeam().setModes([] {
    HookModes m;
    m.dareduziv_key_active = true;
    m.dareduziv_vk = 0x20;
    return m;
  }());
  play({Down(XK_space), Up(XK_space)});
  EXPECT_TRUE(sent.empty());

  // A failed install is logged and tried again at the next refresh.
  device.install_error = 7;
  hook.refreshSeam().refresh();
  EXPECT_TRUE(captured.contains("[KeyboardHook] Failed to install hook: error=7"));
  EXPECT_FALSE(hook.installed());
  device.install_error = 0;
  hook.refreshSeam().refresh();
  EXPECT_TRUE(hook.installed());
  play({Down(XK_space), Up(XK_space)});
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(KeyboardHookTest, TheDictationKeyNeverNavigatesWhileArmed) {
  readyForNavigation();
  setModes([](HookModes& m) {
    m.dareduziv_key_active = true;
    m.dareduziv_vk = 0x09;
  });
  // Taken as every down of the main key is, and reported as no navigation.
  EXPECT_TRUE(play({Down(XK_Tab)})[0]);
  play({Up(XK_Tab)});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "onDareduzivKeyUp");
}

TEST_F(KeyboardHookTest, TeardownTurnsTheModesOffAndKeepsTheOverride) {
  armCtrlSpace();
  readyForNavigation();
  hook.probeOverrideSeam().setOverride(true);
  hook.Teardown();
  const HookModes modes = hook.modes();
  EXPECT_FALSE(modes.dareduziv_key_active || modes.macro_mode || modes.tab_navigation_ready);
  EXPECT_EQ(modes.dareduziv_vk, 0);
  EXPECT_TRUE(modes.dareduziv_ctrl);
  EXPECT_TRUE(hook.probeOverrideActive());
  EXPECT_FALSE(hook.installed());
  EXPECT_TRUE(device.grabs.empty());
  // A mode setter after the teardown began installs nothing, and a key
  // event changes nothing.
  teardown = true;
  armCtrlSpace();
  readyForNavigation();
  EXPECT_FALSE(hook.installed());
  EXPECT_TRUE(device.grabs.empty());
  play({Down(XK_space), Up(XK_space), Down(XK_Tab)});
  EXPECT_TRUE(sent.empty());
}

TEST_F(KeyboardHookTest, PlaceholdersInTheFocusedFieldTurnInterceptionOnAtTheFocusChange) {
  // Not ready: the field is not read.
  hook.onFocusChanged();
  EXPECT_EQ(probe.asked, 0);
  readyForNavigation(false);
  hook.onFocusChanged();
  EXPECT_EQ(probe.asked, 1);
  EXPECT_FALSE(hook.modes().tab_intercept_active);
  EXPECT_TRUE(device.grabs.empty());
  EXPECT_FALSE(play({Down(XK_Tab)})[0]);

  probe.has_placeholders = true;
  hook.onFocusChanged();
  EXPECT_TRUE(hook.modes().tab_intercept_active);
  EXPECT_TRUE(captured.contains("[KeyboardHook] Auto-detected placeholders"));
  EXPECT_EQ(device.grabs.size(), 2u);
  EXPECT_TRUE(play({Up(XK_Tab), Down(XK_Tab)})[1]);
  // Interception on: the field is not read again.
  hook.onFocusChanged();
  EXPECT_EQ(probe.asked, 2);
  // Keys never read it.
  play({Up(XK_Tab), Down(XK_Tab), Up(XK_Tab)});
  EXPECT_EQ(probe.asked, 2);
}

TEST_F(KeyboardHookTest, TheUsersShiftReleaseClearsTheHeldShiftRecord) {
  hook.InstallKeyboardHook();
  HeldShift& shift = HeldShift::instance();
  const auto now = std::chrono::steady_clock::now();
  play({Down(XK_Shift_R)});
  EXPECT_EQ(shift.userHeld(), (ShiftKeys{false, true}));
  shift.record(now);
  // The program's own Shift release (the repeated chord's) keeps it.
  play({OwnDown(XK_Shift_L), OwnUp(XK_Shift_L)});
  EXPECT_TRUE(shift.recorded());
  play({Up(XK_Shift_R)});
  EXPECT_FALSE(shift.recorded());
  EXPECT_EQ(shift.userHeld(), ShiftKeys{});
  EXPECT_EQ(shift.takeForReassert(now), ShiftKeys{});
}

TEST(FieldNavigationChord, MatchesExactlyAndNextFirst) {
  HookModes modes;
  EXPECT_EQ(MatchFieldNavigationChord(modes, 0x09, false, false, false), 1);
  EXPECT_EQ(MatchFieldNavigationChord(modes, 0x09, false, true, false), 2);
  EXPECT_EQ(MatchFieldNavigationChord(modes, 0x09, true, false, false), 0);
  EXPECT_EQ(MatchFieldNavigationChord(modes, 0x0D, false, false, false), 0);
  modes.previous_field = modes.next_field;
  EXPECT_EQ(MatchFieldNavigationChord(modes, 0x09, false, false, false), 1);
  EXPECT_STREQ(FieldNavigationDirectionName(2), "previous");
  EXPECT_STREQ(FieldNavigationDirectionName(0), "next");
}

}  // namespace
}  // namespace runner::keyboard_hook
