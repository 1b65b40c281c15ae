#pragma once
// The three selection methods of the automation channel: setSelection
// (document offsets, verified), setSelectionByText (a text inside a window
// read around the caret or a target) and selectNearestPlaceholder (the next
// or previous placeholder in a window around the caret).
#include <optional>
#include <string>
#include <variant>

#include "runner/text_automation/selection/selection_environment.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/channel/method_result.h"

namespace runner::text_automation {

struct SetSelectionRequest {
  int start = 0;
  int end = 0;
  // Present when the call passed a string (possibly empty).
  std::optional<std::u32string> expected_text;
};

struct SelectByTextRequest {
  std::u32string text;
  int start = -1;
  int window_before = 0;
  int window_after = 0;
  int target_start = -1;
  int target_end = -1;
  std::u32string anchor_text;
  int anchor_ledger_start = -1;
};

struct NearestPlaceholderRequest {
  bool forward = true;
  int window_before = 0;
  int window_after = 0;
  int max_passes = 1;
};

// The arguments, or the error that answers them before anything is read
// from the field.
std::variant<SetSelectionRequest, uiruntime::MethodResult> DecodeSetSelection(const uiruntime::ChannelValue& argument);
std::variant<SelectByTextRequest, uiruntime::MethodResult> DecodeSelectByText(const uiruntime::ChannelValue& argument);
std::variant<NearestPlaceholderRequest, uiruntime::MethodResult> DecodeNearestPlaceholder(
    const uiruntime::ChannelValue& argument);

uiruntime::MethodResult RunSetSelection(SelectionEnvironment& env, const SetSelectionRequest& request);

// What setSelectionByText answers, whether or not it selected.
struct SelectionByTextResult {
  bool selected = false;
  std::string strategy = "none";
  bool window_anchored_attempted = false;
  bool window_widened = false;
  bool offset_fallback_used = false;
  bool exact_text_verified = false;
  bool marker_adjusted = false;
  bool used_win32_fallback = false;
  bool risky = false;
  std::string detail = "not_attempted";
  uiruntime::ChannelValue toValue() const;
};
SelectionByTextResult RunSelectByText(SelectionEnvironment& env, const SelectByTextRequest& request);

// The field description of the selected placeholder, or null.
uiruntime::ChannelValue RunSelectNearestPlaceholder(SelectionEnvironment& env,
                                                    const NearestPlaceholderRequest& request);

}  // namespace runner::text_automation
