#pragma once
// The program's edit modes with what they stand on: the Flow mapping and
// the contextual-edit classifier over the backend (the canned mappings in a
// test-mode run), and the field seams the controller types with. Built
// before the controller, bound to it once it exists, unbound before it
// goes.
#include <functional>
#include <memory>
#include <optional>

#include "app/dictation/contextual_edit/canned_classifier.h"
#include "app/dictation/contextual_edit/classifier_client.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/dictation/flow/canned_flow_mapper.h"
#include "app/dictation/null_field_edits.h"
#include "app/dictation/session_edit_modes.h"

namespace app {

class LoggingService;

struct EditModesWorldDeps {
  DictationOverlay& overlay;
  DictationScratchpad& scratchpad;
  std::shared_ptr<TextAutomationSeam> automation;
  EngineClock& clock;
  DetachedTasks& detached;
  AppLogger& logger;
  // Where the modes' debug lines go; none drops them.
  LoggingService* logging = nullptr;
  // None leaves Flow unavailable and every edit failing.
  HttpClient* backend = nullptr;
  bool testMode = false;
  // The scratchpad's session edges and its hold for Flow.
  std::shared_ptr<ScratchpadSessionEdges> scratchpadEdges = std::make_shared<NullScratchpadSessionEdges>();
  std::function<void()> holdForFlow = [] {};
  // The field's verified range applier; none writes nothing.
  RangeEditApplication* rangeEdits = nullptr;
  // The macro the placeholder service tracks in the field.
  std::function<std::optional<PlaceholderSession>()> trackedMacro = [] {
    return std::optional<PlaceholderSession>();
  };
  // The overlay's session edges.
  std::shared_ptr<OverlaySessionEdges> overlayEdges = std::make_shared<NullOverlaySessionEdges>();
  // Passive learning hears that a session ended; may throw.
  std::function<void()> sessionEndLearning = [] {};
};

class EditModesWorld {
 public:
  explicit EditModesWorld(EditModesWorldDeps deps);

  std::shared_ptr<DareduzivEditModes> modes() const { return modes_; }
  CannedFlowMapper& cannedFlowMapper() { return cannedMapper_; }
  // The Flow mapping service's client; none when no backend is set.
  FlowFieldMapper* flowMapper() { return mapper_ ? &*mapper_ : nullptr; }
  CannedContextualEditClassifier& cannedClassifier() { return cannedClassifier_; }

 private:
  EditModesWorldDeps deps_;
  EngineClockScheduler scheduler_;
  NullRangeEditApplication applier_;
  std::optional<FlowMapperClient> mapper_;
  std::optional<ContextualEditClassifierClient> classifier_;
  NoBackendClassifier noBackend_;
  CannedFlowMapper cannedMapper_;
  CannedContextualEditClassifier cannedClassifier_;
  std::shared_ptr<DareduzivEditModes> modes_;
};

}  // namespace app
