// Flow and the contextual edit as the controller runs them: the commits
// the engine sends go through the controller's intake to the edit modes,
// the stop asked for by voice drains the engine, and the fill or the edit
// lands in the shared fake field.
#include "app/dictation/session_edit_modes.h"

#include <array>
#include <map>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/edit_modes_fixture.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;

using test::kTemplate;
using test::templateMacro;

class SessionEditModesTest : public test::EditModesFixture {};

TEST_F(SessionEditModesTest, StopFlowInACommitStopsOnceAndTheSessionTextFillsTheMacro) {
  const std::string id = startSession();
  setTranscript("typed before flow", 1);
  tracked = templateMacro();
  modes->activateFlow();
  EXPECT_TRUE(state().flowActive);
  EXPECT_EQ(state().transcript.get(), "");
  EXPECT_EQ(holds, 1);
  EXPECT_TRUE(logged("Flow activation: source=placeholderService, hasState=true, placeholders=2"));
  EXPECT_TRUE(logged("Flow mode activated with 2 fields"));
  EXPECT_TRUE(called("overlay flow recording Autofill"));

  commit("c1", "bp 120/80");
  commit("c2", "Start flow!");
  commit("c3", "plan rest, stop flow.");
  EXPECT_TRUE(logged("Stop flow voice command detected in flow commit (kept 10 chars before it)"));
  EXPECT_EQ(state().transcript.get(), "bp 120/80 plan rest,");
  EXPECT_EQ(state().status, Status::stopping);
  // Heard once: a later "stop flow" of the session neither stops again nor
  // adds to the text.
  commit("c4", "end flow");
  EXPECT_EQ(debugCount("Flow commit ignored: repeated start flow"), 1);
  EXPECT_EQ(debugCount("Flow commit ignored: spoken after stop flow"), 1);
  engineEnds(id);

  EXPECT_EQ(engine.sent("session.stop").size(), 1u);
  ASSERT_EQ(mapper.dictations.size(), 1u);
  EXPECT_EQ(mapper.dictations[0], U"bp 120/80 plan rest,");
  EXPECT_EQ(field.text(), U"BP: 120/80\nPlan: rest");
  EXPECT_TRUE(modes->lastFlowFill().has_value());
  EXPECT_FALSE(modes->hasRerunSession());
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_EQ(records->saved.size(), 1u);
}

TEST_F(SessionEditModesTest, WhileTheStopDrainsFlowCommitsAddTheirWordsAndCancelFlowSkipsTheFill) {
  struct Case {
    const char* name;
    const char* late;
    const char* transcript;
    bool filled;
  };
  const std::array cases{
      Case{"words before stop flow", "plan rest stop flow", "bp 120/80 plan rest", true},
      Case{"stop flow alone", "stop flow", "bp 120/80", true},
      Case{"cancel flow", "cancel flow", "bp 120/80", false},
  };
  for (const auto& c : cases) {
    field.reset(kTemplate);
    mapper.dictations.clear();
    tracked = templateMacro();
    const std::string id = startSession();
    modes->activateFlow();
    commit(std::string(c.name) + "-1", "bp 120/80");
    const std::size_t stopsBefore = engine.sent("session.stop").size();
    const std::size_t savedBefore = records->saved.size();
    auto stop = controller->runStop("hotkey");
    drainEvents();
    commit(std::string(c.name) + "-2", c.late);
    EXPECT_EQ(state().transcript.get(), c.transcript) << c.name;
    engineEnds(id);
    ASSERT_TRUE(awaitTask(std::move(stop), 1s)) << c.name;
    EXPECT_EQ(engine.sent("session.stop").size(), stopsBefore + 1) << c.name;
    // A cancel heard while draining skips the fill, not the session.
    EXPECT_EQ(records->saved.size(), savedBefore + 1) << c.name;
    EXPECT_EQ(mapper.dictations.size(), c.filled ? 1u : 0u) << c.name;
    EXPECT_EQ(field.text(), c.filled ? Text(U"BP: 120/80\nPlan: rest") : Text(kTemplate)) << c.name;
    if (!c.filled) {
      EXPECT_TRUE(called("overlay flow inactive "));
      EXPECT_TRUE(called("overlay hide after 260ms"));
    }
  }
}

// While a Flow stop drains toward its fill, a press and a cancel are
// refused: a hotkey's refusal shows on the pill, a click's in the main
// window.
TEST_F(SessionEditModesTest, WhileAFlowStopDrainsAPressAndACancelAreRefused) {
  tracked = templateMacro();
  const std::string id = startSession();
  modes->activateFlow();
  commit("c1", "bp 120/80");
  auto stop = controller->runStop("hotkey");
  drainEvents();
  ASSERT_EQ(state().status, Status::stopping);
  const std::size_t starts = engine.sent("session.start").size();
  rig.calls.clear();
  for (const char* trigger : {"hotkey", "icon_click"}) {
    const auto refused = awaitTask(controller->start({.trigger = trigger, .showOverlay = true}), 1s);
    ASSERT_TRUE(refused) << trigger;
    ASSERT_FALSE(refused->ok()) << trigger;
    EXPECT_EQ(toUtf8(refused->failure().message()), "Edits still applying") << trigger;
    EXPECT_TRUE(logged(std::string("Blocking dictation request \u2014 Edits still applying (trigger=") + trigger + ")"));
  }
  EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "overlay refusal Edits still applying"), 1);
  EXPECT_EQ(rig.telemetry.snackbars, std::vector<std::string>{"Edits still applying"});
  const auto cancelled = awaitTask(controller->cancelDareduziv("hotkey"), 1s);
  ASSERT_TRUE(cancelled);
  ASSERT_FALSE(cancelled->ok());
  EXPECT_EQ(toUtf8(cancelled->failure().message()), "Edits still applying");
  EXPECT_TRUE(called("overlay error Edits still applying"));
  EXPECT_EQ(engine.sent("session.start").size(), starts);

  engineEnds(id);
  ASSERT_TRUE(awaitTask(std::move(stop), 1s));
  EXPECT_EQ(field.text(), U"BP: 120/80\nPlan: rest");
  EXPECT_EQ(records->saved.size(), 1u);
}

TEST_F(SessionEditModesTest, CancelFlowBeforeTheStopCancelsTheSession) {
  startSession();
  tracked = templateMacro();
  modes->activateFlow();
  commit("c1", "bp 120/80");
  commit("c2", "Cancel flow.");
  EXPECT_TRUE(logged("Cancel flow voice command detected in flow commit"));
  advance(5s);
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_TRUE(mapper.dictations.empty());
  EXPECT_TRUE(records->saved.empty());
  EXPECT_EQ(events("END"), 0);
}

TEST_F(SessionEditModesTest, ActivationPicksTheSnapshotThenTheReRunMacroThenThePlaceholderService) {
  // A fill after a macro insertion keeps its macro for a re-run.
  std::string id = startSession();
  modes->recordMacroInsertion(templateMacro(), true);
  EXPECT_TRUE(logged("Captured macro snapshot with 2 fields for potential Flow"));
  modes->activateFlow();
  EXPECT_TRUE(logged("Flow activation: source=pendingSnapshot, hasState=true, placeholders=2"));
  commit("c1", "bp 120/80 plan rest");
  auto stop = controller->runStop("hotkey");
  drainEvents();
  engineEnds(id);
  ASSERT_TRUE(awaitTask(std::move(stop), 1s));
  EXPECT_TRUE(modes->hasRerunSession());

  EXPECT_TRUE(modes->lastFlowFill().has_value());

  // The next Flow press: the snapshot was taken, the re-run macro comes
  // before the placeholder service's; an activation then finds Flow
  // attached. The start dropped the last fill's undo record.
  logger.clear();
  field.reset(kTemplate);
  tracked = templateMacro(U"HR: {{HR}}\nRR: {{RR}}\nSpO2: {{SpO2}}");
  startSession({.trigger = "hotkey", .flowMode = true});
  EXPECT_TRUE(logged("Flow: activated from stored session for re-run (2 fields, template=" +
                     std::to_string(std::u32string_view(kTemplate).size()) + " chars)"));
  EXPECT_TRUE(state().flowActive);
  EXPECT_FALSE(modes->lastFlowFill().has_value());
  modes->activateFlow();
  EXPECT_EQ(debugCount("Flow mode already active, ignoring duplicate activation"), 1);
  EXPECT_EQ(count("Flow mode activated with 2 fields"), 0);
  stopAndEnd();
  EXPECT_TRUE(modes->hasRerunSession());

  // A plain press forgets the re-run macro.
  startSession();
  EXPECT_FALSE(modes->hasRerunSession());
  EXPECT_FALSE(state().flowActive);
}

// "start flow" landing while a stop drains: kept for the next press unless
// the stop is Flow's own.
// A macro that none of the user's macros answers to (the insertion found
// no match) is filled but not kept for a re-run.
TEST_F(SessionEditModesTest, AFillOfAnUnmatchedMacroKeepsNoReRun) {
  const std::string id = startSession();
  modes->recordMacroInsertion(templateMacro(), false);
  modes->activateFlow();
  commit("c1", "bp 120/80 plan rest");
  auto stop = controller->runStop("hotkey");
  drainEvents();
  engineEnds(id);
  ASSERT_TRUE(awaitTask(std::move(stop), 1s));
  EXPECT_TRUE(modes->lastFlowFill().has_value());
  EXPECT_FALSE(modes->hasRerunSession());
}

TEST_F(SessionEditModesTest, AnActivationDuringAStopIsKeptForTheNextPressUnlessFlowOwnsTheStop) {
  for (const bool flowStop : {false, true}) {
    tracked = templateMacro();
    const std::string id = startSession();
    if (flowStop) modes->activateFlow();
    setTranscript("bp 120/80", 1);
    auto stop = controller->runStop("hotkey");
    drainEvents();
    ASSERT_EQ(state().status, Status::stopping);
    EXPECT_EQ(modes->isStartFlowAfterRelease(), !flowStop);
    modes->activateFlow();
    EXPECT_EQ(modes->takePendingStartFlow().has_value(), !flowStop) << flowStop;
    EXPECT_EQ(logged("Flow: \"start flow\" landed after release \u2014 next press opens the box"), !flowStop);
    engineEnds(id);
    ASSERT_TRUE(awaitTask(std::move(stop), 1s));
    logger.clear();
  }
}

// The snapshot taken at a macro's insertion is the stop's to clear; a
// cancel leaves it for the next session's "start flow".
TEST_F(SessionEditModesTest, AMacroSnapshotLastsUntilTheSessionsStop) {
  struct Case {
    const char* name;
    bool cancelled;
    const char* activation;
  };
  const std::array cases{
      Case{"stopped", false, "Flow activation: source=placeholderService, hasState=true, placeholders=2"},
      Case{"cancelled", true, "Flow activation: source=pendingSnapshot, hasState=true, placeholders=3"},
  };
  for (const auto& c : cases) {
    tracked.reset();
    const std::string id = startSession();
    modes->recordMacroInsertion(templateMacro(U"HR: {{HR}}\nRR: {{RR}}\nSpO2: {{SpO2}}"), true);
    setTranscript("typed", 1);
    if (c.cancelled) {
      auto cancel = controller->cancelDareduziv("hotkey");
      drainEvents();
      ASSERT_TRUE(awaitTask(std::move(cancel), 1s)) << c.name;
    } else {
      auto stop = controller->runStop("hotkey");
      drainEvents();
      engineEnds(id);
      ASSERT_TRUE(awaitTask(std::move(stop), 1s)) << c.name;
    }
    startSession();
    tracked = templateMacro();
    logger.clear();
    modes->activateFlow();
    EXPECT_TRUE(logged(c.activation)) << c.name;
    stopAndEnd();
  }
}

TEST_F(SessionEditModesTest, AMacroWithoutFieldsShowsNoFieldsAvailableAndKeepsTheText) {
  startSession();
  setTranscript("keep me", 1);
  tracked = PlaceholderSession(PlaceholderSessionFields{.text = U"no fields"});
  rig.calls.clear();
  modes->markFlowPendingFromHotkey();
  EXPECT_EQ(rig.calls, (test::Calls{"overlay flow pending Flow"}));
  modes->activateFlow();
  EXPECT_TRUE(logged("Flow mode: no macro found (source=placeholderService) \u2014 showing error"));
  EXPECT_FALSE(state().flowActive);
  EXPECT_EQ(state().transcript.get(), "keep me");
  EXPECT_TRUE(called("overlay processing No fields available"));
  advance(DareduzivEditModes::kFlowErrorShown - 1ms);
  EXPECT_FALSE(called("overlay flow inactive "));
  advance(1ms);
  EXPECT_TRUE(called("overlay flow inactive "));
}

TEST_F(SessionEditModesTest, FlowStartFromTheSelectionOrTheTrackedMacro) {
  struct Case {
    const char* name;
    std::int64_t selectFrom;
    std::int64_t selectTo;
    bool withTracked;
    bool activated;
    bool attached;
    const char* line;
  };
  const std::array cases{
      Case{"selection with tokens", 0, 10, false, true, true, "Flow: activated from selection with 1 unfilled placeholders"},
      Case{"selection without tokens", 0, 3, true, true, false, "Flow: selection has no placeholders \u2014 showing error"},
      Case{"no selection, tracked macro", 4, 4, true, true, true, "Flow: activated from PlaceholderService (2 fields)"},
      Case{"nothing", 4, 4, false, false, false, ""},
  };
  for (const auto& c : cases) {
    field.reset(kTemplate);
    field.select(c.selectFrom, c.selectTo);
    tracked = c.withTracked ? std::optional(templateMacro()) : std::nullopt;
    startSession();
    logger.clear();
    const auto activated = awaitTask(modes->activateFlowFromContext());
    ASSERT_TRUE(activated) << c.name;
    EXPECT_EQ(*activated, c.activated) << c.name;
    EXPECT_EQ(state().flowActive, c.attached) << c.name;
    if (*c.line) {
      EXPECT_TRUE(logged(c.line)) << c.name;
    }
    // The refused selection cancels its session once the error was shown.
    advance(DareduzivEditModes::kFlowErrorShown);
    const bool cancelled = std::string(c.name) == "selection without tokens";
    EXPECT_EQ(state().status, cancelled ? Status::idle : Status::active) << c.name;
    if (!cancelled) {
      auto stop = controller->runStop("hotkey");
      // A Flow stop without text first gives the last words a moment.
      advance(1s);
      engineEnds(sessionId());
      ASSERT_TRUE(awaitTask(std::move(stop), 1s)) << c.name;
    }
  }
}

TEST_F(SessionEditModesTest, TheInstructionCollectsItsCommitsAndApplyEditRunsTheEdit) {
  field.reset(U"cough\nfever");
  const std::string id = startSession();
  controller->setContextualEditSession(true);
  commit("c1", "Start assistant.");
  commit("c2", "turn these");
  commit("c3", "start assistant into bullets, apply edits");
  EXPECT_EQ(debugCount("Ignoring duplicate assistant activation in contextual edit commit"), 1);
  EXPECT_EQ(debugCount("Stripped repeated \"start assistant\" from contextual edit commit"), 1);
  EXPECT_EQ(state().transcript.get(), "turn these into bullets");
  EXPECT_TRUE(logged("Apply-edit voice command detected in contextual edit"));
  EXPECT_EQ(state().status, Status::stopping);
  engineEnds(id);
  ASSERT_EQ(classifier.commands.size(), 1u);
  EXPECT_EQ(classifier.commands[0], U"turn these into bullets");
  EXPECT_EQ(field.text(), U"\u2022 cough\n\u2022 fever");
  ASSERT_TRUE(modes->lastContextualEdit().has_value());
  EXPECT_EQ(modes->lastContextualEdit().value()->previousText, U"cough\nfever");
  EXPECT_EQ(state().status, Status::idle);
}

TEST_F(SessionEditModesTest, ACarriedInstructionTakesTheCommitsAndApplyEditDoesNotStop) {
  startSession();
  controller->setCarriedAssistantInstruction("turn these");
  rig.calls.clear();
  commit("c1", "into bullets apply edit");
  EXPECT_EQ(controller->carriedAssistantInstruction(), std::optional<std::string>("turn these into bullets"));
  EXPECT_TRUE(called("overlay transcript turn these into bullets"));
  EXPECT_EQ(state().transcript.get(), "");
  EXPECT_EQ(state().status, Status::active);
  EXPECT_FALSE(logged("Apply-edit voice command detected in contextual edit"));
}

// The fill's answer comes after the user started the next session: the
// field keeps the fill, but no undo record or re-run macro is kept.
TEST_F(SessionEditModesTest, AFillThatEndsAfterANewerStartKeepsNothing) {
  test::ManualGate slow;
  mapper.gate = &slow;
  const std::string id = startSession();
  modes->recordMacroInsertion(templateMacro(), true);
  modes->activateFlow();
  commit("c1", "bp 120/80");
  auto stop = controller->runStop("hotkey");
  drainEvents();
  engineEnds(id);
  ASSERT_EQ(mapper.dictations.size(), 1u);
  startSession();
  slow.open();
  drainEvents();
  ASSERT_TRUE(awaitTask(std::move(stop), 1s));
  EXPECT_TRUE(logged("Flow result arrived after session was superseded \u2014 discarding"));
  EXPECT_FALSE(modes->lastFlowFill().has_value());
  EXPECT_FALSE(modes->hasRerunSession());
}

// A Flow press attaches what the field offers before the engine starts;
// with nothing to attach Flow waits, and the session's commits are typed.
TEST_F(SessionEditModesTest, AFlowPressAttachesTheSelectionOrTheTrackedMacroBeforeTheEngineStarts) {
  struct Case {
    const char* name;
    std::int64_t selectFrom;
    std::int64_t selectTo;
    bool withTracked;
    // A "start assistant" heard after the last release: a Flow press drops it.
    bool carriedInstruction;
    bool attached;
    const char* line;
  };
  const std::array cases{
      Case{"selection with tokens", 0, 10, false, false, true,
           "Flow: activated from selection with 1 unfilled placeholders"},
      Case{"tracked macro", 4, 4, true, false, true, "Flow: activated from PlaceholderService (2 fields)"},
      Case{"nothing to attach", 4, 4, false, false, false, "Flow pending: waiting for macro insertion or \"flow mode\""},
      Case{"carried instruction", 4, 4, true, true, true, "Flow: activated from PlaceholderService (2 fields)"},
  };
  for (const auto& c : cases) {
    field.reset(kTemplate);
    field.select(c.selectFrom, c.selectTo);
    tracked = c.withTracked ? std::optional(templateMacro()) : std::nullopt;
    if (c.carriedInstruction) controller->setCarriedAssistantInstruction("turn these");
    logger.clear();
    rig.calls.clear();
    startSession({.trigger = "hotkey", .showOverlay = true, .flowMode = true});
    EXPECT_TRUE(called("overlay flow pending Autofill")) << c.name;
    EXPECT_TRUE(logged(c.line)) << c.name;
    EXPECT_EQ(state().flowActive, c.attached) << c.name;
    EXPECT_FALSE(controller->carriedAssistantInstruction().has_value()) << c.name;

    commit(std::string(c.name) + "-1", "bp 120/80");
    // Flow's box takes the words; a waiting Flow lets them be typed.
    EXPECT_EQ(state().transcript.get(), "bp 120/80") << c.name;
    EXPECT_EQ(field.text() == Text(kTemplate), c.attached) << c.name;
    stopAndEnd();
    EXPECT_EQ(mapper.dictations.size(), c.attached ? 1u : 0u) << c.name;
    mapper.dictations.clear();
  }
}

// "start flow" heard while a plain stop drains: the next plain press opens
// the box with the words said for it since; a contextual-edit press or a
// cancel drops it.
TEST_F(SessionEditModesTest, AStartFlowHeardAfterAPlainReleaseOpensTheNextPressesBox) {
  enum class Then { plainPress, contextualEditPress, cancelThenPlainPress };
  struct Case {
    const char* name;
    Then then;
    bool resumed;
  };
  const std::array cases{
      Case{"plain press", Then::plainPress, true},
      Case{"contextual-edit press", Then::contextualEditPress, false},
      Case{"cancel, then a plain press", Then::cancelThenPlainPress, false},
  };
  for (const auto& c : cases) {
    field.reset(kTemplate);
    mapper.dictations.clear();
    tracked = templateMacro();
    const std::string id = startSession();
    setTranscript("typed words", 1);
    auto stop = controller->runStop("hotkey");
    drainEvents();
    ASSERT_EQ(state().status, Status::stopping) << c.name;
    modes->activateFlow();
    commit(std::string(c.name) + "-late", "bp 120/80");
    if (c.then == Then::cancelThenPlainPress) {
      auto cancel = controller->cancelDareduziv("hotkey");
      drainEvents();
      ASSERT_TRUE(awaitTask(std::move(cancel), 1s)) << c.name;
    }
    engineEnds(id);
    ASSERT_TRUE(awaitTask(std::move(stop), 1s)) << c.name;
    ASSERT_EQ(state().status, Status::idle) << c.name;

    logger.clear();
    tracked.reset();
    startSession({.trigger = "hotkey", .contextualEdit = c.then == Then::contextualEditPress});
    EXPECT_EQ(logged("Flow: resuming \"start flow\" heard after release"), c.resumed) << c.name;
    EXPECT_EQ(state().flowActive, c.resumed) << c.name;
    EXPECT_EQ(state().transcript.get(), c.resumed ? "bp 120/80" : "") << c.name;
    commit(std::string(c.name) + "-next", "plan rest");
    stopAndEnd();
    if (c.resumed) {
      ASSERT_EQ(mapper.dictations.size(), 1u) << c.name;
      EXPECT_EQ(mapper.dictations[0], U"bp 120/80 plan rest") << c.name;
      EXPECT_EQ(field.text(), U"BP: 120/80\nPlan: rest") << c.name;
    } else {
      EXPECT_TRUE(mapper.dictations.empty()) << c.name;
    }
    // Taken once: the press after is plain.
    startSession();
    EXPECT_FALSE(state().flowActive) << c.name;
    stopAndEnd();
  }
}

// A contextual-edit press records the instruction instead of typing it,
// and its stop applies the edit.
TEST_F(SessionEditModesTest, AContextualEditPressCollectsTheInstructionAndItsStopEdits) {
  field.reset(U"cough\nfever");
  rig.calls.clear();
  startSession({.trigger = "hotkey", .contextualEdit = true});
  EXPECT_TRUE(called("overlay flow recording Contextual Edit"));
  commit("c1", "turn these into bullets");
  EXPECT_EQ(state().transcript.get(), "turn these into bullets");
  EXPECT_EQ(field.text(), U"cough\nfever");
  stopAndEnd();
  ASSERT_EQ(classifier.commands.size(), 1u);
  EXPECT_EQ(classifier.commands[0], U"turn these into bullets");
  EXPECT_EQ(field.text(), U"\u2022 cough\n\u2022 fever");
}

}  // namespace
}  // namespace app
