#include "runner/text_automation/write/clipboard_paste.h"

#include <algorithm>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/focus/focus_guard.h"
#include "runner/text_automation/focus/input_helpers.h"
#include "runner/text_automation/text_log.h"
#include "runner/text_automation/write/landing.h"
#include "runner/text_automation/write/line_breaks.h"

namespace runner::text_automation {
namespace {

const char* prefixOf(PasteVariant variant) {
  return variant == PasteVariant::Insertion ? "insertText" : "replaceSelection";
}

// The plain text of a clipboard snapshot, for the failure line's
// description (never quoted).
std::optional<std::string> snapshotText(const std::optional<ClipboardSnapshot>& snapshot) {
  if (!snapshot) return std::nullopt;
  for (const auto& [type, bytes] : snapshot->formats) {
    if (type.rfind("text/plain", 0) == 0) return std::string(bytes.begin(), bytes.end());
  }
  return std::nullopt;
}

// The newline preservation fix: the break after the selection is taken into
// it, so the paste replaces it and carries it back. Its length, 0 when no
// fix applies. `selection` is the selection check's read, which a
// replacement has made already; an insertion makes it here, only once it
// has a break that the fix may preserve.
int preserveFollowingBreak(AutomationContext& context, const PasteRequest& request, FieldSelection& selection,
                           const std::u32string& normalized) {
  const char* prefix = prefixOf(request.variant);
  const InsertSurface& surface = request.field->surface;
  const bool insertion = request.variant == PasteVariant::Insertion;
  if (insertion && !HasLineBreak(normalized)) {
    context.log.NativeLogPrintf("[UIAutomation] insertText: No newlines in text, skipping selection query");
    return 0;
  }
  if (surface.own_process || surface.edit_like || surface.word) {
    if (insertion) {
      context.log.NativeLogPrintf("[UIAutomation] insertText: Skipping newline preservation fix (editLike=%d, wordDocument=%d)",
                                  surface.edit_like, surface.word);
    } else if (selection.valid) {
      context.log.NativeLogPrintf(
          "[UIAutomation] replaceSelection: Skipping newline preservation fix (editLike=%d, wordDocument=%d, "
          "normalizedLen=%zu)",
          surface.edit_like, surface.word, normalized.size());
    } else {
      context.log.NativeLogPrintf("[UIAutomation] replaceSelection: Could not get selection info for newline check");
    }
    return 0;
  }
  if (insertion && request.field->element) selection = BoundedSelectionCheck(context);
  if (!selection.valid) {
    context.log.NativeLogPrintf("[UIAutomation] %s: Could not get selection info for newline check", prefix);
    return 0;
  }
  if (insertion && selection.collapsed()) {
    context.log.NativeLogPrintf("[UIAutomation] insertText: No selection, skipping newline check");
    return 0;
  }
  const int n = AdjacentNewlineLength(selection.document, selection.end);
  if (n < 1) return 0;
  context.log.NativeLogPrintf("[UIAutomation] %s: Found adjacent newline (%d chars) at position %d", prefix, n,
                              selection.end);
  if (!SelectDocumentRange(context, request.field->element, selection.start, selection.end + n)) {
    // Without the widened selection the break stays in the field: appending
    // it would add a second one.
    context.log.NativeLogPrintf("[UIAutomation] %s: Failed to extend selection (%d-%d did not read back); break not appended",
                                prefix, selection.start, selection.end + n);
    return 0;
  }
  context.log.NativeLogPrintf("[UIAutomation] %s: Extended selection to include newline (%d-%d)", prefix,
                              selection.start, selection.end + n);
  return n;
}

}  // namespace

PasteOutcome ClipboardPaste(AutomationContext& context, const PasteRequest& request) {
  PasteOutcome outcome;
  const char* prefix = prefixOf(request.variant);
  const bool insertion = request.variant == PasteVariant::Insertion;
  const InsertSurface& surface = request.field->surface;
  const Element& element = request.field->element;

  context.log.NativeLogPrintf(insertion ? "[UIAutomation] Using clipboard paste strategy"
                                        : "[UIAutomation] replaceSelection: Using clipboard paste");
  // Every program on this desktop takes LF for a line break.
  std::u32string normalized = ToLfOnly(request.text);
  context.log.NativeLogPrintf(insertion ? "[UIAutomation] Normalized text: %zu -> %zu chars (own_process=%d)"
                                        : "[UIAutomation] replaceSelection: Normalized text: %zu -> %zu chars (own_process=%d)",
                              request.text.size(), normalized.size(), surface.own_process);
  if (insertion && HasLineBreak(normalized)) {
    context.log.NativeLogPrintf("[UIAutomation] insertText clipboard newlines: source[%s] clipboard[%s]",
                                TextShapeSignature(request.text).c_str(), TextShapeSignature(normalized).c_str());
  }

  FieldSelection checked = !insertion && element ? BoundedSelectionCheck(context) : FieldSelection{};
  static const FieldSelection kUnread;
  const FieldSelection& before = !insertion ? checked : request.before != nullptr ? *request.before : kUnread;
  outcome.reads_back = before.valid;
  // A busy field can miss the selection read's short bound and still give
  // its text: that tells when the paste has landed, where the fetch alone
  // does not (a browser takes a paste a moment after fetching it, and drops
  // it when the clipboard changed meanwhile).
  const std::optional<std::u32string> text_before =
      element && !outcome.reads_back ? ReadFieldText(context, element) : std::nullopt;
  const int n = preserveFollowingBreak(context, request, checked, normalized);
  const std::u32string landed_text = normalized;
  if (n > 0) {
    normalized.append(checked.document, static_cast<std::size_t>(checked.end), static_cast<std::size_t>(n));
    context.log.NativeLogPrintf("[UIAutomation] %s: Appended newline to replacement, now %zu chars", prefix,
                                normalized.size());
  }

  bool lead_space = false;
  if (insertion && !surface.own_process && surface.wysihtml5 && normalized.size() > 1 && normalized[0] == U' ' &&
      normalized[1] != U' ' && normalized[1] != U'\t') {
    normalized.erase(0, 1);
    lead_space = true;
    context.log.NativeLogPrintf("[UIAutomation] insertText: wysihtml5 surface — stripped leading space, will keystroke-prefix");
  }

  const std::optional<ClipboardSnapshot> prior = context.clipboard.snapshot();
  if (!prior) {
    context.log.NativeLogPrintf("[UIAutomation] %s: clipboard content could not be read; it cannot be put back", prefix);
  }
  if (!context.clipboard.setText(base::u32_to_utf8(normalized))) {
    const std::optional<std::string> prior_text = snapshotText(prior);
    const int prior_len = prior_text ? static_cast<int>(base::utf8_to_u32(*prior_text).size()) : -1;
    // The user's clipboard by its shape: it may hold a patient's details.
    const std::string described = prior_text ? DescribeTextForLog(*prior_text) : std::string();
    context.log.NativeLogPrintf(
        "[UIAutomation] injection_failed strategy=clipboard_paste operation_id=%llu%s clipboard_open_ok=%d "
        "clipboard_set_ok=0 attempted_len=%zu prior_clipboard_len=%d prior_clipboard_preview=\"%s\"",
        static_cast<unsigned long long>(request.operation_id), insertion ? "" : " surface=replace_selection",
        prior ? 1 : 0, normalized.size(), prior_len, described.c_str());
    return outcome;
  }

  auto putBack = [&] {
    if (prior) outcome.restored = context.clipboard.restore(*prior);
    if (prior && !outcome.restored) {
      context.log.NativeLogPrintf("[UIAutomation] %s: clipboard not put back (it changed meanwhile or refused)", prefix);
    }
  };

  SleepWithinDeadline(context, request.deadline, std::chrono::milliseconds(2));
  if (!RestoreTargetIfDrifted(context, request.target, insertion ? "insertText pre-paste" : "replaceSelection pre-paste")) {
    putBack();
    return outcome;
  }
  if (lead_space) {
    context.log.NativeLogPrintf("[UIAutomation] insertText: wysihtml5 surface — sending leading space via SendKeysText before paste");
    SendKeysText(context, " ");
    SleepWithinDeadline(context, request.deadline, std::chrono::milliseconds(8));
  }
  if (insertion) {
    context.log.NativeLogPrintf("[UIAutomation] Sending Ctrl+V (operation_id=%llu strategy=clipboard_paste)",
                                static_cast<unsigned long long>(request.operation_id));
  }
  outcome.sent = PressKeyChord(context, kVirtualKeyV, KeyModifiers{.ctrl = true});
  if (!outcome.sent) {
    context.log.NativeLogPrintf("[UIAutomation] %s: Ctrl+V could not be sent", prefix);
    putBack();
    return outcome;
  }
  SleepWithinDeadline(context, request.deadline, std::chrono::milliseconds(20));
  if (!insertion) {
    context.log.NativeLogPrintf("[UIAutomation] replaceSelection strategy=clipboard_paste operation_id=%llu",
                                static_cast<unsigned long long>(request.operation_id));
  }

  // The paste has landed when the text stands where the selection was; a
  // field whose selection cannot be read back has taken it once it fetched
  // the text and its text changed (where that can be read).
  auto landed = [&] {
    if (!outcome.reads_back) {
      if (!context.clipboard.textFetched()) return false;
      if (!text_before) return true;
      const std::optional<std::u32string> now = ReadFieldText(context, element);
      return now && *now != *text_before;
    }
    const std::optional<std::u32string> now = ReadFieldText(context, element);
    return now && InsertionStandsAt(*now, 0, landed_text, before.start, kLandingSlack);
  };
  const AutomationClock::time_point wait_start = context.clock.now();
  bool seen = WaitForLanding(context, landed, kLandingWait);
  if (!seen && AwaitPasteFetch(context, prefix)) seen = WaitForLanding(context, landed, kLandingWait);
  outcome.landed = seen && outcome.reads_back;
  putBack();
  context.log.NativeLogPrintf("[UIAutomation] %s: paste %s (reads_back=%d landing_wait_ms=%lld clipboard_restored=%d)",
                              prefix, seen ? "landed" : "NOT seen", outcome.reads_back,
                              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         context.clock.now() - wait_start)
                                                         .count()),
                              outcome.restored);

  if (n > 0) {
    context.log.NativeLogPrintf("[UIAutomation] %s: Moving caret back %d chars (past appended newline)", prefix, n);
    for (int i = 0; i < n; ++i) PressKeyChord(context, kVirtualKeyLeft, {});
    SleepWithinDeadline(context, request.deadline, std::chrono::milliseconds(5));
  }
  return outcome;
}

}  // namespace runner::text_automation
