#include "corvane/session/engine_pre_inject.h"

#include "corvane/commands/processor.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_impl.h"

namespace corvane {

std::shared_ptr<const PreInjectCommandSnapshot> pre_inject_command_snapshot(const Corvane::Impl& impl) {
  const commands::CommandProcessor* processor = impl.text.command_processor.get();
  return std::make_shared<const PreInjectCommandSnapshot>(
      processor ? processor->enabled() : true, processor ? processor->shared_registry() : nullptr,
      impl.recognition.macro_keyterms, impl.text.colon_command_mode);
}

void publish_pre_inject_commands(Corvane::Impl& impl) {
  if (impl.commit_side) impl.commit_side->pre_inject_hop().publish(pre_inject_command_snapshot(impl));
}

}  // namespace corvane
