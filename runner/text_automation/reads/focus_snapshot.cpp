#include "runner/text_automation/reads/focus_snapshot.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/reads/focus_walk.h"
#include "runner/text_automation/reads/surface_classification.h"

namespace runner::text_automation {

namespace {

constexpr int kMaxAncestors = 64;

}  // namespace

int ControlTypeOf(Role role, bool editable) {
  switch (role) {
    case Role::Entry:
    case Role::PasswordText:
    case Role::Text: return kControlEdit;
    case Role::Paragraph:
    case Role::Static:
    case Role::Heading: return kControlText;
    case Role::Section: return editable ? kControlDocument : kControlCustom;
    case Role::DocumentWeb:
    case Role::DocumentText:
    case Role::DocumentFrame: return kControlDocument;
    case Role::Panel:
    case Role::Filler: return kControlPane;
    default: return kControlCustom;
  }
}

const char* ControlTypeName(int control_type) {
  switch (control_type) {
    case kControlButton: return "Button";
    case kControlComboBox: return "ComboBox";
    case kControlEdit: return "Edit";
    case kControlList: return "List";
    case kControlText: return "Text";
    case kControlCustom: return "Custom";
    case kControlDocument: return "Document";
    case kControlWindow: return "Window";
    case kControlPane: return "Pane";
    default: return "Unknown";
  }
}

std::string_view CutAtCharacter(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  std::size_t end = max_bytes;
  // Back over continuation bytes to the start of the character cut in two.
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

std::string BuildFocusKey(const ObjectAddress& address, int control_type, std::string_view class_name,
                          std::string_view name) {
  std::string key = "atspi:" + address.bus_name + address.object_path + "|type:" + std::to_string(control_type) +
                    "|class:" + std::string(class_name) + "|name:" + std::string(name);
  return std::string(CutAtCharacter(key, 511));
}

namespace {

// The accessible applications of process `pid`: remembered, else found on
// the desktop (and remembered when there are any).
std::vector<Element> applicationsOf(const FocusSearch& search, int pid, bool* remembered) {
  std::map<int, std::vector<Element>>& known = search.applications;
  if (const auto found = known.find(pid); found != known.end()) {
    *remembered = true;
    return found->second;
  }
  *remembered = false;
  std::vector<Element> apps;
  for (const Element& app : search.accessibility.applications()) {
    if (search.accessibility.processId(app) == pid) apps.push_back(app);
  }
  if (!apps.empty()) known[pid] = apps;
  return apps;
}

}  // namespace

Element FindFocusedElement(AutomationContext& context, std::optional<WindowId> active_window) {
  return FindFocusedElement(FocusSearch{context.accessibility, context.windows, context.log,
                                        context.focus_memo.applications, &context.own_focus},
                            active_window);
}

Element FindFocusedElement(const FocusSearch& search, std::optional<WindowId> active_window) {
  Accessibility& accessibility = search.accessibility;
  if (!active_window) return {};
  const std::optional<int> pid = search.windows.windowPid(*active_window);
  if (!pid) {
    search.log.NativeLogDebugf("[UIAutomation] Focus search: the active window names no process");
    return {};
  }
  bool remembered = false;
  const std::vector<Element> apps = applicationsOf(search, *pid, &remembered);
  // Applications that came or went since they were remembered: the
  // desktop is asked again once nothing was found among the remembered.
  struct Forget {
    std::map<int, std::vector<Element>>& applications;
    int pid;
    bool found = false;
    ~Forget() {
      if (!found) applications.erase(pid);
    }
  } forget{search.applications, *pid};
  // This process's own window: its focus read where the bridge serves it.
  const bool own = *pid == static_cast<int>(::getpid()) && search.own_focus != nullptr && *search.own_focus;
  const OwnFocus own_focus = own && !apps.empty() ? (*search.own_focus)() : OwnFocus{};
  int applications = 0;
  for (const Element& app : apps) {
    ++applications;
    if (own_focus.read) {
      if (own_focus.path.empty()) {
        forget.found = true;
        return {};
      }
      Element at = app;
      for (const int index : own_focus.path) {
        if (!at) break;
        at = accessibility.childAt(at, index);
      }
      const std::optional<StateSet> states = at ? accessibility.states(at) : std::nullopt;
      if (states && states->focused) {
        search.log.NativeLogDebugf("[UIAutomation] Focus search: this program's own focus, %zu deep, found by its path",
                                   own_focus.path.size());
        forget.found = true;
        return at;
      }
      // The tree changed between the two reads: the bus decides.
      search.log.NativeLogDebugf("[UIAutomation] Focus search: the own focus path no longer leads to a focused "
                                 "element; asking over the bus");
    }
    // A busy application can let one call run past its bound: the query
    // is asked once more before the slow walk.
    std::optional<std::vector<Element>> matches = accessibility.matchFocused(app);
    if (!matches) matches = accessibility.matchFocused(app);
    // The application answers the query from its own focus at the time of
    // the call; the state sets read here may come from a cache that the
    // state events update later (a field focused all along then reads as
    // unfocused for a moment), so the answer is not checked against them.
    if (matches && !matches->empty()) {
      forget.found = true;
      return matches->front();
    }
    int visited = 0;
    const auto walked = WalkToFocused(
        app, [&](const Element& at) { return accessibility.childCount(at).value_or(0); },
        [&](const Element& at, int index) { return accessibility.childAt(at, index); },
        [&](const Element& at) {
          const std::optional<StateSet> states = accessibility.states(at);
          return states && states->focused;
        },
        visited);
    if (walked) {
      forget.found = true;
      return walked->node;
    }
    search.log.NativeLogDebugf("[UIAutomation] Focus search: no focused element among %d of process %d's elements",
                               visited, *pid);
  }
  if (applications == 0) {
    search.log.NativeLogDebugf("[UIAutomation] Focus search: no accessible application of process %d", *pid);
  }
  if (remembered) {
    // What was remembered may be gone: the desktop's own list decides.
    search.applications.erase(*pid);
    forget.found = true;
    return FindFocusedElement(search, active_window);
  }
  return {};
}

FocusSnapshot ReadFocusSnapshot(AutomationContext& context, const Element& element,
                                std::optional<WindowId> active_window) {
  Accessibility& accessibility = context.accessibility;
  FocusSnapshot snapshot;
  snapshot.element = element;
  snapshot.root_window = active_window;
  if (!element) return snapshot;
  snapshot.role = accessibility.role(element).value_or(Role::Unknown);
  snapshot.name = accessibility.name(element).value_or(std::string());
  snapshot.states = accessibility.states(element).value_or(StateSet{});
  snapshot.interfaces = accessibility.interfaces(element);
  snapshot.password = IsPasswordField(accessibility, element);
  if (const auto attributes = accessibility.attributes(element)) {
    const auto found = attributes->find("class");
    if (found != attributes->end()) snapshot.class_name = found->second;
  }
  snapshot.control_type = ControlTypeOf(snapshot.role, snapshot.states.editable);
  snapshot.application = accessibility.application(element);
  const std::string toolkit = accessibility.toolkitName(element).value_or(std::string());
  snapshot.browser_host = IsChromiumToolkit(toolkit);
  Element up = element;
  for (int depth = 0; !snapshot.browser_host && !IsGeckoToolkit(toolkit) && up && depth < kMaxAncestors; ++depth) {
    if (accessibility.role(up) == Role::DocumentWeb) snapshot.browser_host = true;
    up = accessibility.parent(up);
  }
  if (!snapshot.browser_host && active_window) {
    snapshot.browser_host = IsBrowserHostTitle(context.windows.windowTitle(*active_window).value_or(std::string()));
  }
  snapshot.focus_key = BuildFocusKey(accessibility.address(element).value_or(ObjectAddress{}), snapshot.control_type,
                                     snapshot.class_name, snapshot.name);
  return snapshot;
}

FocusSnapshot ReadRememberedFocusSnapshot(AutomationContext& context, const Element& element,
                                          std::optional<WindowId> active_window) {
  std::shared_ptr<RememberedFocus>& last = context.focus_memo.last;
  const auto now = std::chrono::steady_clock::now();
  if (last && element && SameElement(last->snapshot.element, element) && last->snapshot.root_window == active_window &&
      now - last->read_at < kRememberedFocusLife) {
    return last->snapshot;
  }
  last = std::make_shared<RememberedFocus>();
  last->snapshot = ReadFocusSnapshot(context, element, active_window);
  last->read_at = now;
  return last->snapshot;
}

}  // namespace runner::text_automation
