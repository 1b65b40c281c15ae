// The engine's frames: responses to pending requests and the events, each
// decoded, folded into the link state and published on its stream.
#include <cmath>
#include <cstdio>

#include "app/core/logging/logging_service.h"
#include "app/engine_link/log_details.h"
#include "app/engine_link/corvane_client.h"
#include "app/store/records/json_fields.h"
#include "base/text_forms.h"

namespace app {

namespace {

constexpr std::string_view kTag = "Corvane";
std::string noneIfEmpty(const Text& text) { return text.empty() ? "none" : toUtf8(text); }

std::string stringField(const base::Json& frame, std::string_view key, bool& wrongType) {
  auto it = frame.find(key);
  if (it == frame.end() || it->is_null()) return {};
  if (!it->is_string()) {
    wrongType = true;
    return {};
  }
  return it->get<std::string>();
}

std::string costText(double cost) {
  if (cost == 0.0) return "$0.00";
  if (cost >= 0.001) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "$%.4f", cost);
    return buffer;
  }
  return "<$0.001";
}

std::string oneDecimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

std::string realText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  std::string text = buffer;
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

base::Json rawOrNull(const base::Json& payload, std::string_view key) {
  auto it = payload.find(key);
  return it == payload.end() ? base::Json() : *it;
}

std::string stateName(SttUpstreamState state) {
  std::string name(memberName(state));
  return name;
}

}  // namespace

std::optional<JsonMap> CorvaneClient::sessionFlags(const Text& sessionId) const {
  for (const auto& [id, flags] : session_flags_) {
    if (id == sessionId) return flags;
  }
  return std::nullopt;
}

void CorvaneClient::recordSessionFlags(const Text& sessionId, const JsonMap& flags) {
  // One entry per session: a later record of a session replaces its flags
  // where they are.
  for (auto& [id, kept] : session_flags_) {
    if (id == sessionId) {
      kept = flags;
      return;
    }
  }
  while (session_flags_.size() >= kSessionFlagsKept) session_flags_.pop_front();
  session_flags_.emplace_back(sessionId, flags);
}

void CorvaneClient::handleText(const std::string& utf8) {
  base::JsonParseError parseError;
  base::Json frame = frame_reader_.read(utf8, parseError);
  if (frame.is_discarded()) {
    const std::string why = parseError.kind == base::JsonParseError::Kind::too_deep
                                ? "nested deeper than " + std::to_string(base::OUTSIDE_JSON_MAX_DEPTH) + " levels"
                                : "malformed JSON at byte " + std::to_string(parseError.byte);
    logging_.warning("Failed to parse engine message: " + why, kTag, logDetails());
    return;
  }
  if (!frame.is_object()) {
    logging_.warning("Failed to parse engine message: the frame is not an object", kTag, logDetails());
    return;
  }
  bool wrongType = false;
  const std::string type = stringField(frame, "type", wrongType);
  const std::string requestId = stringField(frame, "request_id", wrongType);
  if (wrongType) {
    logging_.warning("Failed to parse engine message: \"type\" or \"request_id\" is not a text", kTag,
                     logDetails());
    return;
  }
  if (!requestId.empty()) {
    if (auto it = pending_.find(type + "::" + requestId); it != pending_.end()) {
      OneShot<Reply> reply = it->second;
      pending_.erase(it);
      reply.set(std::move(frame));
      return;
    }
  }
  handleEvent(std::move(frame));
}

void CorvaneClient::handleEvent(base::Json&& frame) {
  Decoded<EngineEvent> event = engineEventFromJson(std::move(frame));
  if (!event) {
    logging_.warning("Failed to parse engine message: " + event.failure().message(), kTag, logDetails());
    return;
  }
  dispatchEvent(event.value());
}

bool CorvaneClient::dispatchEvent(const EngineEvent& event) {
  const std::string type = toUtf8(event->type);
  const base::Json& payload = event->payload.get();
  auto fail = [&](const DecodeFailure& failure) {
    logging_.warning("Failed to parse engine message: " + failure.message(), kTag, logDetails());
    return false;
  };

  if (type == "session.created") {
    JsonFields in(payload, "session.created");
    std::optional<Text> sessionId = in.optionalText("session_id");
    if (in.failed()) return fail(in.failure());
    update([&](CorvaneStateFields& f) { f.sessionId = sessionId; });
    logging_.info("Engine session created: " + (sessionId ? toUtf8(*sessionId) : std::string("null")), kTag);
  } else if (type == "audio.pause") {
    Decoded<AudioPauseEvent> pause = decodeAudioPause(payload);
    if (!pause) return fail(pause.failure());
    update([&](CorvaneStateFields& f) { f.pauseState = pause.value()->derivedState; });
    audioPauses.publish(pause.value());
  } else if (type == "stt.activity") {
    Decoded<SttActivityEvent> activity = decodeSttActivity(payload);
    if (!activity) return fail(activity.failure());
    sttActivity.publish(activity.value());
  } else if (type == "audio.amplitude") {
    JsonFields in(payload, "audio.amplitude");
    const double rms = in.number("rms", 0.0);
    if (in.failed()) return fail(in.failure());
    audioAmplitude.publish(rms);
  } else if (type == "inject.commit") {
    Decoded<InjectCommitEvent> decoded = decodeInjectCommit(payload);
    if (!decoded) return fail(decoded.failure());
    if (decoded.warning()) logging_.warning(*decoded.warning(), kTag, logDetails());
    InjectCommitEvent commit = std::move(decoded).value();
    update([&](CorvaneStateFields& f) {
      f.totalCommits += 1;
      f.totalChars += commit->charCount;
    });
    logging_.info("COMMIT " + toUtf8(commit->commitId) + ": " + base::text_shape(commit->text) + " (" +
                      std::to_string(commit->charCount) + " chars, boundary=" + toUtf8(commit->boundaryKind) + ")",
                  kTag);
    commits.publish(std::move(commit));
    // The timing record is a second trip through the loop on every commit;
    // it is built only while something reads it.
    if (commitTimings.hasListeners()) {
      base::Json timing = base::Json::object();
      timing["commit_id"] = rawOrNull(payload, "commit_id");
      timing["boundary_kind"] = rawOrNull(payload, "boundary_kind");
      base::Json positions = rawOrNull(payload, "command_positions");
      timing["command_positions"] = positions.is_null() ? base::Json::array() : std::move(positions);
      timing["t_emit_ms"] = rawOrNull(payload, "t_emit_ms");
      timing["last_token_ts_ms"] = rawOrNull(payload, "last_token_ts_ms");
      timing["buffer_age_ms_at_dispatch"] = rawOrNull(payload, "buffer_age_ms_at_dispatch");
      timing["pause_state_at_emit"] = rawOrNull(payload, "pause_state_at_emit");
      timing["last_speech_frame_ts_ms"] = rawOrNull(payload, "last_speech_frame_ts_ms");
      commitTimings.publish(JsonMap(std::move(timing)));
    }
  } else if (type == "inject.turn_reconcile") {
    Decoded<TurnReconcileEvent> decoded = decodeTurnReconcile(payload);
    if (!decoded) return fail(decoded.failure());
    const TurnReconcileEvent& turn = decoded.value();
    logging_.info("TURN RECONCILE turn=" + (turn->turnOrder ? std::to_string(*turn->turnOrder) : "null") +
                      " seq=" + std::to_string(turn->emitSeq) + ": " + base::text_shape(turn->text) + " (" +
                      std::to_string(turn->charCount) + " chars)",
                  kTag);
    turnReconciles.publish(turn);
  } else if (type == "turn.timing") {
    turnTimings.publish(TurnTimingEvent({.payload = event->payload}));
  } else if (type == "recording.saved") {
    Decoded<RecordingSavedEvent> decoded = decodeRecordingSaved(payload);
    if (!decoded) return fail(decoded.failure());
    const RecordingSavedEvent& saved = decoded.value();
    logging_.info("Recording saved: " + toUtf8(saved->fileName) + " (" + realText(saved->durationS) + "s, " +
                      oneDecimal(static_cast<double>(saved->fileSizeBytes) / 1024.0) + " KB)",
                  kTag);
    recordingsSaved.publish(saved);
  } else if (type == "recording.uploaded") {
    Decoded<RecordingUploadedEvent> decoded = decodeRecordingUploaded(payload);
    if (!decoded) return fail(decoded.failure());
    const RecordingUploadedEvent& uploaded = decoded.value();
    if (uploaded->success) {
      logging_.info("Recording uploaded: " + toUtf8(uploaded->gcsUri), kTag);
    } else {
      logging_.warning("Recording upload failed: " + toUtf8(uploaded->error), kTag,
                       logDetails("recording_upload_failed", {}, {{"error", toUtf8(uploaded->error)}}));
    }
    recordingsUploaded.publish(uploaded);
  } else if (type == "audio.status") {
    Decoded<EngineAudioStatusEvent> decoded = decodeAudioStatus(payload);
    if (!decoded) return fail(decoded.failure());
    const EngineAudioStatusEvent& status = decoded.value();
    if (status->level == U"error") {
      update([&](CorvaneStateFields& f) { f.lastError = status->message; });
      const std::string code = toUtf8(status->code);
      logging_.warning("Engine audio error (" + code + "): " + toUtf8(status->message), kTag,
                       logDetails(code == "recording_start_failure" ? "recording_storage_error"
                                                                           : "audio_device_error", {{"reason", code}}));
    } else {
      logging_.debug("Engine audio status (" + toUtf8(status->level) + "): " + toUtf8(status->message), kTag);
    }
    audioStatus.publish(status);
  } else if (type == "pipeline.started" || type == "pipeline.stopped") {
    Decoded<EnginePipelineLifecycleEvent> decoded = decodePipelineLifecycle(event);
    if (!decoded) return fail(decoded.failure());
    const EnginePipelineLifecycleEvent& lifecycle = decoded.value();
    last_lifecycle_ = lifecycle;
    last_lifecycle_at_ = clock_.wallNow();
    logging_.info("Engine lifecycle " + type + ": session=" + toUtf8(lifecycle->sessionId) +
                      ", requestId=" + noneIfEmpty(lifecycle->requestId) +
                      ", startAttemptId=" + noneIfEmpty(lifecycle->startAttemptId) + ", openedDevice=" +
                      (lifecycle->openedDevice ? toUtf8((*lifecycle->openedDevice)->deviceName) : "none") +
                      ", fallbackReason=" + noneIfEmpty(lifecycle->fallbackReason),
                  kTag);
    pipelineLifecycle.publish(lifecycle);
  } else if (type == "pre_inject.unavailable") {
    Decoded<PreInjectUnavailableEvent> decoded = decodePreInjectUnavailable(payload);
    if (!decoded) return fail(decoded.failure());
    preInjectUnavailable.publish(decoded.value());
  } else if (type == "pipeline.pressure") {
    const PipelinePressureEvent pressure = decodePipelinePressure(payload);
    std::string reasons;
    for (const Text& reason : pressure->reasons) reasons += (reasons.empty() ? "" : "; ") + toUtf8(reason);
    if (reasons.empty()) reasons = "all stages within budget";
    if (pressure->state == U"ok") {
      logging_.info("Engine pipeline pressure recovered to ok (" + reasons + ")", kTag);
    } else {
      LogValues data{{"pressure_state", toUtf8(pressure->state)}, {"reasons", reasons}, {"at_ms", pressure->atMs}};
      for (const auto& [name, value] : pressure->metrics.get().items()) {
        LogValue metric = value.is_number_integer() ? LogValue(value.get<std::int64_t>())
                          : value.is_number()       ? LogValue(value.get<double>())
                          : value.is_boolean()      ? LogValue(value.get<bool>())
                          : value.is_string()       ? LogValue(value.get<std::string>())
                                                    : LogValue(value.dump());
        bool replaced = false;
        for (auto& entry : data) {
          if (entry.first == name) {
            entry.second = metric;
            replaced = true;
          }
        }
        if (!replaced) data.emplace_back(name, std::move(metric));
      }
      logging_.warning("Engine pipeline pressure " + toUtf8(pressure->state) + ": " + reasons, kTag,
                       logDetails("engine_pipeline_pressure", {}, std::move(data)));
    }
  } else if (type == "session.stats") {
    Decoded<SessionStatsEvent> decoded = decodeSessionStatsEvent(payload);
    if (!decoded) return fail(decoded.failure());
    const SessionStatsEvent& stats = decoded.value();
    if (!stats->sessionId.empty() && !stats->flags.empty()) recordSessionFlags(stats->sessionId, stats->flags);
    logging_.debug("Session stats received: session=" + toUtf8(stats->sessionId) +
                       ", llm_requests=" + std::to_string(stats->stats->llmRequestCount) +
                       ", cost=" + costText(stats->stats->estimatedCostUsd),
                   kTag);
    sessionStats.publish(stats);
  } else if (type == "session.auto_stopped") {
    Decoded<SessionAutoStoppedEvent> decoded = decodeSessionAutoStopped(payload);
    if (!decoded) return fail(decoded.failure());
    logging_.info("Session auto-stopped: reason=" + toUtf8(decoded.value()->reason) +
                      ", session=" + toUtf8(decoded.value()->sessionId),
                  kTag);
    sessionAutoStopped.publish(decoded.value());
  } else if (type == "stt.status") {
    Decoded<SttUpstreamStatusEvent> decoded = decodeSttUpstreamStatus(payload);
    if (!decoded) return fail(decoded.failure());
    const SttUpstreamStatusEvent& status = decoded.value();
    if (status->state == SttUpstreamState::failed) {
      update([&](CorvaneStateFields& f) {
        f.lastError = status->message.empty() ? Text(U"STT service unavailable") : status->message;
      });
      logging_.debug("STT upstream failed (code=" + toUtf8(status->code) + ", reason=" + toUtf8(status->reason) +
                         ", retryable=" + (status->retryable ? "true" : "false") + "): " + toUtf8(status->message),
                     kTag);
    } else {
      logging_.info("STT upstream status: " + stateName(status->state) + " (reason=" + toUtf8(status->reason) +
                        ", attempts=" + std::to_string(status->attempts) + ")",
                    kTag);
    }
    last_stt_status_ = status;
    sttStatus.publish(status);
  } else {
    logging_.debug("Unknown engine event: " + type, kTag);
  }
  return true;
}

}  // namespace app
