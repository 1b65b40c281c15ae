#include "corvane/session/engine_sync_context.h"

#include <string_view>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/audio/pause_classifier.h"
#include "corvane/commit/caret_context.h"
#include "corvane/session/engine_commit_profile.h"
#include "corvane/session/engine_impl.h"

namespace corvane {

namespace {

bool blank(std::u32string_view text) { return base::unicode::strip(text).empty(); }

}  // namespace

std::optional<base::Json> build_sync_document_context_payload(Corvane::Impl& impl) {
  const CaretContextSummary context = impl.text.caret_tracker.context_for_commit();
  if (blank(context.text_before) && blank(context.text_after)) return std::nullopt;
  base::Json payload = base::Json::object();
  payload["text_before"] = base::u32_to_utf8(context.text_before);
  payload["text_after"] = base::u32_to_utf8(context.text_after);
  payload["source"] = context.source;
  payload["boundary"] = context.boundary;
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
