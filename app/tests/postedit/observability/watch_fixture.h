/*
 * Builds values that fit together by default: a watch from anchoredWatch and a snapshot from read
 * share the key field-1 and have no window handle, so a plain read belongs to a plain watch. Tests
 * vary a finished watch through with(), which copies its fields, alters the copy and builds a new
 * watch, leaving the first as it was. stateWith then files watches under their own focusKey.
 */
#pragma once
// Small builders for edit-observation tests: instants counted in
// milliseconds from a fixed start, watches with a baseline and dictated
// spans, reads, and a counting id maker.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/postedit/observability/watch_state.h"

namespace app::edit_watch_test {

inline TimePoint at(std::int64_t ms) { return TimePoint::utc(1'767'000'000'000'000LL + ms * 1000); }
// Fractions of a millisecond are cut off, not rounded: 1.5 becomes at(1500).
inline TimePoint atSeconds(double s) { return at(static_cast<std::int64_t>(s * 1000.0)); }

struct CountingIds {
  int next = 0;
  // The counter goes up before it is used, so the first id is "edit-1".
  Text operator()() { return toText("edit-" + std::to_string(++next)); }
};

// The maker holds a reference, so `ids` must outlive it. Makers over the same CountingIds continue
// one sequence.
inline EditIdMaker idMaker(CountingIds& ids) {
  return [&ids] { return ids(); };
}

// The end is exclusive and derived from the text length in code points: span(6, U"world") covers 6
// to 11.
inline DictatedSpan span(std::int64_t start, TextView text, DictatedTextWriter writer = DictatedTextWriter::dareduziv,
                         TextView session = U"s-1") {
  return DictatedSpan({.start = start,
                       .end = start + static_cast<std::int64_t>(text.size()),
                       .text = Text(text),
                       .sessionUuid = Text(session),
                       .writer = writer,
                       .corrections = {},
                       .arrivedViaScratchpad = false});
}

inline DictatedRanges rangesOf(std::vector<DictatedSpan> spans) { return DictatedRanges({.spans = List<DictatedSpan>(std::move(spans))}); }

// Pass `whole` as false for a read that saw only part of the field.
inline ObservedTextSnapshot read(TextView text, TimePoint when, TextView key = U"field-1",
                                 EditObservationMode mode = EditObservationMode::warmHeartbeat,
                                 bool whole = true, std::int64_t globalStart = 0) {
  return ObservedTextSnapshot({.focusKey = Text(key),
                               .rootWindowHandle = std::nullopt,
                               .text = Text(text),
                               .globalTextStart = globalStart,
                               .surfaceFamily = U"textPattern",
                               .observedAt = when,
                               .mode = mode,
                               .coversWholeField = whole});
}

// A watch anchored on `baseline`, verified, with the given spans.
inline EditObservation anchoredWatch(TextView baseline, std::vector<DictatedSpan> spans, TextView key = U"field-1",
                                     TimePoint start = at(0)) {
  // Starting from newWatch gives the fields not set below the values a real new watch has.
  EditObservationFields f = edit_watch::newWatch({.id = U"watch-" + Text(key),
                                                  .focusKey = Text(key),
                                                  .rootWindowHandle = std::nullopt,
                                                  .originSessionUuid = U"watch-session",
                                                  .at = start})
                                .fields();
  f.baselineText = Text(baseline);
  // With a baseline in place, the next read is compared with it instead of setting a new one.
  f.needsRebaseline = false;
  f.hasVerifiedRead = true;
  f.dictated = rangesOf(std::move(spans));
  return EditObservation(std::move(f));
}

inline EditObservationState stateWith(std::vector<EditObservation> active, std::vector<EditObservation> ended = {}) {
  std::vector<std::pair<Text, EditObservation>> entries;
  // The pair builds its key first, so focusKey is copied before the watch is moved from.
  for (EditObservation& watch : active) entries.emplace_back(watch->focusKey, std::move(watch));
  return EditObservationState({.activeWatches = Map<Text, EditObservation>(std::move(entries)),
                               .endedWatches = List<EditObservation>(std::move(ended)),
                               .pendingTransfer = std::nullopt,
                               .uploadBackoff = UploadBackoff()});
}

template <class F>
EditObservation with(const EditObservation& watch, F change) {
  EditObservationFields f = watch.fields();
  change(f);
  return EditObservation(std::move(f));
}

}  // namespace app::edit_watch_test
