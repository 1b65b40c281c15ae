/*
 * Decodes engine event payloads and the document post-edit reply from JSON into records. The
 * strict decoders read members through a JsonFields, which remembers a failed read, and check for
 * failure at the end or before going on; the value built so far is then dropped.
 * decodePipelinePressure() works on the JSON directly instead and puts defaults in place of what
 * it cannot use.
 */
#include "app/engine_link/engine_event_records.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/records/json_fields.h"
#include "app/store/records/record_impl.h"
#include "base/json.h"

namespace app {

APP_RECORD_INSTANCE(SttActivityEvent);
APP_RECORD_INSTANCE(SttUpstreamStatusEvent);
APP_RECORD_INSTANCE(PipelinePressureEvent);
APP_RECORD_INSTANCE(TurnTimingEvent);
APP_RECORD_INSTANCE(SessionStatsEvent);

namespace {

template <class T>
Decoded<T> finish(const JsonFields& in, T value) {
  if (in.failed()) return in.failure();
  return Decoded<T>(std::move(value));
}

// The payload members that describe how the session ran, kept in this order.
constexpr std::array<std::string_view, 7> kSessionFlagKeys = {
    "commit_mode",       "force_endpoint_policy", "turn_protocol_v2", "confirm_turn_head",
    "turn_lifecycle_telemetry", "stt_model",      "medical_mode"};

}  // namespace

Decoded<SttActivityEvent> decodeSttActivity(const base::Json& payload) {
  JsonFields in(payload, "stt.activity");
  SttActivityEventFields f;
  f.charCount = in.integer("char_count", 0);
  // The value is not kept; the read counts only for a failure it may leave in `in`, which finish()
  // then returns.
  in.optionalInteger("ts_ms");
  return finish(in, SttActivityEvent(std::move(f)));
}

Decoded<SttUpstreamStatusEvent> decodeSttUpstreamStatus(const base::Json& payload) {
  JsonFields in(payload, "stt.status");
  SttUpstreamStatusEventFields f;
  if (const std::optional<std::string> state = in.rawText("state")) {
    // A state text with no matching enum member becomes unknown instead of failing the event, the
    // same result as for a missing state.
    f.state = decodeWire<SttUpstreamState>(*state).value_or(SttUpstreamState::unknown);
  }
  f.code = in.text("code");
  f.reason = in.text("reason");
  f.message = in.text("message");
  f.retryable = in.boolean("retryable");
  f.attempts = in.integerPart("attempts", 0);
  return finish(in, SttUpstreamStatusEvent(std::move(f)));
}

PipelinePressureEvent decodePipelinePressure(const base::Json& payload) {
  PipelinePressureEventFields f;
  if (!payload.is_object()) return PipelinePressureEvent(std::move(f));
  // An empty or non-string state leaves the default "unknown" in place.
  if (auto it = payload.find("state"); it != payload.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
    f.state = toText(it->get_ref<const std::string&>());
  }
  if (auto it = payload.find("reasons"); it != payload.end() && it->is_array()) {
    std::vector<Text> reasons;
    for (const base::Json& reason : *it) {
      // A reason that is not a string is kept as its JSON text, so 5 becomes "5" and null becomes
      // "null".
      reasons.push_back(toText(reason.is_string() ? reason.get<std::string>() : reason.dump()));
    }
    f.reasons = List<Text>(std::move(reasons));
  }
  if (auto it = payload.find("metrics"); it != payload.end() && it->is_object()) f.metrics = JsonMap(*it);
  if (auto it = payload.find("at_ms"); it != payload.end() && it->is_number()) {
    f.atMs = integerPartOf(*it).value_or(0);
  }
  return PipelinePressureEvent(std::move(f));
}

Decoded<SessionStatsEvent> decodeSessionStatsEvent(const base::Json& payload) {
  JsonFields in(payload, "session.stats");
  SessionStatsEventFields f;
  f.sessionId = in.text("session_id");
  // Checked before the counters are read, so a bad session_id is the failure returned when both
  // are bad.
  if (in.failed()) return in.failure();
  Decoded<SessionStats> stats = readSessionStats(payload);
  if (!stats) return stats.failure();
  f.stats = std::move(stats).value();
  base::Json flags = base::Json::object();
  if (payload.is_object()) {
    for (std::string_view key : kSessionFlagKeys) {
      // Flags are copied with whatever JSON type they have, and a key missing from the payload
      // stays missing, so a reader can tell absent from false.
      if (auto it = payload.find(key); it != payload.end()) flags[std::string(key)] = *it;
    }
  }
  f.flags = JsonMap(std::move(flags));
  return SessionStatsEvent(std::move(f));
}

}  // namespace app

namespace app {

APP_RECORD_INSTANCE(DocumentPostEditSpan);
APP_RECORD_INSTANCE(DocumentPostEditResponse);

Decoded<DocumentPostEditResponse> readDocumentPostEditResponse(const base::Json& reply) {
  JsonFields in(reply, "document.post_edit.response");
  DocumentPostEditResponseFields f;
  f.success = in.boolean("success");
  f.changed = in.boolean("changed");
  if (const base::Json* edits = in.list("edits")) {
    std::vector<DocumentPostEditSpan> spans;
    for (const base::Json& item : *edits) {
      if (!item.is_object()) {
        // The break ends the loop only: the remaining members are still read, and finish() then
        // drops the spans gathered so far with the rest.
        in.fail("edits", "holds an element that is not an object");
        break;
      }
      JsonFields span(item, "document.post_edit.response");
      DocumentPostEditSpanFields s;
      s.start = span.integer("start");
      s.end = span.integer("end");
      s.replacementText = span.text("replacement_text");
      span.optionalText("reason");
      if (span.failed()) {
        // The element has its own JsonFields, whose failure `in` does not see; without this
        // hand-over a bad span would pass finish() unnoticed.
        in.fail("edits", "holds an element that " + span.failure().nestedProblem());
        break;
      }
      spans.push_back(DocumentPostEditSpan(std::move(s)));
    }
    f.edits = List<DocumentPostEditSpan>(std::move(spans));
  }
  f.model = in.text("model");
  f.provider = in.text("provider");
  f.dispatchId = in.text("dispatch_id");
  f.targetRevision = in.text("target_revision");
  f.targetHash = in.text("target_hash");
  f.error = in.text("error");
  return finish(in, DocumentPostEditResponse(std::move(f)));
}

}  // namespace app
