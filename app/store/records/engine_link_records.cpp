#include "app/store/records/engine_link_records.h"

#include <string>
#include <vector>

#include "app/store/records/json_fields.h"
#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(EngineEvent);
APP_RECORD_INSTANCE(EngineAudioStatusEvent);
APP_RECORD_INSTANCE(EngineCorrectionDetail);
APP_RECORD_INSTANCE(InjectCommitEvent);
APP_RECORD_INSTANCE(TurnReconcileEvent);
APP_RECORD_INSTANCE(AudioPauseEvent);
APP_RECORD_INSTANCE(EngineMicDevice);
APP_RECORD_INSTANCE(EngineAudioDevice);
APP_RECORD_INSTANCE(EngineSelectedDevice);
APP_RECORD_INSTANCE(EngineSessionStartResult);
APP_RECORD_INSTANCE(EnginePipelineLifecycleEvent);
APP_RECORD_INSTANCE(RecordingSavedEvent);
APP_RECORD_INSTANCE(SessionAutoStoppedEvent);
APP_RECORD_INSTANCE(RecordingUploadedEvent);
APP_RECORD_INSTANCE(PreInjectUnavailableEvent);
APP_RECORD_INSTANCE(CorvaneState);

namespace {

template <class T>
Decoded<T> finish(const JsonFields& in, T value, std::optional<std::string> warning = std::nullopt) {
  if (in.failed()) return in.failure();
  return Decoded<T>(std::move(value), std::move(warning));
}

std::optional<EngineMicDevice> optionalDevice(JsonFields& in, std::string_view key) {
  const base::Json* object = in.object(key);
  if (!object) return std::nullopt;
  Decoded<EngineMicDevice> device = engineMicDeviceFromJson(*object, in.type());
  if (!device) {
    in.fail(key, device.failure().nestedProblem());
    return std::nullopt;
  }
  return std::move(device).value();
}

List<EngineCorrectionDetail> corrections(JsonFields& in, std::string_view key) {
  const base::Json* list = in.list(key);
  if (!list) return {};
  std::vector<EngineCorrectionDetail> out;
  out.reserve(list->size());
  for (const base::Json& item : *list) {
    if (!item.is_object()) {
      in.fail(key, "holds an element that is not an object");
      return {};
    }
    Decoded<EngineCorrectionDetail> detail = engineCorrectionDetailFromJson(item, in.type());
    if (!detail) {
      in.fail(key, "holds an element that " + detail.failure().nestedProblem());
      return {};
    }
    out.push_back(std::move(detail).value());
  }
  return out;
}

// Each position as an int; one that lies outside the text is the planner's
// to judge (it discards it with its own warning).
List<std::int64_t> commandPositions(JsonFields& in) {
  const base::Json* list = in.list("command_positions");
  if (!list) return {};
  std::vector<std::int64_t> out;
  out.reserve(list->size());
  for (const base::Json& item : *list) {
    const std::optional<std::int64_t> position = integerPartOf(item);
    if (!position) {
      in.fail("command_positions", "holds an element that is not a number in the integer range");
      return {};
    }
    out.push_back(*position);
  }
  return out;
}

}  // namespace

Decoded<EngineEvent> engineEventFromJson(const base::Json& frame) { return engineEventFromJson(base::Json(frame)); }

Decoded<EngineEvent> engineEventFromJson(base::Json&& frame) {
  if (!frame.is_object()) return DecodeFailure{"event", "", "is not an object"};
  JsonFields in(frame, "event");
  EngineEventFields f;
  f.version = in.integer("v", 1);
  f.eventId = in.integer("event_id", 0);
  f.tsMs = in.integer("ts_ms", 0);
  f.sessionId = in.text("session_id");
  f.type = in.text("type");
  // The payload is taken over, not copied: it is most of the frame.
  if (in.object("payload")) f.payload = JsonMap(std::move(frame["payload"]));
  return finish(in, EngineEvent(std::move(f)));
}

Decoded<EngineAudioStatusEvent> decodeAudioStatus(const base::Json& payload) {
  JsonFields in(payload, "audio.status");
  EngineAudioStatusEventFields f;
  f.kind = in.text("kind", U"mic_status");
  f.level = in.text("level", U"warning");
  f.message = in.text("message");
  f.code = in.text("code");
  f.overflowCount = in.integer("overflow_count", 0);
  f.requestId = in.text("request_id");
  f.startAttemptId = in.text("start_attempt_id");
  return finish(in, EngineAudioStatusEvent(std::move(f)));
}

Decoded<EngineCorrectionDetail> engineCorrectionDetailFromJson(const base::Json& object, std::string_view type) {
  JsonFields in(object, type);
  EngineCorrectionDetailFields f;
  f.original = in.text("original");
  f.corrected = in.text("corrected");
  f.reason = in.text("reason");
  return finish(in, EngineCorrectionDetail(std::move(f)));
}

Decoded<InjectCommitEvent> decodeInjectCommit(const base::Json& payload) {
  static constexpr std::string_view kType = "inject.commit";
  JsonFields in(payload, kType);
  InjectCommitEventFields f;
  f.commitId = in.text("commit_id");
  f.boundaryKind = in.text("boundary_kind");
  f.text = in.text("text");
  f.charCount = in.integer("char_count", 0);
  f.wordCount = in.integer("word_count", 0);
  if (const std::optional<std::string> prefix = in.rawText("prefix_action")) {
    f.prefixAction = *decodeWire<EnginePrefixAction>(*prefix);
  }
  f.corrections = corrections(in, "corrections");
  f.phoneticCorrections = corrections(in, "phonetic_corrections");
  f.commandPositions = commandPositions(in);
  f.deletePrecedingCount = in.integerPart("delete_preceding_count", 0);
  f.deletePrecedingChar = in.text("delete_preceding_char");
  f.sessionId = in.text("session_id");
  f.emitSeq = in.integerPart("emit_seq", 0);
  f.turnOrder = in.optionalIntegerPart("turn_order");
  f.tEmitMs = in.integerPart("t_emit_ms", 0);
  f.lastSpeechFrameTsMs = in.integerPart("last_speech_frame_ts_ms", 0);
  f.bufferAgeMsAtDispatch = in.integerPart("buffer_age_ms_at_dispatch", 0);
  f.lastTokenTsMs = in.integerPart("last_token_ts_ms", 0);
  return finish(in, InjectCommitEvent(std::move(f)));
}

Decoded<TurnReconcileEvent> decodeTurnReconcile(const base::Json& payload) {
  static constexpr std::string_view kType = "inject.turn_reconcile";
  JsonFields in(payload, kType);
  TurnReconcileEventFields f;
  f.sessionId = in.text("session_id");
  f.turnOrder = in.optionalIntegerPart("turn_order");
  f.text = in.text("text");
  f.charCount = in.integerPart("char_count", 0);
  f.wordCount = in.integerPart("word_count", 0);
  f.commandPositions = commandPositions(in);
  f.emitSeq = in.integerPart("emit_seq", 0);
  f.wordsOnly = in.boolean("words_only", false);
  f.noChange = in.boolean("no_change", false);
  return finish(in, TurnReconcileEvent(std::move(f)));
}

Decoded<AudioPauseEvent> decodeAudioPause(const base::Json& payload) {
  JsonFields in(payload, "audio.pause");
  AudioPauseEventFields f;
  if (const std::optional<std::string> state = in.rawText("derived_state")) {
    f.derivedState = *decodeWire<EnginePauseState>(*state);
  }
  f.silenceDurationMs = in.integer("silence_duration_ms", 0);
  f.speechProb = in.number("speech_prob", 0.0);
  f.isSpeech = in.boolean("is_speech", false);
  return finish(in, AudioPauseEvent(std::move(f)));
}

Decoded<EngineMicDevice> engineMicDeviceFromJson(const base::Json& object, std::string_view type) {
  JsonFields in(object, type);
  EngineMicDeviceFields f;
  f.deviceId = in.text("device_id");
  if (in.find("device_name")) {
    f.deviceName = in.text("device_name");
  } else {
    f.deviceName = in.text("name");
  }
  f.windowsEndpointId = in.text("windows_endpoint_id");
  f.hostApi = in.text("hostapi");
  f.isDefault = in.boolean("is_default", false);
  return finish(in, EngineMicDevice(std::move(f)));
}

Decoded<EngineAudioDevice> engineAudioDeviceFromJson(const base::Json& object) {
  JsonFields in(object, "devices.list");
  EngineAudioDeviceFields f;
  f.index = in.integer("index", 0);
  f.deviceId = in.text("device_id");
  f.name = in.text("name");
  f.matchKey = in.text("match_key");
  f.hostApi = in.text("hostapi");
  f.maxInputChannels = in.integer("max_input_channels", 0);
  f.isDefault = in.boolean("is_default", false);
  f.windowsEndpointId = in.text("windows_endpoint_id");
  return finish(in, EngineAudioDevice(std::move(f)));
}

Decoded<EnginePipelineLifecycleEvent> decodePipelineLifecycle(const EngineEvent& event) {
  const std::string type = toUtf8(event->type);
  JsonFields in(event->payload.get(), type);
  EnginePipelineLifecycleEventFields f;
  f.type = event->type;
  f.sessionId = in.optionalText("session_id").value_or(event->sessionId);
  f.requestId = in.text("request_id");
  f.startAttemptId = in.text("start_attempt_id");
  f.requestedDevice = optionalDevice(in, "requested_device");
  f.resolvedDevice = optionalDevice(in, "resolved_device");
  f.openedDevice = optionalDevice(in, "opened_device");
  f.fallbackReason = in.text("fallback_reason");
  // Read leniently: anything but a number in range is absent.
  if (const base::Json* live = in.find("capture_live_ms")) f.captureLiveMs = integerPartOf(*live);
  return finish(in, EnginePipelineLifecycleEvent(std::move(f)));
}

Decoded<RecordingSavedEvent> decodeRecordingSaved(const base::Json& payload) {
  JsonFields in(payload, "recording.saved");
  RecordingSavedEventFields f;
  f.sessionId = in.text("session_id");
  f.fileName = in.text("file_name");
  f.durationS = in.number("duration_s", 0.0);
  f.fileSizeBytes = in.integer("file_size_bytes", 0);
  f.sampleRate = in.integer("sample_rate", 16000);
  return finish(in, RecordingSavedEvent(std::move(f)));
}

Decoded<RecordingUploadedEvent> decodeRecordingUploaded(const base::Json& payload) {
  JsonFields in(payload, "recording.uploaded");
  RecordingUploadedEventFields f;
  f.sessionId = in.text("session_id");
  f.success = in.boolean("success", false);
  f.gcsUri = in.text("gcs_uri");
  f.error = in.text("error");
  return finish(in, RecordingUploadedEvent(std::move(f)));
}

Decoded<SessionAutoStoppedEvent> decodeSessionAutoStopped(const base::Json& payload) {
  JsonFields in(payload, "session.auto_stopped");
  SessionAutoStoppedEventFields f;
  f.sessionId = in.text("session_id");
  f.reason = in.text("reason");
  f.message = in.text("message");
  return finish(in, SessionAutoStoppedEvent(std::move(f)));
}

Decoded<PreInjectUnavailableEvent> decodePreInjectUnavailable(const base::Json& payload) {
  JsonFields in(payload, "pre_inject.unavailable");
  PreInjectUnavailableEventFields f;
  f.reason = in.text("reason");
  f.userMessage = in.text("user_message");
  f.disableVerbatim = in.boolean("disable_verbatim", false);
  return finish(in, PreInjectUnavailableEvent(std::move(f)));
}

Decoded<ReplyStatus> readReplyStatus(const base::Json& reply, std::string_view type) {
  JsonFields in(reply, type);
  if (!reply.is_object()) return DecodeFailure{std::string(type), {}, "is not an object"};
  ReplyStatus status;
  status.success = in.boolean("success", false);
  status.error = in.optionalText("error");
  return finish(in, std::move(status));
}

namespace {

ReplyFailure malformed(const DecodeFailure& failure) { return ReplyFailure{toText(failure.message())}; }

// The reply's failure message, when it did not succeed.
std::optional<ReplyFailure> refused(const base::Json& reply, std::string_view type, std::u32string_view fallback) {
  Decoded<ReplyStatus> status = readReplyStatus(reply, type);
  if (!status) return malformed(status.failure());
  if (status.value().success) return std::nullopt;
  const std::optional<Text>& error = status.value().error;
  return ReplyFailure{error && !error->empty() ? *error : Text(fallback)};
}

}  // namespace

ReplyResult<EngineSelectedDevice> readSelectDeviceReply(const base::Json& reply) {
  constexpr std::string_view kType = "audio.select_device.response";
  if (std::optional<ReplyFailure> failure = refused(reply, kType, U"Device selection failed")) return *failure;
  JsonFields in(reply, kType);
  EngineSelectedDeviceFields f;
  if (in.find("active_device")) {
    if (std::optional<EngineMicDevice> active = optionalDevice(in, "active_device")) f.activeDevice = *active;
  } else {
    EngineMicDeviceFields own;
    own.deviceId = in.text("device_id");
    own.deviceName = in.text("device_name");
    own.windowsEndpointId = in.text("windows_endpoint_id");
    f.activeDevice = EngineMicDevice(std::move(own));
  }
  f.requestedDevice = optionalDevice(in, "requested_device");
  f.resolvedDevice = optionalDevice(in, "resolved_device");
  f.noOp = in.boolean("no_op", false);
  f.fallback = in.boolean("fallback", false);
  f.fallbackReason = in.text("fallback_reason");
  if (in.failed()) return malformed(in.failure());
  return EngineSelectedDevice(std::move(f));
}

ReplyResult<EngineSessionStartResult> readSessionStartReply(const base::Json& reply) {
  constexpr std::string_view kType = "session.start.response";
  if (std::optional<ReplyFailure> failure = refused(reply, kType, U"Failed to start engine session")) return *failure;
  JsonFields in(reply, kType);
  EngineSessionStartResultFields f;
  f.sessionId = in.text("session_id");
  f.requestId = in.text("request_id");
  f.startAttemptId = in.text("start_attempt_id");
  f.requestedDevice = optionalDevice(in, "requested_device");
  f.resolvedDevice = optionalDevice(in, "resolved_device");
  f.openedDevice = optionalDevice(in, "opened_device");
  f.fallbackReason = in.text("fallback_reason");
  if (in.failed()) return malformed(in.failure());
  return EngineSessionStartResult(std::move(f));
}

}  // namespace app
