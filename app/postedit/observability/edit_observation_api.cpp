#include "app/postedit/observability/edit_observation_api.h"

#include <utility>

#include "app/core/http/http_client.h"
#include "app/postedit/observability/edit_diff.h"

namespace app {

namespace {

base::Json textOrNull(const Text& text) { return text.empty() ? base::Json() : base::Json(toUtf8(text)); }
template <class T>
base::Json optionalText(const std::optional<T>& value) {
  return value ? base::Json(toUtf8(*value)) : base::Json();
}
std::string instant(TimePoint at) { return at.toUtc().toIso8601(); }

base::Json observationJson(const EditObservation& watch, const EditObservationBatch& batch,
                           const EditObservationBuild& build) {
  const EditObservationCounters& c = watch->counters;
  base::Json out = base::Json::object();
  out["observation_id"] = toUtf8(watch->id);
  out["origin_session_uuid"] = textOrNull(watch->originSessionUuid);
  out["app_session_id"] = toUtf8(batch->appSessionId);
  out["client_source"] = "ovelin_dareduziv";
  out["app_version"] = build.appVersion;
  out["build_channel"] = build.buildChannel;
  out["stt_provider"] = optionalText(watch->sttProvider);
  out["surface_family"] = optionalText(watch->surfaceFamily);
  out["started_at"] = instant(watch->startedAt);
  out["ended_at"] = watch->endedAt ? base::Json(instant(*watch->endedAt)) : base::Json();
  out["last_verified_at"] = instant(watch->lastVerifiedAt);
  out["observation_mode"] = std::string(wireText(watch->observationMode));
  out["end_reason"] = watch->endReason ? base::Json(std::string(wireText(*watch->endReason))) : base::Json();
  out["injected_tokens"] = c->injectedTokens;
  out["observed_tokens"] = c->observedTokens;
  out["uia_read_attempts"] = c->uiaReadAttempts;
  out["uia_read_successes"] = c->uiaReadSuccesses;
  out["warm_heartbeat_wakes"] = c->warmHeartbeatWakes;
  out["warm_event_wakes"] = c->warmEventWakes;
  out["validation_failures"] = c->validationFailures;
  out["dropped_edit_events"] = c->droppedEditEvents;
  out["unconfirmed_edit_count"] = c->unconfirmedEdits;
  return out;
}

base::Json editJson(const ProviderEditEvent& edit) {
  const TextView original = edit->originalText;
  const TextView edited = edit->editedText;
  base::Json out = base::Json::object();
  out["edit_id"] = toUtf8(edit->editId);
  out["observation_id"] = toUtf8(edit->observationId);
  out["origin_session_uuid"] = textOrNull(edit->originSessionUuid);
  out["observed_at"] = instant(edit->observedAt);
  out["original_text"] = toUtf8(original);
  out["edited_text"] = toUtf8(edited);
  out["context"] = toUtf8(edit->context);
  out["edit_kind"] = std::string(memberName(classifyEditKind(original, edited)));
  out["original_token_count"] = countWordTokens(original);
  out["edited_token_count"] = countWordTokens(edited);
  out["word_edit_distance"] = wordEditDistance(original, edited);
  out["character_edit_distance"] = characterEditDistance(original, edited);
  out["pre_edit_writer"] = std::string(wireText(static_cast<PreEditWriter>(edit->writer)));
  out["writer_confidence"] = edit->writer == EditedTextWriter::unknown ? "unknown" : "exact";
  out["observation_mode"] = std::string(wireText(edit->mode));
  out["trigger"] = optionalText(edit->trigger);
  if (edit->changedCorrection) {
    base::Json chain = base::Json::object();
    chain["raw_stt_text"] = toUtf8((*edit->changedCorrection)->rawSttText);
    chain["layer"] = std::string(wireText((*edit->changedCorrection)->layer));
    out["correction_chain"] = std::move(chain);
  } else {
    out["correction_chain"] = nullptr;
  }
  out["injection_had_spellcheck"] = edit->injectionHadSpellcheck;
  out["injection_had_phonetic_correction"] = edit->injectionHadPhoneticCorrection;
  return out;
}

QCoro::Task<Unit> sendBatch(HttpClient* client, std::string body) {
  HttpRequest request{.method = "POST", .path = std::string(kEditObservationBatchPath), .headers = {},
                      .body = std::move(body), .networkTimingStart = {}};
  request.setHeader("Content-Type", "application/json");
  co_await client->send(std::move(request));
  co_return Unit{};
}

}  // namespace

base::Json editObservationBatchJson(const EditObservationBatch& batch, const EditObservationBuild& build) {
  base::Json observations = base::Json::array();
  for (const EditObservation& watch : batch->observations) observations.push_back(observationJson(watch, batch, build));
  base::Json edits = base::Json::array();
  for (const ProviderEditEvent& edit : batch->edits) edits.push_back(editJson(edit));
  base::Json out = base::Json::object();
  out["observations"] = std::move(observations);
  out["edits"] = std::move(edits);
  return out;
}

DeferredTask<Unit> EditObservationApi::postBatch(EditObservationBatch batch) {
  HttpClient* client = &client_;
  std::string body = editObservationBatchJson(batch, build_).dump();
  return runner_.run<Unit>([client, body = std::move(body)] { return sendBatch(client, body); });
}

}  // namespace app
