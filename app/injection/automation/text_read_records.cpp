/*
 * Builds the string form of a read request, fills in ready-made requests and results, and derives
 * a field's capability from its flags. The helpers keep no state, and the string form gives ranges
 * and sizes without the anchor's text.
 */
#include "app/injection/automation/text_read_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(FocusedTextReadRequest);
APP_RECORD_INSTANCE(FocusedTextRead);
APP_RECORD_INSTANCE(SelectionByTextResult);

namespace {

void appendOptional(std::string& out, const std::optional<std::int64_t>& value) {
  if (value) {
    appendValue(out, *value);
  } else {
    out += "none";
  }
}

// A template because the two info records share the flag names but not a type. The first set flag
// wins: with textPattern and win32Edit both true the result is textPattern.
template <class Read>
FocusedTextCapabilityMode capabilityOfFlags(const Read& read) {
  if (read->textPattern) return FocusedTextCapabilityMode::textPattern;
  if (read->win32Edit) return FocusedTextCapabilityMode::win32Edit;
  if (read->valuePattern) return FocusedTextCapabilityMode::valuePatternFull;
  return FocusedTextCapabilityMode::unavailable;
}

}  // namespace

void FocusedTextReadRequestFields::appendOwnString(std::string& out) const {
  out += "FocusedTextReadRequest(kind: ";
  appendValue(out, kind);
  out += ", window: ";
  // With 48 before and no after, this part reads 48/none.
  appendOptional(out, windowBeforeChars);
  out += '/';
  appendOptional(out, windowAfterChars);
  out += ", target: ";
  appendOptional(out, targetStart);
  out += '-';
  appendOptional(out, targetEnd);
  out += ", context: ";
  appendValue(out, contextChars);
  out += ", min: ";
  appendValue(out, minWindowChars);
  out += ", max: ";
  appendValue(out, maxWindowChars);
  out += ", anchor: ";
  // A text of size 5 expected at 10 gives 5 chars@10; a start without a text is not shown and
  // gives none.
  if (anchorText) {
    out += std::to_string(anchorText->size());
    out += " chars@";
    appendOptional(out, anchorLedgerStart);
  } else {
    out += "none";
  }
  out += ')';
}

FocusedTextReadRequest targetWindowRequest(std::optional<std::int64_t> targetStart,
                                           std::optional<std::int64_t> targetEnd, TargetWindowSizing sizing) {
  // The caret window fields stay unset, since they belong to a caretWindow read. sizing is this
  // function's own copy, so its anchor text can be moved out.
  return FocusedTextReadRequest({.kind = FocusedTextReadKind::targetWindow,
                                 .preferLocalWindow = false,
                                 .targetStart = targetStart,
                                 .targetEnd = targetEnd,
                                 .contextChars = sizing.contextChars,
                                 .minWindowChars = sizing.minWindowChars,
                                 .maxWindowChars = sizing.maxWindowChars,
                                 .anchorText = std::move(sizing.anchorText),
                                 .anchorLedgerStart = sizing.anchorLedgerStart});
}

FocusedTextCapabilityMode capabilityOf(const FocusedTextInfo& info) { return capabilityOfFlags(info); }
FocusedTextCapabilityMode capabilityOf(const FocusedSelectionInfo& info) { return capabilityOfFlags(info); }

SelectionByTextResult platformErrorSelectionResult() {
  // Flags not named here keep their false defaults, so the result claims no fallback and no
  // verified text.
  return SelectionByTextResult({.selected = false,
                                .strategy = SelectionByTextStrategy::none,
                                .risky = true,
                                .detail = Text(U"platform_exception")});
}

}  // namespace app
