#include "corvane/session/engine_sync_context.h"

#include "corvane/session/engine_impl.h"

namespace corvane {

std::optional<base::Json> build_sync_document_context_payload(Corvane::Impl&) { return std::nullopt; }

void apply_remote_stt_engine_config(Corvane::Impl&, const base::Json&) {}

}  // namespace corvane
