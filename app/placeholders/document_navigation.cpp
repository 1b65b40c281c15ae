// Navigation between placeholders of the focused field, tracked macro or
// not: the windowed reads it is built on, the native nearest-placeholder
// selection, next and previous with their wraps, acceptance with its
// deletion check, and the native Tab entry. Every selection ends in
// selectAndTrack, which believes a selection only once a read shows it.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/placeholders/macro_range.h"
#include "app/placeholders/placeholder_service.h"
#include "app/placeholders/placeholder_tokens.h"
#include "app/placeholders/selected_placeholder_checks.h"
#include "base/text_forms.h"

namespace app {

namespace {

constexpr std::string_view kTag = "Placeholder";
// The cap for each side of a windowed read. The widening loops double towards it and stop once a
// further read could not reach more text.
constexpr std::int64_t kMaxWindow = 256000;
constexpr std::int64_t kBaselineWindow = 8192;
constexpr std::chrono::milliseconds kStepSettle{30};
// The failure code that acceptance turns into success: the placeholder was accepted, and finding
// no further one nearby is a normal end. The Tab entry passes the same failure on to its caller
// instead.
constexpr std::string_view kNoNearbyCode = "no_nearby_placeholder";

// A window of a read round a tracked macro: within [0, 256000], then at
// least 16000.
std::int64_t clampMacroWindow(std::int64_t value) {
  return std::clamp<std::int64_t>(std::clamp<std::int64_t>(value, 0, kMaxWindow), 16000, kMaxWindow);
}

using Stopwatch = std::optional<std::chrono::steady_clock::time_point>;

std::string num(std::int64_t value) { return std::to_string(value); }
const char* boolText(bool value) { return value ? "true" : "false"; }
Text labelOrToken(const PlaceholderMatch& match) { return match->label.empty() ? match->text : match->label; }
// The success test comes first, so failure() is read only on a result that holds one.
bool isCode(const Outcome<Unit>& result, std::string_view code) { return !result.ok() && result.failure().code() == code; }
Outcome<Unit> noNearby() {
  return makeFailure<NoNearbyPlaceholderFailure>("No nearby placeholder found within the navigation budget");
}
Outcome<Unit> noTextInfo() { return makeFailure<UnknownFailure>("Could not get text info"); }
Outcome<Unit> unverified(const PlaceholderMatch& match) {
  return makeFailure<UnknownFailure>("Could not verify selection for placeholder " + base::text_shape(labelOrToken(match)));
}

// A windowed slice whose last brace or bracket marker is cut at its end.
bool sliceCutsMarker(TextView text) {
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t lastOpen = -1;
  std::int64_t lastClose = -1;
  // Only the last opening and the last closing pair matter. In "a}} {{b}}" they stand at 4 and 7,
  // so the slice is whole; in "x {{name" the opening is at 2 and the closing stays -1, so the
  // marker is cut. A marker cut at the start of the slice, such as "name}} x", is not reported by
  // this test.
  for (std::int64_t i = 0; i + 1 < length && i <= length - 2; ++i) {
    if (text[static_cast<std::size_t>(i)] == U'{' && text[static_cast<std::size_t>(i + 1)] == U'{') lastOpen = i;
    if (text[static_cast<std::size_t>(i)] == U'}' && text[static_cast<std::size_t>(i + 1)] == U'}') lastClose = i;
  }
  if (lastOpen >= 0 && lastClose < lastOpen) return true;
  // A "[" with no "]" before the end of its line (or of the slice).
  bool open = false;
  for (const char32_t c : text) {
    if (c == U'[') open = true;
    if (c == U']') open = false;
    // A line break ends the search for the closing bracket. An ordinary "[" left open on its line
    // therefore counts as cut too, which costs the caller a wider read but loses no marker.
    if (open && (c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029')) return true;
  }
  return open;
}

bool sliceContains(const FocusedTextInfo& info, std::int64_t start, std::int64_t end) {
  // Start and end are document offsets, while the slice may begin later in the document. With a
  // base of 100 and 50 characters, 120 to 150 lies inside and 120 to 151 does not.
  const std::int64_t base = info->sliceBase();
  return start >= base && end <= base + static_cast<std::int64_t>(info->text.size());
}

bool navigable(bool isTextField, bool textPattern, bool valuePattern, bool win32Edit, bool canSetSelection) {
  // Being a text field is not enough: the element must also offer at least one of the ways to read
  // or select its text. The Tab entry answers with a full disarm when this fails.
  return isTextField && (textPattern || valuePattern || win32Edit || canSetSelection);
}

}  // namespace

bool FieldPlaceholderService::isWordDocumentFocus(const std::optional<FocusedTextInfo>& info) {
  // Word's document area is recognised by its window class inside the focus key. Callers use this
  // to leave out whole-field reads and the document walk, which are slow there. Without a read the
  // answer is false.
  return info && (*info)->focusKey.find(U"class:_WwG") != Text::npos;
}

void FieldPlaceholderService::logTiming(const std::string& key, Stopwatch stopwatch, const std::string& context,
                                        bool forward) {
  // Callers that measure nothing pass an empty stopwatch, which makes this and logOutcome do
  // nothing, so they need no test of their own.
  if (!stopwatch) return;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *stopwatch).count();
  deps_.logging.debug(key + "=" + num(ms) + " (forward=" + boolText(forward) + " context=" + context + ")", kTag);
}

void FieldPlaceholderService::logOutcome(Stopwatch stopwatch, const std::string& outcome, bool forward) {
  logTiming("total_navigation_ms", stopwatch, outcome, forward);
}

void FieldPlaceholderService::detectDictatedFill(const FocusedTextInfo& info) {
  // This may publish a changed macro, so navigation calls it before it looks for markers. Callers
  // that still need the pending placeholder copy it beforehand, because the check works on the
  // same fill state.
  if (auto filled = fills_.checkPendingFill(info, trackedMacro_)) publish(*filled);
}

void FieldPlaceholderService::updateMacroAfterEdit(std::int64_t start, std::int64_t oldLength, const Text& text,
                                                   const Text& label) {
  if (!trackedMacro_) return;
  // Start and length describe the replaced range as it was before the edit. The macro is published
  // only when the edit led to an updated one, and without a tracked macro nothing happens.
  if (auto updated = applyFillToTrackedMacro(*trackedMacro_, start, oldLength, text, label, deps_.logging)) {
    publish(*updated);
  }
}

void FieldPlaceholderService::setCurrentFromMatch(const PlaceholderMatch& documentMatch) {
  if (!trackedMacro_) return;
  if (auto synced = syncedCurrentIndex(*trackedMacro_, documentMatch)) publish(*synced);
}

// ---- Reads ----

QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::readAroundCaret(std::int64_t after,
                                                                                     std::int64_t before) {
  // The parameters are ordered after, before, while readField takes before, after; keep this in
  // mind when calling either. The loop widens both sides while the slice cuts a marker at its end,
  // for at most five reads: 14000 on each side grows to 28000, 56000, 112000 and 224000.
  std::optional<FocusedTextInfo> last;
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::optional<FocusedTextInfo> read = co_await readField(before, after);
    // A failed read ends the search with no result, even when an earlier, narrower read succeeded.
    // Callers that want to keep the narrower read hold on to it themselves.
    if (!read) co_return std::nullopt;
    if (!(*read)->windowed || !sliceCutsMarker((*read)->text)) co_return read;
    last = std::move(read);
    const std::int64_t widerBefore = std::min(before * 2, kMaxWindow);
    const std::int64_t widerAfter = std::min(after * 2, kMaxWindow);
    // Both sides are at the cap, so another round would ask for the same window again.
    if (widerBefore == before && widerAfter == after) break;
    before = widerBefore;
    after = widerAfter;
  }
  // The marker still looks cut here. With text beyond both ends the slice is returned as it is;
  // only a slice that reaches one end of the field, outside Word, is followed by a read of the
  // whole field.
  if ((*last)->textWindowClippedStart && (*last)->textWindowClippedEnd) co_return last;
  if (isWordDocumentFocus(last)) co_return last;
  std::optional<FocusedTextInfo> whole = co_await readField();
  // If the whole read fails, the cut slice is still better than nothing, since complete markers in
  // it can be used.
  co_return whole ? whole : last;
}

QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::readForNavigation(bool forward) {
  if (!trackedMacro_) {
    // Without a macro the window leans in the direction of travel, with a smaller part behind the
    // caret. Only the leading side grows below: 120000, then 240000, then 256000, where the loop
    // returns what it has.
    std::int64_t after = forward ? 120000 : 28000;
    std::int64_t before = forward ? 28000 : 120000;
    std::optional<FocusedTextInfo> previous;
    for (int attempt = 0; attempt < 6; ++attempt) {
      std::optional<FocusedTextInfo> read = co_await readAroundCaret(after, before);
      // A wider read that fails falls back to the narrower one before it; on the first round that
      // is no result.
      if (!read) co_return previous;
      const bool clipped = forward ? (*read)->textWindowClippedEnd : (*read)->textWindowClippedStart;
      // Widening stops when the whole field was read, when no text is cut off in the direction of
      // travel, or when the slice already covers that direction for the current selection.
      if (!(*read)->windowed || !clipped ||
          sliceCoversDirection(*read, forward, trackedMacro_, lastSelection_, deps_.logging)) {
        co_return read;
      }
      std::int64_t& side = forward ? after : before;
      if (side >= kMaxWindow) co_return read;
      side = std::min(side * 2, kMaxWindow);
      previous = std::move(read);
    }
    co_return previous;
  }
  const auto range = nominalMacroRange(*trackedMacro_);
  // Without a nominal range there is nothing to size a window by, so the read is made without one.
  if (!range) co_return co_await readField();
  const MacroReadWindows windows = macroReadWindows(*range);
  std::optional<FocusedTextInfo> read = co_await readAroundCaret(windows.after, windows.before);
  if (read && (!(*read)->windowed || sliceContains(*read, range->start, range->end))) co_return read;
  // The first slice missed part of the macro, as can happen when the caret is not where the last
  // selection ended. The second try is symmetric and covers half the macro plus a margin on each
  // side: a macro of 50000 characters gives (50000 + 16001) / 2 = 33000. Its result is returned
  // without another containment test.
  const std::int64_t both = clampMacroWindow((range->end - range->start + 16000 + 1) / 2);
  co_return co_await readAroundCaret(both, both);
}

FieldPlaceholderService::MacroReadWindows FieldPlaceholderService::macroReadWindows(const MacroRange& range) const {
  // The last selection's end stands in for the caret. For a macro from 1000 to 41000 with that end
  // at 11000, the windows are 18000 before and 38000 after. Without a last selection the anchor is
  // the macro's start, so before becomes 8000 and is raised to 16000.
  const std::int64_t anchor = lastSelection_ ? lastSelection_->end : range.start;
  return {.before = clampMacroWindow(anchor - range.start + 8000), .after = clampMacroWindow(range.end - anchor + 8000)};
}

QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::readAroundRange(std::int64_t end,
                                                                                     std::int64_t start) {
  // This one takes the end before the start. The window lies round the caret, not round the range,
  // so the method suits the moment after a selection was set there. The length is limited before
  // the margin is added; a range of 20 characters gives 104, raised to 512, and the loop doubles
  // from there up to 8192.
  std::int64_t window = std::clamp<std::int64_t>(std::clamp<std::int64_t>(end - start, 0, 1048576) + 84, 512, 8192);
  std::optional<FocusedTextInfo> previous;
  while (true) {
    std::optional<FocusedTextInfo> read = co_await readField(window, window);
    if (!read) co_return previous;
    if (!(*read)->windowed || sliceContains(*read, start, end)) co_return read;
    // A non-empty selection inside the slice is enough for the caller to judge, even when it is
    // not the expected range: a wider window would show the same selection. At the largest window
    // the read is returned whatever it holds.
    const bool selectionInside = (*read)->selectionEnd > (*read)->selectionStart &&
                                 sliceContains(*read, (*read)->selectionStart, (*read)->selectionEnd);
    if (selectionInside || window >= 8192) co_return read;
    window = std::min<std::int64_t>(window * 2, 8192);
    previous = std::move(read);
  }
}

QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::readForAccept() {
  std::int64_t before = kBaselineWindow;
  std::int64_t after = kBaselineWindow;
  std::optional<FocusedTextInfo> read;
  // The read for a tracked macro is sized by the macro, the other one by the caret. In both cases
  // the window sizes are kept, because the loop below continues from them.
  const std::optional<MacroRange> range = trackedMacro_ ? nominalMacroRange(*trackedMacro_) : std::nullopt;
  if (range) {
    // The widening below doubles the windows of the macro-range read.
    const MacroReadWindows windows = macroReadWindows(*range);
    before = windows.before;
    after = windows.after;
    read = co_await readForNavigation(true);
  } else {
    read = co_await readAroundCaret(after, before);
  }
  // The selection to accept must lie inside the read.
  for (int widening = 0; widening < 5 && read; ++widening) {
    const FocusedTextInfo& info = *read;
    // Without a selection there is nothing to accept, and a whole read holds everything, so
    // widening could not help either.
    if (!info->windowed || !info->hasSelection() || sliceContains(info, info->selectionStart, info->selectionEnd)) {
      co_return read;
    }
    // The first round is let through even at the cap, because the windows kept here were not
    // necessarily the ones last read with. Starting from 8192, five doublings run through 16384,
    // 32768, 65536 and 131072 and end at the cap.
    if (widening > 0 && before >= kMaxWindow && after >= kMaxWindow) break;
    before = std::min(before * 2, kMaxWindow);
    after = std::min(after * 2, kMaxWindow);
    std::optional<FocusedTextInfo> wider = co_await readField(before, after);
    // A failed wider read keeps the earlier one, so the result can still be a slice that does not
    // hold the whole selection.
    if (!wider) break;
    read = std::move(wider);
  }
  co_return read;
}

QCoro::Task<std::optional<FocusedSelectionInfo>> FieldPlaceholderService::probeSelection() {
  auto probing = deps_.textAutomation().getFocusedSelectionInfo();
  const Outcome<std::optional<FocusedSelectionInfo>> probe = co_await probing();
  // A failed call and an answer without a selection look the same to callers; both mean that the
  // probe cannot decide anything.
  if (!probe.ok()) co_return std::nullopt;
  co_return probe.value();
}

QCoro::Task<bool> FieldPlaceholderService::documentHasPlaceholders() {
  // While navigation is active one read near the caret answers the question, so markers farther
  // away are not reported. Otherwise the loop below searches outwards until it finds one or runs
  // out of text.
  const bool active = tabInterceptActive_ || trackedMacro_.has_value();
  if (active) {
    const std::optional<FocusedTextInfo> read = co_await readAroundCaret(4096, 4096);
    co_return read && !findPlaceholderMatches((*read)->text).empty();
  }
  std::int64_t before = 14000;
  std::int64_t after = 14000;
  for (int attempt = 0; attempt < 6; ++attempt) {
    const std::optional<FocusedTextInfo> read = co_await readAroundCaret(after, before);
    // An empty text ends the search with no, the same as a failed read; neither is retried with a
    // wider window.
    if (!read || (*read)->text.empty()) co_return false;
    if (!findPlaceholderMatches((*read)->text).empty()) co_return true;
    if (!(*read)->windowed) co_return false;
    if (!(*read)->textWindowClippedStart && !(*read)->textWindowClippedEnd) co_return false;
    // Only a side with text beyond it grows. When both are clipped the six rounds read 14000,
    // 28000, 56000, 112000, 224000 and 256000 on each side.
    const std::int64_t widerBefore = (*read)->textWindowClippedStart ? std::min(before * 2, kMaxWindow) : before;
    const std::int64_t widerAfter = (*read)->textWindowClippedEnd ? std::min(after * 2, kMaxWindow) : after;
    // Neither side could grow, so the next round would repeat the same read.
    if (widerBefore == before && widerAfter == after) co_return false;
    before = widerBefore;
    after = widerAfter;
  }
  co_return false;
}

QCoro::Task<bool> FieldPlaceholderService::isFocusOnPendingPlaceholderField() {
  const auto& key = fills_.recordedFocusKey();
  // The recorded key alone is not enough: there must also be a fill or a pending placeholder that
  // belongs to it. Testing this first saves the field read when nothing is recorded.
  if (!key || (fills_.filled().empty() && !fills_.pending())) co_return false;
  const std::optional<FocusedTextInfo> read = co_await readField();
  co_return read && (*read)->focusKey == *key;
}

// ---- Selection ----

QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::selectNearestPlaceholderNatively(bool forward) {
  // The larger window lies in the direction of travel. Note the order of the call below, which
  // takes after before before.
  const int before = forward ? 4096 : 12288;
  const int after = forward ? 12288 : 4096;
  auto selecting = deps_.textAutomation().selectNearestPlaceholder(forward, after, before, 2);
  const Outcome<std::optional<FocusedTextInfo>> answer = co_await selecting();
  if (!answer.ok() || !answer.value()) {
    deps_.logging.warning(std::string("Native placeholder selection returned no result (forward=") +
                              boolText(forward) + ", before=" + num(before) + ", after=" + num(after) + ")",
                          kTag, LogDetails{});
    co_return std::nullopt;
  }
  const FocusedTextInfo& info = *answer.value();
  // The answer is believed only if its selection is itself a placeholder. Otherwise the result is
  // none, and callers go on as if no selection had been made.
  const std::optional<PlaceholderMatch> match = placeholderMatchForRead(info);
  if (!match) {
    deps_.logging.warning("Native placeholder selection returned a non-placeholder selection: selectedText=" +
                              base::text_shape(info->selectedText()) +
                              ", nativeSelectedText=" + base::text_shape(info->nativeSelectedText.value_or(Text())),
                          kTag, LogDetails{});
    co_return std::nullopt;
  }
  // Offsets that are not precise hold only within the local text. Storing them as the last
  // selection or as the pending placeholder would point later reads and fills at the wrong place
  // in the document, so only the selection itself is used and still counts as a success.
  if (!info->preciseOffsets) {
    deps_.logging.debug(
        "Native placeholder selection used local-only offsets; skipping pending/global selection anchoring", kTag);
  } else {
    lastSelection_ = LastSelection{info->selectionStart, info->selectionEnd};
    setCurrentFromMatch(*match);
    fills_.recordPendingFromSelection(info, *match);
  }
  deps_.logging.info("Native placeholder selection succeeded for " + base::text_shape((*match)->text) + " at " +
                         num(info->selectionStart) + "-" + num(info->selectionEnd),
                     kTag);
  co_return info;
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::selectNearestWithFallback(FocusedTextInfo info, bool forward,
                                                                             NativeSelectOptions options) {
  // Fill detection compares against text, so it runs only when the caller asks for it. Callers
  // whose info was built from a selection probe, not from a field read, turn it off.
  if (options.refreshBaseline) detectDictatedFill(info);
  const auto began = std::chrono::steady_clock::now();
  const std::optional<FocusedTextInfo> native = co_await selectNearestPlaceholderNatively(forward);
  if (options.recordTiming) logTiming("native_select_ms", began, "document_native_select", forward);
  if (native) {
    // A placeholder was found, so the remembered place without one no longer holds. The Tab
    // intercept is armed so that the following Tab comes back here.
    forgetNoNearbyFingerprint();
    armTabIntercept();
    logOutcome(options.stopwatch, "document_native_select_success", forward);
    co_return Unit{};
  }
  if (isWordDocumentFocus(info)) {
    deps_.logging.warning("Skipping the slow document fallback after the native selection failed in Word", kTag,
                          LogDetails{});
    logOutcome(options.stopwatch, options.noMatchOutcome, forward);
    // Recording the place is optional because some callers record it themselves or treat the
    // missing neighbour as a normal end.
    if (options.recordPassThrough) rearm_.recordTemporaryPassThrough(info, forward);
    co_return noNearby();
  }
  // Outside Word the full navigation takes over. Without a tracked macro it waits and tries the
  // native selection once more before it walks the document's markers.
  auto searching = forward ? nextPlaceholder() : previousPlaceholder();
  const Outcome<Unit> searched = co_await std::move(searching);
  logOutcome(options.stopwatch,
             searched.ok() ? "document_non_word_fallback_success" : "document_non_word_fallback_failure", forward);
  co_return searched;
}

QCoro::Task<bool> FieldPlaceholderService::selectByText(Text token, std::int64_t start) {
  // The start is a hint for which occurrence is meant, and the search window extends 8192
  // characters to each side.
  SelectionByTextQuery query{.text = token, .start = start, .windowBefore = 8192, .windowAfter = 8192};
  auto selecting = deps_.textAutomation().setSelectionByText(std::move(query));
  const Outcome<SelectionByTextResult> reply = co_await selecting();
  if (!reply.ok() || !reply.value()->selected) co_return false;
  const std::optional<FocusedTextInfo> read = co_await readField();
  // The last selection is taken from what the field shows, not from the requested position. If
  // this read fails the answer is still true, so a caller that needs the exact place has to check
  // it, as selectAndTrack does.
  if (read) lastSelection_ = LastSelection{(*read)->selectionStart, (*read)->selectionEnd};
  co_return true;
}

QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::selectByPosition(std::int64_t start,
                                                                                      std::int64_t end, Text token) {
  // The token goes along as the text expected at that position, so stale offsets are not meant to
  // select something else.
  auto selecting = deps_.textAutomation().setSelection(start, end, token);
  const Outcome<Unit> selected = co_await selecting();
  if (!selected.ok()) co_return std::nullopt;
  // The field may report the new selection late, so a mismatch is read a second time after a
  // pause. Only a read that shows the token selected updates the last selection; otherwise the
  // result is none and the stored selection stays as it was.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) co_await sleepFor(deps_.scheduler, kSelectionSettle);
    std::optional<FocusedTextInfo> read = co_await readAroundRange(end, start);
    if (read && selectionMatchesPlaceholder(start, end, token, *read)) {
      lastSelection_ = LastSelection{(*read)->selectionStart, (*read)->selectionEnd};
      co_return read;
    }
  }
  co_return std::nullopt;
}

QCoro::Task<bool> FieldPlaceholderService::selectAndTrack(PlaceholderMatch match, FocusedTextInfo info) {
  // The match counts from the start of the slice, selections count from the start of the document.
  // With a base of 1000, a marker at 20 to 28 is selected at 1020 to 1028.
  const std::int64_t base = info->sliceBase();
  const std::int64_t start = base + match->start;
  const std::int64_t end = base + match->end;
  const Text token = match->text;
  std::optional<FocusedTextInfo> verified;
  // Selecting by text comes first because it can still find the token after offsets have drifted.
  // Its weakness is a repeated token, which the checks below look for.
  const bool found = co_await selectByText(token, start);
  if (found) {
    std::optional<FocusedTextInfo> read = co_await readAroundRange(end, start);
    if (read && (*read)->selectionStart < (*read)->selectionEnd) {
      const Text native = (*read)->nativeSelectedText.value_or(Text());
      const Text stripped = stripListMarker(native);
      // The native text can carry a list marker or surrounding spaces that the token lacks, so it
      // is compared raw and stripped. The text cut from the slice is the third chance, for fields
      // whose native text is absent or differs.
      const bool matched = native == token || Text(trimSpace(stripped)) == token || (*read)->selectedText() == token;
      deps_.logging.debug("ACCEPT_DIAG _selectAndTrack FindText verify: native=" + base::text_shape(native) +
                              ", expected=" + base::text_shape(token) + ", textMatched=" + boolText(matched) +
                              ", pos=" + num((*read)->selectionStart) + "-" + num((*read)->selectionEnd) +
                              " (expected " + num(start) + "-" + num(end) +
                              "), drift=" + num((*read)->selectionStart - start),
                          kTag);
      if (matched) {
        // The right text may be selected at the wrong occurrence. When the same token stands
        // nearby the match proves nothing, so the result is dropped and the position decides
        // instead.
        const bool ambiguous =
            isAmbiguousPlaceholderToken((*read)->toLocalOffset((*read)->selectionStart),
                                        (*read)->toLocalOffset(start), token, (*read)->text);
        if (ambiguous) {
          deps_.logging.debug("ACCEPT_DIAG _selectAndTrack: ambiguous token (duplicate nearby), rejecting FindText result",
                              kTag);
        } else {
          // The stored selection is where the token really was found, which may differ from the
          // computed start by the drift logged above.
          lastSelection_ = LastSelection{(*read)->selectionStart, (*read)->selectionEnd};
          verified = std::move(read);
        }
      }
    }
  }
  if (!verified) {
    deps_.logging.debug("ACCEPT_DIAG _selectAndTrack: FindText path failed, falling back to position-based selection at " +
                            num(start) + "-" + num(end),
                        kTag);
    verified = co_await selectByPosition(start, end, token);
    if (!verified) {
      // This read only supplies the details for the warning. The macro's current index and the
      // pending placeholder stay untouched on failure.
      const std::optional<FocusedTextInfo> report = co_await readAroundRange(end, start);
      const std::string selected = report ? num((*report)->selectionStart) + "-" + num((*report)->selectionEnd) : "-";
      deps_.logging.warning("Failed to verify placeholder selection for " + base::text_shape(labelOrToken(match)) + " at " +
                                num(start) + "-" + num(end) + " (selected=" + selected +
                                ", selectedText=" + base::text_shape(report ? (*report)->selectedText() : Text()) +
                                ", nativeSelectedText=" +
                                base::text_shape(report ? (*report)->nativeSelectedText.value_or(Text()) : Text()) + ")",
                            kTag, LogDetails{});
      co_return false;
    }
  }
  // The macro works with document offsets, so the slice-local match is shifted by the base before
  // it is looked up.
  setCurrentFromMatch(shiftPlaceholderMatch(match, base));
  // The pending record keeps the text, length and base from before the selection, together with
  // the focus key of the verified read. Later fill detection needs that earlier state to recognise
  // what was typed or dictated over the token.
  fills_.recordPending(info->text, end, token, (*verified)->focusKey, match->label, start,
                       static_cast<std::int64_t>(info->text.size()), base);
  co_return true;
}

// ---- Next and previous ----

// Without a tracked macro the field's own nearest placeholder is tried
// first; an answer when that settles the navigation.
QCoro::Task<std::optional<Outcome<Unit>>> FieldPlaceholderService::navigateNativelyFirst(bool forward) {
  // The pause applies to macro navigation too. The macro is tested only after it, so one that was
  // tracked or dropped during the wait is taken into account.
  co_await sleepFor(deps_.scheduler, kStepSettle);
  if (trackedMacro_) co_return std::nullopt;
  const std::optional<FocusedTextInfo> baseline = co_await readField(kBaselineWindow, kBaselineWindow);
  if (!baseline) {
    deps_.logging.warning("Could not get baseline focused text info for native navigation", kTag, LogDetails{});
    // A missing baseline settles the navigation with a failure. An empty answer would send the
    // caller on to the document walk, which needs a read as well.
    co_return noTextInfo();
  }
  // Detection has to run before the native selection, which on success records a new pending
  // placeholder over the old one.
  detectDictatedFill(*baseline);
  const std::optional<FocusedTextInfo> native = co_await selectNearestPlaceholderNatively(forward);
  if (native) {
    armTabIntercept();
    co_return Outcome<Unit>(Unit{});
  }
  if (isWordDocumentFocus(baseline)) {
    deps_.logging.warning("Skipping the slow document fallback after the native selection failed in Word", kTag,
                          LogDetails{});
    co_return noNearby();
  }
  // An empty answer means that nothing is settled: the caller continues with its own read and
  // marker search.
  co_return std::nullopt;
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::nextPlaceholder() {
  deps_.logging.info("nextPlaceholder() called", kTag);
  std::optional<Outcome<Unit>> native = co_await navigateNativelyFirst(true);
  if (native) co_return std::move(*native);
  std::optional<FocusedTextInfo> read = co_await readForNavigation(true);
  if (!read) {
    deps_.logging.warning("Could not get focused text info for navigation", kTag, LogDetails{});
    co_return noTextInfo();
  }
  // Copied before fill detection, which may change the stored state. The end of this copy is used
  // below to move past the place just filled.
  const std::optional<PendingPlaceholder> pending = fills_.pending();
  detectDictatedFill(*read);
  deps_.logging.info("Got text info: " + num(static_cast<std::int64_t>((*read)->text.size())) +
                         " chars, caret=" + num((*read)->caret) + ", sel=" + num((*read)->selectionStart) + "-" +
                         num((*read)->selectionEnd),
                     kTag);
  std::int64_t selStart = (*read)->selectionStart;
  std::int64_t selEnd = (*read)->selectionEnd;
  // A selection of 0 to 0 is taken as unreported when an earlier one is known, and the last known
  // selection takes its place. Without one the caret decides below.
  if (selStart == 0 && selEnd == 0 && lastSelection_) {
    selStart = lastSelection_->start;
    selEnd = lastSelection_->end;
  }
  // Searching from the selection's end leaves out the marker that is selected now. An end of 0
  // falls back to the reported caret.
  std::int64_t origin = selEnd > 0 ? selEnd : (*read)->caret;
  const bool selected = selStart < selEnd;
  std::vector<PlaceholderMatch> markers = navigationPlaceholders(*read, selected ? selEnd : origin,
                                                                 selected ? selStart : origin, trackedMacro_,
                                                                 deps_.logging);
  if (markers.empty()) {
    // During macro navigation an empty text or an element that is no text field is treated as a
    // passing state. The failure leaves the Tab intercept armed, so the next Tab can try again,
    // whereas the ordinary path below would disarm it.
    if (tabInterceptActive_ && trackedMacro_ && (!(*read)->isTextField || (*read)->text.empty())) {
      deps_.logging.warning("Transient no-placeholder read while macro navigation is active; retaining Tab intercept "
                            "(focusKey=" + focusKeyForLog((*read)->focusKey) + ", isTextField=" +
                                boolText((*read)->isTextField) + ", textLength=" +
                                num(static_cast<std::int64_t>((*read)->text.size())) + ")",
                            kTag, LogDetails{});
      co_return makeFailure<UnknownFailure>("Focused field changed during placeholder navigation");
    }
    if (trackedMacro_) {
      deps_.logging.info("No placeholders found but macro active — retrying after UIA refresh (textLength=" +
                             num(static_cast<std::int64_t>((*read)->text.size())) + ")",
                         kTag);
      // One more read after a pause, for a field whose reported text lags behind. It replaces the
      // first only if the text differs, since equal text would give the same markers, and only if
      // markers are found in it.
      co_await sleepFor(deps_.scheduler, std::chrono::milliseconds(150));
      std::optional<FocusedTextInfo> retry = co_await readForNavigation(true);
      if (retry && (*retry)->text != (*read)->text) {
        auto again = navigationPlaceholders(*retry, selected ? selEnd : origin, selected ? selStart : origin,
                                            trackedMacro_, deps_.logging);
        if (!again.empty()) {
          deps_.logging.info("Retry found " + num(static_cast<std::int64_t>(again.size())) + " placeholders in " +
                                 num(static_cast<std::int64_t>((*retry)->text.size())) + "-char text (was " +
                                 num(static_cast<std::int64_t>((*read)->text.size())) + " chars)",
                             kTag);
          read = std::move(retry);
          markers = std::move(again);
        }
      }
    }
    if (markers.empty()) {
      deps_.logging.info("No placeholders found in text: " + base::text_shape((*read)->text), kTag);
      // With no marker left navigation is over: Tab goes back to its usual meaning, and the call
      // succeeds without selecting anything.
      disarmTabIntercept();
      co_return Unit{};
    }
  }
  const FocusedTextInfo& info = *read;
  deps_.logging.info("Found " + num(static_cast<std::int64_t>(markers.size())) + " placeholders", kTag);
  // The reported caret can lag behind the placeholder handled last. With a pending range of 100 to
  // 110 and a caret of 104 the search starts at 110, so that placeholder is not chosen again.
  if (pending && origin < pending->end) {
    deps_.logging.debug("Advancing past pending placeholder end " + num(pending->end) +
                            " (OS caret=" + num(info->caret) + ")",
                        kTag);
    origin = pending->end;
  }
  // Markers count from the slice, while the selection and the pending range count from the
  // document. Tests between markers and the selection therefore use the local values, and tests
  // against the pending range add the base to the marker.
  const std::int64_t base = info->sliceBase();
  const std::int64_t localOrigin = info->toLocalOffset(origin);
  const std::int64_t localStart = info->toLocalOffset(selStart);
  const std::int64_t localEnd = info->toLocalOffset(selEnd);
  deps_.logging.debug("Next placeholder from caret position: " + num(origin) + " (local=" + num(localOrigin) +
                          ", sliceBase=" + num(base) + ", sel: " + num(selStart) + "-" + num(selEnd) + ")",
                      kTag);
  const PlaceholderMatch* target = nullptr;
  // The first hit is taken, so this relies on the markers being in document order, as do the wraps
  // that use the front or back of the list.
  for (const PlaceholderMatch& marker : markers) {
    if (marker->start < localOrigin) continue;
    if (selected && marker->start <= localStart && marker->end >= localEnd) continue;
    if (pending && base + marker->start == pending->start && base + marker->end == pending->end) {
      const bool onIt = selected ? (selStart < pending->end && selEnd > pending->start)
                                 : (origin >= pending->start && origin <= pending->end);
      if (onIt) continue;
    }
    target = &marker;
    break;
  }
  // Nothing lies ahead, so navigation wraps to the first marker. With a single marker in the text
  // this selects the same one again.
  if (target == nullptr) target = &markers.front();
  deps_.logging.debug("Selecting next placeholder: " + base::text_shape((*target)->label) + " at " + num(base + (*target)->start) +
                          "-" + num(base + (*target)->end),
                      kTag);
  const PlaceholderMatch chosen = *target;
  const bool tracked = co_await selectAndTrack(chosen, info);
  if (!tracked) co_return unverified(chosen);
  // Armed only after a read confirmed the selection; a failed one returns above without arming.
  armTabIntercept();
  co_return Unit{};
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::previousPlaceholder() {
  std::optional<Outcome<Unit>> native = co_await navigateNativelyFirst(false);
  if (native) co_return std::move(*native);
  const std::optional<FocusedTextInfo> read = co_await readForNavigation(false);
  if (!read) {
    deps_.logging.warning("Could not get focused text info for navigation", kTag, LogDetails{});
    co_return noTextInfo();
  }
  const FocusedTextInfo& info = *read;
  std::optional<PendingPlaceholder> pending = fills_.pending();
  detectDictatedFill(info);
  // A fill detected just now can be longer or shorter than its token. If it starts where the
  // pending placeholder did, the copy takes its end: a token at 50 to 58 filled with 11 characters
  // now ends at 61.
  if (pending) {
    for (const FilledPlaceholder& fill : fills_.filled()) {
      if (fill.start == pending->start) pending->end = fill.end;
    }
  }
  std::int64_t selStart = info->selectionStart;
  std::int64_t selEnd = info->selectionEnd;
  if (selStart == 0 && selEnd == 0 && lastSelection_) {
    selStart = lastSelection_->start;
    selEnd = lastSelection_->end;
  }
  const bool selected = selStart < selEnd;
  // Going back starts from the selection's beginning, the mirror image of the forward search.
  std::int64_t origin = selStart;
  if (pending && pending->start < selStart) {
    const bool touches = selected ? (selStart < pending->end && selEnd > pending->start)
                                  : (selStart >= pending->start && selStart <= pending->end);
    // A caret or selection that touches the pending range counts as being at its start. With a
    // range of 50 to 61 and the caret at 61 the search goes on before 50, so the place just filled
    // is not offered as the previous one.
    if (touches) origin = pending->start;
  }
  const std::int64_t base = info->sliceBase();
  const std::int64_t localOrigin = info->toLocalOffset(origin);
  const std::int64_t localStart = info->toLocalOffset(selStart);
  const std::int64_t localEnd = info->toLocalOffset(selEnd);
  deps_.logging.debug("Previous placeholder from caret position: " + num(origin) + " (local=" + num(localOrigin) +
                          ", sliceBase=" + num(base) + ", sel: " + num(selStart) + "-" + num(selEnd) + ")",
                      kTag);
  const auto markers = navigationPlaceholders(info, selected ? selEnd : origin, selected ? selStart : origin,
                                              trackedMacro_, deps_.logging);
  const PlaceholderMatch* target = nullptr;
  for (const PlaceholderMatch& marker : markers) {
    if (marker->start >= localOrigin) continue;
    // A marker that encloses the selection is the current one, not the previous: with 12 to 15
    // selected inside a marker at 10 to 20, that marker is passed over although it starts earlier.
    if (selected && marker->start <= localStart && marker->end >= localEnd) continue;
    // There is no early exit, because the wanted marker is the one with the greatest start before
    // the origin.
    if (target == nullptr || marker->start > (*target)->start) target = &marker;
  }
  if (target != nullptr) {
    deps_.logging.debug("Selecting previous live placeholder: " + base::text_shape((*target)->label) + " at " +
                            num(base + (*target)->start) + "-" + num(base + (*target)->end),
                        kTag);
    const PlaceholderMatch chosen = *target;
    const bool tracked = co_await selectAndTrack(chosen, info);
    if (!tracked) co_return unverified(chosen);
    co_return Unit{};
  }
  // Placeholders still open come first, then one already accepted, and only then the wrap to the
  // last open marker. With none of these the call succeeds and leaves the selection alone.
  const bool back = co_await navigateBackToAcceptedPlaceholder(origin);
  if (back) co_return Unit{};
  if (markers.empty()) co_return Unit{};
  const PlaceholderMatch last = markers.back();
  deps_.logging.debug("Wrapping to last live placeholder: " + base::text_shape(last->label) + " at " + num(base + last->start) +
                          "-" + num(base + last->end),
                      kTag);
  const bool tracked = co_await selectAndTrack(last, info);
  if (!tracked) co_return unverified(last);
  co_return Unit{};
}

QCoro::Task<bool> FieldPlaceholderService::navigateBackToAcceptedPlaceholder(std::int64_t origin) {
  if (fills_.filled().empty() || !fills_.recordedFocusKey()) co_return false;
  const std::optional<FocusedTextInfo> check = co_await readField();
  // The recorded positions belong to one field. In another one they would select unrelated text,
  // so the focus key has to match first.
  if (!check || (*check)->focusKey != *fills_.recordedFocusKey()) co_return false;
  const auto& filled = fills_.filled();
  std::optional<std::size_t> chosen;
  // The nearest fill before the origin wins: with starts at 10, 40 and 90 and an origin of 60 it
  // is the one at 40. If none starts earlier, the last entry of the list is taken, which is the
  // wrap for accepted placeholders.
  for (std::size_t i = 0; i < filled.size(); ++i) {
    if (filled[i].start < origin && (!chosen || filled[i].start > filled[*chosen].start)) chosen = i;
  }
  if (!chosen) chosen = filled.size() - 1;
  // Copied, because the awaits below let other code run and removeFilled changes the list it came
  // from.
  const FilledPlaceholder fill = filled[*chosen];
  deps_.logging.info("Navigating back to accepted placeholder " + base::text_shape(fill.name) + " (" +
                         base::text_shape(fill.filledText) +
                         ") at " + num(fill.start) + "-" + num(fill.end),
                     kTag);
  // Position comes before text here, the reverse of selectAndTrack: filled text is ordinary
  // wording that may occur often, so searching for it is only the second choice.
  const std::optional<FocusedTextInfo> byPosition = co_await selectByPosition(fill.start, fill.end, fill.filledText);
  if (!byPosition) {
    const bool byText = co_await selectByText(fill.filledText, fill.start);
    if (!byText) {
      deps_.logging.warning("Failed to restore accepted placeholder selection for " + base::text_shape(fill.name) + " at " +
                                num(fill.start) + "-" + num(fill.end),
                            kTag, LogDetails{});
      co_return false;
    }
  }
  // The fill leaves the list only after its text was selected, and then becomes the pending
  // placeholder, so that typing over it is detected as a new fill. If the read below fails, the
  // selection still counts as restored but nothing is pending.
  fills_.removeFilled(*chosen);
  const std::optional<FocusedTextInfo> after = co_await readField();
  if (after) {
    fills_.recordPending((*after)->text, fill.end, fill.filledText, (*after)->focusKey, fill.name, fill.start,
                         static_cast<std::int64_t>((*after)->text.size()), (*after)->sliceBase());
  }
  co_return true;
}

// ---- Acceptance ----

bool FieldPlaceholderService::verifyDeletion(const FocusedTextInfo& before, const std::optional<FocusedTextInfo>& after,
                                             std::int64_t start, std::int64_t end, const Text& token) {
  // Without a read there is no evidence, so the deletion counts as not verified.
  if (!after) {
    deps_.logging.warning("Empty placeholder delete: could not read text info after deletion at " + num(start) + "-" +
                              num(end),
                          kTag, LogDetails{});
    return false;
  }
  const FocusedTextInfo& now = *after;
  const std::int64_t localStart = before->toLocalOffset(start);
  const std::int64_t localEnd = before->toLocalOffset(end);
  // The expected text is the earlier slice without the token. The range must lie inside that
  // slice, because the erase uses its local offsets.
  Text expected = before->text;
  expected.erase(static_cast<std::size_t>(localStart), static_cast<std::size_t>(localEnd - localStart));
  // The strict test wants the caret exactly at the start of the deleted range and the text exactly
  // as expected.
  bool strict = now->selectionStart == start && now->selectionEnd == start;
  if (strict) {
    if (before->windowed) {
      Text withoutCr;
      // For windowed reads carriage returns are dropped from the expected text before comparing,
      // so the new slice has to match without them. Whole reads are compared character by
      // character.
      std::copy_if(expected.begin(), expected.end(), std::back_inserter(withoutCr), [](char32_t c) { return c != U'\r'; });
      strict = now->windowed && now->text == withoutCr;
    } else {
      strict = now->text == expected;
    }
  }
  if (strict) return true;
  const std::int64_t span = end - start;
  const auto oldLength = static_cast<std::int64_t>(before->text.size());
  const auto newLength = static_cast<std::int64_t>(now->text.size());
  // Lengths of two slices can be compared only if both begin at the same document offset.
  // Otherwise the delta is unknown and plays no part below.
  const bool sameSlice = before->windowed && now->windowed && before->textSliceStartOffset == now->textSliceStartOffset;
  const bool stableWindow = sameSlice && std::llabs(oldLength - newLength) <= span + 4096;
  const std::optional<std::int64_t> delta = sameSlice ? std::optional<std::int64_t>(oldLength - newLength) : std::nullopt;
  // The text must have become shorter by about the token's length: for a token of 8 characters,
  // 500 shrinking to 491 gives a delta of 9, which is within 2 and passes.
  const bool deltaHolds = delta && *delta > 0 && std::llabs(*delta - span) <= 2;
  const bool gone = isMarkerGone(now, start, static_cast<std::int64_t>(token.size()), token);
  const bool caretNear = std::llabs(now->selectionStart - start) <= 3;
  const bool collapsed = now->selectionEnd - now->selectionStart <= 1;
  const std::string deltaText = delta ? num(*delta) : "n/a";
  // The length test counts only for a stable window. The other three have to hold in every case:
  // the marker is no longer there, the caret is within 3 characters of the start, and at most one
  // character is selected.
  if ((stableWindow && !deltaHolds) || !gone || !caretNear || !collapsed) {
    deps_.logging.warning("Empty placeholder delete could not be verified at " + num(start) + "-" + num(end) +
                              " (delta=" + deltaText + " expected=" + num(span) + " placeholderGone=" + boolText(gone) +
                              " caretNear=" + boolText(caretNear) + " selectionCollapsedEnough=" +
                              boolText(collapsed) + " stableWindow=" + boolText(stableWindow) + ")",
                          kTag, LogDetails{});
    return false;
  }
  deps_.logging.debug("Empty placeholder delete: lenient verification passed (delta=" + deltaText + " expected=" +
                          num(span) + " stableWindow=" + boolText(stableWindow) + ")",
                      kTag);
  return true;
}

QCoro::Task<> FieldPlaceholderService::fallbackAccept(const FocusedTextInfo& info) {
  // The caller must have checked that a macro is tracked. The copy keeps this macro alive through
  // the awaits below, during which the member can be replaced.
  const PlaceholderSession macro = *trackedMacro_;
  const auto current = currentPlaceholder(macro);
  if (!current || (*current)->filled) co_return;
  const Placeholder placeholder = *current;
  // The macro's own positions may be out of date, so the placeholder is looked up again in the
  // text just read.
  const std::optional<PlaceholderMatch> located = targetOccurrence(info, macro, placeholder);
  if (!located) co_return;
  const std::int64_t base = info->sliceBase();
  const std::int64_t start = base + (*located)->start;
  const std::int64_t end = base + (*located)->end;
  const Text token = (*located)->text;
  // The fallback acts only when the user is on the token. With the caret elsewhere, replacing the
  // macro's current placeholder would change text the user is not looking at.
  if (!selectionTouchesRange(info, start, end)) {
    deps_.logging.debug("Skipping fallback accept for " + base::text_shape(token) + " — selection/caret " +
                            num(info->selectionStart) + "-" + num(info->selectionEnd) + " is not on that token (" +
                            num(start) + "-" + num(end) + ")",
                        kTag);
    co_return;
  }
  const Text text = fallbackTextForLabel(trackedMacro_, placeholder->label);
  deps_.logging.info("Fallback accept: " + base::text_shape(token) + " -> " + base::text_shape(text) +
                         " (OS selection did not match pattern, sel=" + num(info->selectionStart) + "-" +
                         num(info->selectionEnd) + ")",
                     kTag);
  // The token is the expected text: a range that drifted since the read
  // selects nothing, and the user's text there stays.
  auto selecting = deps_.textAutomation().setSelection(start, end, token);
  const Outcome<Unit> selected = co_await selecting();
  if (!selected.ok()) {
    deps_.logging.warning("Fallback accept setSelection failed for " + base::text_shape(token) + ": " +
                              toUtf8(selected.failure().message()),
                          kTag, LogDetails{});
    co_return;
  }
  co_await sleepFor(deps_.scheduler, std::chrono::milliseconds(50));
  auto replacing = deps_.textAutomation().replaceSelection(text);
  const Outcome<Unit> replaced = co_await replacing();
  if (!replaced.ok()) {
    deps_.logging.warning("Fallback accept replaceSelection failed for " + base::text_shape(token) + ": " +
                              toUtf8(replaced.failure().message()),
                          kTag, LogDetails{});
    co_return;
  }
  const auto newLength = static_cast<std::int64_t>(text.size());
  // The fill is stored with its new extent and with the shift it causes. Replacing 7 characters at
  // 20 to 27 with a text of 6 gives a fill at 20 to 26 and a shift of -1.
  fills_.recordFilled({.start = start, .end = start + newLength, .name = placeholder->label, .filledText = text},
                      newLength - (end - start));
  updateMacroAfterEdit(start, end - start, text, placeholder->label);
  // A collapsed selection behind the new text is what the following navigation falls back to when
  // the field reports no position. This method returns no result, so the caller moves on whether
  // or not the replacement took place.
  lastSelection_ = LastSelection{start + newLength, start + newLength};
  co_await sleepFor(deps_.scheduler, kStepSettle);
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::acceptCurrentPlaceholderAndMoveNext(AcceptOptions options) {
  deps_.logging.info("acceptCurrentPlaceholderAndMoveNext() called", kTag);
  if (!trackedMacro_) {
    // Without a macro a selection probe is tried first, which needs no read of the text. An empty
    // answer means that the probe did not show a selected placeholder, and the full path below
    // takes over.
    std::optional<Outcome<Unit>> light = co_await acceptInDocument(options.recordTiming, options.probe, options.stopwatch);
    if (light) co_return *light;
  }
  std::optional<FocusedTextInfo> read;
  if (options.usePreRead) {
    // The flag, not the presence of a read, decides: with it set an empty read is used as it is
    // and no new one is made.
    read = options.preRead;
  } else {
    const auto began = std::chrono::steady_clock::now();
    read = co_await readForAccept();
    if (options.recordTiming) logTiming("accept_path_read_ms", began, "accept_current_placeholder", true);
  }
  if (!read) {
    // With nothing to compare against, a pending placeholder could later be matched to the wrong
    // text, so it is dropped.
    clearPendingPlaceholder();
  } else {
    detectDictatedFill(*read);
  }
  std::optional<PlaceholderMatch> marker;
  if (read && (*read)->hasSelection()) marker = placeholderMatchForRead(*read);
  std::optional<Outcome<Unit>> pendingFailure;
  std::optional<FocusedTextInfo> lastRead = read;
  if (marker) {
    const FocusedTextInfo& info = *read;
    const std::int64_t start = info->selectionStart;
    const std::int64_t end = info->selectionEnd;
    const Text label = (*marker)->label;
    const Text token = (*marker)->text;
    const Text text = fallbackTextForLabel(trackedMacro_, label);
    deps_.logging.info("Accepting placeholder: " + base::text_shape(token) + " -> " + base::text_shape(text), kTag);
    const auto began = std::chrono::steady_clock::now();
    auto replacing = deps_.textAutomation().replaceSelection(text);
    const Outcome<Unit> replaced = co_await replacing();
    if (options.recordTiming) logTiming("replace_selection_ms", began, "accept_current_placeholder", true);
    std::optional<Outcome<Unit>> heldFailure;
    if (!replaced.ok()) {
      // With a replacement text a reported failure ends the acceptance. With an empty one the
      // token may be gone although the call reported failure, so the failure is held back until
      // the text was checked.
      if (!text.empty()) {
        deps_.logging.warning("Failed to replace placeholder text", kTag, LogDetails{});
        co_return replaced;
      }
      deps_.logging.warning("Empty placeholder replacement reported failure; verifying whether the token was still removed",
                            kTag, LogDetails{});
      heldFailure = replaced;
    }
    if (!text.empty()) {
      const auto newLength = static_cast<std::int64_t>(text.size());
      fills_.recordFilled({.start = start, .end = start + newLength, .name = label, .filledText = text},
                          newLength - (end - start));
      updateMacroAfterEdit(start, end - start, text, label);
      lastSelection_ = LastSelection{start + newLength, start + newLength};
    } else {
      const auto began2 = std::chrono::steady_clock::now();
      // The check uses the same kind of read as before the deletion, because verifyDeletion treats
      // windowed and whole texts differently and compares slices only with slices.
      auto verifying = info->windowed ? readField(4096, 4096) : readField();
      std::optional<FocusedTextInfo> check = co_await std::move(verifying);
      if (options.recordTiming) logTiming("post_delete_verify_ms", began2, "accept_current_placeholder", true);
      if (verifyDeletion(info, check, start, end, token)) {
        // Recorded fills and the macro move only after the deletion is confirmed. Shifting them
        // for a token that is still there would put the later positions off by its length.
        fills_.shiftFilled(start, -(end - start));
        updateMacroAfterEdit(start, end - start, Text(), label);
        lastSelection_ = LastSelection{start, start};
      } else {
        deps_.logging.warning("Failed to verify empty placeholder deletion at " + num(start) + "-" + num(end) +
                                  " (nativeReplaceFailed=" + boolText(heldFailure.has_value()) + ")",
                              kTag, LogDetails{});
        // The failure is kept instead of returned, so that navigation still runs. The native
        // call's own failure is preferred over the general message.
        pendingFailure = heldFailure ? *heldFailure
                                     : Outcome<Unit>(makeFailure<UnknownFailure>(
                                           "Empty placeholder deletion could not be verified"));
      }
      // The text after the deletion becomes the baseline for fill detection in the native
      // selection below. Without a second read the earlier one has to serve.
      if (check) lastRead = std::move(check);
    }
    co_await sleepFor(deps_.scheduler, kStepSettle);
    if (!trackedMacro_) {
      // Accepting changed the text, so the remembered place without a placeholder may no longer be
      // true.
      forgetNoNearbyFingerprint();
      NativeSelectOptions native{.recordTiming = options.recordTiming,
                                 .stopwatch = options.stopwatch,
                                 .refreshBaseline = true,
                                 .noMatchOutcome = "accept_current_placeholder_terminal_stop",
                                 .recordPassThrough = false};
      const Outcome<Unit> moved = co_await selectNearestWithFallback(*lastRead, true, std::move(native));
      if (isCode(moved, kNoNearbyCode)) {
        deps_.logging.debug("accept_terminal_stop=no_next_nearby_placeholder", kTag);
        co_return Unit{};
      }
      co_return moved;
    }
  } else if (read && trackedMacro_) {
    // The selection is not a placeholder, but the macro still knows which one is current, so that
    // one is tried before moving on.
    co_await fallbackAccept(*read);
  }
  const Outcome<Unit> moved = co_await nextPlaceholder();
  logOutcome(options.stopwatch, moved.ok() ? "accept_current_placeholder_success" : "accept_current_placeholder_failure",
             true);
  // The move has already happened, yet a deletion that could not be confirmed decides the result,
  // even if the move succeeded.
  if (pendingFailure) co_return *pendingFailure;
  co_return moved;
}

QCoro::Task<bool> FieldPlaceholderService::verifyDocumentDelete(PlaceholderMatch match, FocusedSelectionInfo probe) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) co_await sleepFor(deps_.scheduler, std::chrono::milliseconds(25));
    const std::optional<FocusedSelectionInfo> now = co_await probeSelection();
    // A failed probe uses up one of the three attempts and decides nothing by itself.
    if (!now) continue;
    // After a focus change the new selection says nothing about the old field, so the deletion
    // cannot be confirmed.
    if ((*now)->focusKey != probe->focusKey) co_return false;
    if ((*now)->selectedText.empty()) co_return true;
    const Text stripped = stripListMarker((*now)->selectedText);
    // The token was selected before, so an empty selection or any other text means that it is
    // gone. List markers and spaces are removed first, because otherwise they would make an
    // unchanged token look different. If all probes still show the token, the answer is false.
    if (Text(trimSpace(stripped)) != match->text) co_return true;
  }
  co_return false;
}

QCoro::Task<std::optional<Outcome<Unit>>> FieldPlaceholderService::acceptInDocument(
    bool recordTiming, std::optional<FocusedSelectionInfo> probe, Stopwatch stopwatch) {
  // A probe handed in by the caller is used as it is, which saves asking the field twice for one
  // key press.
  if (!probe) probe = co_await probeSelection();
  if (!probe) co_return std::nullopt;
  const std::optional<PlaceholderMatch> match = placeholderMatchForSelection(*probe);
  if (!match) co_return std::nullopt;
  // From here on the acceptance is settled in the document alone, so an older pending placeholder
  // must not be matched against the changed text.
  clearPendingPlaceholder();
  const Text text = fallbackTextForLabel(trackedMacro_, (*match)->label);
  deps_.logging.info("Accepting placeholder (lightweight): " + base::text_shape((*match)->text) + " -> " + base::text_shape(text), kTag);
  const auto began = std::chrono::steady_clock::now();
  auto replacing = deps_.textAutomation().replaceSelection(text);
  const Outcome<Unit> replaced = co_await replacing();
  if (recordTiming) logTiming("replace_selection_ms", began, "accept_current_placeholder", true);
  if (!replaced.ok()) {
    // A failed replacement with text is final. A failed empty one is looked at again, because the
    // token can be gone in spite of the report.
    if (!text.empty()) {
      deps_.logging.warning("Lightweight document placeholder accept failed: " + toUtf8(replaced.failure().message()),
                            kTag, LogDetails{});
      co_return replaced;
    }
    const bool deleted = co_await verifyDocumentDelete(*match, *probe);
    if (!deleted) {
      deps_.logging.warning("Lightweight document placeholder delete could not be verified", kTag, LogDetails{});
      co_return replaced;
    }
    deps_.logging.debug("Lightweight document placeholder delete verified after native false", kTag);
  }
  forgetNoNearbyFingerprint();
  co_await sleepFor(deps_.scheduler, kStepSettle);
  NativeSelectOptions native{.recordTiming = recordTiming,
                             .stopwatch = stopwatch,
                             .refreshBaseline = false,
                             .noMatchOutcome = "accept_current_placeholder_terminal_stop",
                             .recordPassThrough = false};
  // The info is built from the probe taken before the replacement. It serves to recognise the kind
  // of field, and fill detection is turned off for it because it does not show the present text.
  const Outcome<Unit> moved = co_await selectNearestWithFallback(focusedTextFromSelection(*probe), true, std::move(native));
  if (isCode(moved, kNoNearbyCode)) {
    // The accepted placeholder was the last one nearby, so the acceptance as a whole succeeded.
    deps_.logging.debug("accept_terminal_stop=no_next_nearby_placeholder", kTag);
    co_return Outcome<Unit>(Unit{});
  }
  co_return moved;
}

// ---- The native Tab entry ----

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::handleNativeTab(bool forward) {
  const Stopwatch stopwatch = std::chrono::steady_clock::now();
  if (trackedMacro_) {
    // With a macro, Tab forward accepts the current placeholder and moves on, while Tab back only
    // moves and changes no text.
    auto moving = forward ? acceptCurrentPlaceholderAndMoveNext(AcceptOptions{}) : previousPlaceholder();
    const Outcome<Unit> result = co_await std::move(moving);
    logOutcome(stopwatch, result.ok() ? "native_tab_macro_success" : "native_tab_macro_failure", forward);
    co_return result;
  }
  const std::string context = "native_tab_entry";
  // The cheap probe is enough only while no earlier miss is remembered. With a remembered place
  // the decision to try again needs the field read further down.
  if (!rearm_.fingerprint().focusKey) {
    const auto began = std::chrono::steady_clock::now();
    const std::optional<FocusedSelectionInfo> probe = co_await probeSelection();
    logTiming("selection_probe_ms", began, context, forward);
    if (probe) {
      const auto& p = probe->fields();
      if (!navigable(p.isTextField, p.textPattern, p.valuePattern, p.win32Edit, p.canSetSelection)) {
        logOutcome(stopwatch, "native_tab_full_disarm_unsupported_focus", forward);
        // This failure is distinct from finding nothing nearby: the element cannot be navigated at
        // all, so it is reported as a full disarm and no place is recorded.
        co_return makeFailure<FullDisarmPlaceholderFailure>("Focused element no longer supports placeholder navigation");
      }
      // Forward on a selected placeholder means accept. The probe is passed along, so acceptance
      // starts from the same selection without asking again.
      if (forward && selectionIsPlaceholder(*probe)) {
        AcceptOptions withProbe{.recordTiming = true, .stopwatch = stopwatch, .preRead = {}, .probe = probe};
        auto accepting = acceptCurrentPlaceholderAndMoveNext(std::move(withProbe));
        co_return co_await std::move(accepting);
      }
      const FocusedTextInfo light = focusedTextFromSelection(*probe);
      NativeSelectOptions native{.recordTiming = true,
                                 .stopwatch = stopwatch,
                                 .refreshBaseline = false,
                                 .noMatchOutcome = "document_native_select_light_no_match",
                                 .recordPassThrough = false};
      const Outcome<Unit> selected = co_await selectNearestWithFallback(light, forward, std::move(native));
      // Success and other failures go straight back. Only a miss is remembered below, so that the
      // next Tab at this place takes the path with the field read; recording was turned off in the
      // options, so it happens once.
      if (!isCode(selected, kNoNearbyCode)) co_return selected;
      rearm_.recordTemporaryPassThrough(light, forward);
      logOutcome(stopwatch, "native_tab_direct_no_match_pass_through", forward);
      co_return selected;
    }
  }
  const auto began = std::chrono::steady_clock::now();
  // This read calls the automation directly, because it asks for a local window, which the common
  // read calls here do not mention.
  auto reading = deps_.textAutomation().getFocusedTextInfo(FocusedTextWindow{
      .windowBeforeChars = kBaselineWindow, .windowAfterChars = kBaselineWindow, .preferLocalWindow = true});
  const Outcome<std::optional<FocusedTextInfo>> baselineRead = co_await reading();
  logTiming("native_tab_entry_ms", began, context, forward);
  logTiming("baseline_read_ms", began, context, forward);
  if (!baselineRead.ok() || !baselineRead.value()) {
    logOutcome(stopwatch, "native_tab_missing_entry_info", forward);
    co_return noTextInfo();
  }
  const FocusedTextInfo baseline = *baselineRead.value();
  if (!navigable(baseline->isTextField, baseline->textPattern, baseline->valuePattern, baseline->win32Edit,
                 baseline->canSetSelection)) {
    logOutcome(stopwatch, "native_tab_full_disarm_unsupported_focus", forward);
    co_return makeFailure<FullDisarmPlaceholderFailure>("Focused element no longer supports placeholder navigation");
  }
  // The read just made is handed over as the one to accept from, so acceptance does not read the
  // field again for it.
  if (forward && baseline->hasSelection() && placeholderMatchForRead(baseline)) {
    AcceptOptions withRead{
        .recordTiming = true, .stopwatch = stopwatch, .preRead = baseline, .probe = {}, .usePreRead = true};
    auto accepting = acceptCurrentPlaceholderAndMoveNext(std::move(withRead));
    co_return co_await std::move(accepting);
  }
  // A place where nothing was found is not searched again until the baseline gives reason to.
  // Otherwise the miss is recorded anew and reported as such, without a native selection being
  // tried.
  if (rearm_.shouldRearm(baseline, forward)) {
    NativeSelectOptions native{.recordTiming = true, .stopwatch = stopwatch};
    co_return co_await selectNearestWithFallback(baseline, forward, std::move(native));
  }
  logOutcome(stopwatch, "native_tab_same_region_pass_through", forward);
  rearm_.recordTemporaryPassThrough(baseline, forward);
  co_return noNearby();
}

// ---- Coordinated edits ----

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::next() {
  // The four edits here run their work through the coordinator under a label of their own. The
  // steps inside call each other directly, for example nextPlaceholder and not next, so an
  // acceptance with its following move stays one coordinated edit.
  return deps_.coordinator.run(U"placeholder.next", [this](EditScope) { return nextPlaceholder(); });
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::previous() {
  return deps_.coordinator.run(U"placeholder.prev", [this](EditScope) { return previousPlaceholder(); });
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::accept() {
  return deps_.coordinator.run(U"placeholder.accept",
                               [this](EditScope) { return acceptCurrentPlaceholderAndMoveNext(AcceptOptions{}); });
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::tabNavigateEdit(bool forward) {
  const Text label = forward ? Text(U"placeholder.tabNavFwd") : Text(U"placeholder.tabNavBack");
  // The direction is captured by value, since the work may run after this call has returned.
  return deps_.coordinator.run(label, [this, forward](EditScope) { return handleNativeTab(forward); });
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::runFillEdit() {
  return deps_.coordinator.run(U"placeholder.fill", [this](EditScope) -> QCoro::Task<Outcome<Unit>> {
    if (!trackedMacro_) co_return makeFailure<UnknownFailure>("No active macro");
    const auto current = currentPlaceholder(*trackedMacro_);
    if (!current) co_return makeFailure<UnknownFailure>("No current placeholder");
    // Kept as a copy, because its offsets from before the edit are needed after the awaits, when
    // the tracked macro may already be another object.
    const Placeholder placeholder = *current;
    const Text value = U"Test Value";
    deps_.logging.info("Filling placeholder " + base::text_shape(placeholder->label) + " with: " + toUtf8(value), kTag);
    co_await selectCurrentPlaceholder();
    co_await sleepFor(deps_.scheduler, std::chrono::milliseconds(50));
    auto replacing = deps_.textAutomation().replaceSelection(value);
    const Outcome<Unit> replaced = co_await replacing();
    if (!replaced.ok()) {
      // A failure without a message is replaced by one that says what went wrong; others are
      // passed on unchanged.
      if (replaced.failure().message().empty()) co_return makeFailure<UnknownFailure>("Replace failed");
      co_return replaced;
    }
    // The macro can be dropped while the replacement is awaited. The text has then been changed,
    // but there is no macro left to update, and the call still succeeds.
    if (!trackedMacro_) co_return Unit{};
    const PlaceholderSession macro = *trackedMacro_;
    // A negative anchor means that the placeholder's start is used as it stands. With an anchor of
    // 200 and a start of 14 the edit is recorded at 214.
    const std::int64_t start =
        macro->anchorOffset < 0 ? placeholder->start : macro->anchorOffset + placeholder->start;
    const std::optional<FocusedTextInfo> read = co_await readField();
    deps_.ledger.recordEditWindow(EditWindowWrite{.start = start,
                                                  .beforeText = U"{{" + placeholder->label + U"}}",
                                                  .afterText = value,
                                                  .source = RecentEditSource::macroInsert,
                                                  .focusKey = read ? (*read)->focusKey : Text(),
                                                  .rootWindowHandle = read ? (*read)->rootWindowHandle : std::nullopt,
                                                  .protectedSpans = {}});
    const auto valueLength = static_cast<std::int64_t>(value.size());
    // The value has 10 characters, so filling a placeholder of 8 gives a shift of 2, and a later
    // one at 30 to 40 moves to 32 to 42. Earlier placeholders keep their offsets.
    const std::int64_t shift = valueLength - (placeholder->end - placeholder->start);
    std::vector<Shared<Placeholder>> placeholders;
    for (const auto& shared : (*trackedMacro_)->placeholders) {
      // The shared records are not changed in place: each one's fields are copied, adjusted and
      // wrapped anew, so holders of the old macro still see its old state.
      PlaceholderFields fields = shared->fields();
      if (fields.index == placeholder->index) {
        fields.filled = true;
        fields.filledText = value;
        fields.end = fields.start + valueLength;
      } else if (fields.start > placeholder->start) {
        fields.start += shift;
        fields.end += shift;
      }
      placeholders.push_back(Shared<Placeholder>::make(std::move(fields)));
    }
    publish(withPlaceholders(*trackedMacro_, std::move(placeholders)));
    if (allPlaceholdersFilled(*trackedMacro_)) deps_.logging.info("All placeholders filled!", kTag);
    co_return Unit{};
  });
}

}  // namespace app
