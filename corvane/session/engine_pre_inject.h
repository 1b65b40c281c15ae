#pragma once
// The command snapshot the commit path's hop reads, built on the loop from
// the engine's command processor, registry, macro triggers and colon
// policy. Include it only from corvane/session/engine_*.cpp.
#include <memory>

#include "corvane/session/engine.h"
#include "corvane/session/pre_inject_commands.h"

namespace corvane {

std::shared_ptr<const PreInjectCommandSnapshot> pre_inject_command_snapshot(const Corvane::Impl& impl);
// Hands the hop a fresh snapshot; call after any of those changed. Loop only.
void publish_pre_inject_commands(Corvane::Impl& impl);

}  // namespace corvane
