#pragma once
// The snapshot the commit path's hop reads, built on the loop from the
// engine's command processor, registry, macro triggers, colon policy,
// verbatim flag, recognition mode, personal dictionary and the session's
// hop statistics. Include it only from corvane/session/engine_*.cpp.
#include <memory>

#include "corvane/preinject/pre_inject_commands.h"
#include "corvane/preinject/pre_inject_decisions.h"
#include "corvane/session/engine.h"

namespace corvane {

std::shared_ptr<const PreInjectCommandSnapshot> pre_inject_command_snapshot(const Corvane::Impl& impl);
std::shared_ptr<const PreInjectSnapshot> pre_inject_snapshot(const Corvane::Impl& impl,
                                                             std::shared_ptr<PreInjectFormatStats> stats,
                                                             std::int64_t timeout_ms);
// Hands the hop a fresh snapshot; call after any of those changed. Loop only.
void publish_pre_inject_commands(Corvane::Impl& impl);

}  // namespace corvane
