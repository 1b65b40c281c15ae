#pragma once
// What the focused field of the program in front holds, as the module's
// FocusedSelectionInfo and FocusedTextInfo records take it.
#include <optional>
#include <string>

#include "uiruntime/channel/channel_value.h"

namespace runner::text_automation {

struct AutomationContext;

struct TextInfoRequest {
  int window_before = 0;
  int window_after = 0;
  bool prefer_local_window = false;
  int target_start = -1;
  int target_end = -1;
  std::string anchor_text;
  int anchor_ledger_start = -1;
};

// 0..256000; 1..4095 become 4096.
int ClampWindowSize(int requested);
// The arguments of getFocusedTextInfo (defaults without a map), sizes
// clamped.
TextInfoRequest ReadTextInfoRequest(const uiruntime::ChannelValue& argument);

// null (nullopt) without a focused element, or with the overlay in front
// and no target to go back to.
std::optional<uiruntime::ChannelMap> GetFocusedSelectionInfo(AutomationContext& context);
std::optional<uiruntime::ChannelMap> GetFocusedTextInfo(AutomationContext& context, const TextInfoRequest& request);

}  // namespace runner::text_automation
