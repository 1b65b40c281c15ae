#pragma once
// Edit observation: watching a field after the system wrote into it and
// reporting what the user changed afterwards.
#include <cstdint>
#include <optional>

#include "app/store/enums/learning_enums.h"
#include "app/store/records/record.h"

namespace app {

// One change that the user made to the watched text.
struct DetectedProviderEditFields {
  // The changed stretch in the baseline text.
  std::int64_t baselineStart = 0;
  std::int64_t baselineEnd = 0;
  // The same stretch in the current text.
  std::int64_t currentStart = 0;
  std::int64_t currentEnd = 0;
  // The stretch before and after the change.
  Text originalText{};
  Text editedText{};
};
APP_RECORD(DetectedProviderEdit, baselineStart, baselineEnd, currentStart, currentEnd, originalText, editedText);

// One correction inside a dictated stretch.
struct SpanCorrectionFields {
  // What was written.
  Text correctedText{};
  // What recognition produced before the correction.
  Text rawSttText{};
  // Which stage corrected it.
  CorrectionLayer layer = CorrectionLayer::spellcheck;
};
APP_RECORD(SpanCorrection, correctedText, rawSttText, layer);

// A stretch of the watched field that the system wrote.
struct DictatedSpanFields {
  // Character positions in the field.
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text text{};
  // The dictation session that wrote it.
  Text sessionUuid{};
  DictatedTextWriter writer = DictatedTextWriter::dareduziv;
  // The corrections that the writer applied inside the stretch.
  List<SpanCorrection> corrections{};
  bool arrivedViaScratchpad = false;
};
APP_RECORD(DictatedSpan, start, end, text, sessionUuid, writer, corrections, arrivedViaScratchpad);

// The dictated stretches of one watched field.
struct DictatedRangesFields {
  List<DictatedSpan> spans{};
};
APP_RECORD(DictatedRanges, spans);

// A write into the watched field whose final position is not yet
// confirmed.
struct PendingDictatedWriteFields {
  Text text{};
  // Where the write is expected to start.
  std::optional<std::int64_t> startHint{};
  Text sessionUuid{};
  DictatedTextWriter writer = DictatedTextWriter::dareduziv;
  List<SpanCorrection> corrections{};
  bool arrivedViaScratchpad = false;
};
APP_RECORD(PendingDictatedWrite, text, startHint, sessionUuid, writer, corrections, arrivedViaScratchpad);

// The pause before the next upload attempt of observations.
struct UploadBackoffFields {
  std::int64_t consecutiveFailures = 0;
  // None: no pause.
  std::optional<TimePoint> retryAt{};
};
APP_RECORD(UploadBackoff, consecutiveFailures, retryAt);

// Scratchpad text on its way into a field, so that its writes are
// attributed to dictation when they land.
struct PendingScratchpadTransferFields {
  List<PendingDictatedWrite> writes{};
  TimePoint expiresAt{};
  Text originSessionUuid{};
};
APP_RECORD(PendingScratchpadTransfer, writes, expiresAt, originSessionUuid);

// Counters of one watch.
struct EditObservationCountersFields {
  std::int64_t injectedTokens = 0;
  std::int64_t observedTokens = 0;
  std::int64_t uiaReadAttempts = 0;
  std::int64_t uiaReadSuccesses = 0;
  std::int64_t warmHeartbeatWakes = 0;
  std::int64_t warmEventWakes = 0;
  std::int64_t validationFailures = 0;
  std::int64_t droppedEditEvents = 0;
  std::int64_t unconfirmedEdits = 0;
};
APP_RECORD(EditObservationCounters, injectedTokens, observedTokens, uiaReadAttempts, uiaReadSuccesses,
           warmHeartbeatWakes, warmEventWakes, validationFailures, droppedEditEvents, unconfirmedEdits);

// One read of the watched field.
struct ObservedTextSnapshotFields {
  Text focusKey{};
  std::optional<std::int64_t> rootWindowHandle{};
  Text text{};
  // Where `text` starts in the whole field.
  std::int64_t globalTextStart = 0;
  Text surfaceFamily{};
  TimePoint observedAt{};
  // The mode in which the read was made.
  EditObservationMode mode = EditObservationMode::passive;
  bool coversWholeField = false;
};
APP_RECORD(ObservedTextSnapshot, focusKey, rootWindowHandle, text, globalTextStart, surfaceFamily, observedAt, mode,
           coversWholeField);

// One user edit ready for upload.
struct ProviderEditEventFields {
  Text editId{};
  Text observationId{};
  Text originSessionUuid{};
  // When the edited text was read.
  TimePoint observedAt{};
  Text originalText{};
  Text editedText{};
  // At most 400 characters of the read text around the edit.
  Text context{};
  EditedTextWriter writer = EditedTextWriter::unknown;
  // The mode of the read that found the edit.
  EditObservationMode mode = EditObservationMode::passive;
  std::optional<SpanCorrection> changedCorrection{};
  // "scratchpad" or "scratchpad_transfer".
  std::optional<Text> trigger{};
  bool injectionHadSpellcheck = false;
  bool injectionHadPhoneticCorrection = false;
};
APP_RECORD(ProviderEditEvent, editId, observationId, originSessionUuid, observedAt, originalText, editedText, context,
           writer, mode, changedCorrection, trigger, injectionHadSpellcheck, injectionHadPhoneticCorrection);

// One watch of one field.
struct EditObservationFields {
  Text id{};
  Text focusKey{};
  std::optional<std::int64_t> rootWindowHandle{};
  TimePoint startedAt{};
  // The watch ends by then.
  TimePoint hardEndsAt{};
  TimePoint lastActivityAt{};
  TimePoint lastVerifiedAt{};
  TimePoint lastInjectionAt{};
  EditSurface surface = EditSurface::field;
  DictatedRanges dictated{};
  List<PendingDictatedWrite> pendingWrites{};
  // A new baseline read is due.
  bool needsRebaseline = true;
  bool hasVerifiedRead = false;
  Text originSessionUuid{};
  std::optional<Text> sttProvider{};
  std::optional<Text> surfaceFamily{};
  std::optional<Text> baselineText{};
  // Where the baseline text starts in the whole field.
  std::int64_t baselineGlobalStart = 0;
  // The candidate read and the settled read.
  std::optional<ObservedTextSnapshot> candidate{};
  std::optional<ObservedTextSnapshot> settled{};
  std::optional<TimePoint> settledSince{};
  std::optional<TimePoint> lastReadAt{};
  std::optional<TimePoint> endedAt{};
  std::optional<EditObservationEndReason> endReason{};
  EditObservationMode observationMode = EditObservationMode::passive;
  EditObservationCounters counters{};
  List<ProviderEditEvent> pendingEdits{};
  std::int64_t revision = 0;
  // The revision last uploaded.
  std::optional<std::int64_t> sentRevision{};
  std::optional<TimePoint> lastSentAt{};
  std::int64_t sentInjectedTokens = 0;
};
APP_RECORD(EditObservation, id, focusKey, rootWindowHandle, startedAt, hardEndsAt, lastActivityAt, lastVerifiedAt,
           lastInjectionAt, surface, dictated, pendingWrites, needsRebaseline, hasVerifiedRead, originSessionUuid,
           sttProvider, surfaceFamily, baselineText, baselineGlobalStart, candidate, settled, settledSince,
           lastReadAt, endedAt, endReason, observationMode, counters, pendingEdits, revision, sentRevision,
           lastSentAt, sentInjectedTokens);

// One upload of observations.
struct EditObservationBatchFields {
  Text appSessionId{};
  List<EditObservation> observations{};
  List<ProviderEditEvent> edits{};
};
APP_RECORD(EditObservationBatch, appSessionId, observations, edits);

// The edit-observability controller's whole state.
struct EditObservationStateFields {
  // The watches in progress, by focus key.
  Map<Text, EditObservation> activeWatches{};
  List<EditObservation> endedWatches{};
  std::optional<PendingScratchpadTransfer> pendingTransfer{};
  UploadBackoff uploadBackoff{};
};
APP_RECORD(EditObservationState, activeWatches, endedWatches, pendingTransfer, uploadBackoff);

}  // namespace app
