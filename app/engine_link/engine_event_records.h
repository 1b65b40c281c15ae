#pragma once
// The engine events whose records belong to the link client itself (the
// others are in app/store/records/engine_link_records.h), with their
// decoders. Like those, a decoder never throws and fails on a value of the
// wrong kind, naming the event type and the key.
#include <cstdint>

#include "app/store/enums/engine_enums.h"
#include "app/store/records/decoded.h"
#include "app/store/records/record.h"
#include "app/store/records/session_stats_records.h"
#include "base/json_fwd.h"

namespace app {

// Payload of "stt.activity".
struct SttActivityEventFields {
  std::int64_t charCount = 0;
};
APP_RECORD(SttActivityEvent, charCount);

// Payload of "stt.status": the state of the engine's recognition socket.
struct SttUpstreamStatusEventFields {
  SttUpstreamState state = SttUpstreamState::unknown;
  Text code{};
  Text reason{};
  Text message{};
  bool retryable = false;
  std::int64_t attempts = 0;
};
APP_RECORD(SttUpstreamStatusEvent, state, code, reason, message, retryable, attempts);

// Payload of "pipeline.pressure", read leniently.
struct PipelinePressureEventFields {
  Text state = U"unknown";
  List<Text> reasons{};
  JsonMap metrics{};
  std::int64_t atMs = 0;
};
APP_RECORD(PipelinePressureEvent, state, reasons, metrics, atMs);

// Payload of "turn.timing": one row of per-turn timings, as the engine
// wrote it.
struct TurnTimingEventFields {
  JsonMap payload{};
};
APP_RECORD(TurnTimingEvent, payload);

// "session.stats": the counters beside "session_id" and the session's
// flags that the payload carries.
struct SessionStatsEventFields {
  Text sessionId{};
  SessionStats stats{};
  JsonMap flags{};
};
APP_RECORD(SessionStatsEvent, sessionId, stats, flags);

Decoded<SttActivityEvent> decodeSttActivity(const base::Json& payload);
Decoded<SttUpstreamStatusEvent> decodeSttUpstreamStatus(const base::Json& payload);
// Never fails.
PipelinePressureEvent decodePipelinePressure(const base::Json& payload);
Decoded<SessionStatsEvent> decodeSessionStatsEvent(const base::Json& payload);

}  // namespace app

namespace app {

// One replaced span of a document post-edit, in code points of the target.
struct DocumentPostEditSpanFields {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text replacementText{};
};
APP_RECORD(DocumentPostEditSpan, start, end, replacementText);

// The reply to "document.post_edit".
struct DocumentPostEditResponseFields {
  bool success = false;
  bool changed = false;
  List<DocumentPostEditSpan> edits{};
  Text model{};
  Text provider{};
  Text dispatchId{};
  Text targetRevision{};
  Text targetHash{};
  Text error{};
};
APP_RECORD(DocumentPostEditResponse, success, changed, edits, model, provider, dispatchId, targetRevision,
           targetHash, error);

// Strict by type: a key of another JSON type fails the read.
Decoded<DocumentPostEditResponse> readDocumentPostEditResponse(const base::Json& reply);

}  // namespace app
