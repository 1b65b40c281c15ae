#pragma once
// The events and command replies of the engine's UI link as the engine
// client decodes them, and the client's running summary of the link.
//
// The decoders take one parsed frame (the engine client parses with a depth
// limit) and never throw: a missing key or a null value gives the default
// named here; a value of the wrong kind is a decoding failure that names
// the event type and the key, which the client logs and drops. A number
// outside the 64-bit integer range is of the wrong kind. Command positions
// outside the commit's text are dropped, with one warning for the frame.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "app/store/enums/engine_enums.h"
#include "app/store/records/decoded.h"
#include "app/store/records/record.h"
#include "base/json_fwd.h"

namespace app {

// The envelope of every event frame.
struct EngineEventFields {
  std::int64_t version = 1;
  std::int64_t eventId = 0;
  std::int64_t tsMs = 0;
  Text sessionId{};
  // The event type, such as "inject.commit".
  Text type{};
  JsonMap payload{};
};
APP_RECORD(EngineEvent, version, eventId, tsMs, sessionId, type, payload);

// Payload of "audio.status".
struct EngineAudioStatusEventFields {
  Text kind = U"mic_status";
  Text level = U"warning";
  Text message{};
  Text code{};
  std::int64_t overflowCount = 0;
  Text requestId{};
  Text startAttemptId{};
};
APP_RECORD(EngineAudioStatusEvent, kind, level, message, code, overflowCount, requestId, startAttemptId);

// One correction that the engine applied inside a commit.
struct EngineCorrectionDetailFields {
  Text original{};
  Text corrected{};
  Text reason{};
};
APP_RECORD(EngineCorrectionDetail, original, corrected, reason);

// Payload of "inject.commit": one chunk of text to inject.
struct InjectCommitEventFields {
  Text commitId{};
  // Why the engine cut the commit.
  Text boundaryKind{};
  Text text{};
  std::int64_t charCount = 0;
  std::int64_t wordCount = 0;
  EnginePrefixAction prefixAction = EnginePrefixAction::keepSpace;
  List<EngineCorrectionDetail> corrections{};
  List<EngineCorrectionDetail> phoneticCorrections{};
  // Positions in `text` (code points) of characters produced by spoken
  // commands.
  List<std::int64_t> commandPositions{};
  std::int64_t deletePrecedingCount = 0;
  Text deletePrecedingChar{};
  Text sessionId{};
  std::int64_t emitSeq = 0;
  std::optional<std::int64_t> turnOrder{};
  std::int64_t tEmitMs = 0;
  std::int64_t lastSpeechFrameTsMs = 0;
  std::int64_t bufferAgeMsAtDispatch = 0;
  std::int64_t lastTokenTsMs = 0;
};
APP_RECORD(InjectCommitEvent, commitId, boundaryKind, text, charCount, wordCount, prefixAction, corrections,
           phoneticCorrections, commandPositions, deletePrecedingCount, deletePrecedingChar, sessionId, emitSeq,
           turnOrder, tEmitMs, lastSpeechFrameTsMs, bufferAgeMsAtDispatch, lastTokenTsMs);

// Payload of "inject.turn_reconcile": the final text of an earlier turn,
// of the session that numbered it (the engine numbers turns from 0 in every
// session).
struct TurnReconcileEventFields {
  Text sessionId{};
  std::optional<std::int64_t> turnOrder{};
  Text text{};
  std::int64_t charCount = 0;
  std::int64_t wordCount = 0;
  List<std::int64_t> commandPositions{};
  std::int64_t emitSeq = 0;
  bool wordsOnly = false;
  bool noChange = false;
};
APP_RECORD(TurnReconcileEvent, sessionId, turnOrder, text, charCount, wordCount, commandPositions, emitSeq,
           wordsOnly, noChange);

// Payload of "audio.pause".
struct AudioPauseEventFields {
  EnginePauseState derivedState = EnginePauseState::speaking;
  std::int64_t silenceDurationMs = 0;
  double speechProb = 0.0;
  bool isSpeech = false;
};
APP_RECORD(AudioPauseEvent, derivedState, silenceDurationMs, speechProb, isSpeech);

// A microphone as the engine names it.
struct EngineMicDeviceFields {
  Text deviceId{};
  Text deviceName{};
  Text windowsEndpointId{};
  Text hostApi{};
  bool isDefault = false;
};
APP_RECORD(EngineMicDevice, deviceId, deviceName, windowsEndpointId, hostApi, isDefault);

// One entry of the reply to "devices.list".
struct EngineAudioDeviceFields {
  std::int64_t index = 0;
  Text deviceId{};
  Text name{};
  Text matchKey{};
  Text hostApi{};
  std::int64_t maxInputChannels = 0;
  bool isDefault = false;
  Text windowsEndpointId{};
};
APP_RECORD(EngineAudioDevice, index, deviceId, name, matchKey, hostApi, maxInputChannels, isDefault,
           windowsEndpointId);

// The successful reply to "audio.select_device".
struct EngineSelectedDeviceFields {
  EngineMicDevice activeDevice{};
  std::optional<EngineMicDevice> requestedDevice{};
  std::optional<EngineMicDevice> resolvedDevice{};
  bool noOp = false;
  bool fallback = false;
  Text fallbackReason{};
};
APP_RECORD(EngineSelectedDevice, activeDevice, requestedDevice, resolvedDevice, noOp, fallback, fallbackReason);

// The successful reply to "session.start".
struct EngineSessionStartResultFields {
  Text sessionId{};
  Text requestId{};
  Text startAttemptId{};
  std::optional<EngineMicDevice> requestedDevice{};
  std::optional<EngineMicDevice> resolvedDevice{};
  std::optional<EngineMicDevice> openedDevice{};
  Text fallbackReason{};
};
APP_RECORD(EngineSessionStartResult, sessionId, requestId, startAttemptId, requestedDevice, resolvedDevice,
           openedDevice, fallbackReason);

// Payload of "pipeline.started" and "pipeline.stopped".
struct EnginePipelineLifecycleEventFields {
  // The envelope's event type.
  Text type{};
  Text sessionId{};
  Text requestId{};
  Text startAttemptId{};
  std::optional<EngineMicDevice> requestedDevice{};
  std::optional<EngineMicDevice> resolvedDevice{};
  std::optional<EngineMicDevice> openedDevice{};
  Text fallbackReason{};
  std::optional<std::int64_t> captureLiveMs{};
};
APP_RECORD(EnginePipelineLifecycleEvent, type, sessionId, requestId, startAttemptId, requestedDevice,
           resolvedDevice, openedDevice, fallbackReason, captureLiveMs);

// Payload of "recording.saved".
struct RecordingSavedEventFields {
  Text sessionId{};
  Text fileName{};
  double durationS = 0.0;
  std::int64_t fileSizeBytes = 0;
  std::int64_t sampleRate = 16000;
};
APP_RECORD(RecordingSavedEvent, sessionId, fileName, durationS, fileSizeBytes, sampleRate);

// Payload of "session.auto_stopped".
struct SessionAutoStoppedEventFields {
  Text sessionId{};
  Text reason{};
  Text message{};
};
APP_RECORD(SessionAutoStoppedEvent, sessionId, reason, message);

// Payload of "recording.uploaded".
struct RecordingUploadedEventFields {
  Text sessionId{};
  bool success = false;
  // The storage URI of the uploaded recording.
  Text gcsUri{};
  Text error{};
};
APP_RECORD(RecordingUploadedEvent, sessionId, success, gcsUri, error);

// Payload of "pre_inject.unavailable": the engine's pre-inject formatting
// hop cannot be used.
struct PreInjectUnavailableEventFields {
  Text reason{};
  Text userMessage{};
  bool disableVerbatim = false;
};
APP_RECORD(PreInjectUnavailableEvent, reason, userMessage, disableVerbatim);

// The engine client's running summary of the link; the client replaces the
// whole record on each change.
struct CorvaneStateFields {
  EngineConnectionState connection = EngineConnectionState::disconnected;
  std::optional<Text> sessionId{};
  std::optional<EnginePauseState> pauseState{};
  // Commits received and the sum of their charCount.
  std::int64_t totalCommits = 0;
  std::int64_t totalChars = 0;
  std::optional<Text> lastError{};
};
APP_RECORD(CorvaneState, connection, sessionId, pauseState, totalCommits, totalChars, lastError);

Decoded<EngineEvent> engineEventFromJson(const base::Json& frame);
// The same, taking the frame's payload over instead of copying it.
Decoded<EngineEvent> engineEventFromJson(base::Json&& frame);
Decoded<EngineAudioStatusEvent> decodeAudioStatus(const base::Json& payload);
// May warn that command positions outside the text were dropped.
Decoded<InjectCommitEvent> decodeInjectCommit(const base::Json& payload);
Decoded<TurnReconcileEvent> decodeTurnReconcile(const base::Json& payload);
Decoded<AudioPauseEvent> decodeAudioPause(const base::Json& payload);
// Takes the whole event: the type and the fallback session id come from the
// envelope.
Decoded<EnginePipelineLifecycleEvent> decodePipelineLifecycle(const EngineEvent& event);
Decoded<RecordingSavedEvent> decodeRecordingSaved(const base::Json& payload);
Decoded<RecordingUploadedEvent> decodeRecordingUploaded(const base::Json& payload);
Decoded<SessionAutoStoppedEvent> decodeSessionAutoStopped(const base::Json& payload);
Decoded<PreInjectUnavailableEvent> decodePreInjectUnavailable(const base::Json& payload);

// `type` names the message in a failure.
Decoded<EngineCorrectionDetail> engineCorrectionDetailFromJson(const base::Json& object, std::string_view type);
Decoded<EngineMicDevice> engineMicDeviceFromJson(const base::Json& object, std::string_view type);
// One element of the "devices.list" reply's device list.
Decoded<EngineAudioDevice> engineAudioDeviceFromJson(const base::Json& object);

// What every reply says of itself: `success` (false when absent) and
// `error` (none when absent). A value of another kind makes the reply
// unreadable: `type` names it in the failure.
struct ReplyStatus {
  bool success = false;
  std::optional<Text> error;
};
Decoded<ReplyStatus> readReplyStatus(const base::Json& reply, std::string_view type);

// The replies to "audio.select_device" and "session.start". A reply without
// success is a failure whose message is the reply's error, else "Device
// selection failed" / "Failed to start engine session"; an unreadable one
// a failure that says why.
struct ReplyFailure {
  Text message;
};
template <class T>
using ReplyResult = std::variant<T, ReplyFailure>;
ReplyResult<EngineSelectedDevice> readSelectDeviceReply(const base::Json& reply);
ReplyResult<EngineSessionStartResult> readSessionStartReply(const base::Json& reply);

}  // namespace app
