#include "corvane/session/engine_sync_context.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/audio/pause_classifier.h"
#include "corvane/preinject/format_outcome.h"
#include "corvane/preinject/pre_inject_wire.h"
#include "corvane/session/engine_commit_profile.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_pre_inject.h"
#include "corvane/stt/stt_protocol.h"

namespace corvane {

std::optional<base::Json> build_sync_document_context_payload(Corvane::Impl& impl) {
  const InjectionContext caret = impl.text.caret_tracker.context_for_commit();
  if (caret.is_empty()) return std::nullopt;
  return serialize_document_context(caret);
}

base::Json build_sync_pre_inject_payload(Corvane::Impl& impl) {
  const bool punctuated = !impl.text.no_auto_punct_active;
  base::Json payload = base::Json::object();
  payload["mode"] = punctuated ? MODE_PUNCTUATED : MODE_VERBATIM;
  payload["colon_command_mode"] = wire_value(impl.text.colon_command_mode);
  payload["leading_join"] = punctuated;
  payload["join_casing"] = true;
  payload["client_source"] = STT_CLIENT_SOURCE;
  const InjectionContext caret = impl.text.caret_tracker.context_for_commit();
  const std::optional<base::Json> document = serialize_document_context(caret);
  if (document) payload["document_context"] = *document;
  // The user's casings, as the streaming hop's requests carry them.
  const PreferredCasingMap preferred = pre_inject_preferred_casing(*pre_inject_snapshot(impl, nullptr, 0));
  const std::set<std::string> keep_caps = pre_inject_keep_caps(preferred);
  if (!keep_caps.empty()) payload["keep_caps"] = std::vector<std::string>(keep_caps.begin(), keep_caps.end());
  if (std::optional<base::Json> casing = serialize_preferred_casing(preferred)) payload["preferred_casing"] = *casing;
  const std::string& session_id = impl.session.session_id;
  if (!session_id.empty()) payload["session_uuid"] = session_id;
  engine_detail::logger().info(
      "[PRE_INJECT_TRACE] SYNC_PRE_INJECT_PAYLOAD session={} mode={} leading_join={} join_casing={} source={} "
      "boundary={} before_len={} after_len={}",
      session_id.empty() ? std::string("-") : base::log_clip(session_id), payload["mode"].get<std::string>(),
      base::bool_text(punctuated), base::bool_text(true), caret.source(), caret.boundary(),
      caret.text_before().size(), caret.text_after().size());
  return payload;
}

void apply_remote_stt_engine_config(Corvane::Impl& impl, const base::Json& config) {
  if (!config.is_object()) return;
  VadPipeline* pipeline = impl.audio.vad_pipeline.get();
  const PauseClassifier* classifier = pipeline ? pipeline->classifier() : nullptr;
  if (!classifier) return;
  // Read and written on the loop; the voice-activity processing only reads
  // them, each whole, from its next frame on.
  pipeline->set_pause_knobs(apply_remote_vad_knobs(config, classifier->knobs()));
}

}  // namespace corvane
