#include "runner/text_automation/reads/surface_classification.h"

#include <cctype>

#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/reads/focus_snapshot.h"

namespace runner::text_automation {

namespace {

std::string lower(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

bool IsBrowserEditorClassName(std::string_view class_name) {
  if (class_name.empty()) return false;
  const std::string name = lower(class_name);
  for (const char* marker : {"contenteditable", "section-content", "ql-editor", "drafteditor",
                             "public-drafteditor-content", "docs-texteventtarget", "notion-page"}) {
    if (contains(name, marker)) return true;
  }
  return contains(name, "ng-scope") && contains(name, "editing");
}

bool IsChromiumToolkit(std::string_view toolkit) { return contains(lower(toolkit), "chrom"); }

bool IsGeckoToolkit(std::string_view toolkit) {
  const std::string name = lower(toolkit);
  return contains(name, "gecko") || contains(name, "firefox");
}

bool IsBrowserHostTitle(std::string_view title) {
  const std::string name = lower(title);
  return contains(name, "google chrome") || contains(name, "microsoft edge") || contains(name, "msedge");
}

bool IsSlateEditorClassName(std::string_view class_name) { return contains(lower(class_name), "slate-editor"); }

bool IsWysihtml5ClassName(std::string_view class_name) { return contains(lower(class_name), "wysihtml5"); }

bool ClassifyFocusSurface(const SurfaceInputs& inputs, std::string* reason) {
  const auto answer = [reason](const char* tag, bool value) {
    if (reason != nullptr) *reason = tag;
    return value;
  };
  if (reason != nullptr) *reason = "not_browser_surface";
  if (!inputs.text_pattern) return answer("no_text_pattern", false);
  if (inputs.edit_like) return answer("win32_edit", false);
  if (inputs.word_document) return answer("word_document", false);
  const int type = inputs.control_type;
  if (type != kControlEdit && type != kControlText && type != kControlCustom && type != kControlGroup &&
      type != kControlDocument && type != kControlPane) {
    return answer("unsupported_control_type", false);
  }
  const bool editor_class = IsBrowserEditorClassName(inputs.class_name);
  if (inputs.browser_host) {
    if (!inputs.has_native_window) return answer("browser_host_missing_native", true);
    if (editor_class) return answer("browser_host_contenteditable", true);
    if (type == kControlCustom || type == kControlDocument || type == kControlPane) {
      return answer("browser_host_document_like", true);
    }
    return answer("browser_host_noneditable", false);
  }
  if (!inputs.has_native_window && editor_class) return answer("remote_contenteditable", true);
  return answer("non_browser_host", false);
}

SurfaceInputs SurfaceInputsOf(const FocusSnapshot& snapshot) {
  SurfaceInputs inputs;
  inputs.text_pattern = snapshot.interfaces.text;
  inputs.control_type = snapshot.control_type;
  inputs.browser_host = snapshot.browser_host;
  inputs.class_name = snapshot.class_name;
  return inputs;
}

void LogFocusSummary(AutomationContext& context, const Element& element, const char* operation, const char* phase,
                     const char* reason) {
  if (!element) {
    context.log.NativeLogPrintf("[UIAutomation] %s %s: focus summary unavailable (element=null) reasonTag=%s",
                                operation, phase, reason != nullptr ? reason : "focus_summary_unavailable");
    return;
  }
  Accessibility& accessibility = context.accessibility;
  const std::optional<Role> role = accessibility.role(element);
  const std::optional<StateSet> states = accessibility.states(element);
  std::string class_name;
  if (const auto attributes = accessibility.attributes(element)) {
    const auto found = attributes->find("class");
    if (found != attributes->end()) class_name = found->second;
  }
  const std::optional<ObjectAddress> address = accessibility.address(element);
  const std::string id = address ? address->bus_name + address->object_path : std::string("<none>");
  const Interfaces interfaces = accessibility.interfaces(element);
  // An element on this desktop has no window handle of its own: hwnd and root
  // are written as null.
  context.log.NativeLogPrintf(
      "[UIAutomation] %s %s: focus summary (ptr=%p type=%d class=%s hwnd=%p root=%p runtimeId=%s "
      "textPattern=%d valuePattern=%d editLike=0) reasonTag=%s",
      operation, phase, static_cast<const void*>(element.get()),
      ControlTypeOf(role.value_or(Role::Unknown), states && states->editable), class_name.c_str(),
      static_cast<const void*>(nullptr), static_cast<const void*>(nullptr), id.c_str(),
      interfaces.text ? 1 : 0, interfaces.editable_text ? 1 : 0, reason != nullptr ? reason : "focus_summary");
}

}  // namespace runner::text_automation
