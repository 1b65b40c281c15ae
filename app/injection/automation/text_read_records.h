#pragma once
// What a snapshot read of the focused field asks for and what it gives, and
// the reply of a select-by-text call. The request may carry a text the
// caller expects in the field; its string form shows only that text's
// length.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/enums/injection_enums.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/record.h"

namespace app {

struct FocusedTextReadRequestFields {
  static constexpr bool kValueEquality = false;
  FocusedTextReadKind kind = FocusedTextReadKind::selectionOnly;
  // The caret window of a caretWindow read.
  std::optional<std::int64_t> windowBeforeChars{};
  std::optional<std::int64_t> windowAfterChars{};
  bool preferLocalWindow = false;
  // The document range of a targetWindow read; no end means the start.
  std::optional<std::int64_t> targetStart{};
  std::optional<std::int64_t> targetEnd{};
  // Context added to the range's length when the read is sized.
  std::int64_t contextChars = 256;
  // The smallest total read.
  std::int64_t minWindowChars = 512;
  // The largest total read, and the limit the window grows to.
  std::int64_t maxWindowChars = 8192;
  // Where the caller expects a known text to begin; sent only together.
  std::optional<Text> anchorText{};
  std::optional<std::int64_t> anchorLedgerStart{};

  // "FocusedTextReadRequest(kind: ..., window: 48/48, target: 10-20, context:
  // 256, min: 512, max: 8192, anchor: 5 chars@10)".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(FocusedTextReadRequest, kind, windowBeforeChars, windowAfterChars, preferLocalWindow, targetStart,
           targetEnd, contextChars, minWindowChars, maxWindowChars, anchorText, anchorLedgerStart);

// The sizing a targetWindow request may change from its defaults.
struct TargetWindowSizing {
  std::int64_t contextChars = 256;
  std::int64_t minWindowChars = 512;
  std::int64_t maxWindowChars = 8192;
  std::optional<Text> anchorText{};
  std::optional<std::int64_t> anchorLedgerStart{};
};

// A targetWindow read of [targetStart, targetEnd) (targetEnd none: the
// start), not preferring the local window.
FocusedTextReadRequest targetWindowRequest(std::optional<std::int64_t> targetStart,
                                           std::optional<std::int64_t> targetEnd, TargetWindowSizing sizing = {});

struct FocusedTextReadFields {
  static constexpr bool kValueEquality = false;
  // None for a selectionOnly read.
  std::optional<FocusedTextInfo> info{};
  FocusedTextCapabilityMode capability = FocusedTextCapabilityMode::unavailable;
  // The target window had to grow.
  bool widened = false;
  // The window of the read that produced info.
  std::optional<std::int64_t> windowBeforeUsed{};
  std::optional<std::int64_t> windowAfterUsed{};
};
APP_RECORD(FocusedTextRead, info, capability, widened, windowBeforeUsed, windowAfterUsed);

// How the native side reaches the field: the text pattern first, then a
// Win32 edit, then the value pattern.
FocusedTextCapabilityMode capabilityOf(const FocusedTextInfo& info);
FocusedTextCapabilityMode capabilityOf(const FocusedSelectionInfo& info);

struct SelectionByTextResultFields {
  bool selected = false;
  SelectionByTextStrategy strategy = SelectionByTextStrategy::none;
  bool windowAnchoredAttempted = false;
  bool windowWidened = false;
  bool offsetFallbackUsed = false;
  bool exactTextVerified = false;
  bool markerAdjusted = false;
  bool usedWin32Fallback = false;
  bool risky = false;
  // A short code of what happened ("not_found"), never field text.
  std::optional<Text> detail{};
};
APP_RECORD(SelectionByTextResult, selected, strategy, windowAnchoredAttempted, windowWidened, offsetFallbackUsed,
           exactTextVerified, markerAdjusted, usedWin32Fallback, risky, detail);

// The result for a select-by-text call the native side refused.
SelectionByTextResult platformErrorSelectionResult();

}  // namespace app
