/*
 * Keeps the scratchpad's state in a plain field struct, which APP_RECORD ties to the record
 * ScratchpadState. By default it is disabled and idle, with no anchor, focus key or error.
 */
#pragma once
// The dictation scratchpad's state.
#include <cstdint>
#include <optional>

#include "app/store/enums/scratchpad_enums.h"
#include "app/store/records/record.h"

namespace app {

struct ScratchpadStateFields {
  bool enabled = false;
  bool capturing = false;
  ScratchpadPhase phase = ScratchpadPhase::idle;
  std::optional<Text> anchor{};
  // A focus key.
  std::optional<Text> lastFocusKey{};
  std::optional<Text> lastError{};
  std::int64_t completedTransfers = 0;
};
APP_RECORD(ScratchpadState, enabled, capturing, phase, anchor, lastFocusKey, lastError, completedTransfers);

}  // namespace app
