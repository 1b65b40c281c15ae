#include "corvane/session/engine_sync_context.h"

#include <string_view>

#include "corvane/audio/pause_classifier.h"
#include "corvane/preinject/pre_inject_wire.h"
#include "corvane/session/engine_commit_profile.h"
#include "corvane/session/engine_impl.h"

namespace corvane {

std::optional<base::Json> build_sync_document_context_payload(Corvane::Impl& impl) {
  return serialize_document_context(impl.text.caret_tracker.context_for_commit());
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
