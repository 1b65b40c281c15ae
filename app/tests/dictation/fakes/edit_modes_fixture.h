#pragma once
// The controller's own session end with the program's edit modes bound to
// it over the shared fake field: Flow and the contextual edit take the
// session's commits and edit the field. The Flow mapping and the
// classifier are scripted unless the derived test gives its own; the
// placeholder service's macro is set by the test. The test plays the
// engine as in SessionEndFixture.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/dictation/engine_clock_scheduler.h"
#include "app/dictation/flow/flow_selection_macro.h"
#include "app/dictation/session_edit_modes.h"
#include "app/tests/dictation/fakes/scripted_model_clients.h"
#include "app/tests/dictation/fakes/session_end_fixture.h"

namespace app::test {

inline constexpr const char32_t* kTemplate = U"BP: {{BP}}\nPlan: {{Plan}}";

// The macro of the whole template, as the placeholder service tracks it.
inline PlaceholderSession templateMacro(const Text& text = kTemplate) {
  FakeField whole(text);
  whole.select(0, static_cast<std::int64_t>(text.size()));
  return *macroFromSelection(whole.read(std::nullopt, std::nullopt));
}

class EditModesFixture : public SessionEndFixture {
 protected:
  void SetUp() override {
    mapper.values = {{U"BP", U"120/80"}, {U"Plan", U"rest"}};
    realEditModes = modes;
    SessionEndFixture::SetUp();
    modes->bind(*controller);
    field.reset(kTemplate);
  }
  void TearDown() override {
    SessionEndFixture::TearDown();
    modes->unbind();
  }

  // The services the edit modes ask; a derived test may put real ones in.
  virtual FlowFieldMapper& flowMapper() { return mapper; }
  virtual ContextualEditClassifier& editClassifier() { return classifier; }

  // One commit of the current session, in emit order.
  void commit(const std::string& id, const std::string& text) {
    engine.event("inject.commit",
                 {{"commit_id", id}, {"text", text}, {"session_id", sessionId()}, {"emit_seq", ++emitSeq}});
    uiruntime::testing::drainEvents();
  }
  // The engine ends the session the stop asked it to end.
  void engineEnds(const std::string& id) {
    engineStopped(id);
    engineStats(id, 1);
    advance(std::chrono::seconds(5));
  }
  // The hotkey stop, run until the engine ended the session.
  void stopAndEnd() {
    const std::string id = sessionId();
    auto stop = controller->runStop("hotkey");
    // A Flow or edit stop without text first gives the last words a moment.
    advance(std::chrono::seconds(1));
    engineEnds(id);
    ASSERT_TRUE(uiruntime::testing::awaitTask(std::move(stop), std::chrono::seconds(1)));
  }
  int debugCount(const std::string& line) const {
    return static_cast<int>(std::count(debugLines.begin(), debugLines.end(), line));
  }

  std::int64_t emitSeq = 0;
  FakeRangeEditApplier applier{field};
  EngineClockScheduler scheduler{rig.clock};
  ScriptedFlowMapper mapper;
  ScriptedClassifier classifier;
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
      .debug = [this](std::string_view, std::string_view line) { debugLines.emplace_back(line); },
      .mapper = [this]() -> FlowFieldMapper* { return &flowMapper(); },
      .classifier = [this]() -> ContextualEditClassifier& { return editClassifier(); },
      .trackedMacro = [this] { return tracked; },
      .holdForFlow = [this] { ++holds; },
      .scratchpadEdges = scratchpadEdges,
      .overlayEdges = overlayEdges,
  });
};

}  // namespace app::test
