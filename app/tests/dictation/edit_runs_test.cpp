/*
 * Runs the flow fill and the contextual edit against a fake text field, and checks what each
 * leaves on the overlay, in the error list and in the stored undo data. Both runs share one host,
 * whose generation callback tells them whether the session they were started for is still current.
 * Scripted mapper and classifier objects supply the model's answers, and the fake scheduler moves
 * time by hand, so the display time of an outcome can be checked to the millisecond. Overlay calls
 * are recorded as strings in order, which makes the sequence itself part of each expectation.
 */
#include "app/dictation/flow/flow_command.h"

#include <array>
#include <map>

#include <gtest/gtest.h>

#include "app/dictation/contextual_edit/contextual_edit_run.h"
#include "app/dictation/flow/flow_selection_macro.h"
#include "app/tests/dictation/fakes/field_edit_rig.h"
#include "app/tests/dictation/fakes/scripted_model_clients.h"
#include "app/tests/dictation/fakes/scripted_dictation_services.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The members depend on their order: the host, filler and service are handed to the commands below
// them by reference, so each must be declared before its user.
class EditRunsTest : public ::testing::Test, protected test::FieldEditRig {
 protected:
  EditRunsTest() { field.reset(U"BP: {{BP}}\nPlan: {{Plan}}"); }

  // Builds the session from a separate field with the whole template selected. It therefore has
  // the BP and Plan placeholders even when a test has put other text in the shared field. The
  // dereference relies on the template giving a macro.
  static PlaceholderSession session() {
    test::FakeField whole(U"BP: {{BP}}\nPlan: {{Plan}}");
    whole.select(0, static_cast<std::int64_t>(whole.text().size()));
    return *macroFromSelection(whole.read(std::nullopt, std::nullopt));
  }
  // Runs the command; the task stays with the test until it ends.
  void startFlow(const char* text, std::optional<PlaceholderSession> rerun = std::nullopt) {
    // The last argument is the generation the run belongs to. It equals the fixture's starting
    // value of 1, so a test makes the run outdated by changing `generation`.
    running.push_back(flow.run(toText(text), session(), std::move(rerun), 1));
  }

  test::Calls calls;
  test::ScriptedDictationOverlay overlay{calls};
  test::ScriptedFlowMapper mapper;
  bool mapperAvailable = true;
  std::int64_t generation = 1;
  std::vector<std::string> errors;
  std::vector<FlowUndoInfo> fills;
  std::vector<ContextualEditUndo> undos;
  // The callbacks read the fixture's members when they are called, so a change to `generation`
  // reaches a run that is already waiting.
  EditRunHost host{.overlay = overlay,
                   .scheduler = scheduler,
                   .logger = logger,
                   .debug = {},
                   .alive = [] { return true; },
                   .generation = [this] { return generation; },
                   .setError = [this](std::string error) { errors.push_back(std::move(error)); }};
  FlowFiller filler{FlowFillerDeps{.automation = automation, .edits = edits(), .logger = logger,
                                   .debug = {}}};
  // The mapper is looked up through a callback, and a null pointer stands for a flow that is not
  // available.
  FlowCommand flow{FlowCommandDeps{.host = host,
                                   .filler = filler,
                                   .mapper = [this]() -> FlowFieldMapper* { return mapperAvailable ? &mapper : nullptr; },
                                   .storeFill = [this](FlowUndoInfo plan) { fills.push_back(std::move(plan)); }}};
  ContextualEditService service{ContextualEditDeps{
      .automation = automation, .edits = edits(), .logger = logger, .debug = {}}};
  test::ScriptedClassifier classifier;
  ContextualEditRun edit{ContextualEditRunDeps{
      .host = host,
      .service = service,
      .classifier = [this]() -> ContextualEditClassifier& { return classifier; },
      .storeUndo = [this](ContextualEditUndo undo) { undos.push_back(std::move(undo)); }}};
  // Declared last and so destroyed first: a task still suspended goes away before the commands,
  // host and fakes it refers to.
  std::vector<QCoro::Task<>> running;
};

TEST_F(EditRunsTest, FlowOutcomesOnTheOverlay) {
  struct Case {
    const char* name;
    bool mapperAvailable;
    std::map<Text, Text> values;
    bool rerun;
    bool throwUnexpected;
    test::Calls overlay;
    std::vector<std::string> errors;
    std::size_t fills;
  };
  // A missing mapper is reported without the "flow processing" step, while an unexpected throw
  // comes after it. The re-run gets no values and still counts as complete, but stores no fill
  // since there is nothing to undo.
  const std::array cases{
      Case{"filled", true, {{U"BP", U"120/80"}, {U"Plan", U"rest"}}, false, false,
           {"overlay flow processing ", "overlay flow complete ", "overlay flow inactive "}, {}, 1},
      Case{"no mapper", false, {}, false, false,
           {"overlay processing Flow not available", "overlay flow error ", "overlay flow inactive "},
           {"Flow not available."}, 0},
      Case{"re-run with nothing to change", true, {}, true, false,
           {"overlay flow processing ", "overlay flow complete ", "overlay flow inactive "}, {}, 0},
      Case{"unexpected failure", true, {}, false, true,
           {"overlay flow processing ", "overlay processing Flow failed", "overlay flow error ",
            "overlay flow inactive "},
           {"Couldn't fill fields. Try again or use 'next field'."}, 0},
  };
  for (const auto& c : cases) {
    field.reset(U"BP: {{BP}}\nPlan: {{Plan}}");
    calls.clear();
    errors.clear();
    fills.clear();
    mapperAvailable = c.mapperAvailable;
    mapper.values = c.values;
    mapper.throwUnexpected = c.throwUnexpected;
    const bool wantsRerun = c.rerun;
    startFlow("stop flow bp 120/80 plan rest", wantsRerun ? std::optional(session()) : std::nullopt);
    // One millisecond before the shorter display time ends, all calls but the closing "inactive"
    // must be there. The second advance covers the longer error time too, so one pair of steps
    // serves both kinds of row.
    scheduler.advance(kEditOutcomeShown - 1ms);
    EXPECT_EQ(calls.size(), c.overlay.size() - 1) << c.name;
    scheduler.advance(kEditErrorShown);
    EXPECT_EQ(calls, c.overlay) << c.name;
    EXPECT_EQ(errors, c.errors) << c.name;
    EXPECT_EQ(fills.size(), c.fills) << c.name;
  }
}

// The session still has its placeholders but the field has none, so the fill itself fails. The
// overlay must still show the error at the moment a successful outcome would have gone, and hide
// when the rest of the error time has passed.
TEST_F(EditRunsTest, FailedFillShowsTheErrorForLonger) {
  field.reset(U"no fields here");
  startFlow("bp 120");
  scheduler.advance(kEditOutcomeShown);
  EXPECT_EQ(calls, (test::Calls{"overlay flow processing ", "overlay processing Flow failed", "overlay flow error "}));
  scheduler.advance(kEditErrorShown - kEditOutcomeShown);
  EXPECT_EQ(calls.back(), "overlay flow inactive ");
  EXPECT_EQ(errors, (std::vector<std::string>{"Autofill failed to apply. Please try again."}));
}

TEST_F(EditRunsTest, NewerSessionDropsTheResultAndKeepsTheOverlay) {
  test::ManualGate slow;
  mapper.gate = &slow;
  mapper.values = {{U"BP", U"120/80"}};
  startFlow("bp 120/80");
  // The run is held at the mapper's gate with generation 1. Once the gate opens it finds 2, and it
  // must neither store the fill nor touch the overlay, not even to hide it.
  generation = 2;
  slow.open();
  scheduler.advance(kEditErrorShown);
  EXPECT_EQ(calls, (test::Calls{"overlay flow processing "}));
  EXPECT_TRUE(fills.empty());

  // A newer session during the outcome's display keeps its own overlay.
  generation = 1;
  // Without the gate the run reaches its outcome before startFlow returns. Setting the generation
  // to 3 afterwards thus hits the display wait, and the closing "inactive" is withheld.
  mapper.gate = nullptr;
  field.reset(U"BP: {{BP}}\nPlan: {{Plan}}");
  calls.clear();
  startFlow("bp 120/80");
  generation = 3;
  scheduler.advance(kEditOutcomeShown);
  EXPECT_EQ(calls, (test::Calls{"overlay flow processing ", "overlay flow complete "}));
}

TEST_F(EditRunsTest, ContextualEditKeepsTheUndoOrSetsTheError) {
  struct Case {
    const char* name;
    Text op;
    Text args;
    std::size_t undos;
    std::vector<std::string> errors;
  };
  const std::array cases{
      Case{"applied", U"format_bullets", U"{}", 1, {}},
      Case{"unknown op", U"unknown", U"{}", 0, {"Edit failed."}},
      Case{"a from that is no text", U"replace_all", U"{\"from\": null}", 0, {"Edit failed."}},
  };
  // The expectations follow the call directly, with no scheduler step, because the scripted run
  // stores its undo or error before it returns control.
  for (const auto& c : cases) {
    field.reset(U"cough\nfever", 0);
    undos.clear();
    errors.clear();
    classifier.op = c.op;
    classifier.args = c.args;
    running.push_back(edit.run(U"make bullets", 1));
    EXPECT_EQ(undos.size(), c.undos) << c.name;
    EXPECT_EQ(errors, c.errors) << c.name;
  }
  // An outdated contextual edit differs from an outdated fill: the bullets are still written to
  // the field, and just the undo is dropped. The classifier keeps the arguments of the last row,
  // which format_bullets does not trip over.
  field.reset(U"cough\nfever", 0);
  undos.clear();
  generation = 2;
  classifier.op = U"format_bullets";
  running.push_back(edit.run(U"make bullets", 1));
  EXPECT_TRUE(undos.empty());
  EXPECT_EQ(field.utf8(), "\u2022 cough\n\u2022 fever");
}

}  // namespace
}  // namespace app
