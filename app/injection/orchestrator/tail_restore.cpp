#include "app/injection/orchestrator/tail_restore.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/transcript/transcript_processor.h"
#include "base/text_forms.h"

namespace app {
namespace {

constexpr std::string_view kTag = "TextInjectionOrchestrator";
constexpr std::int64_t kRestoreReadWindow = 512;

std::string number(std::int64_t value) { return std::to_string(value); }
std::string number(const std::optional<std::int64_t>& value) { return value ? number(*value) : "null"; }
std::string flag(bool value) { return value ? "true" : "false"; }

bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

bool collapsedTextField(const std::optional<FocusedTextInfo>& read) {
  return read && (*read)->isTextField && !(*read)->hasSelection();
}

std::optional<std::int64_t> caretOf(const std::optional<FocusedTextInfo>& read) {
  if (!read) return std::nullopt;
  return (*read)->caret;
}

FocusedTextReadRequest restoreReadRequest() {
  return FocusedTextReadRequest({.kind = FocusedTextReadKind::caretWindow,
                                 .windowBeforeChars = kRestoreReadWindow,
                                 .windowAfterChars = kRestoreReadWindow,
                                 .preferLocalWindow = false});
}

std::int64_t distance(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

// The caret stands after the session's tail again, found by its anchor.
TailRestoreOutcome anchoredOutcome(std::string source, std::optional<FocusedTextInfo> restored,
                                   std::optional<std::int64_t> live, std::int64_t planned) {
  const std::optional<std::int64_t> caret = caretOf(restored);
  return TailRestoreOutcome{.effectiveCaret = caret,
                            .source = std::move(source),
                            .read = std::move(restored),
                            .liveCaret = live,
                            .plannedCaret = planned,
                            .anchored = true};
}

std::string anchorForLog(TextView anchor) { return "\"" + base::text_shape(anchor) + "\""; }

}  // namespace

Text tailAnchorOf(TextView trackedBefore) {
  const std::size_t kept = std::min(trackedBefore.size(), TailRestore::kAnchorChars);
  TextView anchor = trackedBefore.substr(trackedBefore.size() - kept);
  const std::size_t lineBreak = anchor.find_last_of(U"\r\n");
  if (lineBreak != TextView::npos && anchor.size() - lineBreak - 1 >= TailRestore::kMinAnchorChars) {
    anchor = anchor.substr(lineBreak + 1);
  }
  return Text(anchor);
}

bool endsAtLineStart(TextView text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == U' ' || text[end - 1] == U'\t')) --end;
  return end > 0 && isLineBreak(text[end - 1]);
}

QCoro::Task<TailRestoreOutcome> TailRestore::restoreTail(PlanningHandoff handoff) {
  if (handoff.reread && handoff.focus) {
    const std::int64_t caret = (*handoff.focus)->caret;
    co_return TailRestoreOutcome{.aborted = false,
                                 .effectiveCaret = caret,
                                 .source = "planning_handoff",
                                 .read = std::move(handoff.focus),
                                 .liveCaret = caret,
                                 .plannedCaret = caret};
  }
  co_return co_await resyncTail(std::move(handoff.focus));
}

QCoro::Task<TailRestoreOutcome> TailRestore::resyncTail(std::optional<FocusedTextInfo> read) {
  const std::optional<std::int64_t> live = caretOf(read);
  // A selection is typed over where it is, and a tracked macro owns the
  // caret: neither is compared with the session's tail.
  if (!collapsedTextField(read) || deps_.macroTracked() || !deps_.transcript.aligned()) {
    co_return TailRestoreOutcome{
        .effectiveCaret = live, .source = "live", .read = std::move(read), .liveCaret = live, .plannedCaret = live};
  }
  const TextContext tracked = deps_.transcript.trackedTextContext();
  const std::int64_t planned = tracked->caretPosition;
  if (liveCaretMatchesPlan(read, planned, tracked)) {
    clearAnchorMisses();
    co_return TailRestoreOutcome{
        .effectiveCaret = live, .source = "live", .read = std::move(read), .liveCaret = live, .plannedCaret = planned};
  }
  if (!tracked->textBeforeCursor.empty()) {
    debug("Tail desync detected \u2014 rebasing to live cursor: plannedCaret=" + number(planned) +
          ", liveCaret=" + number(live));
    deps_.transcript.resetOnFocusChange((*read)->focusKey);
    deps_.transcript.rebaseSessionContext(*read);
    clearAnchorMisses();
    co_return TailRestoreOutcome{.effectiveCaret = live,
                                 .source = "live_rebased",
                                 .read = std::move(read),
                                 .liveCaret = live,
                                 .plannedCaret = planned};
  }
  // A tracked text that is not empty was re-based on above, so the anchor
  // comes from an empty text here and is always too short; the search
  // stays for a tail that a later rule may hand over.
  co_return co_await resyncByAnchor(std::move(read), planned, tracked);
}

QCoro::Task<TailRestoreOutcome> TailRestore::resyncByAnchor(std::optional<FocusedTextInfo> read, std::int64_t planned,
                                                            TextContext tracked) {
  const std::optional<std::int64_t> live = caretOf(read);
  if (!collapsedTextField(read)) {
    co_return TailRestoreOutcome{
        .effectiveCaret = live, .source = "live", .read = std::move(read), .liveCaret = live, .plannedCaret = planned};
  }
  const Text anchor = tailAnchorOf(tracked->textBeforeCursor);
  if (anchor.size() < kMinAnchorChars) {
    debug("Tail resync skipped: plannedCaret=" + number(planned) + ", liveCaret=" + number(live) +
          ", reason=anchor_too_short");
    co_return co_await restorePlannedOffset("anchor_too_short", std::move(read), planned, tracked);
  }
  if (std::optional<TailRestoreOutcome> local = co_await resyncByLocalAnchor(*read, anchor, planned, tracked)) {
    co_return std::move(*local);
  }

  const auto anchorLength = static_cast<std::int64_t>(anchor.size());
  const bool recentMisses = missStreak_ > 1 && lastMissAt_ && deps_.now() - *lastMissAt_ < kMissStreakWindow;
  if (recentMisses && distance(planned, *live) > kCaretTolerance) {
    warning("Tail resync bypassed after repeated anchor misses: plannedCaret=" + number(planned) +
            ", liveCaret=" + number(live) + ", streak=" + std::to_string(missStreak_) +
            ", reason=anchor_not_found_backoff");
    co_return co_await restorePlannedOffset("anchor_not_found_backoff", std::move(read), planned, tracked);
  }
  SelectionByTextQuery query;
  query.text = anchor;
  query.start =
      std::clamp<std::int64_t>(planned - anchorLength - kAnchorSearchLead, 0, std::max<std::int64_t>(planned, 0));
  query.windowBefore = kAnchorSearchWindow;
  query.windowAfter = kAnchorSearchWindow;
  const Outcome<SelectionByTextResult> selected = co_await deps_.automation.setSelectionByText(std::move(query))();
  if (!selected.ok() || !selected.value()->selected) {
    countAnchorMiss();
    warning("Tail resync failed: plannedCaret=" + number(planned) + ", liveCaret=" + number(live) +
            ", reason=anchor_not_found, anchor=" + anchorForLog(anchor));
    co_return co_await restorePlannedOffset("anchor_not_found", std::move(read), planned, tracked);
  }

  // From here on the field holds the search's selection: the planned offset
  // is tried with the read that shows it (or with none), never with the
  // earlier collapsed read, whose re-base would type over the selection.
  std::optional<FocusedTextInfo> check = co_await deps_.read(restoreReadRequest());
  const auto holdsAnchor = [&anchor](const Text& text) { return !text.empty() && TextView(text).ends_with(anchor); };
  const bool verified =
      check && (holdsAnchor((*check)->selectedText()) || holdsAnchor((*check)->nativeSelectedText.value_or(Text()))) &&
      distance((*check)->selectionEnd, planned) <= kCaretTolerance;
  if (!verified) co_return co_await restorePlannedOffset("selection_verify_failed", std::move(check), planned, tracked);

  const std::int64_t end = (*check)->selectionEnd;
  if (!(co_await deps_.automation.setSelection(end, end)()).ok()) {
    co_return co_await restorePlannedOffset("collapse_failed", std::move(check), planned, tracked);
  }
  std::optional<FocusedTextInfo> restored = co_await deps_.read(restoreReadRequest());
  if (!liveCaretMatchesPlan(restored, planned, tracked)) {
    co_return co_await restorePlannedOffset("collapse_verify_failed", std::move(restored), planned, tracked);
  }
  debug("Tail resync verified: plannedCaret=" + number(planned) + ", liveCaret=" + number(live) +
        ", restoredCaret=" + number(caretOf(restored)) + ", anchor=" + anchorForLog(anchor));
  clearAnchorMisses();
  co_return anchoredOutcome("tail_anchor", std::move(restored), live, planned);
}

QCoro::Task<std::optional<TailRestoreOutcome>> TailRestore::resyncByLocalAnchor(const FocusedTextInfo& read,
                                                                                TextView anchor, std::int64_t planned,
                                                                                const TextContext& tracked) {
  const TextView text = read->text;
  const auto anchorLength = static_cast<std::int64_t>(anchor.size());
  std::optional<std::int64_t> best;
  for (std::size_t at = text.find(anchor); at != TextView::npos; at = text.find(anchor, at + 1)) {
    const std::int64_t end = read->toDocumentOffset(static_cast<std::int64_t>(at) + anchorLength);
    if (!best || distance(end, planned) < distance(*best, planned)) best = end;
  }
  if (!best || distance(*best, planned) > kLocalAnchorReach) co_return std::nullopt;
  const std::int64_t live = read->caret;
  if (!(co_await deps_.automation.setSelection(*best, *best)()).ok()) {
    debug("Local tail-anchor collapse failed: plannedCaret=" + number(planned) + ", liveCaret=" + number(live) +
          ", collapseOffset=" + number(*best));
    co_return std::nullopt;
  }
  std::optional<FocusedTextInfo> restored = co_await deps_.read(restoreReadRequest());
  if (!liveCaretMatchesPlan(restored, planned, tracked)) co_return std::nullopt;
  debug("Tail resync recovered via local window anchor: plannedCaret=" + number(planned) + ", liveCaret=" +
        number(live) + ", restoredCaret=" + number(caretOf(restored)) + ", anchor=" + anchorForLog(anchor));
  co_return anchoredOutcome("local_tail_anchor", std::move(restored), live, planned);
}

void TailRestore::countAnchorMiss() {
  const auto now = deps_.now();
  missStreak_ = lastMissAt_ && now - *lastMissAt_ <= kMissStreakWindow ? missStreak_ + 1 : 1;
  lastMissAt_ = now;
}

void TailRestore::clearAnchorMisses() {
  missStreak_ = 0;
  lastMissAt_.reset();
}

QCoro::Task<TailRestoreOutcome> TailRestore::restorePlannedOffset(std::string reason,
                                                                  std::optional<FocusedTextInfo> read,
                                                                  std::int64_t planned, TextContext tracked) {
  const std::optional<std::int64_t> live = caretOf(read);
  if (read && isBrowserOffsetUnsafe(*read, reason)) {
    warning("Tail restore rejected planned offset on browser surface: plannedCaret=" + number(planned) +
            ", liveCaret=" + number(live) + ", windowed=" + flag((*read)->windowed) +
            ", preciseOffsets=" + flag((*read)->preciseOffsets) + ", reason=" + reason);
    const std::string rejected = "planned_offset_rejected:" + reason;
    std::optional<FocusedTextInfo> rebased = rebaseToLiveCaret(read, rejected, planned, tracked);
    co_return rebasedOrAborted(std::move(read), std::move(rebased), rejected, live, live, planned);
  }
  const Outcome<Unit> collapsed = co_await deps_.automation.setSelection(planned, planned)();
  if (!collapsed.ok()) {
    warning("Tail restore failed: plannedCaret=" + number(planned) + ", liveCaret=" + number(live) +
            ", reason=offset_restore_failed, previousReason=" + reason);
    const std::string failed = "offset_restore_failed:" + reason;
    std::optional<FocusedTextInfo> rebased = rebaseToLiveCaret(read, failed, planned, tracked);
    co_return rebasedOrAborted(std::move(read), std::move(rebased), failed, live, live, planned);
  }
  std::optional<FocusedTextInfo> restored = co_await deps_.read(restoreReadRequest());
  const std::optional<std::int64_t> restoredCaret = caretOf(restored);
  if (liveCaretMatchesPlan(restored, planned, tracked)) {
    warning("Tail resync recovered via planned offset: plannedCaret=" + number(planned) +
            ", liveCaret=" + number(live) + ", restoredCaret=" + number(restoredCaret) + ", reason=" + reason);
    co_return TailRestoreOutcome{.effectiveCaret = restoredCaret,
                                 .source = "planned_offset",
                                 .read = std::move(restored),
                                 .liveCaret = live,
                                 .plannedCaret = planned};
  }
  warning("Tail restore failed: plannedCaret=" + number(planned) + ", liveCaret=" + number(live) +
          ", restoredCaret=" + number(restoredCaret) + ", selected=" +
          (restored ? number((*restored)->selectionStart) + "-" + number((*restored)->selectionEnd) : "null") +
          ", reason=offset_restore_verify_failed, previousReason=" + reason);
  const std::string unverified = "offset_restore_verify_failed:" + reason;
  std::optional<FocusedTextInfo> standing = restored ? std::move(restored) : std::move(read);
  std::optional<FocusedTextInfo> rebased = rebaseToLiveCaret(standing, unverified, planned, tracked);
  const std::optional<std::int64_t> abortCaret = restoredCaret ? restoredCaret : live;
  co_return rebasedOrAborted(std::move(standing), std::move(rebased), unverified, live, abortCaret, planned);
}

TailRestoreOutcome TailRestore::rebasedOrAborted(std::optional<FocusedTextInfo> read,
                                                 std::optional<FocusedTextInfo> rebased, std::string reason,
                                                 std::optional<std::int64_t> live,
                                                 std::optional<std::int64_t> abortCaret, std::int64_t planned) {
  if (rebased) {
    const std::int64_t caret = (*rebased)->caret;
    return TailRestoreOutcome{.effectiveCaret = caret,
                              .source = "live_rebased",
                              .read = std::move(rebased),
                              .liveCaret = live,
                              .plannedCaret = planned};
  }
  return TailRestoreOutcome{.aborted = true,
                            .effectiveCaret = abortCaret,
                            .reason = std::move(reason),
                            .source = "abort",
                            .read = std::move(read),
                            .liveCaret = live,
                            .plannedCaret = planned};
}

std::optional<FocusedTextInfo> TailRestore::rebaseToLiveCaret(const std::optional<FocusedTextInfo>& read,
                                                              const std::string& reason, std::int64_t planned,
                                                              const TextContext& tracked) {
  if (!collapsedTextField(read) || tracked->textBeforeCursor.empty()) return std::nullopt;
  const std::int64_t live = (*read)->caret;
  const std::int64_t drift = live > planned ? live - planned : planned - live;
  if (drift > kMaxRebaseDrift) return std::nullopt;
  const Text after = (*read)->textAfterCaret();
  if (!std::all_of(after.begin(), after.end(), isEcmaSpace)) return std::nullopt;
  deps_.transcript.resetOnFocusChange((*read)->focusKey);
  deps_.transcript.rebaseSessionContext(*read);
  warning("Tail restore recovered by rebasing to live caret: plannedCaret=" + number(planned) +
          ", liveCaret=" + number(live) + ", drift=" + number(drift) + ", reason=" + reason);
  return read;
}

bool TailRestore::liveCaretMatchesPlan(const std::optional<FocusedTextInfo>& read, std::int64_t planned,
                                       const TextContext& tracked) const {
  if (!collapsedTextField(read)) return false;
  const FocusedTextInfo& info = *read;
  const Text& text = info->text;
  const std::int64_t live = info->caret;
  // Unclamped: a caret outside the read cannot be compared by its text.
  const std::int64_t index = live - info->sliceBase();
  const auto length = static_cast<std::int64_t>(text.size());
  const bool liveAtLineStart = index >= 1 && index <= length && isLineBreak(text[index - 1]);
  const TextView before = tracked->textBeforeCursor;
  if (liveAtLineStart != endsAtLineStart(before)) return false;
  if ((live > planned ? live - planned : planned - live) < kCaretTolerance) return true;
  if (index < 1 || index > length) return false;
  if (index < kCaretTolerance || static_cast<std::int64_t>(before.size()) < kCaretTolerance) return false;
  const TextView window = TextView(text).substr(index - kCaretTolerance, kCaretTolerance);
  return window == before.substr(before.size() - kCaretTolerance);
}

bool TailRestore::isBrowserOffsetUnsafe(const FocusedTextInfo& read, const std::string& reason) {
  if (read->windowed && !read->preciseOffsets) return true;
  if (!read->textPattern) return false;
  return reason == "anchor_too_short" || reason == "selection_verify_failed" || reason == "collapse_failed" ||
         reason == "collapse_verify_failed" || reason.starts_with("anchor_not_found");
}

void TailRestore::debug(const std::string& line) const { deps_.logging.debug(line, kTag); }
void TailRestore::warning(const std::string& line) const { deps_.logging.warning(line, kTag, LogDetails{}); }

}  // namespace app
