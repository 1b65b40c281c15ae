#pragma once
// The controller's own session end with the program's edit modes bound to
// it: Flow and the contextual edit take the session's commits and edit the
// shared fake field, over the mapping and classifier the derived test
// gives. The test plays the engine as in SessionEndFixture.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/dictation/engine_clock_scheduler.h"
#include "app/dictation/session_edit_modes.h"
#include "app/tests/dictation/fakes/session_end_fixture.h"

namespace app::test {

class EditModesFixture : public SessionEndFixture {
 protected:
  void SetUp() override {
    realEditModes = modes;
    SessionEndFixture::SetUp();
    modes->bind(*controller);
  }
  void TearDown() override {
    SessionEndFixture::TearDown();
    modes->unbind();
  }

  virtual FlowFieldMapper& flowMapper() = 0;
  virtual ContextualEditClassifier& editClassifier() = 0;

  // One commit of the current session, in emit order.
  void commit(const std::string& id, const std::string& text) {
    engine.event("inject.commit",
                 {{"commit_id", id}, {"text", text}, {"session_id", sessionId()}, {"emit_seq", ++emitSeq}});
    uiruntime::testing::drainEvents();
  }

  std::int64_t emitSeq = 0;
  FakeRangeEditApplier applier{field};
  EngineClockScheduler scheduler{rig.clock};
  // The macro the placeholder service tracks, and the scratchpad's holds.
  std::optional<PlaceholderSession> tracked;
  int holds = 0;
  std::shared_ptr<DareduzivEditModes> modes = std::make_shared<DareduzivEditModes>(EditModesDeps{
      .overlay = rig.overlay,
      .scratchpad = rig.scratchpad,
      .automation = *automation,
      .applier = applier,
      .scheduler = scheduler,
      .detached = rig.detached,
      .logger = logger,
      .debug = [this](std::string_view line) { debugLines.emplace_back(line); },
      .mapper = [this]() -> FlowFieldMapper* { return &flowMapper(); },
      .classifier = [this]() -> ContextualEditClassifier& { return editClassifier(); },
      .trackedMacro = [this] { return tracked; },
      .holdForFlow = [this] { ++holds; },
      .scratchpadEdges = scratchpadEdges,
      .overlayEdges = overlayEdges,
  });
};

}  // namespace app::test
