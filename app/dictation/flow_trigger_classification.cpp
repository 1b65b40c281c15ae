/*
 * Derives the Flow decisions for one commit from the injection result and the current Flow state.
 * The steps build on each other: the inserted macro may activate a pending Flow, the command loop
 * takes that into account, and the start phrase in the text counts when neither gave a reason to
 * act.
 */
#include "app/dictation/flow_trigger_classification.h"

#include "app/dictation/voice_trigger_patterns.h"
#include "base/unicode.h"

namespace app {

FlowTriggerClassification classifyFlowTriggers(const FlowTriggerInputs& inputs, const List<Macro>& macros,
                                               const InjectionResult& result) {
  FlowTriggerClassification out;
  if (result->macroInserted) {
    out.hasFields = inputs.hasFields;
    if (!result->replacements.empty()) out.macroKey = result->replacements[0]->original;
    if (out.macroKey) {
      const Text key = base::unicode::to_lower(*out.macroKey);
      // Compared without regard to case against trigger and name; the first macro in list order
      // wins. Without a match macroKey stays set and macro stays empty.
      for (const Macro& macro : macros) {
        if (base::unicode::to_lower(macro->audioTrigger) == key || base::unicode::to_lower(macro->name) == key) {
          out.macro = macro;
          break;
        }
      }
    }
    out.clearStoredFlowSession = !inputs.flowActive && !inputs.flowPending;
    out.autoActivateFlow = inputs.flowPending && (inputs.hasFields || inputs.pendingSnapshot);
  }
  for (const ExecutedVoiceCommand& command : result->commandsExecuted) {
    const VoiceCommandAction action = command->action;
    if (action == VoiceCommandAction::flowMode) {
      out.flowModeCommand = true;
      continue;
    }
    if (action != VoiceCommandAction::endFlow && action != VoiceCommandAction::cancelFlow) continue;
    // A flow mode command earlier in the same commit makes a later end or cancel count, even if
    // Flow was idle before.
    const bool relevant = inputs.flowRelevant || inputs.flowActive || inputs.flowPending || out.autoActivateFlow ||
                          out.flowModeCommand;
    if (!relevant) continue;
    out.flowCommand = action == VoiceCommandAction::endFlow ? FlowCommandKind::end : FlowCommandKind::cancel;
    // The first relevant end or cancel decides; commands after it are not looked at.
    break;
  }
  out.fallbackStartFlow = out.flowCommand == FlowCommandKind::none && !out.flowModeCommand &&
                          !out.autoActivateFlow && !inputs.flowActive && containsStartFlowTrigger(inputs.text);
  return out;
}

}  // namespace app
