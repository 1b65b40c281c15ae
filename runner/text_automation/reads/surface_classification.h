#pragma once
// Which kind of editing surface the focused element is: a browser editor
// (reached through the document's Text interface), or another host. The
// predicates over window and element class names keep the rules of every
// host the module knows; on this desktop an element has no window of its
// own, and the edit-control and word-processor hosts do not occur.
#include <optional>
#include <string>
#include <string_view>

#include "runner/text_automation/accessibility.h"

namespace runner::text_automation {

struct AutomationContext;
struct FocusSnapshot;

// The class-name rules of editors inside a browser's document. (The rules
// of Win32 edit, RichEdit and Word windows have nothing to judge here: no
// such windows exist on this desktop.)
bool IsBrowserEditorClassName(std::string_view class_name);
// A browser host: the window classes of the Chromium browsers and of web
// views are, on this desktop, an element of a Chromium toolkit or one inside
// a web document of a toolkit that is not Gecko's (Firefox, which is no such
// host); a window whose title names Google Chrome or Microsoft Edge ("google
// chrome", "microsoft edge", "msedge", in any case) is one too, whatever its
// toolkit.
bool IsChromiumToolkit(std::string_view toolkit);
bool IsGeckoToolkit(std::string_view toolkit);
bool IsBrowserHostTitle(std::string_view title);
bool IsSlateEditorClassName(std::string_view class_name);
bool IsWysihtml5ClassName(std::string_view class_name);

struct SurfaceInputs {
  bool text_pattern = false;
  int control_type = 0;
  bool has_native_window = false;
  bool browser_host = false;
  bool edit_like = false;
  bool word_document = false;
  std::string_view class_name;
};

// True for a browser Text surface; `reason` (when given) gets the tag.
bool ClassifyFocusSurface(const SurfaceInputs& inputs, std::string* reason = nullptr);
// The inputs of a focus snapshot on this desktop.
SurfaceInputs SurfaceInputsOf(const FocusSnapshot& snapshot);

// "[UIAutomation] %s %s: focus summary (...) reasonTag=%s".
void LogFocusSummary(AutomationContext& context, const Element& element, const char* operation, const char* phase,
                     const char* reason = nullptr);

}  // namespace runner::text_automation
