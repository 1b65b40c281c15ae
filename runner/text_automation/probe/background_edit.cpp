#include "runner/text_automation/probe/background_edit.h"

#include <algorithm>
#include <chrono>

#include "base/utf.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/editing_document.h"
#include "runner/text_automation/probe/probe_log.h"
#include "runner/text_automation/probe/probe_reads.h"
#include "runner/text_automation/probe/probe_tree.h"
#include "runner/text_automation/reads/field_document.h"
#include "runner/text_automation/reads/focus_snapshot.h"
#include "runner/text_automation/write/clipboard_paste.h"
#include "runner/text_automation/write/write_field.h"

namespace runner::text_automation {

using uiruntime::ChannelMap;

namespace {

constexpr std::chrono::milliseconds kBeforePaste{30};
constexpr std::chrono::milliseconds kPasteWait{250};
constexpr std::chrono::milliseconds kRestoreRetryWait{60};
constexpr std::chrono::milliseconds kPostRestoreSettle{30};
constexpr int kRestoreAttempts = 4;

ChannelMap fail(ChannelMap result, const std::string& message) {
  result.set("ok", false);
  result.set("error", message);
  return result;
}

struct DocumentState {
  int length = -1;
  int selection_start = -1;
  int selection_end = -1;
};

DocumentState readState(Accessibility& accessibility, const Element& element) {
  DocumentState state;
  if (IsPasswordField(accessibility, element)) return state;
  const std::optional<EditingDocument> document = EditingDocument::Read(accessibility, element);
  if (!document) return state;
  state.length = document->length();
  if (const std::optional<DocumentSelection> selection = ReadDocumentSelection(accessibility, *document, element)) {
    state.selection_start = selection->start;
    state.selection_end = selection->end;
  }
  return state;
}

}  // namespace

const char* CaretReasonFor(int old_selection_start, int p, int q) {
  if (old_selection_start < 0) return "no_old_selection";
  if (old_selection_start >= q) return "after_target";
  if (old_selection_start > p) return "inside_target_clamped_to_end";
  return "before_target";
}

int DesiredCaret(int old_selection_start, int p, int q, int delta, int length_after_paste) {
  int caret = old_selection_start;
  if (old_selection_start < 0 || (old_selection_start > p && old_selection_start < q)) {
    caret = q + delta;
  } else if (old_selection_start >= q) {
    caret = old_selection_start + delta;
  }
  caret = std::max(caret, 0);
  if (length_after_paste >= 0) caret = std::min(caret, length_after_paste);
  return caret;
}

ChannelMap RunBackgroundEditSimulation(AutomationContext& context, const Element& element, const std::string& target,
                                       const std::string& replacement, const std::string& trigger) {
  Accessibility& accessibility = context.accessibility;
  const std::u32string target_chars = base::utf8_to_u32(target);
  const std::u32string replacement_chars = base::utf8_to_u32(replacement);
  ChannelMap result;
  result.set("trigger", trigger);
  result.set("target", target);
  result.set("replacement", replacement);
  result.set("targetLength", static_cast<std::int32_t>(target_chars.size()));
  result.set("replacementLength", static_cast<std::int32_t>(replacement_chars.size()));
  if (!element) return fail(std::move(result), "no focused element");
  if (target_chars.empty()) return fail(std::move(result), "target is empty");
  const auto started = context.clock.now();

  TargetSearch search = FindTargetInTree(accessibility, element, target_chars);
  const auto searched_count = static_cast<std::int32_t>(search.searched.size());
  result.set("searchedCount", searched_count);
  result.set("searched", std::move(search.searched));
  result.set("resolvedTarget", search.found);
  if (!search.found) {
    return fail(std::move(result),
                "target not present in focused element or any descendant (it may have already been replaced — "
                "re-check the target text)");
  }
  const Element& resolved = search.element;
  const int control_type = ElementControlType(accessibility, resolved);
  result.set("resolvedDepth", search.depth);
  result.set("controlType", control_type);
  result.set("controlTypeName", ControlTypeName(control_type));
  if (const auto attributes = accessibility.attributes(resolved)) {
    result.set("className", ElementClassName(accessibility, resolved));
  }
  if (!accessibility.interfaces(resolved).text || IsPasswordField(accessibility, resolved)) {
    return fail(std::move(result), "TextPattern not available");
  }
  const std::optional<EditingDocument> document = EditingDocument::Read(accessibility, resolved);
  if (!document) return fail(std::move(result), "get_DocumentRange failed");

  const int length_before = document->length();
  result.set("textLengthBefore", length_before);
  int old_start = -1;
  int old_end = -1;
  if (const std::optional<DocumentSelection> selection = ReadDocumentSelection(accessibility, *document, resolved)) {
    old_start = selection->start;
    old_end = selection->end;
  }
  result.set("oldSelStart", old_start);
  result.set("oldSelEnd", old_end);

  const std::size_t at = std::u32string_view(document->characters()).find(target_chars);
  if (at == std::u32string_view::npos) return fail(std::move(result), "FindText hr=0x00000000 (target not found)");
  const int p = static_cast<int>(at);
  const int q = p + static_cast<int>(target_chars.size());
  result.set("targetStart", p);
  result.set("targetEnd", q);

  const SelectRangeResult selected = SelectRangeViaUia(context, resolved, p, q);
  result.set("selectTarget", SelectResultToMap(selected));
  if (!selected.ok) return fail(std::move(result), "SelectRangeViaUia(target) failed: " + selected.error);

  const int predicted_delta = static_cast<int>(replacement_chars.size()) - (q - p);
  result.set("predictedDelta", predicted_delta);
  result.set("caretReason", CaretReasonFor(old_start, p, q));

  // The user's clipboard goes back once the field has taken the paste.
  const std::optional<ClipboardSnapshot> users_clipboard = context.clipboard.snapshot();
  const bool clipboard_ok = context.clipboard.setText(replacement);
  result.set("clipboardOk", clipboard_ok);
  if (!clipboard_ok) return fail(std::move(result), "SetClipboard failed");

  context.pause(kBeforePaste);
  const bool sent = context.keys.pressKey(kVirtualKeyV, KeyModifiers{.ctrl = true});
  result.set("pasteSent", true);
  context.pause(kPasteWait);
  result.set("pasteWaitMs", static_cast<std::int32_t>(kPasteWait.count()));
  if (sent) {
    WaitForLanding(
        context,
        [&] {
          if (context.clipboard.textFetched()) return true;
          const std::optional<EditingDocument> now = EditingDocument::Read(accessibility, resolved);
          return now && now->length() == length_before + predicted_delta &&
                 std::u32string_view(now->characters()).substr(static_cast<std::size_t>(p)).starts_with(replacement_chars);
        },
        kLandingWait);
  }
  const bool restored = users_clipboard && context.clipboard.restore(*users_clipboard);
  result.set("clipboardRestored", restored);

  const int length_after_paste = readState(accessibility, resolved).length;
  result.set("lenAfterPaste", length_after_paste);
  const int delta = length_after_paste >= 0 ? length_after_paste - length_before : predicted_delta;
  result.set("delta", delta);
  result.set("insertedLen", delta + (q - p));
  const int desired = DesiredCaret(old_start, p, q, delta, length_after_paste);
  result.set("desiredCaret", desired);

  SelectRangeResult restore;
  int attempts = 0;
  for (; attempts < kRestoreAttempts;) {
    if (attempts > 0) context.pause(kRestoreRetryWait);
    restore = SelectRangeViaUia(context, resolved, desired, desired);
    ++attempts;
    if (restore.ok && restore.actual_start == desired && restore.actual_end == desired) break;
  }
  result.set("restoreCaret", SelectResultToMap(restore));
  result.set("restoreAttempts", attempts);
  result.set("restoreRetryWaitMs", static_cast<std::int32_t>(kRestoreRetryWait.count()));
  context.pause(kPostRestoreSettle);
  result.set("postRestoreSettleMs", static_cast<std::int32_t>(kPostRestoreSettle.count()));

  const DocumentState after = readState(accessibility, resolved);
  result.set("textLengthAfter", after.length);
  result.set("actualSelStart", after.selection_start);
  result.set("actualSelEnd", after.selection_end);
  const bool length_matches = length_before >= 0 && after.length >= 0 && after.length == length_before + predicted_delta;
  const bool normalized = length_after_paste >= 0 && delta != predicted_delta;
  const bool caret_landed = after.selection_start == desired && after.selection_end == desired;
  const bool ok = selected.ok && restore.ok && caret_landed;
  result.set("lengthMatches", length_matches);
  result.set("normalized", normalized);
  result.set("caretLanded", caret_landed);
  result.set("ok", ok);
  const long long duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(context.clock.now() - started).count();
  result.set("durationMs", static_cast<std::int32_t>(duration));
  ProbeLog(context.log,
           "bpeSim trigger=%s resolvedDepth=%d searched=%zu found=[%d,%d) sel.ok=%d predDelta=%d actDelta=%d "
           "normalized=%d desiredCaret=%d lenBefore=%d lenAfter=%d caretActual=[%d,%d) overallOk=%d durMs=%lld",
           trigger.c_str(), search.depth, static_cast<std::size_t>(searched_count), p, q, selected.ok,
           predicted_delta, delta, normalized, desired, length_before, after.length, after.selection_start,
           after.selection_end, ok, duration);
  return result;
}

}  // namespace runner::text_automation
