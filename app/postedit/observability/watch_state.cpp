#include "app/postedit/observability/watch_state.h"

#include <algorithm>
#include <utility>

#include "app/injection/transcript/ecma_text.h"
#include "app/postedit/observability/edit_diff.h"
#include "base/unicode.h"

namespace app::edit_watch {

namespace {

std::int64_t microsOf(TimePoint at) { return at.microsecondsSinceEpoch(); }

template <class T>
List<T> listOf(std::vector<T> items) {
  return List<T>(std::move(items));
}
template <class T>
std::vector<T> vectorOf(const List<T>& list) {
  return std::vector<T>(list.begin(), list.end());
}

bool hasLetterOrDigit(TextView text) {
  return std::any_of(text.begin(), text.end(),
                     [](char32_t c) { return base::unicode::is_letter(c) || base::unicode::is_numeric(c); });
}

std::int64_t lengthOf(TextView text) { return static_cast<std::int64_t>(text.size()); }

std::int64_t totalLength(const DictatedRanges& ranges) {
  std::int64_t total = 0;
  for (const DictatedSpan& span : ranges->spans) total += span->end - span->start;
  return total;
}

// Whether the text, cut at an insertion point, ends a sentence: a closing
// mark with any closing quotes or brackets and then spaces or tabs, or a
// line break and then spaces or tabs.
bool endsSentence(TextView text) {
  std::size_t i = text.size();
  std::size_t blanks = 0;
  while (i > 0 && (text[i - 1] == U' ' || text[i - 1] == U'\t')) {
    --i;
    ++blanks;
  }
  if (i > 0 && (text[i - 1] == U'\r' || text[i - 1] == U'\n')) return true;
  if (blanks == 0) return false;
  while (i > 0 && (text[i - 1] == U'"' || text[i - 1] == U'\'' || text[i - 1] == U')' || text[i - 1] == U']')) --i;
  return i > 0 && (text[i - 1] == U'.' || text[i - 1] == U'!' || text[i - 1] == U'?');
}

EditObservation cleared(EditObservationFields f) {
  f.candidate.reset();
  f.settled.reset();
  f.settledSince.reset();
  return EditObservation(std::move(f));
}

std::int64_t producedEvents(const EditObservation& watch) {
  return static_cast<std::int64_t>(watch->pendingEdits.size()) + watch->counters->droppedEditEvents;
}

EditObservationState withWatches(const EditObservationState& state,
                                 std::vector<std::pair<Text, EditObservation>> active,
                                 std::vector<EditObservation> ended) {
  EditObservationStateFields f = state.fields();
  f.activeWatches = Map<Text, EditObservation>(std::move(active));
  f.endedWatches = listOf(std::move(ended));
  return EditObservationState(std::move(f));
}

EditObservation raised(const EditObservation& watch) {
  EditObservationFields f = watch.fields();
  f.revision += 1;
  return EditObservation(std::move(f));
}

}  // namespace

bool atLeast(TimePoint at, TimePoint since, Duration span) {
  return microsOf(at) - microsOf(since) >= span.inMicroseconds();
}
bool after(TimePoint at, TimePoint limit) { return microsOf(at) > microsOf(limit); }
TimePoint plus(TimePoint at, Duration span) { return TimePoint::utc(microsOf(at) + span.inMicroseconds()); }

std::vector<DictatedSpan> adjustForReplacement(const DictatedSpan& span, std::int64_t start, std::int64_t oldEnd,
                                               std::int64_t newLength) {
  const std::int64_t delta = newLength - (oldEnd - start);
  if (span->end <= start) return {span};
  if (span->start >= oldEnd) {
    DictatedSpanFields moved = span.fields();
    moved.start += delta;
    moved.end += delta;
    return {DictatedSpan(std::move(moved))};
  }
  const bool textMatches = lengthOf(span->text) == span->end - span->start;
  const auto piece = [&](std::int64_t from, std::int64_t to, std::int64_t shift) -> std::optional<DictatedSpan> {
    DictatedSpanFields f = span.fields();
    f.text = textMatches ? Text(TextView(span->text).substr(static_cast<std::size_t>(from - span->start),
                                                            static_cast<std::size_t>(to - from)))
                         : Text();
    if (!f.text.empty() && !hasLetterOrDigit(f.text)) return std::nullopt;
    f.start = from + shift;
    f.end = to + shift;
    return DictatedSpan(std::move(f));
  };
  std::vector<DictatedSpan> pieces;
  if (span->start < start) {
    if (auto head = piece(span->start, start, 0)) pieces.push_back(std::move(*head));
  }
  if (oldEnd < span->end) {
    if (auto tail = piece(oldEnd, span->end, delta)) pieces.push_back(std::move(*tail));
  }
  return pieces;
}

DictatedRanges applyReplacement(const DictatedRanges& ranges, std::int64_t start, std::int64_t oldEnd,
                                std::int64_t newLength, std::optional<DictatedSpan> added) {
  std::vector<DictatedSpan> spans;
  for (const DictatedSpan& span : ranges->spans) {
    for (DictatedSpan& piece : adjustForReplacement(span, start, oldEnd, newLength)) spans.push_back(std::move(piece));
  }
  if (added) spans.push_back(std::move(*added));
  std::stable_sort(spans.begin(), spans.end(),
                   [](const DictatedSpan& a, const DictatedSpan& b) { return a->start < b->start; });
  return DictatedRanges({.spans = listOf(std::move(spans))});
}

std::vector<DictatedSpan> dictatedSpansTouching(const DictatedRanges& ranges, std::int64_t start, std::int64_t end) {
  std::vector<DictatedSpan> touched;
  for (const DictatedSpan& span : ranges->spans) {
    if (start != end) {
      if (span->start < end && start < span->end) touched.push_back(span);
      continue;
    }
    if (!(span->start < start && start < span->end)) continue;
    const std::int64_t cutLength = start - span->start;
    if (lengthOf(span->text) < cutLength ||
        !endsSentence(TextView(span->text).substr(0, static_cast<std::size_t>(cutLength)))) {
      touched.push_back(span);
    }
  }
  return touched;
}

DictatedRanges projectThroughDiff(const DictatedRanges& ranges, TextView baseline, TextView text,
                                  std::int64_t globalStart) {
  return projectThroughRegions(ranges, diffObservedText(baseline, text), globalStart);
}

DictatedRanges projectThroughRegions(const DictatedRanges& ranges, const std::vector<DetectedProviderEdit>& regions,
                                     std::int64_t globalStart) {
  DictatedRanges projected = ranges;
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    projected = applyReplacement(projected, globalStart + (*it)->baselineStart, globalStart + (*it)->baselineEnd,
                                 lengthOf((*it)->editedText));
  }
  return projected;
}

namespace {

// The coverage test over the regions of the diff, worked out only when it
// is needed.
bool coverageLost(TextView baseline, TextView text, const DictatedRanges& ranges, std::int64_t globalStart,
                  const std::function<const std::vector<DetectedProviderEdit>&()>& regions) {
  if (baseline == text) return false;
  if (trimSpace(text).empty()) return !trimSpace(baseline).empty();
  if (ranges->spans.size() < 2) return false;
  const std::int64_t current = totalLength(ranges);
  if (current == 0) return false;
  const std::int64_t projected = totalLength(projectThroughRegions(ranges, regions(), globalStart));
  return static_cast<double>(projected) / static_cast<double>(current) < kMinDictatedCoverage;
}

bool rebaselineOver(TextView baseline, TextView text, const DictatedRanges& ranges, std::int64_t globalStart,
                    const std::function<const std::vector<DetectedProviderEdit>&()>& regions) {
  if (coverageLost(baseline, text, ranges, globalStart, regions)) return true;
  std::size_t prefix = 0;
  while (prefix < baseline.size() && prefix < text.size() && baseline[prefix] == text[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < baseline.size() - prefix && suffix < text.size() - prefix &&
         baseline[baseline.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
    ++suffix;
  }
  const auto longer = static_cast<std::int64_t>(std::max(baseline.size(), text.size()));
  return longer - static_cast<std::int64_t>(prefix + suffix) > kMaxChangedStretch;
}

// The diff of the two texts, made at the first call.
std::function<const std::vector<DetectedProviderEdit>&()> lazyDiff(TextView baseline, TextView text,
                                                                   std::optional<std::vector<DetectedProviderEdit>>& cache) {
  return [baseline, text, &cache]() -> const std::vector<DetectedProviderEdit>& {
    if (!cache) cache = diffObservedText(baseline, text);
    return *cache;
  };
}

}  // namespace

bool dictatedCoverageLost(TextView baseline, TextView text, const DictatedRanges& ranges, std::int64_t globalStart) {
  std::optional<std::vector<DetectedProviderEdit>> cache;
  return coverageLost(baseline, text, ranges, globalStart, lazyDiff(baseline, text, cache));
}

bool shouldRebaseline(TextView baseline, TextView text, const DictatedRanges& ranges, std::int64_t globalStart) {
  std::optional<std::vector<DetectedProviderEdit>> cache;
  return rebaselineOver(baseline, text, ranges, globalStart, lazyDiff(baseline, text, cache));
}

ProviderEditEvent buildEditEvent(const EditObservation& watch, const DetectedProviderEdit& part,
                                 const ObservedTextSnapshot& snapshot, const DictatedRanges& ranges, Text editId) {
  const std::int64_t g = watch->baselineGlobalStart;
  const std::vector<DictatedSpan> touched =
      dictatedSpansTouching(ranges, g + part->baselineStart, g + part->baselineEnd);
  ProviderEditEventFields f;
  f.editId = std::move(editId);
  f.observationId = watch->id;
  f.originSessionUuid =
      !touched.empty() && !touched.front()->sessionUuid.empty() ? touched.front()->sessionUuid : watch->originSessionUuid;
  f.observedAt = snapshot->observedAt.toUtc();
  f.originalText = part->originalText;
  f.editedText = part->editedText;
  const TextView text = snapshot->text;
  const std::int64_t mid = (part->currentStart + part->currentEnd + 1) / 2;
  const std::int64_t end = std::min(lengthOf(text), std::max<std::int64_t>(0, mid - kContextLength / 2) + kContextLength);
  const std::int64_t start = std::max<std::int64_t>(0, end - kContextLength);
  f.context = Text(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  bool byDictation = false;
  bool byPostEdit = false;
  std::vector<SpanCorrection> corrections;
  bool viaScratchpad = false;
  for (const DictatedSpan& span : touched) {
    (span->writer == DictatedTextWriter::dareduziv ? byDictation : byPostEdit) = true;
    corrections.insert(corrections.end(), span->corrections.begin(), span->corrections.end());
    viaScratchpad = viaScratchpad || span->arrivedViaScratchpad;
  }
  f.writer = byDictation && byPostEdit ? EditedTextWriter::mixed
             : byDictation             ? EditedTextWriter::dareduziv
             : byPostEdit              ? EditedTextWriter::backgroundPostEdit
                                       : EditedTextWriter::unknown;
  const Text loweredOriginal = base::unicode::to_lower(part->originalText);
  for (const SpanCorrection& correction : corrections) {
    const Text corrected = base::unicode::to_lower(trimSpace(correction->correctedText));
    if (!corrected.empty() && loweredOriginal.find(corrected) != Text::npos) {
      f.changedCorrection = correction;
      break;
    }
  }
  if (watch->surface == EditSurface::scratchpad) {
    f.trigger = Text(U"scratchpad");
  } else if (viaScratchpad) {
    f.trigger = Text(U"scratchpad_transfer");
  }
  f.mode = snapshot->mode;
  for (const SpanCorrection& correction : corrections) {
    f.injectionHadSpellcheck = f.injectionHadSpellcheck || correction->layer == CorrectionLayer::spellcheck;
    f.injectionHadPhoneticCorrection =
        f.injectionHadPhoneticCorrection || correction->layer == CorrectionLayer::phonetic;
  }
  return ProviderEditEvent(std::move(f));
}

EditObservation appendPendingEdits(const EditObservation& watch, const std::vector<ProviderEditEvent>& events) {
  std::vector<ProviderEditEvent> pending = vectorOf(watch->pendingEdits);
  pending.insert(pending.end(), events.begin(), events.end());
  EditObservationFields f = watch.fields();
  if (pending.size() > kMaxPendingEdits) {
    const std::size_t dropped = pending.size() - kMaxPendingEdits;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(dropped));
    EditObservationCountersFields counters = f.counters.fields();
    counters.droppedEditEvents += static_cast<std::int64_t>(dropped);
    f.counters = EditObservationCounters(std::move(counters));
  }
  f.pendingEdits = listOf(std::move(pending));
  return EditObservation(std::move(f));
}

EditObservation applySnapshot(const EditObservation& watch, const ObservedTextSnapshot& snapshot,
                              const EditIdMaker& ids) {
  if (!watch->baselineText) return watch;
  const TextView baseline = *watch->baselineText;
  const std::int64_t g = watch->baselineGlobalStart;
  EditObservationFields f = watch.fields();
  // One diff serves the rebaseline test and the edits.
  std::optional<std::vector<DetectedProviderEdit>> diff;
  if (rebaselineOver(baseline, snapshot->text, watch->dictated, g, lazyDiff(baseline, snapshot->text, diff))) {
    f.needsRebaseline = true;
    return EditObservation(std::move(f));
  }
  if (!diff) diff = diffObservedText(baseline, snapshot->text);
  const std::vector<DetectedProviderEdit>& regions = *diff;
  DictatedRanges ranges = watch->dictated;
  std::vector<ProviderEditEvent> events;
  for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
    const std::vector<DetectedProviderEdit> parts = splitRegionAtSentences(*region);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      if (isWhitespaceOnlyChange((*part)->originalText, (*part)->editedText)) continue;
      events.push_back(buildEditEvent(watch, *part, snapshot, ranges, ids()));
    }
    ranges = applyReplacement(ranges, g + (*region)->baselineStart, g + (*region)->baselineEnd,
                              lengthOf((*region)->editedText));
  }
  std::reverse(events.begin(), events.end());
  EditObservationCountersFields counters = f.counters.fields();
  for (const ProviderEditEvent& event : events) counters.observedTokens += countWordTokens(event->editedText);
  f.baselineText = snapshot->text;
  f.dictated = std::move(ranges);
  f.counters = EditObservationCounters(std::move(counters));
  return appendPendingEdits(EditObservation(std::move(f)), events);
}

EditObservation commitSettled(const EditObservation& watch, const EditIdMaker& ids) {
  if (!watch->baselineText || !watch->settled) return watch;
  const ObservedTextSnapshot settled = *watch->settled;
  EditObservationFields f = watch.fields();
  f.settled.reset();
  f.settledSince.reset();
  return applySnapshot(EditObservation(std::move(f)), settled, ids);
}

bool isSettleDue(const EditObservation& watch, TimePoint now) {
  if (!watch->settled || !watch->settledSince) return false;
  if (!watch->candidate && atLeast(now, (*watch->settled)->observedAt, kSettleWithoutCandidate)) return true;
  return atLeast(now, *watch->settledSince, kSettleAtLatest);
}

EditObservation commitUnconfirmedCandidate(const EditObservation& watch, const EditIdMaker& ids) {
  if (!watch->baselineText || !watch->candidate) return watch;
  const ObservedTextSnapshot candidate = *watch->candidate;
  const std::int64_t before = producedEvents(watch);
  EditObservationFields f = watch.fields();
  f.candidate.reset();
  const EditObservation applied = applySnapshot(EditObservation(std::move(f)), candidate, ids);
  EditObservationFields out = applied.fields();
  EditObservationCountersFields counters = out.counters.fields();
  counters.unconfirmedEdits += producedEvents(applied) - before;
  out.counters = EditObservationCounters(std::move(counters));
  return EditObservation(std::move(out));
}

EditObservation commitPendingSnapshot(const EditObservation& watch, const EditIdMaker& ids) {
  if (!watch->baselineText || (!watch->candidate && !watch->settled)) return watch;
  const ObservedTextSnapshot pending = watch->candidate ? *watch->candidate : *watch->settled;
  return applySnapshot(cleared(watch.fields()), pending, ids);
}

EditObservationState updateWatch(const EditObservationState& state, TextView focusKey,
                                 const WatchTransform& transform) {
  const EditObservation* found = state->activeWatches.find(Text(focusKey));
  if (found == nullptr) return state;
  const EditObservation changed = raised(transform(*found));
  std::vector<std::pair<Text, EditObservation>> active;
  std::vector<EditObservation> ended = vectorOf(state->endedWatches);
  for (const auto& [key, watch] : state->activeWatches) {
    if (key != focusKey) {
      active.emplace_back(key, watch);
    } else if (!changed->endedAt) {
      active.emplace_back(key, changed);
    }
  }
  if (changed->endedAt) ended.push_back(changed);
  return withWatches(state, std::move(active), std::move(ended));
}

EditObservationState commitDueSettled(const EditObservationState& state, TimePoint now, const EditIdMaker& ids) {
  std::vector<Text> due;
  for (const auto& [key, watch] : state->activeWatches) {
    if (isSettleDue(watch, now)) due.push_back(key);
  }
  EditObservationState out = state;
  for (const Text& key : due) {
    out = updateWatch(out, key, [&](const EditObservation& watch) {
      return isSettleDue(watch, now) ? commitSettled(watch, ids) : watch;
    });
  }
  return out;
}

EditObservationState endAllActive(const EditObservationState& state, TimePoint now, const EditIdMaker& ids) {
  std::vector<std::pair<Text, EditObservation>> active;
  for (const auto& [key, watch] : state->activeWatches) {
    EditObservationFields f = commitUnconfirmedCandidate(commitSettled(watch, ids), ids).fields();
    f.endedAt = now;
    f.endReason = EditObservationEndReason::appDispose;
    f.pendingWrites = {};
    f.revision += 1;
    active.emplace_back(key, cleared(std::move(f)));
  }
  return withWatches(state, std::move(active), vectorOf(state->endedWatches));
}

EditObservation newWatch(const NewWatch& watch) {
  EditObservationFields f;
  f.id = watch.id;
  f.focusKey = watch.focusKey;
  f.rootWindowHandle = watch.rootWindowHandle;
  f.startedAt = watch.at;
  f.hardEndsAt = plus(watch.at, kWatchAfterInjection);
  f.lastActivityAt = watch.at;
  f.lastVerifiedAt = watch.at;
  f.lastInjectionAt = watch.at;
  f.surface = watch.focusKey == kPadFocusKey ? EditSurface::scratchpad : EditSurface::field;
  f.originSessionUuid = watch.originSessionUuid;
  return EditObservation(std::move(f));
}

EditObservation addPendingWrite(const EditObservation& watch, const PendingDictatedWrite& write) {
  std::vector<PendingDictatedWrite> writes = vectorOf(watch->pendingWrites);
  writes.push_back(write);
  if (writes.size() > kMaxPendingWrites) {
    writes.erase(writes.begin(), writes.end() - static_cast<std::ptrdiff_t>(kMaxPendingWrites));
  }
  EditObservationFields f = watch.fields();
  f.pendingWrites = listOf(std::move(writes));
  f.needsRebaseline = true;
  return EditObservation(std::move(f));
}

EditObservation endWith(const EditObservation& watch, TimePoint now, EditObservationEndReason reason,
                        const EditIdMaker& ids) {
  EditObservationFields f = commitUnconfirmedCandidate(commitSettled(watch, ids), ids).fields();
  f.endedAt = now;
  f.endReason = reason;
  f.pendingWrites = {};
  return EditObservation(std::move(f));
}

EditObservationState putWatch(const EditObservationState& state, const EditObservation& watch, TimePoint now,
                              const EditIdMaker& ids) {
  std::vector<std::pair<Text, EditObservation>> active;
  for (const auto& entry : state->activeWatches) {
    if (entry.first != watch->focusKey) active.push_back(entry);
  }
  active.emplace_back(watch->focusKey, raised(watch));
  std::vector<EditObservation> ended = vectorOf(state->endedWatches);
  while (active.size() > kMaxActiveWatches) {
    ended.push_back(raised(endWith(active.front().second, now, EditObservationEndReason::watchCap, ids)));
    active.erase(active.begin());
  }
  return withWatches(state, std::move(active), std::move(ended));
}

EditObservation recordInjection(const EditObservation& watch, const Injection& injection, const EditIdMaker& ids) {
  EditObservationFields f = commitPendingSnapshot(watch, ids).fields();
  if (injection.countTokens) {
    EditObservationCountersFields counters = f.counters.fields();
    counters.injectedTokens += countWordTokens(injection.afterText);
    f.counters = EditObservationCounters(std::move(counters));
  }
  const TimePoint byInjection = plus(injection.now, kWatchAfterInjection);
  const TimePoint byStart = plus(f.startedAt, kWatchAtMost);
  f.hardEndsAt = after(byInjection, byStart) ? byStart : byInjection;
  if (injection.rootWindowHandle) f.rootWindowHandle = injection.rootWindowHandle;
  f.lastActivityAt = injection.now;
  f.lastInjectionAt = injection.now;
  if (injection.sttProvider) f.sttProvider = injection.sttProvider;
  const Text session = f.originSessionUuid;
  return addPendingWrite(EditObservation(std::move(f)),
                         PendingDictatedWrite({.text = injection.afterText,
                                               .startHint = injection.start,
                                               .sessionUuid = session,
                                               .writer = injection.writer,
                                               .corrections = injection.corrections,
                                               .arrivedViaScratchpad = false}));
}

std::optional<EditObservationEndReason> expiryReason(const EditObservation& watch, TimePoint now) {
  if (after(now, watch->hardEndsAt)) return EditObservationEndReason::hardLifetime;
  if (microsOf(now) - microsOf(watch->lastActivityAt) > kIdleEnd.inMicroseconds()) {
    return EditObservationEndReason::idleLifetime;
  }
  return std::nullopt;
}

bool hasExpired(const EditObservationState& state, TimePoint now) {
  if (state->pendingTransfer && after(now, (*state->pendingTransfer)->expiresAt)) return true;
  return std::any_of(state->activeWatches.begin(), state->activeWatches.end(),
                     [&](const auto& entry) { return expiryReason(entry.second, now).has_value(); });
}

EditObservationState endExpired(const EditObservationState& state, TimePoint now, const EditIdMaker& ids) {
  std::vector<std::pair<Text, EditObservationEndReason>> expired;
  for (const auto& [key, watch] : state->activeWatches) {
    if (const auto reason = expiryReason(watch, now)) expired.emplace_back(key, *reason);
  }
  EditObservationState out = state;
  if (out->pendingTransfer && after(now, (*out->pendingTransfer)->expiresAt)) {
    EditObservationStateFields f = out.fields();
    f.pendingTransfer.reset();
    out = EditObservationState(std::move(f));
  }
  for (const auto& [key, reason] : expired) {
    out = updateWatch(out, key, [&](const EditObservation& watch) { return endWith(watch, now, reason, ids); });
  }
  return out;
}

EditObservationState endPadWatch(const EditObservationState& state, TimePoint now, bool transferred,
                                 const EditIdMaker& ids) {
  if (state->activeWatches.find(Text(kPadFocusKey)) == nullptr) return state;
  const EditObservationEndReason reason =
      transferred ? EditObservationEndReason::scratchpadTransferred : EditObservationEndReason::scratchpadClosed;
  EditObservationState out =
      updateWatch(state, kPadFocusKey, [&](const EditObservation& watch) { return endWith(watch, now, reason, ids); });
  const EditObservation& ended = out->endedWatches[out->endedWatches.size() - 1];
  if (!transferred || ended->dictated->spans.empty()) return out;
  std::vector<PendingDictatedWrite> writes;
  for (const DictatedSpan& span : ended->dictated->spans) {
    writes.push_back(PendingDictatedWrite({.text = span->text,
                                           .startHint = std::nullopt,
                                           .sessionUuid = span->sessionUuid,
                                           .writer = span->writer,
                                           .corrections = span->corrections,
                                           .arrivedViaScratchpad = true}));
  }
  EditObservationStateFields f = out.fields();
  f.pendingTransfer = PendingScratchpadTransfer({.writes = listOf(std::move(writes)),
                                                 .expiresAt = plus(now, kTransferLifetime),
                                                 .originSessionUuid = ended->originSessionUuid});
  return EditObservationState(std::move(f));
}

bool isReadDue(const EditObservation& watch, TimePoint now) {
  if (watch->surface == EditSurface::scratchpad) return false;
  const TimePoint last = watch->lastReadAt.value_or(watch->lastInjectionAt);
  const bool busy =
      watch->needsRebaseline || watch->candidate.has_value() || !atLeast(now, watch->lastActivityAt, kRecentActivity);
  return atLeast(now, last, busy ? kFastReadInterval : kSlowReadInterval);
}

EditObservation recordVerifiedRead(const EditObservation& watch, const ObservedTextSnapshot& snapshot) {
  EditObservationFields f = watch.fields();
  f.lastVerifiedAt = snapshot->observedAt;
  f.lastReadAt = snapshot->observedAt;
  f.hasVerifiedRead = true;
  f.surfaceFamily = snapshot->surfaceFamily.empty() ? std::nullopt : std::optional<Text>(snapshot->surfaceFamily);
  f.observationMode = snapshot->mode;
  EditObservationCountersFields counters = f.counters.fields();
  counters.uiaReadAttempts += 1;
  counters.uiaReadSuccesses += 1;
  if (snapshot->mode == EditObservationMode::warmHeartbeat) counters.warmHeartbeatWakes += 1;
  if (snapshot->mode == EditObservationMode::warmEvent) counters.warmEventWakes += 1;
  f.counters = EditObservationCounters(std::move(counters));
  return EditObservation(std::move(f));
}

EditObservation recordFailedValidation(const EditObservation& watch) {
  EditObservationFields f = watch.fields();
  EditObservationCountersFields counters = f.counters.fields();
  counters.uiaReadAttempts += 1;
  counters.validationFailures += 1;
  f.counters = EditObservationCounters(std::move(counters));
  return EditObservation(std::move(f));
}

EditObservation observeSnapshot(const EditObservation& watch, const ObservedTextSnapshot& snapshot,
                                bool forceRebaseline, const EditIdMaker& ids) {
  const bool otherWindow = snapshot->rootWindowHandle && watch->rootWindowHandle &&
                           *snapshot->rootWindowHandle != *watch->rootWindowHandle;
  if (lengthOf(snapshot->text) > kMaxReadLength || otherWindow) {
    EditObservationFields f = watch.fields();
    EditObservationCountersFields counters = f.counters.fields();
    counters.validationFailures += 1;
    f.counters = EditObservationCounters(std::move(counters));
    return EditObservation(std::move(f));
  }
  if (!snapshot->coversWholeField) return recordFailedValidation(watch);
  if (watch->needsRebaseline || forceRebaseline || !watch->baselineText ||
      snapshot->globalTextStart != watch->baselineGlobalStart) {
    return rebaseline(watch, snapshot, true, ids);
  }
  EditObservation read = recordVerifiedRead(watch, snapshot);
  if (isSettleDue(read, snapshot->observedAt)) read = commitSettled(read, ids);
  return trackCandidate(read, snapshot, ids);
}

EditObservation rebaseline(const EditObservation& watch, const ObservedTextSnapshot& snapshot, bool recordRead,
                           const EditIdMaker& ids) {
  const EditObservation w = commitPendingSnapshot(watch, ids);
  const bool sameAnchor = w->baselineText && snapshot->globalTextStart == w->baselineGlobalStart;
  DictatedRanges ranges = w->dictated;
  if (sameAnchor) ranges = projectThroughDiff(ranges, *w->baselineText, snapshot->text, w->baselineGlobalStart);
  ranges = relocateSpans(ranges, snapshot->text, snapshot->globalTextStart);
  bool located = false;
  for (const PendingDictatedWrite& write : w->pendingWrites) {
    if (auto placed = locateDictatedWrite(ranges, write, snapshot->text, snapshot->globalTextStart)) {
      ranges = std::move(*placed);
      located = true;
    }
  }
  const bool replaced =
      ranges->spans.empty() ||
      (!located && sameAnchor &&
       dictatedCoverageLost(*w->baselineText, snapshot->text, w->dictated, w->baselineGlobalStart));
  if (replaced && !w->hasVerifiedRead) return recordFailedValidation(w);
  if (replaced) {
    EditObservationFields f = w.fields();
    f.endedAt = snapshot->observedAt;
    f.endReason = EditObservationEndReason::fieldReplaced;
    f.pendingWrites = {};
    return cleared(std::move(f));
  }
  EditObservationFields f = (recordRead ? recordVerifiedRead(w, snapshot) : w).fields();
  f.dictated = std::move(ranges);
  f.needsRebaseline = false;
  f.baselineText = snapshot->text;
  f.baselineGlobalStart = snapshot->globalTextStart;
  f.pendingWrites = {};
  return cleared(std::move(f));
}

EditObservation trackCandidate(const EditObservation& watch, const ObservedTextSnapshot& snapshot,
                               const EditIdMaker& ids) {
  const std::optional<Text>& reference = watch->settled ? std::optional<Text>((*watch->settled)->text)
                                                        : watch->baselineText;
  EditObservationFields f = watch.fields();
  if (reference && snapshot->text == *reference) {
    f.candidate.reset();
    return EditObservation(std::move(f));
  }
  if (watch->candidate && (*watch->candidate)->text == snapshot->text) {
    if (!atLeast(snapshot->observedAt, (*watch->candidate)->observedAt, kSettleDelay)) return watch;
    if (watch->baselineText &&
        shouldRebaseline(*watch->baselineText, snapshot->text, watch->dictated, watch->baselineGlobalStart)) {
      return rebaseline(watch, snapshot, false, ids);
    }
    if (watch->baselineText && snapshot->text == *watch->baselineText) {
      f.settled.reset();
      f.settledSince.reset();
    } else {
      f.settled = snapshot;
      if (!f.settledSince) f.settledSince = snapshot->observedAt;
    }
    f.candidate.reset();
    return EditObservation(std::move(f));
  }
  f.candidate = snapshot;
  return EditObservation(std::move(f));
}

std::optional<std::int64_t> findTextNear(TextView needle, TextView text, std::int64_t expected, std::int64_t minimum) {
  if (needle.empty()) return std::nullopt;
  const std::int64_t length = lengthOf(text);
  if (minimum <= expected && expected <= length &&
      text.substr(static_cast<std::size_t>(expected)).starts_with(needle)) {
    return expected;
  }
  if (lengthOf(needle) < kMinSearchedWriteLength) return std::nullopt;
  std::int64_t from = std::clamp<std::int64_t>(std::max(minimum, expected - kWriteSearchReach), 0, length);
  std::optional<std::int64_t> found;
  for (std::size_t at = text.find(needle, static_cast<std::size_t>(from)); at != TextView::npos;
       at = text.find(needle, at + 1)) {
    const auto position = static_cast<std::int64_t>(at);
    if (position - expected > kWriteSearchReach) break;
    if (std::abs(position - expected) > kWriteSearchReach) continue;
    if (found) return std::nullopt;
    found = position;
  }
  return found;
}

std::optional<std::int64_t> findUniqueText(TextView needle, TextView text) {
  if (lengthOf(needle) < kMinSearchedWriteLength) return std::nullopt;
  const std::size_t first = text.find(needle);
  if (first == TextView::npos || text.find(needle, first + 1) != TextView::npos) return std::nullopt;
  return static_cast<std::int64_t>(first);
}

DictatedRanges relocateSpans(const DictatedRanges& ranges, TextView text, std::int64_t globalStart) {
  std::int64_t minimum = 0;
  std::vector<DictatedSpan> placed;
  for (const DictatedSpan& span : ranges->spans) {
    const std::optional<std::int64_t> p = findTextNear(span->text, text, span->start - globalStart, minimum);
    if (!p) continue;
    DictatedSpanFields f = span.fields();
    f.start = globalStart + *p;
    f.end = f.start + lengthOf(f.text);
    minimum = *p + lengthOf(f.text);
    placed.push_back(DictatedSpan(std::move(f)));
  }
  return DictatedRanges({.spans = listOf(std::move(placed))});
}

std::optional<DictatedRanges> locateDictatedWrite(const DictatedRanges& ranges, const PendingDictatedWrite& write,
                                                  TextView text, std::int64_t globalStart) {
  const TextView written = write->text;
  const TextView trimmed = trimSpace(written);
  const auto lead = static_cast<std::int64_t>(trimLeadingSpace(written).data() - written.data());
  const std::optional<std::int64_t> p =
      write->startHint ? findTextNear(trimmed, text, *write->startHint + lead - globalStart, 0)
                       : findUniqueText(trimmed, text);
  if (!p) return std::nullopt;
  const std::int64_t start = globalStart + *p;
  const std::int64_t end = start + lengthOf(trimmed);
  return applyReplacement(ranges, start, end, lengthOf(trimmed),
                          DictatedSpan({.start = start,
                                        .end = end,
                                        .text = Text(trimmed),
                                        .sessionUuid = write->sessionUuid,
                                        .writer = write->writer,
                                        .corrections = write->corrections,
                                        .arrivedViaScratchpad = write->arrivedViaScratchpad}));
}

std::optional<FieldRange> dictatedReadRange(const EditObservation& watch) {
  std::optional<FieldRange> range;
  const auto widen = [&](std::int64_t start, std::int64_t end) {
    if (!range) {
      range = FieldRange{start, end};
      return;
    }
    range->start = std::min(range->start, start);
    range->end = std::max(range->end, end);
  };
  for (const DictatedSpan& span : watch->dictated->spans) widen(span->start, span->end);
  for (const PendingDictatedWrite& write : watch->pendingWrites) {
    if (write->startHint) widen(*write->startHint, *write->startHint + lengthOf(write->text));
  }
  return range;
}

EditObservationState claimTransfer(const EditObservationState& state, const ObservedTextSnapshot& snapshot,
                                   const std::function<Text()>& newId, const EditIdMaker& ids) {
  if (!state->pendingTransfer || !snapshot->coversWholeField) return state;
  const PendingScratchpadTransfer transfer = *state->pendingTransfer;
  const bool found = std::any_of(transfer->writes.begin(), transfer->writes.end(), [&](const auto& write) {
    return locateDictatedWrite(DictatedRanges(), write, snapshot->text, 0).has_value();
  });
  if (!found) return state;
  const EditObservation* active = state->activeWatches.find(snapshot->focusKey);
  EditObservation watch = active != nullptr ? *active
                                            : newWatch({.id = newId(),
                                                        .focusKey = snapshot->focusKey,
                                                        .rootWindowHandle = snapshot->rootWindowHandle,
                                                        .originSessionUuid = transfer->originSessionUuid,
                                                        .at = snapshot->observedAt});
  EditObservationStateFields f = state.fields();
  f.pendingTransfer.reset();
  EditObservationFields touched = commitPendingSnapshot(watch, ids).fields();
  touched.lastActivityAt = snapshot->observedAt;
  watch = EditObservation(std::move(touched));
  for (const PendingDictatedWrite& write : transfer->writes) watch = addPendingWrite(watch, write);
  return putWatch(EditObservationState(std::move(f)), watch, snapshot->observedAt, ids);
}

bool needsUpload(const EditObservation& watch, TimePoint now) {
  if (watch->sentRevision && *watch->sentRevision == watch->revision) return false;
  return !watch->lastSentAt || watch->endedAt || !watch->pendingEdits.empty() ||
         watch->counters->injectedTokens != watch->sentInjectedTokens ||
         atLeast(now, *watch->lastSentAt, Duration::seconds(60));
}

std::optional<EditObservationBatch> buildBatch(const EditObservationState& state, TextView appSessionId,
                                               TimePoint now) {
  std::vector<EditObservation> all;
  for (const auto& entry : state->activeWatches) all.push_back(entry.second);
  all.insert(all.end(), state->endedWatches.begin(), state->endedWatches.end());
  std::vector<EditObservation> observations;
  std::vector<TextView> eligible;
  for (const EditObservation& watch : all) {
    if (observations.size() < kMaxBatchObservations && needsUpload(watch, now)) {
      observations.push_back(watch);
      eligible.push_back(watch->id);
    } else if (watch->sentRevision) {
      eligible.push_back(watch->id);
    }
  }
  std::vector<ProviderEditEvent> edits;
  for (const EditObservation& watch : all) {
    if (std::find(eligible.begin(), eligible.end(), TextView(watch->id)) == eligible.end()) continue;
    for (const ProviderEditEvent& edit : watch->pendingEdits) {
      if (edits.size() == kMaxBatchEdits) break;
      edits.push_back(edit);
    }
  }
  if (observations.empty() && edits.empty()) return std::nullopt;
  return EditObservationBatch(
      {.appSessionId = Text(appSessionId), .observations = listOf(std::move(observations)), .edits = listOf(std::move(edits))});
}

std::int64_t pendingEditCount(const EditObservationState& state) {
  std::int64_t count = 0;
  for (const auto& entry : state->activeWatches) count += static_cast<std::int64_t>(entry.second->pendingEdits.size());
  for (const EditObservation& watch : state->endedWatches) count += static_cast<std::int64_t>(watch->pendingEdits.size());
  return count;
}

bool isBackoffActive(const UploadBackoff& backoff, TimePoint now) {
  return backoff->retryAt && after(*backoff->retryAt, now);
}

UploadBackoff nextBackoff(const UploadBackoff& backoff, TimePoint failedAt) {
  constexpr std::int64_t kFirstSeconds = 10;
  constexpr std::int64_t kLongestSeconds = 300;
  const std::int64_t doublings = std::min<std::int64_t>(backoff->consecutiveFailures, 5);
  const std::int64_t seconds = std::min(kFirstSeconds << doublings, kLongestSeconds);
  return UploadBackoff({.consecutiveFailures = backoff->consecutiveFailures + 1,
                        .retryAt = plus(failedAt, Duration::seconds(seconds))});
}

EditObservation markSent(const EditObservation& watch, TimePoint at, std::optional<std::int64_t> sentRevision,
                         const std::vector<Text>& sentEditIds) {
  EditObservationFields f = watch.fields();
  if (sentRevision) {
    f.sentRevision = sentRevision;
    f.lastSentAt = at;
    f.sentInjectedTokens = f.counters->injectedTokens;
  }
  std::vector<ProviderEditEvent> pending;
  for (const ProviderEditEvent& edit : watch->pendingEdits) {
    if (std::find(sentEditIds.begin(), sentEditIds.end(), edit->editId) == sentEditIds.end()) pending.push_back(edit);
  }
  f.pendingEdits = listOf(std::move(pending));
  return EditObservation(std::move(f));
}

EditObservationState applySent(const EditObservationState& state, const EditObservationBatch& batch, TimePoint at) {
  const auto sentRevisionOf = [&](const EditObservation& watch) -> std::optional<std::int64_t> {
    for (const EditObservation& sent : batch->observations) {
      if (sent->id == watch->id) return sent->revision;
    }
    return std::nullopt;
  };
  std::vector<Text> sentIds;
  for (const ProviderEditEvent& edit : batch->edits) sentIds.push_back(edit->editId);
  std::vector<std::pair<Text, EditObservation>> active;
  for (const auto& [key, watch] : state->activeWatches) {
    active.emplace_back(key, markSent(watch, at, sentRevisionOf(watch), sentIds));
  }
  std::vector<EditObservation> ended;
  for (const EditObservation& watch : state->endedWatches) {
    EditObservation marked = markSent(watch, at, sentRevisionOf(watch), sentIds);
    const bool acknowledged =
        marked->sentRevision && *marked->sentRevision == marked->revision && marked->pendingEdits.empty();
    if (!acknowledged) ended.push_back(std::move(marked));
  }
  EditObservationStateFields f = withWatches(state, std::move(active), std::move(ended)).fields();
  f.uploadBackoff = UploadBackoff();
  return EditObservationState(std::move(f));
}

}  // namespace app::edit_watch
