#pragma once
// What the check after planning hands on to the next stages of an
// injection: the plan to carry out (made again when the caret moved while
// it was planned), its line-start flag, and the read the next stages use.
// The caret signature is what "the caret moved" means: the read's caret,
// selection, field and surface, never its text.
#include <cstdint>
#include <optional>

#include "app/injection/plan/injection_plan.h"
#include "app/store/records/focused_text_records.h"

namespace app {

struct CaretSignature {
  Text focusKey{};
  std::optional<std::int64_t> rootWindowHandle{};
  std::int64_t caretPosition = 0;
  std::int64_t selectionStart = 0;
  std::int64_t selectionEnd = 0;
  bool isTextWindowed = false;
  std::int64_t textSliceStartOffset = 0;
  bool textWindowClippedStart = false;
  bool textWindowClippedEnd = false;
  bool hasPreciseSelectionOffsets = false;
  bool supportsTextPattern = false;
  bool supportsValuePattern = false;
  bool supportsWin32Edit = false;
  bool canSetSelection = false;
  bool canReplaceSelection = false;
  bool isBrowserTextPatternSurface = false;

  static CaretSignature of(const FocusedTextInfo& read);
  bool operator==(const CaretSignature&) const = default;
};

struct PlanningHandoff {
  InjectionPlan plan{};
  bool preplanLastWasNewline = false;
  // The read the next stages use.
  std::optional<FocusedTextInfo> focus{};
  // A fresh read was taken after planning.
  bool reread = false;
  // The caret moved again after the plan was made anew.
  bool movedTwice = false;
};

}  // namespace app
