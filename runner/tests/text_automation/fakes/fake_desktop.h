#pragma once
// Fakes of the desktop around the accessibility tree: the window manager's
// windows, the key sender (recording, and typing into a fake field when
// given one), the clipboard and the GUI thread (run inline).
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner/tests/text_automation/fakes/fake_accessibility.h"
#include "runner/text_automation/clipboard_bridge.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/gui_thread.h"
#include "runner/text_automation/key_sender.h"

namespace runner::text_automation::testing {

class FakeDesktopWindows final : public DesktopWindows {
 public:
  struct Window {
    int pid = 0;
    std::string title;
  };

  void addWindow(WindowId id, int pid, std::string title);
  void removeWindow(WindowId id);
  void setActive(std::optional<WindowId> id);
  void setExecutable(int pid, std::filesystem::path exe);
  // activate() is refused: the active window stays.
  void refuseActivation(bool refuse = true);
  // Every call of the name fails ("unknown").
  void failCalls(std::string method, bool fail = true);
  std::vector<WindowId> activations() const;

  // activeWindow() counts as a trip to the server; the window last
  // announced (the same window here) does not.
  std::optional<WindowId> activeWindow() override;
  std::optional<WindowId> announcedActiveWindow() override;
  int serverReads() const;
  std::optional<int> windowPid(WindowId window) override;
  std::optional<std::string> windowTitle(WindowId window) override;
  std::optional<std::vector<WindowId>> clientList() override;
  bool activate(WindowId window, std::chrono::milliseconds bound) override;
  Subscription onActiveWindowChanged(std::function<void(std::optional<WindowId>)> listener) override;
  std::optional<std::filesystem::path> executableOf(int pid) override;

  // Application windows: a window is user-facing unless marked otherwise
  // or untitled; minimise requests are recorded.
  void setUserFacing(WindowId id, bool user_facing);
  std::vector<WindowId> minimized() const;
  bool isWindow(WindowId window) override;
  bool isUserFacing(WindowId window) override;
  void minimize(WindowId window) override;
  // The windows in the reverse of their adding order unless raised: an
  // activated window goes to the top.
  std::optional<std::vector<WindowId>> clientsTopFirst() override;

 private:
  bool failing(const std::string& method) const;

  mutable std::recursive_mutex mutex_;
  std::map<WindowId, Window> windows_;
  std::vector<WindowId> order_;
  std::optional<WindowId> active_;
  int server_reads_ = 0;
  std::map<int, std::filesystem::path> executables_;
  bool refuse_ = false;
  std::map<std::string, bool> failing_;
  std::vector<WindowId> activations_;
  int next_listener_ = 1;
  std::map<int, std::function<void(std::optional<WindowId>)>> listeners_;
  std::map<WindowId, bool> user_facing_;
  std::vector<WindowId> minimized_;
  std::vector<WindowId> stacking_;  // bottom first
};

class FakeClipboard final : public ClipboardBridge {
 public:
  void setFormats(ClipboardSnapshot contents);
  ClipboardSnapshot contents() const;
  std::vector<std::string> callNames() const;
  void failCalls(std::string method, bool fail = true);

  std::optional<ClipboardSnapshot> snapshot() override;
  bool restore(const ClipboardSnapshot& snapshot) override;
  bool setText(std::string_view text) override;
  std::optional<std::string> text() override;
  // True once text() was called after the last setText (a paste read it).
  bool textFetched() override;
  // Takes every format; text() answers its text/plain one.
  bool setContent(const ClipboardSnapshot& content) override;

 private:
  bool enter(const std::string& method);

  mutable std::mutex mutex_;
  ClipboardSnapshot contents_;
  bool fetched_ = false;
  std::vector<std::string> calls_;
  std::map<std::string, bool> failing_;
};

struct SentKey {
  int virtual_key = 0;
  bool down = true;
  bool operator==(const SentKey&) const = default;
};

// Records every key event. With a field given, keys act on it as a text
// field would: text is typed at the caret over the selection, Backspace,
// Delete, Left, Right, Home, End and Return act, Ctrl+V pastes the fake
// clipboard's text and Ctrl+A selects everything.
class FakeKeySender final : public KeySender {
 public:
  FakeKeySender(FakeAccessibility* accessibility = nullptr, FakeClipboard* clipboard = nullptr)
      : accessibility_(accessibility), clipboard_(clipboard) {}
  void typeInto(Element field) { field_ = std::move(field); }
  // Keys are sent but the field does not react.
  void ignoreKeys(bool ignore = true) { ignore_ = ignore; }
  // Ctrl+V is handled `delay` after it was sent (on `clock`): the clipboard
  // is read then, as a busy target reads it.
  void pasteLate(const AutomationClock& clock, std::chrono::milliseconds delay) {
    late_clock_ = &clock;
    paste_delay_ = delay;
  }
  // Ctrl+V as a browser takes it: the clipboard's text is fetched at once
  // and typed `delay` later (on `clock`) only if the clipboard still holds
  // it; a paste whose clipboard changed meanwhile is dropped.
  void pasteCheckedLate(const AutomationClock& clock, std::chrono::milliseconds delay) {
    checked_clock_ = &clock;
    check_delay_ = delay;
  }
  // Return or Delete is handled `delay` after it was sent (on `clock`), as
  // an editor that takes the key through its own handlers, or a busy one.
  void keyLate(int virtual_key, const AutomationClock& clock, std::chrono::milliseconds delay) {
    late_key_clock_ = &clock;
    late_keys_[virtual_key] = delay;
  }
  void failSends(bool fail = true) { fail_ = fail; }

  std::vector<SentKey> events() const;
  std::vector<std::string> typedTexts() const;
  // Presses as "vk" or "ctrl+shift+vk", in hex ("ctrl+0x56").
  std::vector<std::string> presses() const;
  void clear();

  bool sendKey(int virtual_key, bool down) override;
  bool pressKey(int virtual_key, KeyModifiers modifiers) override;
  bool typeText(std::string_view text) override;

 private:
  void act(int virtual_key, KeyModifiers modifiers);
  // Home, End, the arrows, Backspace, Delete and Return on the field.
  void actOnField(int virtual_key);

  FakeAccessibility* accessibility_;
  FakeClipboard* clipboard_;
  Element field_;
  bool ignore_ = false;
  bool fail_ = false;
  const AutomationClock* late_clock_ = nullptr;
  std::chrono::milliseconds paste_delay_{0};
  const AutomationClock* checked_clock_ = nullptr;
  std::chrono::milliseconds check_delay_{0};
  const AutomationClock* late_key_clock_ = nullptr;
  std::map<int, std::chrono::milliseconds> late_keys_;
  mutable std::mutex mutex_;
  std::vector<SentKey> events_;
  std::vector<std::string> typed_;
  std::vector<std::string> presses_;
};

// Runs every task at once, on the calling thread.
class InlineGuiThread final : public GuiThread {
 public:
  void post(std::function<void()> task) override {
    ++posted;
    task();
  }
  bool call(std::function<void()> task, std::chrono::milliseconds) override {
    ++called;
    task();
    return true;
  }
  int posted = 0;
  int called = 0;
};

}  // namespace runner::text_automation::testing
