#pragma once
// How the caret is put back after a background apply: the restore mode the
// applier uses, and the caret base it predicts from (the apply read's
// caret, or a fresher caret-window caret within limits that keep a stale
// or jumping caret out).
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/enums/injection_enums.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class PostEditScheduler;

class ApplyCaretChoice {
 public:
  static constexpr std::int64_t kForcePredictedTailBelow = 97;
  static constexpr std::int64_t kForwardLimit = 128;
  static constexpr std::int64_t kBackwardLimit = 64;
  static constexpr std::int64_t kNearEditEnd = 25;

  // The selection start when text is selected, else the caret.
  static std::int64_t liveCaret(const FocusedTextInfo& read);
  // Counts and logs a skipRestore choice.
  static CaretRestoreMode chooseMode(PostEditScheduler& service, bool activeSelection, const FocusedTextInfo& read,
                                     bool workPending, std::int64_t tailAdvance, const std::string& dispatchId);
  static std::int64_t chooseCaret(std::optional<std::int64_t> window, std::int64_t editEnd, bool browserSurface,
                                  std::int64_t rangeReadCaret, bool textPattern);
  // `window` is the caret-window read's caret, none when it gave none.
  static std::int64_t chooseBase(PostEditScheduler& service, const FocusedTextInfo& read,
                                 std::optional<std::int64_t> window, std::int64_t editEnd,
                                 const std::string& dispatchId);
};

}  // namespace app
