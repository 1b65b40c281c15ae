#pragma once
// The check the write methods make after typing or pasting: the focused
// field's document and selection read again, bounded (80 ms by every
// caller). A read that overruns its bound answers an empty record: a busy
// program never holds a method up for longer, and a late answer is never
// taken for a fresh one.
#include <chrono>
#include <string>

#include "runner/text_automation/accessibility.h"

namespace runner::text_automation {

struct AutomationContext;

struct SelectionInfo {
  bool valid = false;
  std::string document_text;  // UTF-8
  std::string selected_text;  // UTF-8
  int selection_start = 0;
  int selection_end = 0;
  bool operator==(const SelectionInfo&) const = default;
};

inline constexpr std::chrono::milliseconds kSelectionReadBound{80};
// The bound of every other call.
inline constexpr std::chrono::milliseconds kAccessibilityCallBound{1000};

// The document and selection of `focused`; valid when a selection or caret
// was found.
bool ReadSelectionFromText(Accessibility& accessibility, const Element& focused, SelectionInfo& info);
// Of the element focused in the active window.
SelectionInfo ReadFocusedSelectionInfo(AutomationContext& context);
SelectionInfo GetSelectionInfoViaWorker(AutomationContext& context,
                                        std::chrono::milliseconds timeout = kSelectionReadBound);

}  // namespace runner::text_automation
