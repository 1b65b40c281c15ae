#pragma once
// What a typed commit asks of Flow: the Flow commands the injection carried
// out, a start-flow phrase left in the text, and the macro it inserted.
#include <optional>

#include "app/store/records/injection_records.h"
#include "app/store/records/macro_records.h"

namespace app {

enum class FlowCommandKind { none, end, cancel };

struct FlowTriggerInputs {
  TextView text{};
  bool hasFields = false;
  bool flowActive = false;
  bool flowPending = false;
  bool pendingSnapshot = false;
  // An end or cancel command counts even when Flow is neither active nor
  // pending (commits typed into a field).
  bool flowRelevant = true;
};

struct FlowTriggerClassification {
  bool autoActivateFlow = false;
  bool flowModeCommand = false;
  bool fallbackStartFlow = false;
  bool clearStoredFlowSession = false;
  bool hasFields = false;
  std::optional<Macro> macro;
  std::optional<Text> macroKey;
  FlowCommandKind flowCommand = FlowCommandKind::none;
};

FlowTriggerClassification classifyFlowTriggers(const FlowTriggerInputs& inputs, const List<Macro>& macros,
                                               const InjectionResult& result);

}  // namespace app
