/*
 * Runs a macro in the focused field from insertion to the end: it types the text, selects the
 * current placeholder, accepts or strips the markers left, and switches macro mode and Tab
 * interception. The session in trackedMacro_ is the shared state; publish replaces it and tells
 * the listeners. Its placeholders count from anchorOffset, while a read may be just a slice of the
 * document, so match offsets need the slice base added before they go to the automation. Code that
 * must look at the field reads it afresh, because the user or the editor may have changed it
 * since.
 */
#include "app/placeholders/placeholder_service.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/automation/text_read_records.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/placeholders/macro_range.h"
#include "app/placeholders/macro_template.h"
#include "app/placeholders/placeholder_tokens.h"
#include "base/failure.h"
#include "base/text_forms.h"

namespace app {

namespace {

constexpr std::string_view kTag = "Placeholder";

std::string num(std::int64_t value) { return std::to_string(value); }
const char* boolText(bool value) { return value ? "true" : "false"; }

// resolveMacroEnd steps back over these characters and accept-all drops them, so they neither hold
// the caret away from the visible text nor stay in the replaced span.
bool isZeroWidth(char32_t c) {
  return c == U'\u200B' || c == U'\u200C' || c == U'\u200D' || c == U'\u2060' || c == U'\uFEFF';
}

// A windowed read that is not clipped at its end and stops short of the
// range's end (with 32 characters to spare) does not cover it.
bool coversRangeEnd(const FocusedTextInfo& info, const MacroRange& range) {
  // A slice from 100 with 400 characters ends at 500: a range ending at 468 is covered, one ending
  // at 469 is not. An unwindowed read, or one with textWindowClippedEnd set, counts as covering
  // without this comparison.
  const std::int64_t readEnd = info->sliceBase() + static_cast<std::int64_t>(info->text.size());
  return !(info->windowed && !info->textWindowClippedEnd && readEnd < range.end + 32);
}

}  // namespace

// fills_ and rearm_ take the logger from deps_, not from the moved-from parameter. Members are
// initialised in the order of their declaration, so deps_ has to be declared before both.
FieldPlaceholderService::FieldPlaceholderService(PlaceholderServiceDeps deps)
    : deps_(std::move(deps)), fills_(deps_.logging), rearm_(deps_.logging) {}

// The member is set before the listeners run, so one that asks the service for its macro sees the
// same value it was handed. An empty value tells them tracking has ended.
void FieldPlaceholderService::publish(std::optional<PlaceholderSession> macro) {
  trackedMacro_ = std::move(macro);
  macroListeners_.notify(trackedMacro_);
}

void FieldPlaceholderService::emitIssue(MacroIssue issue) {
  issueListeners_.notify(issue);
}

// Clears the state held here and leaves the native side alone; callers switch macro mode and the
// Tab intercept off themselves. Publishing comes last, so listeners find the fills, the pending
// marker and the field key already cleared.
void FieldPlaceholderService::endTracking() {
  fills_.clearHistory();
  clearPendingPlaceholder();
  macroFieldKey_.reset();
  publish(std::nullopt);
}

// The flag records what was asked for and is set before the switch has an outcome.
void FieldPlaceholderService::armTabIntercept() {
  tabInterceptActive_ = true;
  // Not awaited: the repository logs a failed switch.
  [[maybe_unused]] auto running = deps_.textAutomation().setTabInterceptActive(true)();
}

// Does not wait for the switch, so a key sent right after this could still meet the intercept.
// passTabThrough awaits its own switch for that reason.
void FieldPlaceholderService::disarmTabIntercept() {
  tabInterceptActive_ = false;
  forgetNoNearbyFingerprint();
  [[maybe_unused]] auto running = deps_.textAutomation().setTabInterceptActive(false)();
}

// A failed read and a field that yields no text info both come back empty; callers cannot tell
// them apart.
QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::readField(std::optional<std::int64_t> before,
                                                                         std::optional<std::int64_t> after) {
  const FocusedTextWindow window{.windowBeforeChars = before, .windowAfterChars = after};
  auto reading = deps_.textAutomation().getFocusedTextInfo(window);
  const Outcome<std::optional<FocusedTextInfo>> read = co_await reading();
  if (!read.ok()) co_return std::nullopt;
  co_return read.value();
}

namespace {

std::string sliceText(const FocusedTextInfo& info) {
  const std::int64_t base = info->sliceBase();
  return num(base) + "-" + num(base + static_cast<std::int64_t>(info->text.size()));
}

std::string rangeText(const MacroRange& range) { return num(range.start) + "-" + num(range.end); }

}  // namespace

void FieldPlaceholderService::logAnchoredReRead(MacroRange range, const FocusedTextInfo& previous,
                                                const FocusedTextInfo& next) {
  deps_.logging.debug("Re-read focused text anchored on macro " + rangeText(range) + ": slice " + sliceText(previous) +
                          " -> " + sliceText(next),
                      kTag);
}

// Asks for the window around the macro's range with 256 characters of context, where readField
// gives no target range. Failure and an empty outcome both come back as none.
QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::readAnchoredOnMacro(MacroRange range) {
  const FocusedTextReadRequest request = targetWindowRequest(range.start, range.end, {.contextChars = 256});
  auto reading = deps_.textAutomation().readFocusedSnapshot(request);
  const Outcome<std::optional<FocusedTextRead>> read = co_await reading();
  if (!read.ok() || !read.value()) co_return std::nullopt;
  std::optional<FocusedTextInfo> info = (*read.value())->info;
  co_return info;
}

// Hands back a usable read in every case: the anchored one if it reaches the macro's start, else
// the one it was given. Callers therefore cannot conclude from the result that the head is in
// view.
QCoro::Task<FocusedTextInfo> FieldPlaceholderService::anchorOnMacroHead(FocusedTextInfo info) {
  const std::optional<MacroRange> range = trackedMacro_ ? nominalMacroRange(*trackedMacro_) : std::nullopt;
  // Slice from 500 and macro from 300: the head is missing, so the field is read again. A slice
  // that begins at 300 or earlier is returned as it is.
  if (!info->windowed || !range || range->start >= info->sliceBase()) co_return info;
  auto reading = readAnchoredOnMacro(*range);
  const std::optional<FocusedTextInfo> anchored = co_await std::move(reading);
  // An anchored read that still begins after the macro's head is discarded, since it would not
  // mend what the first one lacked.
  if (anchored && (*anchored)->sliceBase() <= range->start) {
    logAnchoredReRead(*range, info, *anchored);
    co_return *anchored;
  }
  deps_.logging.warning("Macro head sits outside the focused-text slice and the anchored re-read did not reach it "
                        "(slice=" + sliceText(info) + ", macro=" + rangeText(*range) + ")",
                        kTag, LogDetails{});
  co_return info;
}

QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::readMacroFieldText(
    const PlaceholderSession& macro) {
  // Asks for the macro's length plus 128 on both sides, 428 each way for a macro of 300
  // characters, so the whole macro fits whether the caret stands at its start or its end.
  const auto around = static_cast<std::int64_t>(macro->text.size()) + 128;
  const std::optional<FocusedTextInfo> read = co_await readField(around, around);
  if (!read) co_return std::nullopt;
  auto anchoring = anchorOnMacroHead(*read);
  const FocusedTextInfo anchored = co_await std::move(anchoring);
  co_return anchored;
}

// Offsets in the result are local to info's text. If the macro's range holds no marker, the whole
// read is searched, so an empty result means the read has no marker anywhere, while a non-empty
// one may lie outside the macro.
std::vector<PlaceholderMatch> FieldPlaceholderService::macroPlaceholdersOrAll(const FocusedTextInfo& info) const {
  if (trackedMacro_ && (*trackedMacro_)->anchorOffset >= 0) {
    const std::int64_t base = info->sliceBase();
    // locateMacroRange works in document offsets; the base is taken off again because the search
    // indexes the slice.
    const MacroRange located = locateMacroRange(*trackedMacro_, info->text, base);
    std::vector<PlaceholderMatch> inside = findPlaceholdersInRange(info->text, located.start - base, located.end - base);
    if (!inside.empty()) return inside;
  }
  return findPlaceholderMatches(info->text);
}

// Sleeps before each read, as the caller has just seen a field without markers. One visible marker
// is enough to stop; the text need not be complete.
QCoro::Task<std::optional<FocusedTextInfo>> FieldPlaceholderService::waitForMacroText(const PlaceholderSession& macro) {
  for (int reRead = 1; reRead <= kMacroTextReReads; ++reRead) {
    co_await sleepFor(deps_.scheduler, kMacroTextReReadWait);
    auto reading = readMacroFieldText(macro);
    const std::optional<FocusedTextInfo> read = co_await std::move(reading);
    // A failed read uses up an attempt like a read without markers, so the wait stays bounded.
    if (!read || macroPlaceholdersOrAll(*read).empty()) continue;
    deps_.logging.info("Macro text landed after " + num(reRead) + " re-read(s) (field_length=" +
                           num(static_cast<std::int64_t>((*read)->text.size())) + ")",
                       kTag);
    co_return read;
  }
  deps_.logging.info("Macro text still not visible after " + num(kMacroTextReReads) + " re-reads", kTag);
  co_return std::nullopt;
}

// Unlike anchorOnMacroHead this requires both ends of the range. If the second read misses one of
// them the first read comes back, so callers that depend on coverage must test it again, as
// resolveMacroEnd and readForAcceptAll do.
QCoro::Task<FocusedTextInfo> FieldPlaceholderService::readCoveringMacro(FocusedTextInfo read, MacroRange range) {
  if (coversRangeEnd(read, range) && range.start >= read->sliceBase()) co_return read;
  auto reading = readAnchoredOnMacro(range);
  const std::optional<FocusedTextInfo> anchored = co_await std::move(reading);
  if (anchored && (*anchored)->sliceBase() <= range.start && coversRangeEnd(*anchored, range)) {
    logAnchoredReRead(range, read, *anchored);
    co_return *anchored;
  }
  co_return read;
}

QCoro::Task<std::optional<FieldPlaceholderService::MacroInField>> FieldPlaceholderService::macroInField(
    FocusedTextInfo read) {
  if (!trackedMacro_ || (*trackedMacro_)->anchorOffset < 0) co_return std::nullopt;
  // Copied before the co_await: trackedMacro_ can be replaced or cleared while the read is under
  // way, and the result must pair the range with the session it was computed from.
  const PlaceholderSession macro = *trackedMacro_;
  // The dereference relies on nominalMacroRange having a value for a known anchor, which the check
  // above has just established.
  const MacroRange range = *nominalMacroRange(macro);
  auto covering = readCoveringMacro(std::move(read), range);
  FocusedTextInfo info = co_await std::move(covering);
  co_return MacroInField{.macro = macro, .range = range, .read = std::move(info)};
}

// Prefers the place where the macro's text is found and falls back to the nominal start if the
// slice does not contain it. None means that no macro with a known offset is tracked.
QCoro::Task<std::optional<std::int64_t>> FieldPlaceholderService::resolveMacroStart(FocusedTextInfo read) {
  auto locating = macroInField(std::move(read));
  const std::optional<MacroInField> found = co_await std::move(locating);
  if (!found) co_return std::nullopt;
  const auto& [macro, range, info] = *found;
  const std::int64_t base = info->sliceBase();
  // Both bounds are inclusive, so a macro starting exactly at the slice's end is still looked up
  // in the text.
  if (base <= range.start && range.start <= base + static_cast<std::int64_t>(info->text.size())) {
    co_return locateMacroRange(macro, info->text, base).start;
  }
  co_return range.start;
}

QCoro::Task<std::optional<std::int64_t>> FieldPlaceholderService::resolveMacroEnd(FocusedTextInfo read) {
  auto locating = macroInField(std::move(read));
  const std::optional<MacroInField> found = co_await std::move(locating);
  if (!found) co_return std::nullopt;
  const auto& [macro, range, info] = *found;
  // Searching a slice that lacks the macro's end could settle on a wrong place, so the nominal end
  // is returned and logged instead.
  if (!coversRangeEnd(info, range)) {
    deps_.logging.warning("Macro end resolved from the nominal range; no slice reached it (slice=" + sliceText(info) +
                              ", macro=" + rangeText(range) + ")",
                          kTag, LogDetails{});
    co_return range.end;
  }
  const MacroRange located = locateMacroRange(macro, info->text, info->sliceBase());
  const std::int64_t start = info->toLocalOffset(located.start);
  std::int64_t end = info->toLocalOffset(located.end);
  // Counts the characters stepped over, so that they can be taken off the document offset. For a
  // macro ending at 50 with "plan.", a line break and a zero-width space, two are skipped and the
  // caret goes to 48. Spaces and tabs are not skipped.
  std::int64_t stepped = 0;
  // The caret goes after the macro's last character, not onto the line
  // its trailing break opens.
  while (end > start) {
    const char32_t before = info->text[static_cast<std::size_t>(end - 1)];
    if (before != U'\n' && before != U'\r' && !isZeroWidth(before)) break;
    --end;
    ++stepped;
  }
  co_return located.end - stepped;
}

// Purely diagnostic: it writes a debug line and changes neither the session nor the field. The
// range is the nominal one, not located by text, so a macro that landed elsewhere can show up as a
// changed structure too.
void FieldPlaceholderService::checkMacroLineBreakStructure(const FocusedTextInfo& info,
                                                           const PlaceholderSession& macro) {
  const std::optional<MacroRange> range = nominalMacroRange(macro);
  if (!range) {
    deps_.logging.debug("Macro line-break structure check skipped: no active macro range", kTag);
    return;
  }
  const std::int64_t from = info->toLocalOffset(range->start);
  const std::int64_t to = info->toLocalOffset(range->end);
  // Besides a range outside the slice this catches an empty one, and it keeps the subtraction
  // below from turning into a huge unsigned length.
  if (from >= to) {
    deps_.logging.debug("Macro line-break structure check skipped: macro range " + rangeText(*range) +
                            " is not inside the local window " + sliceText(info),
                        kTag);
    return;
  }
  const std::string expected = macroLineBreakSignature(macro->text);
  const std::string observed = macroLineBreakSignature(
      TextView(info->text).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  if (expected == observed) {
    deps_.logging.debug("Macro line-break structure preserved on insert: [" + observed + "]", kTag);
  } else {
    deps_.logging.debug("Macro line-break structure changed on insert: expected[" + expected + "] observed[" +
                            observed + "]",
                        kTag);
  }
}

// Offsets are local to `text`. Markers that begin with "{{" are kept wherever they stand; markers
// in another form must lie wholly inside the macro. With the macro at 10-50, "{{x}}" at 60-65
// stays and another form at 60-65 goes. Without a known macro offset nothing is filtered out.
std::vector<PlaceholderMatch> FieldPlaceholderService::placeholdersInTrackedMacro(TextView text,
                                                                            std::int64_t sliceBase) const {
  auto matches = findPlaceholderMatches(text);
  if (!trackedMacro_ || (*trackedMacro_)->anchorOffset < 0) return matches;
  const MacroRange located = locateMacroRange(*trackedMacro_, text, sliceBase);
  const std::int64_t start = located.start - sliceBase;
  const std::int64_t end = located.end - sliceBase;
  std::erase_if(matches, [&](const PlaceholderMatch& match) {
    const bool brace = match->text.starts_with(U"{{");
    return !brace && !(match->start >= start && match->end <= end);
  });
  return matches;
}

// The order matters: read, type, record in the ledger, publish, switch on macro mode and the
// intercept, then select the first field. Only a failed insertText makes the result a failure;
// trouble after that is logged or emitted as an issue, because the text is already in the field.
QCoro::Task<Outcome<PlaceholderSession>> FieldPlaceholderService::insertMacro(Text macroText,
                                                                        std::optional<JsonMap> definitions,
                                                                        std::optional<bool> needsNewLine) {
  deps_.logging.info("Inserting macro: " + num(static_cast<std::int64_t>(macroText.size())) + " chars", kTag);
  // Read before typing: the insertion offset, the replaced selection and the need for a prefix
  // depend on the field as it was, and typing moves the caret.
  const std::optional<FocusedTextInfo> read = co_await readField();
  const PlaceholderSession parsed = parseMacroTemplate(macroText, definitions);
  const bool newLine = needsNewLine.value_or(macroNeedsNewLine(macroText));
  const MacroInsertionPoint point = macroInsertionPoint(read, newLine);
  const Text typed = point.prefix + parsed->text;
  {
    std::string line = "Macro insertionOffset=" + num(point.insertionOffset);
    if (read) {
      line += " (rawCaret=" + num((*read)->caret) + ", selection=" + num((*read)->selectionStart) + "-" +
              num((*read)->selectionEnd) + ", hasSelection=" + boolText((*read)->hasSelection());
    } else {
      line += " (rawCaret=null, selection=null-null, hasSelection=null";
    }
    line += std::string(", needsNewLine=") + boolText(point.prefix == U"\n") +
            ", prefixLength=" + num(static_cast<std::int64_t>(point.prefix.size())) + ")";
    deps_.logging.info(line, kTag);
  }

  const Outcome<Unit> inserted = co_await deps_.textAutomation().insertText(typed)();
  // Nothing has been published yet, so a failed insertion leaves the previously tracked macro in
  // place.
  if (!inserted.ok()) co_return inserted.failurePtr();

  // Without a read there is no offset or field key to record the edit under, so the ledger gets no
  // entry and the insertion goes on.
  if (read) {
    const FocusedTextInfo& info = *read;
    const std::int64_t base = info->sliceBase();
    const auto length = static_cast<std::int64_t>(info->text.size());
    const auto prefixLength = static_cast<std::int64_t>(point.prefix.size());
    std::vector<ProtectedSpan> spans;
    for (const auto& shared : parsed->placeholders) {
      const Placeholder& placeholder = *shared;
      // Parsed offsets count from the macro's first character, but afterText begins with the
      // prefix. With a "\n" prefix, a placeholder at 5-13 becomes the span 6-14.
      spans.push_back(ProtectedSpan({.start = placeholder->start + prefixLength,
                                     .end = placeholder->end + prefixLength,
                                     .kind = U"placeholder"}));
    }
    // The write's start as a document offset, inside the read.
    const std::int64_t start =
        std::clamp<std::int64_t>(info->hasSelection() ? info->selectionStart : info->caret, base, base + length);
    deps_.ledger.recordEditWindow(EditWindowWrite{.start = start,
                                                  .beforeText = info->hasSelection() ? info->selectedText() : Text(),
                                                  .afterText = typed,
                                                  .source = RecentEditSource::macroInsert,
                                                  .focusKey = info->focusKey,
                                                  .rootWindowHandle = info->rootWindowHandle,
                                                  .protectedSpans = List<ProtectedSpan>(std::move(spans))});
  }

  // Raised for every new session, here and in adoptAutotextFields, so two insertions of the same
  // macro differ in revision.
  ++generation_;
  macroFieldKey_ = read ? std::optional<Text>((*read)->focusKey) : std::nullopt;
  PlaceholderSessionFields fields = parsed.fields();
  fields.anchorOffset = point.insertionOffset;
  fields.revision = generation_;
  const PlaceholderSession macro(std::move(fields));
  // Comes before macro mode and the intercept are switched on, so that a Tab caught from then on
  // finds a session to work with.
  publish(macro);

  deps_.logging.info("Enabling macro mode for Tab interception", kTag);
  const Outcome<Unit> mode = co_await deps_.textAutomation().setMacroMode(true)();
  // A failure here does not end the insertion: the session is published and the intercept is armed
  // all the same.
  if (mode.ok()) {
    deps_.logging.info("Macro mode enabled successfully", kTag);
  } else {
    deps_.logging.error("Failed to enable macro mode: " + toUtf8(mode.failure().message()), kTag, LogDetails{});
  }
  armTabIntercept();
  co_await sleepFor(deps_.scheduler, kArmSettle);
  // The local copy is used from here on, since trackedMacro_ may have changed during the awaits
  // above.
  if (!macro->placeholders.empty()) co_await selectCurrentPlaceholder();
  deps_.logging.info("Macro inserted with " + num(static_cast<std::int64_t>(macro->placeholders.size())) +
                         " placeholders",
                     kTag);
  // With nothing to step through, the mode and the intercept switched on above are taken back. The
  // caller still receives the macro, although it is no longer tracked.
  if (macro->placeholders.empty()) {
    Text reason = U"zero placeholders";
    co_await abandonMacroTracking(std::move(reason));
  }
  co_return macro;
}

// Looks for something to select in three steps: the placeholder's own marker, then the value it
// was filled with, then the marker nearest to its expected place. For the chosen match
// selectAndTrack is tried first and a plain setSelection by offsets second. There is no return
// value; failures surface as log lines and, in some cases, as a MacroIssue.
QCoro::Task<> FieldPlaceholderService::selectCurrentPlaceholder() {
  if (!trackedMacro_) co_return;
  const PlaceholderSession macro = *trackedMacro_;
  const auto current = currentPlaceholder(macro);
  if (!current) co_return;
  const Placeholder& placeholder = *current;
  deps_.logging.debug("Selecting placeholder: " + base::text_shape(placeholder->label) + " (index: " + num(placeholder->index) +
                          ", filled: " + boolText(placeholder->filled) + ")",
                      kTag);
  auto reading = readMacroFieldText(macro);
  const std::optional<FocusedTextInfo> read = co_await std::move(reading);
  if (!read) {
    // Selecting the expected span blind would let the next dictation
    // replace whatever lies there now.
    deps_.logging.warning("Could not get focused text info for selection", kTag, LogDetails{});
    emitIssue(MacroIssue::fieldNotSelected);
    co_return;
  }
  FocusedTextInfo info = *read;
  std::vector<PlaceholderMatch> markers = macroPlaceholdersOrAll(info);
  // An editor that shows the inserted text late: read again a few times.
  if (markers.empty() && info->text.size() < macro->text.size()) {
    auto waiting = waitForMacroText(macro);
    if (const std::optional<FocusedTextInfo> landed = co_await std::move(waiting)) {
      info = *landed;
      markers = macroPlaceholdersOrAll(info);
    }
  }
  const std::int64_t base = info->sliceBase();
  checkMacroLineBreakStructure(info, macro);
  if (markers.empty()) {
    const bool meditech = info->focusKey.starts_with(U"meditech:");
    // The length separates the two causes in the log: a field shorter than the macro is reported
    // as write_truncated, a longer or equally long one as token_missing.
    const bool truncated = info->text.size() < macro->text.size();
    deps_.logging.warning(
        "No placeholders found after macro insertion", kTag,
        LogDetails{.code = "macro_placeholder_not_found",
                   .context = {{"datasource", meditech ? "meditech" : "uia"},
                               {"reason", truncated ? "write_truncated" : "token_missing"}},
                   .data = {{"macro_length", static_cast<std::int64_t>(macro->text.size())},
                            {"insertion_offset", macro->anchorOffset},
                            {"field_length", static_cast<std::int64_t>(info->text.size())},
                            {"placeholder_count", static_cast<std::int64_t>(macro->placeholders.size())}},
                   .error = {},
                   .stackTrace = {}});
    emitIssue(MacroIssue::textMissing);
    co_return;
  }
  std::optional<PlaceholderMatch> target = targetOccurrence(info, macro, placeholder);
  // Fixed before the search for a filled value; from here on it decides the log wording and
  // whether a failed selection is reported as an issue.
  const bool nearestFallback = !target;
  if (!target) {
    // A filled placeholder is selected where its value stands.
    if (const std::optional<PlaceholderMatch> filled = filledValueOccurrence(info, macro, placeholder)) {
      // Matches index the slice, while setSelection and lastSelection_ use document offsets.
      const std::int64_t start = base + (*filled)->start;
      const std::int64_t end = base + (*filled)->end;
      const Text value = (*filled)->text;
      deps_.logging.debug("Found filled value " + base::text_shape(value) + " at " + num(start) + "-" + num(end), kTag);
      const PlaceholderMatch chosen = *filled;
      auto tracking = selectAndTrack(chosen, info);
      const bool tracked = co_await std::move(tracking);
      // On success selectAndTrack has done the bookkeeping, so the plain selection below must not
      // run as well.
      if (tracked) co_return;
      const Outcome<Unit> selected = co_await deps_.textAutomation().setSelection(start, end, value)();
      // lastSelection_ changes only once the selection has succeeded; otherwise later steps would
      // take an unselected range for the current one.
      if (selected.ok()) {
        lastSelection_ = LastSelection{start, end};
      } else {
        deps_.logging.warning("Fallback setSelection failed for filled value " + base::text_shape(value) + " at " +
                                  num(start) + "-" + num(end) + "; skipping recordSelection to avoid a phantom range",
                              kTag, LogDetails{});
      }
      co_return;
    }
    // With no known anchor the placeholder's own offset stands in, as if the macro began at the
    // document's start.
    const std::int64_t expected =
        macro->anchorOffset < 0 ? placeholder->start : macro->anchorOffset + placeholder->start;
    // front() is valid because the empty case has already returned.
    const PlaceholderMatch* nearest = &markers.front();
    for (const PlaceholderMatch& marker : markers) {
      // For an expected start of 120, markers at 100 and 135 are 20 and 15 away, so the second is
      // taken. The strict comparison keeps the earlier marker on a tie.
      if (std::llabs(base + marker->start - expected) < std::llabs(base + (*nearest)->start - expected)) {
        nearest = &marker;
      }
    }
    target = *nearest;
  }
  const std::int64_t start = base + (*target)->start;
  const std::int64_t end = base + (*target)->end;
  const Text token = (*target)->text;
  const std::string what = nearestFallback ? "nearest placeholder " : "placeholder token ";
  deps_.logging.debug((nearestFallback ? "Fallback: selecting nearest placeholder " : "Selecting placeholder token ") +
                          base::text_shape(placeholder->label) + " at " + num(start) + "-" + num(end),
                      kTag);
  // Selecting by the token's text first finds it where offsets disagree
  // with the field (a block-boundary snap, a late editor); the read-checked
  // path records the selection and the pending fill itself.
  const PlaceholderMatch chosen = *target;
  auto tracking = selectAndTrack(chosen, info);
  const bool tracked = co_await std::move(tracking);
  if (tracked) co_return;
  const Outcome<Unit> selected = co_await deps_.textAutomation().setSelection(start, end, token)();
  if (selected.ok()) {
    lastSelection_ = LastSelection{start, end};
  } else {
    deps_.logging.warning("Fallback setSelection failed for " + what + base::text_shape(placeholder->label) + " at " +
                              num(start) + "-" + num(end) + "; skipping recordSelection to avoid a phantom range",
                          kTag, LogDetails{});
    // The nearest marker was a guess already, so its failure is logged without telling the
    // listeners that the field could not be selected.
    if (!nearestFallback) emitIssue(MacroIssue::fieldNotSelected);
  }
  // The placeholder stays pending either way: a later dictation that does
  // replace the token there is still recognised as its fill.
  fills_.recordPending(info->text, end, token, info->focusKey, placeholder->label, start,
                       static_cast<std::int64_t>(info->text.size()), base);
  // The selected marker may belong to another placeholder than the current one, so the session's
  // index follows what is really selected. The session is tested again because it may have ended
  // during the awaits, and the match is shifted into document offsets to fit it.
  if (selected.ok() && trackedMacro_) {
    if (auto synced = syncedCurrentIndex(*trackedMacro_, shiftPlaceholderMatch(*target, base))) publish(*synced);
  }
}

// Start and end are document offsets, and `expected` is the text that should stand between them.
// If the selection fails nothing is written. The first pause lets the selection settle before it
// is replaced, the second lets the new text settle before a caller selects again.
QCoro::Task<Outcome<Unit>> FieldPlaceholderService::replaceAt(std::int64_t start, std::int64_t end, const Text& expected,
                                                         const Text& replacement) {
  const Outcome<Unit> selected = co_await deps_.textAutomation().setSelection(start, end, expected)();
  if (!selected.ok()) co_return selected.failurePtr();
  co_await sleepFor(deps_.scheduler, kSelectionSettle);
  const Outcome<Unit> replaced = co_await deps_.textAutomation().replaceSelection(replacement)();
  if (!replaced.ok()) co_return replaced.failurePtr();
  co_await sleepFor(deps_.scheduler, kSelectionSettle);
  co_return Unit{};
}

// Has three outcomes: a read, no read at all, or missesMacro when a field was read but the macro
// does not fit in it. The last is kept apart so that the caller can report it differently.
QCoro::Task<FieldPlaceholderService::AcceptAllRead> FieldPlaceholderService::readForAcceptAll() {
  const std::optional<FocusedTextInfo> firstRead = co_await readField();
  if (!firstRead) co_return AcceptAllRead{};
  // Without a known macro offset there is no range to cover, so the first read is accepted as it
  // is.
  if (!trackedMacro_ || (*trackedMacro_)->anchorOffset < 0) co_return AcceptAllRead{.read = firstRead};
  const MacroRange range = *nominalMacroRange(*trackedMacro_);
  auto covering = readCoveringMacro(*firstRead, range);
  const FocusedTextInfo info = co_await std::move(covering);
  const std::int64_t base = info->sliceBase();
  const bool head = range.start >= base;
  const bool tail = coversRangeEnd(info, range);
  // Both ends are required: working on a part would leave markers outside the slice in the note
  // while tracking ends.
  if (head && tail) co_return AcceptAllRead{.read = info};
  deps_.logging.warning("accept-all slice misses the macro (slice=" + sliceText(info) + ", macro=" + rangeText(range) +
                            ", head=" + boolText(head) + " tail=" + boolText(tail) + ")",
                        kTag, LogDetails{});
  co_return AcceptAllRead{.read = std::nullopt, .missesMacro = true};
}

// False also covers a failed read and a slice that misses the macro, so it is no proof that no
// marker is left.
QCoro::Task<bool> FieldPlaceholderService::trackedMacroHasPlaceholders() {
  auto reading = readForAcceptAll();
  const AcceptAllRead read = co_await std::move(reading);
  if (!read.read) co_return false;
  co_return !placeholdersInTrackedMacro((*read.read)->text, (*read.read)->sliceBase()).empty();
}

// Replaces the whole stretch from the first marker to the last in one write, carrying over the
// text in between, so no offset has to be corrected between markers. On success it returns the
// number of markers and tracking ends; when a failure is returned, the session stays tracked.
QCoro::Task<Outcome<std::int64_t>> FieldPlaceholderService::acceptAllRemainingPlaceholders() {
  deps_.logging.info("acceptAllRemainingPlaceholders() called", kTag);
  auto reading = readForAcceptAll();
  const AcceptAllRead read = co_await std::move(reading);
  if (read.missesMacro) co_return makeFailure<TextAutomationFailure>("Focused text does not cover the whole macro");
  if (!read.read) {
    deps_.logging.warning("acceptAllRemainingPlaceholders: no focused text info", kTag, LogDetails{});
    co_return makeFailure<UnknownFailure>("No focused text input");
  }
  const FocusedTextInfo info = *read.read;
  const std::int64_t base = info->sliceBase();
  const auto length = static_cast<std::int64_t>(info->text.size());
  const auto markers = placeholdersInTrackedMacro(info->text, base);
  // Zero is a success here, and the session, macro mode and the intercept stay as they are.
  if (markers.empty()) {
    deps_.logging.info("acceptAllRemainingPlaceholders: no placeholders in focused document", kTag);
    co_return std::int64_t{0};
  }
  const auto count = static_cast<std::int64_t>(markers.size());
  deps_.logging.info("acceptAllRemainingPlaceholders: accepting " + num(count) + " placeholder markers", kTag);
  // Taking the ends from front and back relies on the markers being in text order.
  const std::int64_t first = markers.front()->start;
  const std::int64_t last = markers.back()->end;
  std::int64_t macroEnd = last;
  if (trackedMacro_ && (*trackedMacro_)->anchorOffset >= 0) {
    // The macro's text may go on after its last marker. The clamp keeps its end between that
    // marker and the end of the read, so the distance used for the caret is never negative.
    macroEnd = std::clamp<std::int64_t>(locateMacroRange(*trackedMacro_, info->text, base).end - base, last, length);
  }
  const TextView text = info->text;
  Text joined;
  std::int64_t position = first;
  // For "A {{x}} b {{y}} c" the span is 2-15. If the fallbacks are "1" and "22", joined becomes "1
  // b 22".
  for (const PlaceholderMatch& marker : markers) {
    if (marker->start > position) {
      joined.append(text.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(marker->start - position)));
    }
    joined += fallbackTextForLabel(trackedMacro_, marker->label);
    // The position never moves back, so overlapping markers do not cause text to be copied twice.
    position = std::max(position, marker->end);
  }
  Text replacement;
  // Covers the text between the markers as well as the fallbacks. The caret below is counted from
  // this shortened text, not from joined.
  std::copy_if(joined.begin(), joined.end(), std::back_inserter(replacement), [](char32_t c) { return !isZeroWidth(c); });
  // Continuing the example with the macro ending at 17: 2 + 6 + (17 - 15) = 10, right after the
  // "c" of "A 1 b 22 c".
  const std::int64_t caretTarget =
      base + first + static_cast<std::int64_t>(replacement.size()) + (macroEnd - last);
  std::string line = "acceptAllRemainingPlaceholders: replacing span " + num(base + first) + "-" + num(base + last) +
                     " (" + num(last - first) + " chars) with " + num(static_cast<std::int64_t>(joined.size())) +
                     " chars";
  if (base != 0) line += " (slice@" + num(base) + ")";
  deps_.logging.info(line, kTag);

  // The span's own text is the selection's expected text: where the field
  // changed since the read, nothing is selected and nothing overwritten.
  const Text expected(text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first)));
  const Outcome<Unit> replaced = co_await replaceAt(base + first, base + last, expected, replacement);
  if (!replaced.ok()) {
    deps_.logging.warning("acceptAllRemainingPlaceholders: could not replace the markers: " +
                              toUtf8(replaced.failure().message()),
                          kTag, LogDetails{});
    co_return replaced.failurePtr();
  }
  // A caret that cannot be moved does not undo the acceptance: the markers are gone by now, so the
  // failure is logged and the clean-up goes on.
  const Outcome<Unit> moved = co_await deps_.textAutomation().moveCaretTo(caretTarget)();
  if (moved.ok()) {
    deps_.logging.info("acceptAllRemainingPlaceholders: caret moved to " + num(caretTarget), kTag);
  } else {
    deps_.logging.warning("acceptAllRemainingPlaceholders: failed to move caret to " + num(caretTarget) + ": " +
                              toUtf8(moved.failure().message()),
                          kTag, LogDetails{});
  }
  // Has to wait until here: the fallback texts and the macro's range are taken from trackedMacro_,
  // which this clears.
  endTracking();
  [[maybe_unused]] const Outcome<Unit> mode = co_await deps_.textAutomation().setMacroMode(false)();
  disarmTabIntercept();
  deps_.logging.info("acceptAllRemainingPlaceholders: accepted " + num(count) + " placeholders and exited macro mode",
                     kTag);
  co_return count;
}

// Works marker by marker, so one that cannot be replaced does not hold back the others. Offsets
// come from a single read at the start and are not refreshed in between.
QCoro::Task<> FieldPlaceholderService::stripRemainingMarkers() {
  const std::optional<FocusedTextInfo> read = co_await readField();
  if (!read) co_return;
  const FocusedTextInfo& info = *read;
  const std::int64_t base = info->sliceBase();
  std::vector<PlaceholderMatch> markers;
  // With a known macro just its own range is searched, with no fallback to the whole read, so
  // markers elsewhere in the note stay untouched.
  if (trackedMacro_ && (*trackedMacro_)->anchorOffset >= 0) {
    const MacroRange located = locateMacroRange(*trackedMacro_, info->text, base);
    markers = findPlaceholdersInRange(info->text, located.start - base, located.end - base);
  } else {
    markers = findPlaceholderMatches(info->text);
  }
  if (markers.empty()) co_return;
  deps_.logging.debug("Stripping " + num(static_cast<std::int64_t>(markers.size())) + " remaining placeholder markers",
                      kTag);
  // Goes from back to front because a replacement shifts what follows it: changing 30-35 first
  // leaves 10-15 valid, while the other order would move the later marker.
  for (auto marker = markers.rbegin(); marker != markers.rend(); ++marker) {
    // Read indices become document offsets; the marker is the expected
    // text, so a marker that moved is not overwritten where it was: the
    // text now there is the user's. The outcome is not examined.
    const Text accepted = fallbackTextForLabel(trackedMacro_, (*marker)->label);
    [[maybe_unused]] const Outcome<Unit> replaced =
        co_await replaceAt(base + (*marker)->start, base + (*marker)->end, (*marker)->text, accepted);
  }
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::clearMacro() {
  // Passed through the coordinator as one named edit. The lambda is a coroutine whose captured
  // `this` lives in the lambda object, so that object has to last until the task has finished.
  return deps_.coordinator.run(U"placeholder.clearMacro", [this](EditScope) -> QCoro::Task<Outcome<Unit>> {
    deps_.logging.warning("clearMacro() called", kTag, LogDetails{});
    // An exception while stripping becomes a failure and returns before the clean-up, so the
    // session is still tracked afterwards.
    try {
      co_await stripRemainingMarkers();
    } catch (...) {
      co_return makeFailure<TextAutomationFailure>("clearMacro: " + base::failure_message(std::current_exception()));
    }
    // Follows the stripping, which needs the session for its range and its fallback texts.
    endTracking();
    [[maybe_unused]] const Outcome<Unit> mode = co_await deps_.textAutomation().setMacroMode(false)();
    disarmTabIntercept();
    deps_.logging.info("Macro cleared", kTag);
    co_return Unit{};
  });
}

// Leaves the field's text alone, markers included, and ends just the tracking and the
// interception. Without a tracked macro it does nothing, so repeated calls are harmless.
QCoro::Task<> FieldPlaceholderService::abandonMacroTracking(Text reason) {
  if (!trackedMacro_) co_return;
  const std::string why = toUtf8(reason);
  deps_.logging.debug("ABANDON_MACRO reason=" + why, kTag);
  deps_.logging.info("abandonMacroTracking called (reason=" + why + ")", kTag);
  deps_.logging.warning("Abandoning macro tracking (reason=" + why + ")", kTag, LogDetails{});
  endTracking();
  [[maybe_unused]] const Outcome<Unit> mode = co_await deps_.textAutomation().setMacroMode(false)();
  disarmTabIntercept();
}

// Switches both native modes off even if no macro is tracked, since interception can outlast a
// session. The two outcomes are handled separately: a failure of the first does not keep the
// second from being tried.
QCoro::Task<> FieldPlaceholderService::deactivateForHomeScreenClose() {
  deps_.logging.info("Deactivating native tab interception (reason=home_screen_close)", kTag);
  if (trackedMacro_) endTracking();
  const Outcome<Unit> mode = co_await deps_.textAutomation().setMacroMode(false)();
  if (!mode.ok()) {
    deps_.logging.warning("Failed to disable macro mode during teardown: " + toUtf8(mode.failure().message()), kTag,
                          LogDetails{});
  }
  const Outcome<Unit> intercept = co_await deps_.textAutomation().setTabInterceptActive(false)();
  // The flag follows the confirmed outcome here, unlike in disarmTabIntercept, so after a failure
  // it still says that Tab is being intercepted.
  if (intercept.ok()) {
    tabInterceptActive_ = false;
    forgetNoNearbyFingerprint();
  } else {
    deps_.logging.warning("Failed to disable tab intercept during teardown: " + toUtf8(intercept.failure().message()),
                          kTag, LogDetails{});
  }
}

QCoro::Task<Outcome<Unit>> FieldPlaceholderService::sendFieldNavigationKey(bool forward) {
  // Asked for on each call, so a changed key setting applies from the next press. The local also
  // keeps alive the key that the reference below points to.
  const FieldNavigationKeys keys = deps_.fieldNavigationKeys();
  const FieldNavigationKey& key = forward ? keys->next : keys->previous;
  const KeyModifiers modifiers{.ctrl = key->ctrl, .shift = key->shift, .alt = key->alt};
  auto press = deps_.textAutomation().simulateKeyPress(static_cast<int>(key->virtualKeyCode), modifiers);
  co_return co_await press();
}

// Gives Tab back to the application and leaves the intercept off; passTabThroughTemporarily is the
// variant that switches it on again.
QCoro::Task<Outcome<Unit>> FieldPlaceholderService::passTabThrough(bool forward) {
  // Awaited before the key is sent, because a key sent with the intercept still on could be caught
  // by it. If the switch fails the key is sent nevertheless.
  const Outcome<Unit> off = co_await deps_.textAutomation().setTabInterceptActive(false)();
  if (off.ok()) {
    tabInterceptActive_ = false;
  } else {
    deps_.logging.warning("Failed to disable tab intercept before pass-through: " + toUtf8(off.failure().message()),
                          kTag, LogDetails{});
  }
  forgetNoNearbyFingerprint();
  deps_.logging.debug(std::string("Passing Tab through (forward=") + boolText(forward) + ")", kTag);
  co_return co_await sendFieldNavigationKey(forward);
}

// Switches the intercept off, sends the key and switches it on again, awaiting each step in turn.
// Unlike passTabThrough it sends nothing when the first switch fails. Success carries true; false
// is never returned as a value.
QCoro::Task<Outcome<bool>> FieldPlaceholderService::passTabThroughTemporarily(bool forward) {
  const Outcome<Unit> off = co_await deps_.textAutomation().setTabInterceptActive(false)();
  if (!off.ok()) {
    // A failure without a message gets one here, so the caller has something to show or log.
    if (off.failure().message().empty()) co_return makeFailure<TextAutomationFailure>("Failed to disable tab intercept");
    co_return off.failurePtr();
  }
  tabInterceptActive_ = false;
  deps_.logging.debug(std::string("Temporarily passing Tab through (forward=") + boolText(forward) + ")", kTag);
  const Outcome<Unit> sent = co_await sendFieldNavigationKey(forward);
  if (!sent.ok()) co_return sent.failurePtr();
  // Times just the switching back on, not the key press. steady_clock is used because the wall
  // clock may be set while it runs.
  const auto started = std::chrono::steady_clock::now();
  const Outcome<Unit> on = co_await deps_.textAutomation().setTabInterceptActive(true)();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  deps_.logging.debug("rearm_retry_ms=" + num(elapsed.count()) + " (forward=" + boolText(forward) + ")", kTag);
  if (!on.ok()) {
    deps_.logging.warning("Failed to re-enable tab intercept after temporary pass-through: " +
                              toUtf8(on.failure().message()),
                          kTag, LogDetails{});
    tabInterceptActive_ = false;
    co_return on.failurePtr();
  }
  tabInterceptActive_ = true;
  co_return true;
}

QCoro::Task<Outcome<bool>> FieldPlaceholderService::tabNavigate(bool forward) {
  auto navigating = deps_.textAutomation().tabNavigate(forward);
  co_return co_await navigating();
}

// Starts tracking for markers that already stand in the note, so nothing is typed and no edit is
// recorded. `text` has to begin at the document's start, because the marker offsets found in it
// are used as document offsets. True means the fields were adopted, not that the first one could
// be selected.
QCoro::Task<bool> FieldPlaceholderService::adoptAutotextFields(Text text) {
  const auto markers = findPlaceholderMatches(text);
  if (markers.empty()) co_return false;
  std::vector<Shared<Placeholder>> placeholders;
  for (const PlaceholderMatch& marker : markers) {
    // The index is the list's size before the push, so it runs 0, 1, 2 in marker order. A marker
    // without a label is given the name "field".
    placeholders.push_back(Shared<Placeholder>::make(
        PlaceholderFields{.index = static_cast<std::int64_t>(placeholders.size()),
                          .label = marker->label.empty() ? Text(U"field") : marker->label,
                          .start = marker->start,
                          .end = marker->end}));
  }
  ++generation_;
  const auto count = static_cast<std::int64_t>(placeholders.size());
  // An anchorOffset of 0 makes relative and document offsets the same, and activeIndex 0 begins at
  // the first marker.
  publish(PlaceholderSession({.sourceText = text,
                              .text = text,
                              .placeholders = List<Shared<Placeholder>>(std::move(placeholders)),
                              .activeIndex = 0,
                              .anchorOffset = 0,
                              .revision = generation_}));
  deps_.logging.info("Adopted " + num(count) + " autotext fields already in the note", kTag);
  [[maybe_unused]] const Outcome<Unit> mode = co_await deps_.textAutomation().setMacroMode(true)();
  armTabIntercept();
  co_await selectCurrentPlaceholder();
  co_return true;
}

// Moves the existing session to a new offset and resumes at the given placeholder without typing
// anything. It refuses, changing nothing, if no macro is tracked, the offset is negative or the
// placeholder is not in the session.
QCoro::Task<bool> FieldPlaceholderService::retainScratchpadMacro(std::int64_t insertionOffset,
                                                                std::int64_t placeholderIndex) {
  if (!trackedMacro_ || insertionOffset < 0) co_return false;
  const auto& placeholders = (*trackedMacro_)->placeholders;
  // Compares the placeholder's own index field, not its position in the list.
  const bool known = std::any_of(placeholders.begin(), placeholders.end(),
                                 [placeholderIndex](const Shared<Placeholder>& p) { return (*p)->index == placeholderIndex; });
  if (!known) co_return false;
  // Offset and active index change in one publish, so listeners never see the new place with the
  // old placeholder. generation_ is not raised, as this is no new session.
  publish(withActiveIndex(withAnchorOffset(*trackedMacro_, insertionOffset), placeholderIndex));
  deps_.logging.info("Retaining scratchpad macro at " + num(insertionOffset) + ", placeholder " + num(placeholderIndex),
                     kTag);
  [[maybe_unused]] const Outcome<Unit> mode = co_await deps_.textAutomation().setMacroMode(true)();
  armTabIntercept();
  // Waits after arming before it selects, as insertMacro does.
  co_await sleepFor(deps_.scheduler, kArmSettle);
  co_await selectCurrentPlaceholder();
  co_return true;
}

}  // namespace app
