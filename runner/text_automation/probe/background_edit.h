#pragma once
// A rehearsal of a background correction on the focused field: the target
// text found in the element or below it, selected, replaced by a paste of
// the replacement (Ctrl+V), the user's caret put where it belongs now that
// the text around it changed length, and lengths and caret checked; every
// step measured in one map. The user's clipboard is put back once the paste
// has landed, as for every paste of the text automation.
#include <string>

#include "runner/text_automation/accessibility.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::text_automation {

struct AutomationContext;

// Why the caret goes where it goes, from the selection start before the
// edit (-1: none measured) and the target [p, q).
const char* CaretReasonFor(int old_selection_start, int p, int q);
// Where the caret goes after the target [p, q) became `delta` characters
// longer: kept before the target, moved by delta after it, at the end of
// the inserted text when it was inside or unknown; at least 0, at most the
// length after the paste when that is known (>= 0).
int DesiredCaret(int old_selection_start, int p, int q, int delta, int length_after_paste);

uiruntime::ChannelMap RunBackgroundEditSimulation(AutomationContext& context, const Element& element,
                                                  const std::string& target, const std::string& replacement,
                                                  const std::string& trigger);

}  // namespace runner::text_automation
