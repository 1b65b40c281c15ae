#include "runner/text_automation/selection/automation_selection_environment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"

namespace runner::text_automation {
namespace {

constexpr int kVirtualKeyLeft = 0x25;
constexpr int kVirtualKeyRight = 0x27;
// Control types by the numbers the module knows them by.
constexpr int kEdit = 50004;
constexpr int kText = 50020;
constexpr int kCustom = 50025;
constexpr int kDocument = 50030;
constexpr int kPane = 50033;
// Ancestors looked at for a browser document above the focused element.
constexpr int kAncestorLimit = 64;
constexpr std::chrono::milliseconds kActivationBound{150};
constexpr int kAnchorOccurrenceLimit = 56;

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Details of a browser route as the selection logs and errors carry them.
BrowserSelection fromOutcome(const BrowserEditOutcome& outcome) {
  BrowserSelection result;
  result.ok = outcome.ok;
  result.error = outcome.error;
  result.attempts = 1;
  if (const uiruntime::ChannelMap* details = outcome.details.map()) {
    auto number = [&](const char* key, int& into) {
      if (const uiruntime::ChannelValue* value = details->find(key)) {
        if (const std::int32_t* n = value->get<std::int32_t>()) into = *n;
      }
    };
    number("requestedStart", result.requested_start);
    number("requestedEnd", result.requested_end);
    number("actualStart", result.actual_start);
    number("actualEnd", result.actual_end);
    if (const uiruntime::ChannelValue* value = details->find("hresult")) {
      if (const std::string* text = value->string()) result.hresult = *text;
    }
  }
  return result;
}

bool isBrowserToolkit(std::string_view toolkit) {
  const std::string name = lowered(toolkit);
  return contains(name, "chrom") || contains(name, "firefox") || contains(name, "gecko");
}

}  // namespace

int ControlTypeForRole(Role role) {
  switch (role) {
    case Role::Entry:
    case Role::PasswordText:
    case Role::Text:
      return kEdit;
    case Role::Paragraph:
    case Role::Static:
    case Role::Heading:
      return kText;
    case Role::Section:
    case Role::DocumentWeb:
    case Role::DocumentText:
    case Role::DocumentFrame:
      return kDocument;
    case Role::Panel:
    case Role::Filler:
      return kPane;
    default:
      return kCustom;
  }
}

bool IsBrowserEditorClassName(std::string_view class_name) {
  if (class_name.empty()) return false;
  const std::string name = lowered(class_name);
  for (std::string_view part : {"contenteditable", "section-content", "ql-editor", "drafteditor",
                                "public-drafteditor-content", "docs-texteventtarget", "notion-page"}) {
    if (contains(name, part)) return true;
  }
  return contains(name, "ng-scope") && contains(name, "editing");
}

bool IsProseMirrorClass(std::string_view class_name) {
  return class_name.size() > 10 && contains(lowered(class_name), "prosemirror");
}

AutomationSelectionEnvironment::AutomationSelectionEnvironment(AutomationContext& context) : context_(context) {}
AutomationSelectionEnvironment::~AutomationSelectionEnvironment() = default;

NativeLog& AutomationSelectionEnvironment::log() { return context_.log; }
std::chrono::steady_clock::time_point AutomationSelectionEnvironment::now() { return context_.clock.now(); }

void AutomationSelectionEnvironment::rememberForeground() { foreground_ = context_.windows.activeWindow(); }

void AutomationSelectionEnvironment::restoreTargetIfDrifted(const char* label) {
  if (!foreground_) return;
  const std::optional<WindowId> now = context_.windows.activeWindow();
  if (now == foreground_) return;
  const bool back = context_.windows.activate(*foreground_, kActivationBound);
  context_.log.NativeLogPrintf("[UIAutomation] %s: foreground drifted from 0x%x; restored=%d", label,
                               static_cast<unsigned>(*foreground_), back ? 1 : 0);
}

std::optional<Element> AutomationSelectionEnvironment::readFocusedElement() {
  Accessibility& accessibility = context_.accessibility;
  const std::optional<WindowId> active = context_.windows.activeWindow();
  if (!active) return std::nullopt;
  const std::optional<int> pid = context_.windows.windowPid(*active);
  if (!pid) return std::nullopt;
  for (const Element& application : accessibility.applications()) {
    if (accessibility.processId(application) != pid) continue;
    std::optional<std::vector<Element>> focused = accessibility.matchFocused(application);
    if (focused && !focused->empty()) return focused->front();
  }
  return std::nullopt;
}

std::optional<SelectionFieldInfo> AutomationSelectionEnvironment::focusedField() {
  if (field_read_) return info_;
  field_read_ = true;
  Accessibility& accessibility = context_.accessibility;
  std::optional<Element> focused = readFocusedElement();
  if (!focused || !*focused) return std::nullopt;
  focused_ = *focused;
  SelectionFieldInfo info;
  const Role role = accessibility.role(focused_).value_or(Role::Unknown);
  info.control_type = ControlTypeForRole(role);
  if (auto attributes = accessibility.attributes(focused_)) {
    if (auto found = attributes->find("class"); found != attributes->end()) info.class_name = found->second;
  }
  bool browser_host = isBrowserToolkit(accessibility.toolkitName(focused_).value_or(std::string()));
  Element walk = focused_;
  for (int i = 0; i < kAncestorLimit && walk && !browser_host; ++i) {
    browser_host = accessibility.role(walk) == Role::DocumentWeb;
    walk = accessibility.parent(walk);
  }
  const bool has_text = accessibility.interfaces(focused_).text && !IsPasswordField(accessibility, focused_);
  // No element of this desktop has a native window of its own, so a browser
  // host's editors are all reached through their text.
  if (!has_text) {
    info.surface_reason = "no_text_pattern";
  } else if (browser_host) {
    info.browser_text_pattern = true;
    info.surface_reason = "browser_host_missing_native";
  } else if (IsBrowserEditorClassName(info.class_name)) {
    info.browser_text_pattern = true;
    info.surface_reason = "remote_contenteditable";
  } else {
    info.surface_reason = "non_browser_host";
  }
  info.browser_module = has_text && browser_host && context_.seams.browser_edit.available();
  info.position_mode = IsProseMirrorClass(info.class_name);
  if (has_text) {
    const Element host = EditingDocument::EditingHostOf(accessibility, focused_);
    if (std::optional<EditingDocument> document = EditingDocument::Read(accessibility, host)) {
      surface_ = std::make_unique<DocumentSelectionSurface>(context_, std::move(*document), focused_,
                                                            [this] { return readFocusedElement(); });
    }
  }
  const std::optional<ObjectAddress> address = accessibility.address(focused_);
  const std::string name = accessibility.name(focused_).value_or(std::string());
  focus_key_ = "atspi:" + (address ? address->bus_name + address->object_path : std::string());
  char tail[64];
  std::snprintf(tail, sizeof tail, "|type:%d|class:", info.control_type);
  focus_key_ += tail;
  focus_key_ += info.class_name;
  focus_key_ += "|name:";
  focus_key_ += name;
  info_ = info;
  return info_;
}

SelectionSurface* AutomationSelectionEnvironment::surface() {
  focusedField();
  return surface_.get();
}

std::string AutomationSelectionEnvironment::focusKey() { return focus_key_; }

std::int64_t AutomationSelectionEnvironment::rootWindowHandle() {
  const std::optional<WindowId> window = foreground_ ? foreground_ : context_.windows.activeWindow();
  return window.value_or(0);
}

BrowserSelection AutomationSelectionEnvironment::browserSelectByOffsets(int start, int end,
                                                                        const std::u32string* expected, bool) {
  std::optional<std::string> text;
  if (expected) text = base::u32_to_utf8(*expected);
  BrowserSelection result = fromOutcome(context_.seams.browser_edit.selectRange(start, end, std::move(text)));
  if (result.requested_start < 0) {
    result.requested_start = start;
    result.requested_end = end;
  }
  return result;
}

BrowserSelection AutomationSelectionEnvironment::browserSelectByText(const std::u32string& text, int hint) {
  return fromOutcome(context_.seams.browser_edit.selectByText(base::u32_to_utf8(text), hint));
}

BrowserSelection AutomationSelectionEnvironment::browserReadSelectionOffsets() {
  return fromOutcome(context_.seams.browser_edit.readSelectionOffsets());
}

void AutomationSelectionEnvironment::tapArrow(bool right) {
  context_.keys.pressKey(right ? kVirtualKeyRight : kVirtualKeyLeft, KeyModifiers{});
}

void AutomationSelectionEnvironment::pause(std::chrono::milliseconds duration) { context_.pause(duration); }

std::optional<FieldWindow> AutomationSelectionEnvironment::windowOver(TextRange around, int window_before,
                                                                      int window_after) {
  if (!surface_) return std::nullopt;
  const int size = surface_->document().length();
  if (around.start < 0 || around.end < around.start || around.start > size) return std::nullopt;
  FieldWindow window;
  const int start = std::max(0, around.start - window_before);
  const int end = std::min<long long>(size, static_cast<long long>(around.end) + window_after);
  window.range = {start, end};
  window.text = surface_->document().characters().substr(start, end - start);
  window.clipped_start = start == 0;
  window.clipped_end = end == size;
  if (std::optional<TextRange> selection = surface_->selection()) {
    window.selection_start = selection->start - start;
    window.selection_end = selection->end - start;
  }
  return window;
}

std::optional<FieldWindow> AutomationSelectionEnvironment::readWindowAroundTarget(
    int target_start, int target_end, int window_before, int window_after, const std::u32string& anchor_text,
    int anchor_ledger_start) {
  if (!surface() || target_start < 0 || target_end < target_start) return std::nullopt;
  int drift = 0;
  if (!anchor_text.empty() && anchor_ledger_start >= 0) {
    // The anchor's nearest occurrence tells how far the field's offsets
    // drifted from the caller's.
    if (anchor_text.size() <= 2) return std::nullopt;
    const std::u32string& document = surface_->document().characters();
    std::optional<int> best;
    int examined = 0;
    for (std::size_t at = document.find(anchor_text); at != std::u32string::npos && examined < kAnchorOccurrenceLimit;
         at = document.find(anchor_text, at + anchor_text.size()), ++examined) {
      const int delta = static_cast<int>(at) - anchor_ledger_start;
      if (!best || std::abs(delta) < std::abs(*best)) best = delta;
      if (*best == 0) break;
    }
    if (!best) return std::nullopt;
    drift = *best;
  }
  const int target = std::max(0, target_start + drift);
  std::optional<FieldWindow> window =
      windowOver({target, std::max(target, target_end + drift)}, window_before, window_after);
  if (window) window->target_offset = target - window->range.start;
  return window;
}

std::optional<FieldWindow> AutomationSelectionEnvironment::readWindowAroundCaret(int window_before,
                                                                                 int window_after) {
  if (!surface()) return std::nullopt;
  std::optional<TextRange> selection = surface_->selection();
  if (!selection) return std::nullopt;
  return windowOver(*selection, window_before, window_after);
}

}  // namespace runner::text_automation
