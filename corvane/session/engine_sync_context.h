#pragma once
// What the engine serves a sync-slice recognition client: the caret text a
// slice request may carry as its conversational context, and the proxy's
// remotely configured voice-activity knobs, which change the running
// classifier.
#include <optional>

#include "base/json.h"
#include "corvane/session/engine.h"

namespace corvane {

// The caret snapshot ("text_before", "text_after", "source", "boundary"),
// or none when both sides of the caret are blank.
std::optional<base::Json> build_sync_document_context_payload(Corvane::Impl& impl);

// The pre-inject block of the next sync slice: "mode" ("verbatim" while
// automatic punctuation is off, else "punctuated"), "colon_command_mode",
// "leading_join" (punctuated only), "join_casing", "client_source", and when
// the engine has them the caret "document_context", the personal
// dictionary's "keep_caps" (sorted) and "preferred_casing", and
// "session_uuid".
// Writes the SYNC_PRE_INJECT_PAYLOAD trace line.
base::Json build_sync_pre_inject_payload(Corvane::Impl& impl);

// Applies the engine configuration's voice-activity knobs to the running
// voice-activity pipeline's classifier; anything but a map, or no running
// classifier, changes nothing.
void apply_remote_stt_engine_config(Corvane::Impl& impl, const base::Json& config);

}  // namespace corvane
