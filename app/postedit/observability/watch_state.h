#pragma once
// The pure transitions of edit observation: how one read changes a watch
// (diff against the baseline, edit events, dictated ranges, candidate and
// settled reads, rebaseline), how watches start, grow and end inside the
// state, and where dictated text sits in a field. Nothing here reads a clock
// or touches anything outside its arguments; the ids of new edits come from
// the given maker. Offsets are code points, in field coordinates unless a
// name says otherwise.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/store/records/edit_observation_records.h"

namespace app {

// Makes the id of a new edit event (a time-ordered UUID in the program).
using EditIdMaker = std::function<Text()>;

namespace edit_watch {

inline constexpr std::size_t kMaxPendingEdits = 200;
inline constexpr std::size_t kMaxPendingWrites = 64;
inline constexpr std::size_t kMaxActiveWatches = 8;
inline constexpr std::int64_t kMaxReadLength = 20000;
inline constexpr std::int64_t kMaxChangedStretch = 2000;
inline constexpr double kMinDictatedCoverage = 0.2;
inline constexpr std::int64_t kMinSearchedWriteLength = 8;
inline constexpr std::int64_t kWriteSearchReach = 512;
inline constexpr std::int64_t kContextLength = 400;
inline const Duration kSettleDelay = Duration::seconds(3);
inline const Duration kSettleWithoutCandidate = Duration::seconds(30);
inline const Duration kSettleAtLatest = Duration::seconds(120);
inline const Duration kWatchAfterInjection = Duration::seconds(30 * 60);
inline const Duration kWatchAtMost = Duration::seconds(2 * 60 * 60);
inline const Duration kIdleEnd = Duration::seconds(15 * 60);
inline const Duration kTransferLifetime = Duration::seconds(30);
inline const Duration kFastReadInterval = Duration::seconds(3);
inline const Duration kSlowReadInterval = Duration::seconds(10);
inline const Duration kRecentActivity = Duration::seconds(30);
// The focus key of the scratchpad's pad.
inline constexpr TextView kPadFocusKey = U"buffer:overlay-dictation-surface";

// Whether `at` lies `span` or more after `since`.
bool atLeast(TimePoint at, TimePoint since, Duration span);
// Whether `at` lies strictly after `limit`.
bool after(TimePoint at, TimePoint limit);
TimePoint plus(TimePoint at, Duration span);

// Dictated ranges.
std::vector<DictatedSpan> adjustForReplacement(const DictatedSpan& span, std::int64_t start, std::int64_t oldEnd,
                                               std::int64_t newLength);
DictatedRanges applyReplacement(const DictatedRanges& ranges, std::int64_t start, std::int64_t oldEnd,
                                std::int64_t newLength, std::optional<DictatedSpan> added = std::nullopt);
std::vector<DictatedSpan> dictatedSpansTouching(const DictatedRanges& ranges, std::int64_t start, std::int64_t end);
// The ranges moved through every region of the diff from `baseline` to
// `text`, the last region first; `globalStart` is where the baseline starts.
DictatedRanges projectThroughDiff(const DictatedRanges& ranges, TextView baseline, TextView text,
                                  std::int64_t globalStart);
DictatedRanges projectThroughRegions(const DictatedRanges& ranges, const std::vector<DetectedProviderEdit>& regions,
                                     std::int64_t globalStart);

// The coverage half of the rebaseline test: the field was cleared, or with
// two or more dictated spans less than a fifth of their length survives.
bool dictatedCoverageLost(TextView baseline, TextView text, const DictatedRanges& ranges, std::int64_t globalStart);
// A read that is not diffed but becomes the new baseline: coverage lost, or
// more than 2,000 code points changed.
bool shouldRebaseline(TextView baseline, TextView text, const DictatedRanges& ranges, std::int64_t globalStart);

ProviderEditEvent buildEditEvent(const EditObservation& watch, const DetectedProviderEdit& part,
                                 const ObservedTextSnapshot& snapshot, const DictatedRanges& ranges, Text editId);
EditObservation appendPendingEdits(const EditObservation& watch, const std::vector<ProviderEditEvent>& events);
EditObservation applySnapshot(const EditObservation& watch, const ObservedTextSnapshot& snapshot,
                              const EditIdMaker& ids);
EditObservation commitSettled(const EditObservation& watch, const EditIdMaker& ids);
bool isSettleDue(const EditObservation& watch, TimePoint now);
EditObservation commitUnconfirmedCandidate(const EditObservation& watch, const EditIdMaker& ids);
// The candidate, or else the settled read, applied; both cleared.
EditObservation commitPendingSnapshot(const EditObservation& watch, const EditIdMaker& ids);

using WatchTransform = std::function<EditObservation(const EditObservation&)>;
// The watch under `focusKey` transformed, its revision raised by one; moved
// to the ended watches when the transform ended it. The same state without
// such a watch.
EditObservationState updateWatch(const EditObservationState& state, TextView focusKey,
                                 const WatchTransform& transform);
EditObservationState commitDueSettled(const EditObservationState& state, TimePoint now, const EditIdMaker& ids);
// Every active watch ended with appDispose but kept among the active ones:
// the state the last batch is built from.
EditObservationState endAllActive(const EditObservationState& state, TimePoint now, const EditIdMaker& ids);

// Watches starting, growing and ending.
struct NewWatch {
  Text id;
  Text focusKey;
  std::optional<std::int64_t> rootWindowHandle;
  Text originSessionUuid;
  TimePoint at;
};
EditObservation newWatch(const NewWatch& watch);
EditObservation addPendingWrite(const EditObservation& watch, const PendingDictatedWrite& write);
EditObservation endWith(const EditObservation& watch, TimePoint now, EditObservationEndReason reason,
                        const EditIdMaker& ids);
// Stored as the newest active watch; the oldest stored beyond eight end
// with watchCap.
EditObservationState putWatch(const EditObservationState& state, const EditObservation& watch, TimePoint now,
                              const EditIdMaker& ids);
struct Injection {
  List<SpanCorrection> corrections{};
  bool countTokens = false;
  TimePoint now{};
  std::optional<Text> sttProvider{};
  Text afterText{};
  std::int64_t start = 0;
  std::optional<std::int64_t> rootWindowHandle{};
  DictatedTextWriter writer = DictatedTextWriter::dareduziv;
};
EditObservation recordInjection(const EditObservation& watch, const Injection& injection, const EditIdMaker& ids);
std::optional<EditObservationEndReason> expiryReason(const EditObservation& watch, TimePoint now);
bool hasExpired(const EditObservationState& state, TimePoint now);
EditObservationState endExpired(const EditObservationState& state, TimePoint now, const EditIdMaker& ids);
// Ends the pad's watch as transferred or closed; a transferred watch with
// dictated spans leaves a pending transfer of them.
EditObservationState endPadWatch(const EditObservationState& state, TimePoint now, bool transferred,
                                 const EditIdMaker& ids);

// Reading.
bool isReadDue(const EditObservation& watch, TimePoint now);
EditObservation recordVerifiedRead(const EditObservation& watch, const ObservedTextSnapshot& snapshot);
EditObservation recordFailedValidation(const EditObservation& watch);
EditObservation observeSnapshot(const EditObservation& watch, const ObservedTextSnapshot& snapshot,
                                bool forceRebaseline, const EditIdMaker& ids);
EditObservation rebaseline(const EditObservation& watch, const ObservedTextSnapshot& snapshot, bool recordRead,
                           const EditIdMaker& ids);
EditObservation trackCandidate(const EditObservation& watch, const ObservedTextSnapshot& snapshot,
                               const EditIdMaker& ids);
// Where `needle` stands at `expected` or, when 8 or more long, its one
// occurrence within 512 of it (not before `minimum`); indices into `text`.
std::optional<std::int64_t> findTextNear(TextView needle, TextView text, std::int64_t expected, std::int64_t minimum);
std::optional<std::int64_t> findUniqueText(TextView needle, TextView text);
DictatedRanges relocateSpans(const DictatedRanges& ranges, TextView text, std::int64_t globalStart);
std::optional<DictatedRanges> locateDictatedWrite(const DictatedRanges& ranges, const PendingDictatedWrite& write,
                                                  TextView text, std::int64_t globalStart = 0);
struct FieldRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
};
// Over the dictated spans and the hinted pending writes.
std::optional<FieldRange> dictatedReadRange(const EditObservation& watch);
// A whole-field read holding one of the pending transfer's writes claims it
// for its field's watch (made when missing, with `newId`).
EditObservationState claimTransfer(const EditObservationState& state, const ObservedTextSnapshot& snapshot,
                                   const std::function<Text()>& newId, const EditIdMaker& ids);

// Uploads.
bool needsUpload(const EditObservation& watch, TimePoint now);
inline constexpr std::size_t kMaxBatchObservations = 50;
inline constexpr std::size_t kMaxBatchEdits = 100;
std::optional<EditObservationBatch> buildBatch(const EditObservationState& state, TextView appSessionId,
                                               TimePoint now);
std::int64_t pendingEditCount(const EditObservationState& state);
bool isBackoffActive(const UploadBackoff& backoff, TimePoint now);
// One more failure: the pause doubles from 10 s to at most 300 s.
UploadBackoff nextBackoff(const UploadBackoff& backoff, TimePoint failedAt);
EditObservation markSent(const EditObservation& watch, TimePoint at, std::optional<std::int64_t> sentRevision,
                         const std::vector<Text>& sentEditIds);
EditObservationState applySent(const EditObservationState& state, const EditObservationBatch& batch, TimePoint at);

}  // namespace edit_watch
}  // namespace app
