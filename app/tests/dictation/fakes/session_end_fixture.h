/*
 * Builds a session controller from the rig's dependencies, with recording or custom seams put in,
 * and then binds the session end to the finished controller. A test starts a session, feeds it
 * engine events or a transcript, advances the clock and reads the result from the call list, the
 * log, the telemetry or the controller's state. Custom seams must be in place before SetUp,
 * because the dependencies are moved into the controller there.
 */
#pragma once
// A dictation controller over the real engine link client on scripted
// sockets, with the end of its sessions wired to the controller itself
// (stop, cancel, commits and the engine's ending events), the history and
// edges scripted. The test plays the engine and advances the clock.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/dictation/controller_session_end.h"
#include "app/tests/dictation/fakes/engine_session_driver.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/dictation/fakes/scripted_session_edges.h"
#include "app/tests/store/db/fakes/capturing_logger.h"

namespace app::test {

class SessionEndFixture : public ::testing::Test {
 protected:
  using Status = DareduzivStatus;

  void SetUp() override {
    // The session end is handed over while it has no controller yet; bind closes the circle once
    // the controller exists, so no session may start before that.
    DareduzivControllerDeps deps = rig.deps(logger, sessionEnd);
    deps.debug = [this](std::string_view line) { debugLines.emplace_back(line); };
    deps.records = records;
    deps.scratchpadEdges = scratchpadEdges;
    deps.overlayEdges = overlayEdges;
    deps.editModes = realEditModes ? realEditModes : std::shared_ptr<SessionEditModes>(editModes);
    deps.orchestrator = orchestratorSeam ? orchestratorSeam : orchestrator;
    // An optional seam replaces the rig's value when it is set, so a fixture that leaves it empty
    // keeps what rig.deps supplied.
    if (trackedMacro) deps.trackedMacro = trackedMacro;
    if (scratchpadRoutes) deps.scratchpadRoutes = scratchpadRoutes;
    if (commitServices) deps.commitServices = commitServices;
    deps.textAutomation = automation;
    if (prefixActions) deps.prefixActions = prefixActions;
    deps.inAppTarget = inAppSeam ? inAppSeam : std::shared_ptr<InAppTextTarget>(inApp);
    if (milestones) deps.milestones = milestones;
    controller = std::make_unique<DareduzivSessionController>(std::move(deps));
    sessionEnd.bind(*controller);
  }
  // Waits still open end at their limits, so that no task is left
  // suspended.
  void TearDown() override {
    rig.clock.advance(std::chrono::seconds(60));
    uiruntime::testing::drainEvents();
  }

  // A session (a hotkey's unless told) the engine started; its dictation id.
  std::string startSession(StartOptions options = {.trigger = "hotkey"}) {
    // Connects when no socket exists yet; a later start in the same test goes on with the one
    // already there.
    if (rig.sockets.sockets.empty()) engine.connect();
    // The start is launched but not awaited here, because the engine's answer it waits for is sent
    // by this same function on the next line.
    auto starting = controller->start(std::move(options));
    engine.answer("session.start", startReply("s1"));
    const auto started = uiruntime::testing::awaitTask(std::move(starting));
    // A non-fatal check, since the fatal ASSERT form cannot be used in a function that returns a
    // value; after a failure the returned id may be empty.
    EXPECT_TRUE(started && started->ok());
    return sessionId();
  }
  static base::Json startReply(const std::string& engineSession) {
    return {{"success", true},
            {"session_id", engineSession},
            {"opened_device", {{"device_id", "7"}, {"device_name", "USB Headset"}, {"windows_endpoint_id", "{usb}"}}}};
  }
  std::string sessionId() const { return controller->tracker().current().dareduzivId.value_or(""); }
  void setTranscript(const std::string& text, std::int64_t commits = 1) {
    controller->updateState([&](const DareduzivState& s) {
      DareduzivState next = s.copyWith();
      next.transcript = text;
      next.commitCount = commits;
      // The whole text counts as one injected chunk whatever the commit count, so a call with
      // commits = 3 still leaves a single chunk.
      next.injectedChunks = std::vector<std::string>{text};
      return next;
    });
  }
  void advance(std::chrono::milliseconds by) {
    // Draining after the clock has moved lets queued events run, so a test can look at their
    // results as soon as this returns.
    rig.clock.advance(by);
    uiruntime::testing::drainEvents();
  }
  void engineStopped(const std::string& id) {
    engine.event("pipeline.stopped", {{"session_id", id}});
  }
  void engineStats(const std::string& id, int llmRequests) {
    engine.event("session.stats", {{"session_id", id}, {"llm_request_count", llmRequests}});
  }
  int count(const std::string& message) const {
    const auto all = logger.messages();
    return static_cast<int>(std::count(all.begin(), all.end(), message));
  }
  bool logged(const std::string& message) const { return count(message) > 0; }
  int events(const std::string& type) const {
    // Matches a prefix that ends in a space, so the type "session" counts "session x" but not
    // "session_end x".
    return static_cast<int>(std::count_if(rig.telemetry.events.begin(), rig.telemetry.events.end(),
                                          [&](const std::string& e) { return e.rfind(type + " ", 0) == 0; }));
  }
  bool called(const std::string& call) const {
    return std::find(rig.calls.begin(), rig.calls.end(), call) != rig.calls.end();
  }
  const DareduzivState& state() const { return controller->state(); }

  // Declared first, so it is destroyed last: the engine driver is built on it, and the edge fakes
  // below keep a reference to its call list.
  ScriptedControllerRig rig;
  EngineSessionDriver engine{rig};
  CapturingLogger logger;
  std::vector<std::string> debugLines;
  ControllerSessionEnd sessionEnd;
  std::shared_ptr<RecordingSessionRecords> records = std::make_shared<RecordingSessionRecords>();
  std::shared_ptr<ScriptedScratchpadEdges> scratchpadEdges = std::make_shared<ScriptedScratchpadEdges>(rig.calls);
  std::shared_ptr<ScriptedOverlayEdges> overlayEdges = std::make_shared<ScriptedOverlayEdges>(rig.calls);
  std::shared_ptr<ScriptedEditModes> editModes = std::make_shared<ScriptedEditModes>(rig.calls);
  // Set before SetUp: the controller finishes its sessions with these.
  std::shared_ptr<SessionEditModes> realEditModes;
  FakeField field;
  std::shared_ptr<FakeInjectionOrchestration> orchestrator = std::make_shared<FakeInjectionOrchestration>(field);
  std::shared_ptr<FakeTextAutomation> automation = std::make_shared<FakeTextAutomation>(field);
  std::shared_ptr<ScriptedInAppTarget> inApp = std::make_shared<ScriptedInAppTarget>();
  // Declared after the rig, the logger and the session end, so it is destroyed before the objects
  // it was built with.
  std::unique_ptr<DareduzivSessionController> controller;
  // A derived fixture sets these before SetUp to put its own seams in.
  std::shared_ptr<InjectionOrchestration> orchestratorSeam;
  std::shared_ptr<CommitServices> commitServices;
  std::function<std::optional<PlaceholderSession>()> trackedMacro;
  std::shared_ptr<ScratchpadCommitRoutes> scratchpadRoutes;
  std::shared_ptr<MacroMilestones> milestones;
  std::shared_ptr<InAppTextTarget> inAppSeam;
  std::shared_ptr<PrefixActions> prefixActions;
};

}  // namespace app::test
