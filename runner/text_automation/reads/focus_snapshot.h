#pragma once
// The focused element of the program in front and what every method reads
// from it first: its name, class, control type, the window it is in, its
// interfaces and the focus key that identifies it across calls.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/text_automation/accessibility.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/reads/own_focus.h"

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

struct AutomationContext;

// The control-type numbers the module knows.
enum ControlType : int {
  kControlButton = 50000,
  kControlComboBox = 50003,
  kControlEdit = 50004,
  kControlList = 50008,
  kControlText = 50020,
  kControlCustom = 50025,
  kControlGroup = 50026,
  kControlDocument = 50030,
  kControlWindow = 50032,
  kControlPane = 50033,
};

// entry, password text, text: Edit; paragraph, static, heading: Text; an
// editable section and the documents: Document; panel, filler: Pane; any
// other: Custom.
int ControlTypeOf(Role role, bool editable);
const char* ControlTypeName(int control_type);

// "atspi:" + bus name + object path + "|type:%d|class:%s|name:%s", at most
// 511 bytes, cut on a whole UTF-8 character.
std::string BuildFocusKey(const ObjectAddress& address, int control_type, std::string_view class_name,
                          std::string_view name);
// The longest prefix of `utf8` of at most `max_bytes` bytes that ends on a
// whole character.
std::string_view CutAtCharacter(std::string_view utf8, std::size_t max_bytes);

struct FocusSnapshot {
  Element element;
  Element application;
  Role role = Role::Unknown;
  std::string name;
  std::string class_name;  // the element's "class" attribute
  int control_type = kControlCustom;
  // The active window (the root of the element on this system).
  std::optional<WindowId> root_window;
  Interfaces interfaces;
  StateSet states;
  bool password = false;
  // A "document web" ancestor, or a browser's toolkit.
  bool browser_host = false;
  std::string focus_key;
};

// What a focus search reads with: the tree, the windows (the active
// window's process), the log, and the accessible applications known of each
// process (looked up and kept there when missing); for the active window of
// this process, the reader of its own focus when there is one.
struct FocusSearch {
  Accessibility& accessibility;
  DesktopWindows& windows;
  NativeLog& log;
  std::map<int, std::vector<Element>>& applications;
  const OwnFocusReader* own_focus = nullptr;
};

// The element holding the focus in the application of the active window
// (its process is the window's): the Collection match of the focused state,
// else a walk of at most 2,000 elements; for this process's own window, the
// element its own focus reader names, found by its path and checked to hold
// the focus. Empty when there is none.
Element FindFocusedElement(const FocusSearch& search, std::optional<WindowId> active_window);
// The same with the context's tree, windows, log and remembered
// applications.
Element FindFocusedElement(AutomationContext& context, std::optional<WindowId> active_window);

FocusSnapshot ReadFocusSnapshot(AutomationContext& context, const Element& element,
                                std::optional<WindowId> active_window);

// The last read's element and what was learnt of it: its snapshot and, once
// a read needed it, its editing host (checked not to be a password field).
struct RememberedFocus {
  FocusSnapshot snapshot;
  std::optional<Element> host;
  std::chrono::steady_clock::time_point read_at;
};

// A snapshot is taken afresh at least this often, also of the same element.
inline constexpr std::chrono::seconds kRememberedFocusLife{60};

// The snapshot of the focused element for a read: the remembered one while
// the element is the same object in the same window and it is younger than
// kRememberedFocusLife, else read afresh (and remembered).
FocusSnapshot ReadRememberedFocusSnapshot(AutomationContext& context, const Element& element,
                                          std::optional<WindowId> active_window);

}  // namespace runner::text_automation
