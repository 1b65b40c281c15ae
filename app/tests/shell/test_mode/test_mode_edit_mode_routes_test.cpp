/*
 * Posts JSON bodies to the edit-mode and scratchpad routes and checks the reply together with what
 * changed behind it: the fake field, the dictation controller, the overlay calls and the canned
 * doubles. The fixture is itself the TestModeServices object given to the routes, so its overrides
 * decide what a handler can reach, and a test changes that by setting a member such as testMode.
 * Requests go through post and a socket to the server started in SetUp. The last test needs no
 * server and calls buildFlowTemplate directly.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/dictation/contextual_edit/canned_classifier.h"
#include "app/dictation/flow/canned_flow_mapper.h"
#include "app/shell/test_mode/flow_template_body.h"
#include "app/shell/test_mode/routes_dictation.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/shell/test_mode/routes_modes.h"
#include "app/shell/test_mode/routes_scratchpad.h"
#include "app/shell/test_mode/test_mode_http.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/shell/test_mode/test_mode_services.h"
#include "app/tests/dictation/fakes/edit_modes_fixture.h"
#include "app/tests/scratchpad/fakes/scripted_pad.h"
#include "app/tests/shell/test_mode/test_mode_client.h"

namespace app::test {
namespace {

// Given to the server at its start and sent back by post as the request's token header.
constexpr const char* kToken = "tok";

// The edit-mode routes over loopback HTTP, against the real controller and
// edit modes on the fake field; the canned mapper and classifier are the
// ones the edit modes ask, as in a test-mode run.
class TestModeEditModeRoutesTest : public EditModesFixture, public TestModeServices {
 protected:
  // The base set-up runs first because the overrides below hand out objects it owns, such as
  // controller and modes. The routes are added before the server starts, and the port that start
  // returns is kept for post.
  void SetUp() override {
    EditModesFixture::SetUp();
    const TestModeRouteDeps deps{.services = *this, .scheduler = settle};
    addDictationRoutes(server, deps);
    addModeRoutes(server, deps);
    addScratchpadRoutes(server, deps);
    port = server.start(0, kToken);
  }

  // The edit modes ask these two for their mapper and classifier, and they get the canned ones
  // whatever testMode says. The pointers further down are what the routes look up, and those do
  // depend on testMode.
  FlowFieldMapper& flowMapper() override { return canned; }
  ContextualEditClassifier& editClassifier() override { return cannedClassifier_; }

  DareduzivSessionController* dictation() override { return controller.get(); }
  TextAutomationSeam* automation() override { return EditModesFixture::automation.get(); }
  VoiceCommandProcessor* voiceCommands() override { return nullptr; }
  RecentEditLedger* ledger() override { return nullptr; }
  TranscriptProcessor* transcript() override { return nullptr; }
  List<Macro> voiceMacros() override { return {}; }
  // testMode is read at each call rather than at set-up, so a test can take the double away
  // between two requests.
  CannedContextualEditClassifier* cannedClassifier() override { return testMode ? &cannedClassifier_ : nullptr; }
  ContextualEditService* contextualEdit() override { return &modes->contextualEdit(); }
  DareduzivEditModes* editModes() override { return modes.get(); }
  CannedFlowMapper* cannedFlowMapper() override { return testMode ? &canned : nullptr; }
  DictationOverlay* overlay() override { return &rig.overlay; }
  ScratchpadController* scratchpad() override { return &pad; }
  const PadBuffer* padBuffer() override { return &padBuffer_; }
  // Follows the scripted surface's target flag and not the buffer's content; the bufferActive
  // checks below rely on the two being separate.
  bool padIsDictationTarget() override { return padSurface.padTargetOn(); }
  bool overlayVisible() override { return rig.overlay.shown; }
  TestModePostEdit* postEdit() override { return nullptr; }
  CannedDocumentPostEditPort* cannedPostEditPort() override { return nullptr; }
  // The flow state of the overlay's last "flow" call.
  FlowOverlayState overlayFlowState() override {
    // Walks from the newest call to the oldest, so that the first match is the state now shown.
    for (auto call = rig.calls.rbegin(); call != rig.calls.rend(); ++call) {
      if (!call->starts_with("overlay flow ")) continue;
      // The prefix is 13 characters long. In "overlay flow recording Autofill" the next space is
      // at 22, so 9 characters are taken: "recording". With no further space the length runs past
      // the end and substr cuts it to the rest.
      const std::string state = call->substr(13, call->find(' ', 13) - 13);
      return memberByName<FlowOverlayState>(state).value_or(FlowOverlayState::inactive);
    }
    return FlowOverlayState::inactive;
  }

  TestModeAnswer post(const char* path, const std::string& body) {
    return sendToTestMode(port, testModeRequestText("POST", path, std::string(kToken), body));
  }

  CannedFlowMapper canned;
  CannedContextualEditClassifier cannedClassifier_;
  // The scripted pad parts write into this shared list and the controller below refers to them, so
  // the declaration order is also the order they must be built in.
  PadCalls padCalls;
  ScriptedPad padSurface{padCalls};
  ScriptedPadBuffer padBuffer_{padCalls};
  ScriptedPadOverlay padOverlay{padCalls};
  DetachedTasks padTasks;
  // Shares the text automation and the clock of the dictation fixture, so the pad and the
  // controller act on the same field and the same time.
  ScratchpadController pad{{padSurface, padBuffer_, padOverlay, EditModesFixture::automation, rig.clock, padTasks,
                            logger}};
  // False stands for a run without the canned doubles: both canned pointers become null and the
  // routes refuse with 400.
  bool testMode = true;
  QtScheduler settle;
  DetachedTasks tasks;
  // Declared after tasks, which it refers to, and so destroyed before it.
  TestModeServer server{tasks, [](std::string_view) {}};
  std::uint16_t port = 0;
};

// Follows three fills through one server. The first sets everything the body can carry, the second
// leaves most of it out to show that nothing is left over from the first, and the third has no
// dictated text.
TEST_F(TestModeEditModeRoutesTest, AFlowFillWritesTheCannedMappingsAndReportsItsCounts) {
  // Of the five canned mappings two count. The one with an empty fieldId, the number 7 and the one
  // without a fieldId are dropped without failing the request. The entry for Plan names its field
  // but has no content, so Plan falls back to its default "none".
  const std::string body = R"({"template":"BP: {{BP}}\nPlan: {{Plan}}",
      "placeholders":[{"label":"BP"},{"label":"Plan","default":"none"}],
      "cannedMappings":[{"fieldId":"BP","content":"120/80","confidence":0.9},{"fieldId":"Plan"},
                        {"fieldId":""},7,{"content":"orphan"}],
      "cannedModel":"m2","dictatedText":"pressure one twenty over eighty"})";
  const TestModeAnswer answer = post("/testcmd/flow", body);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const base::Json out = answer.json();
  EXPECT_EQ(out["success"], true) << out.dump();
  EXPECT_EQ(out["errorMessage"], nullptr);
  // Two fields make one filled and one defaulted: BP takes the canned 120/80, Plan its default.
  EXPECT_EQ(out["fieldsTotal"], 2);
  EXPECT_EQ(out["fieldsFilled"], 1);
  EXPECT_EQ(out["fieldsDefaulted"], 1);
  EXPECT_EQ(out["mapperCalled"], true);
  EXPECT_EQ(out["mapperCallCount"], 1);
  EXPECT_EQ(out["mapperSawDareduziv"], "pressure one twenty over eighty");
  EXPECT_EQ(out["mapperSawFieldCount"], 2);
  // A kept mapping lists its missing content and confidence as null instead of leaving the keys
  // out.
  EXPECT_EQ(out["requestedMappings"].dump(),
            R"([{"fieldId":"BP","content":"120/80","confidence":0.9},{"fieldId":"Plan","content":null,"confidence":null}])");
  EXPECT_EQ(out["appliedMappings"][0]["filled"], true);
  EXPECT_EQ(out["pre"]["fieldText"], "BP: {{BP}}\nPlan: {{Plan}}");
  EXPECT_EQ(out["post"]["fieldText"], "BP: 120/80\nPlan: none");
  // The reply's own reading is checked against the field itself, so a route that reported text it
  // had not written would be caught.
  EXPECT_EQ(field.utf8(), "BP: 120/80\nPlan: none");
  ASSERT_TRUE(out["undoInfo"].is_object()) << out.dump();
  // The undo record must hold both sides of the change: the text after the fill without any
  // markers, and the text before it with them.
  EXPECT_EQ(out["undoInfo"]["afterText"].get<std::string>().find("{{"), std::string::npos);
  EXPECT_NE(out["undoInfo"]["previousText"].get<std::string>().find("{{BP}}"), std::string::npos);
  EXPECT_EQ(canned.cannedModel, U"m2");

  // Every fill starts the mapper afresh: its counters cover the last one.
  field.reset(kTemplate);
  const base::Json again = post("/testcmd/flow", R"({"placeholders":[{"label":"BP"}],"dictatedText":"again"})").json();
  EXPECT_EQ(again["mapperCallCount"], 1) << again.dump();
  EXPECT_EQ(again["requestedMappings"].dump(), "[]");
  // The body has no template this time, so the mapper is shown one made from the labels, "{{BP}}",
  // and not the longer text in the field.
  EXPECT_EQ(again["mapperSawTemplate"], "{{BP}}");
  // The model name "m2" of the first fill must not survive: without cannedModel the mapper goes
  // back to its own name.
  EXPECT_EQ(canned.cannedModel, U"canned-flow-mapper");

  // Nothing dictated: the fields take their defaults (the label without
  // one) and the mapper is not asked.
  field.reset(kTemplate);
  // dictatedText is missing here, which counts as nothing dictated and is not an error.
  const base::Json silent = post("/testcmd/flow", R"({"placeholders":[{"label":"BP"}]})").json();
  EXPECT_EQ(silent["success"], true);
  EXPECT_EQ(silent["mapperCalled"], false);
  EXPECT_EQ(silent["mapperSawTemplate"], nullptr);
  EXPECT_EQ(silent["fieldsDefaulted"], 1);
  // Plan is not among the placeholders of this request, so its marker stays in the field although
  // BP was replaced.
  EXPECT_EQ(silent["post"]["fieldText"], "BP: BP\nPlan: {{Plan}}");
}

// Arms Flow, then the contextual edit over it, then Flow without a usable field, all through the
// same controller. Each step starts from what the one before left.
TEST_F(TestModeEditModeRoutesTest, StartingAModeArmsItOverAFreshSession) {
  // An old transcript of three commits is planted first; the empty text and the count of 0 below
  // then prove that the session began afresh.
  setTranscript("earlier words", 3);
  // The mode is trimmed and lower-cased before it is compared, so "  Flow " arms flow and the
  // reply gives the plain name.
  const TestModeAnswer flow =
      post("/testcmd/start_dareduziv_mode",
           R"({"mode":"  Flow ","template":"BP: {{BP}}\nPlan: {{Plan}}","placeholders":[{"label":"BP"},{"label":"Plan"}]})");
  ASSERT_EQ(flow.status, 200) << flow.body;
  const base::Json armed = flow.json();
  EXPECT_EQ(armed["ok"], true);
  EXPECT_EQ(armed["mode"], "flow");
  EXPECT_EQ(armed["dareduzivState"]["status"], "active");
  EXPECT_EQ(armed["dareduzivState"]["committedText"], "");
  EXPECT_EQ(armed["dareduzivState"]["commitCount"], 0);
  EXPECT_EQ(armed["dareduzivState"]["dareduzivMode"], "flow");
  EXPECT_EQ(armed["dareduzivState"]["flowUndo"], nullptr);
  EXPECT_TRUE(state().flowActive);
  // Both placeholders of the body reached the activation, by way of the pending snapshot and not
  // from the field.
  EXPECT_TRUE(logged("Flow activation: source=pendingSnapshot, hasState=true, placeholders=2"));
  EXPECT_TRUE(called("overlay show"));
  EXPECT_TRUE(called("overlay flow recording Autofill"));

  // The contextual edit replaces Flow, with the canned intent set.
  const TestModeAnswer edit =
      post("/testcmd/start_dareduziv_mode", R"({"mode":"contextual_edit","cannedIntent":{"op":" Delete "}})");
  ASSERT_EQ(edit.status, 200) << edit.body;
  // One mode at a time: the armed contextual edit takes the place of Flow, and the checks below
  // make sure that Flow's flag and its session are gone.
  EXPECT_EQ(edit.json()["dareduzivState"]["dareduzivMode"], "contextual_edit");
  // isFlowActive is true here although the controller's flowActive is false. This part of the
  // reply describes the overlay, which shows the contextual edit with the same "recording" state.
  EXPECT_EQ(edit.json()["dareduzivState"]["overlay"].dump(),
            R"({"isVisible":true,"flowState":"recording","isFlowActive":true})");
  EXPECT_FALSE(state().flowActive);
  EXPECT_FALSE(controller->flowSession());
  // The canned op is normalised like the mode: " Delete " is stored as "delete".
  EXPECT_EQ(cannedClassifier_.cannedOperation->op, U"delete");
  // Arming stores the intent but asks nothing; the classifier has no command to judge until
  // something is dictated.
  EXPECT_EQ(cannedClassifier_.callCount(), 0);
  EXPECT_TRUE(called("overlay flow recording Contextual Edit"));

  // Entries without labels are skipped after the list was found non-empty:
  // Flow has nothing to fill.
  rig.calls.clear();
  const TestModeAnswer none = post("/testcmd/start_dareduziv_mode", R"({"mode":"flow","placeholders":[{"default":"x"}]})");
  // The request still counts as accepted. That no mode was armed shows in the null dareduzivMode
  // and in the overlay's message.
  ASSERT_EQ(none.status, 200) << none.body;
  EXPECT_EQ(none.json()["dareduzivState"]["dareduzivMode"], nullptr);
  EXPECT_TRUE(called("overlay processing No fields available"));
}

// A "start assistant" heard after the release is carried to the next press;
// arming a mode drops it, as a Flow press does, so that the armed mode takes
// the next dictation.
TEST_F(TestModeEditModeRoutesTest, ArmingAModeDropsACarriedAssistantInstruction) {
  // The order matters: the session is stopped first, and the commit comes after it but before the
  // engine reports the end. That is how a spoken instruction arrives late and is held.
  const std::string id = startSession();
  controller->stopDareduziv("hotkey");
  // Lets the work queued by the stop run before the late commit comes in.
  uiruntime::testing::drainEvents();
  commit("late", "start assistant shorten it");
  // The commit is handled asynchronously, so the flag has to be waited for. Arming earlier would
  // leave nothing to drop and the test would prove nothing.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return state().assistantInstructionPending; }))
      << "the instruction was not carried";
  // Ends the old session, so that the mode below is armed over a finished one.
  engineEnds(id);
  const TestModeAnswer armed = post("/testcmd/start_dareduziv_mode",
                                    R"({"mode":"flow","placeholders":[{"label":"BP"},{"label":"Plan"}]})");
  ASSERT_EQ(armed.status, 200) << armed.body;
  // The dropped instruction and the armed Flow are checked together: either one alone would also
  // hold if the request had done half its work.
  EXPECT_FALSE(state().assistantInstructionPending);
  EXPECT_TRUE(state().flowActive);
}

TEST_F(TestModeEditModeRoutesTest, FlowArmedInASessionFillsAtItsStopAndTheStateShowsTheUndoRecord) {
  // The session is running before the mode is armed. Its id is kept because the same session is
  // ended below, and the fill happens at that end.
  const std::string id = startSession();
  const TestModeAnswer armed = post("/testcmd/start_dareduziv_mode",
                                    R"({"mode":"flow","template":"BP: {{BP}}\nPlan: {{Plan}}",
                                        "placeholders":[{"label":"BP"},{"label":"Plan"}],
                                        "cannedMappings":[{"fieldId":"BP","content":"120/80"},
                                                          {"fieldId":"Plan","content":"rest"}]})");
  ASSERT_EQ(armed.status, 200) << armed.body;
  // The spoken "stop flow" closes the dictation. The values in the field come from the canned
  // mappings and not from these words, so the check does not depend on how the speech is read.
  commit("c1", "bp 120 over 80 plan rest, stop flow.");
  engineEnds(id);
  EXPECT_EQ(field.text(), U"BP: 120/80\nPlan: rest");
  // Exactly one question to the mapper, though both the spoken stop and the engine's end could
  // lead to a fill.
  EXPECT_EQ(canned.mapperCallCount(), 1);
  const base::Json after =
      sendToTestMode(port, testModeRequestText("GET", "/testcmd/dareduziv_state", std::string(kToken))).json();
  // The undo record outlives the mode: flowUndo is still there after the fill while dareduzivMode
  // is null again.
  ASSERT_TRUE(after["flowUndo"].is_object()) << after.dump();
  EXPECT_EQ(after["flowUndo"]["afterText"].get<std::string>().find("{{"), std::string::npos) << after.dump();
  EXPECT_EQ(after["contextualEditUndo"], nullptr);
  EXPECT_EQ(after["dareduzivMode"], nullptr);
}

// Sends each bad body to one shared server and checks the reply, then that the field, the session
// and the mapper are as before. The 400 cases are requests that can be read but not carried out;
// the 500 cases hold a value of the wrong type.
TEST_F(TestModeEditModeRoutesTest, BadBodiesAndMissingDoublesAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* name;
    const char* path;
    const char* body;
    // Whether the canned doubles are there for this case.
    bool testMode;
    // Put into the field before the request and expected there unchanged after it.
    const char* fieldText;
    int status;
    // The reply's error, or for 500 a part of it.
    const char* error;
    // Null where the detail is not checked.
    const char* detail;
  };
  // The order of a route's checks shows in the table. Flow outside a test-mode run also lacks
  // placeholders, yet it is refused for the mapper, so the missing double is reported first. For
  // the 500 cases the expected part is the key in quotes, which proves that the reply names the
  // key at fault. An unknown mode is echoed as it was sent: " Dance" keeps its space and its
  // capital.
  const std::array cases{
      Case{"no mode", "/testcmd/start_dareduziv_mode", "{}", true, "x", 400, "bad_mode",
           R"(Body.mode must be "flow" or "contextual_edit"; got null)"},
      Case{"another mode", "/testcmd/start_dareduziv_mode", R"({"mode":" Dance"})", true, "x", 400, "bad_mode",
           R"(Body.mode must be "flow" or "contextual_edit"; got  Dance)"},
      Case{"a numeric mode", "/testcmd/start_dareduziv_mode", R"({"mode":3})", true, "x", 500, "\"mode\"", nullptr},
      Case{"flow outside a test-mode run", "/testcmd/start_dareduziv_mode", R"({"mode":"flow"})", false, "x", 400,
           "flow_canned_mapper_unavailable", nullptr},
      Case{"flow without placeholders", "/testcmd/start_dareduziv_mode", R"({"mode":"flow","placeholders":[]})", true,
           "x", 400, "no_placeholders", "flow mode requires a non-empty `placeholders` list."},
      Case{"placeholders not a list", "/testcmd/start_dareduziv_mode", R"({"mode":"flow","placeholders":"a"})", true,
           "x", 400, "no_placeholders", nullptr},
      Case{"a placeholder that is no object", "/testcmd/start_dareduziv_mode",
           R"({"mode":"flow","placeholders":[5]})", true, "x", 500, "\"placeholders\"", nullptr},
      Case{"a numeric label", "/testcmd/start_dareduziv_mode", R"({"mode":"flow","placeholders":[{"label":2}]})",
           true, "x", 500, "\"label\"", nullptr},
      Case{"a numeric default", "/testcmd/start_dareduziv_mode",
           R"({"mode":"flow","placeholders":[{"label":"a","default":1}]})", true, "x", 500, "\"default\"", nullptr},
      Case{"a numeric option", "/testcmd/start_dareduziv_mode",
           R"({"mode":"flow","placeholders":[{"label":"a","options":["l",1]}]})", true, "x", 500, "\"options\"",
           nullptr},
      Case{"a numeric template", "/testcmd/start_dareduziv_mode",
           R"({"mode":"flow","placeholders":[{"label":"a"}],"template":1})", true, "x", 500, "\"template\"", nullptr},
      Case{"a textual confidence", "/testcmd/start_dareduziv_mode",
           R"({"mode":"flow","placeholders":[{"label":"a"}],"cannedMappings":[{"fieldId":"a","confidence":"high"}]})",
           true, "x", 500, "\"confidence\"", nullptr},
      Case{"the edit outside a test-mode run", "/testcmd/start_dareduziv_mode", R"({"mode":"contextual_edit"})",
           false, "x", 400, "contextual_edit_canned_classifier_unavailable", nullptr},
      Case{"a numeric op", "/testcmd/start_dareduziv_mode",
           R"({"mode":"contextual_edit","cannedIntent":{"op":2}})", true, "x", 500, "\"op\"", nullptr},
      Case{"a fill outside a test-mode run", "/testcmd/flow", R"({"placeholders":[{"label":"a"}]})", false, "x", 400,
           "flow_canned_mapper_unavailable", nullptr},
      Case{"a fill of an empty field", "/testcmd/flow", R"({"placeholders":[{"label":"a"}]})", true, "", 400,
           "no_focused_text", "No focused field or the field is empty; seed the macro text first."},
      Case{"a fill without placeholders", "/testcmd/flow", "{}", true, "x", 400, "no_placeholders",
           "Body must include a non-empty `placeholders` list."},
      Case{"a numeric dictation", "/testcmd/flow", R"({"placeholders":[{"label":"a"}],"dictatedText":5})", true, "x",
           500, "\"dictatedText\"", nullptr},
      Case{"a numeric content", "/testcmd/flow",
           R"({"placeholders":[{"label":"a"}],"cannedMappings":[{"fieldId":"a","content":5}]})", true, "x", 500,
           "\"content\"", nullptr},
  };
  for (const Case& c : cases) {
    // Both the flag and the field must be set before the request, since the route reads them while
    // it handles it.
    testMode = c.testMode;
    field.reset(toText(c.fieldText));
    const TestModeAnswer answer = post(c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    const base::Json out = answer.json();
    if (c.status == 500) {
      EXPECT_NE(out.value("error", "").find(c.error), std::string::npos) << c.name << ": " << answer.body;
    } else {
      EXPECT_EQ(out.value("error", ""), c.error) << c.name;
    }
    // A detail is compared in full, unlike the error of a 500.
    if (c.detail != nullptr) {
      EXPECT_EQ(out.value("detail", ""), c.detail) << c.name;
    }
    // This refusal also carries the snapshot of the field, which shows that it was read and found
    // empty.
    if (std::string(c.error) == "no_focused_text") {
      EXPECT_EQ(out["pre"]["fieldText"], "") << c.name;
    }
    EXPECT_EQ(field.utf8(), c.fieldText) << c.name;
    // The fixture is not rebuilt between cases, so a session or a mapper call started by one case
    // would fail the later ones as well; the first name reported is the one to look at.
    EXPECT_EQ(state().status, DareduzivStatus::idle) << c.name;
    EXPECT_EQ(canned.mapperCallCount(), 0) << c.name;
  }
}

TEST_F(TestModeEditModeRoutesTest, APadSessionStartsOverAFreshDictationAndStopsWithoutIt) {
  // Planted so that the empty committedText and the count of 0 below can only come from a fresh
  // dictation.
  setTranscript("earlier", 2);
  const TestModeAnswer started = post("/testcmd/scratchpad_session", R"({"action":"start"})");
  ASSERT_EQ(started.status, 200) << started.body;
  const base::Json out = started.json();
  EXPECT_EQ(out["ok"], true);
  EXPECT_EQ(out["dareduzivState"]["status"], "active");
  EXPECT_EQ(out["dareduzivState"]["committedText"], "");
  EXPECT_EQ(out["dareduzivState"]["commitCount"], 0);
  // Starting the session does not by itself move the pad out of idle, although the dictation
  // behind it is running, as the next check shows.
  EXPECT_EQ(out["dareduzivState"]["scratchpad"]["phase"], "idle");
  EXPECT_TRUE(controller->core().sessionRunning());

  const TestModeAnswer stopped = post("/testcmd/scratchpad_session", R"({"action":"stop"})");
  ASSERT_EQ(stopped.status, 200) << stopped.body;
  EXPECT_FALSE(controller->core().sessionRunning());
  // Both sides must end: the dictation session and the pad's own capturing flag.
  EXPECT_FALSE(pad.state()->capturing);

  struct Case {
    const char* body;
    int status;
    // For a 400 the whole reply body, for a 500 a part of its error.
    const char* reply;
  };
  // An unknown action and a missing one get the same refusal; a number is a type error and gives
  // 500.
  for (const Case& c : {Case{R"({"action":"pause"})", 400,
                             R"({"error":"bad_action","detail":"Body.action must be \"start\" or \"stop\"."})"},
                        Case{"{}", 400, R"({"error":"bad_action","detail":"Body.action must be \"start\" or \"stop\"."})"},
                        Case{R"({"action":1})", 500, "\"action\""}}) {
    const TestModeAnswer answer = post("/testcmd/scratchpad_session", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    if (c.status == 400) {
      EXPECT_EQ(answer.body, c.reply);
    } else {
      EXPECT_NE(answer.json().value("error", "").find(c.reply), std::string::npos) << answer.body;
    }
  }
}

TEST_F(TestModeEditModeRoutesTest, TheScratchpadRouteReportsThePadAndRefusesUnknownActions) {
  const TestModeAnswer state = post("/testcmd/scratchpad", R"({"action":"state"})");
  ASSERT_EQ(state.status, 200) << state.body;
  // Compared as text, so the order of the keys and the explicit null are part of what is checked.
  EXPECT_EQ(state.body, R"({"phase":"idle","lastError":null,"bufferLength":0,"bufferActive":false})");
  // An armed pad collects the dictation before it is shown: its buffer is
  // the target.
  pad.armForQuietCapture();
  // "Plan: rest" has 10 characters, which is the bufferLength expected in the two replies that
  // follow.
  padBuffer_.loadText(U"Plan: rest");
  EXPECT_EQ(post("/testcmd/scratchpad", R"({"action":"state"})").body,
            R"({"phase":"armed","lastError":null,"bufferLength":10,"bufferActive":true})");
  // From a transfer's start the dictation goes to the field again.
  pad.updateState([](ScratchpadStateFields& s) { s.phase = ScratchpadPhase::flushing; });
  padSurface.setPadTarget(false);
  EXPECT_EQ(post("/testcmd/scratchpad", R"({"action":"state"})").body,
            R"({"phase":"flushing","lastError":null,"bufferLength":10,"bufferActive":false})");
  const TestModeAnswer unknown = post("/testcmd/scratchpad", R"({"action":"close"})");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.body, R"({"error":"unknown_scratchpad_action"})");
  // A body without an action is refused as an unknown action is.
  EXPECT_EQ(post("/testcmd/scratchpad", "{}").status, 400);
}

// Calls buildFlowTemplate directly and compares the text and the span of every placeholder. A span
// runs from the first brace to one past the last.
TEST(FlowTemplateBodyTest, PlaceholdersSpanTheirMarkersInOrder) {
  struct Span {
    const char* label;
    std::int64_t start;
    std::int64_t end;
  };
  struct Case {
    const char* name;
    const char* body;
    const char* text;
    // One entry for each placeholder that is kept, in the order of the body; a skipped entry has
    // none.
    std::vector<Span> spans;
  };
  // "{{a}}" is 5 long and the line break after it takes offset 5, so the next marker starts at 6
  // and the third at 12. In "{{x}} and {{x}}" the search goes on after the first match, which
  // gives 0 to 5 and 10 to 15. In "A {{b}}", 7 long, the unknown z gets 7 to 7, and b is still
  // found at 2. "é" takes two bytes in UTF-8 but is one code point, so f starts at 2 and not at 3.
  const std::vector<Case> cases{
      {"no template: the markers on lines of their own",
       R"({"placeholders":[{"label":"a"},{"label":"b"},{"label":"c"}]})",
       "{{a}}\n{{b}}\n{{c}}",
       {{"a", 0, 5}, {"b", 6, 11}, {"c", 12, 17}}},
      {"a label twice takes the two occurrences in order",
       R"({"template":"{{x}} and {{x}}","placeholders":[{"label":"x"},{"label":"x"}]})",
       "{{x}} and {{x}}",
       {{"x", 0, 5}, {"x", 10, 15}}},
      {"a label the template lacks spans nothing at its end and leaves the search where it was",
       R"({"template":"A {{b}}","placeholders":[{"label":"z"},{"label":"b"}]})",
       "A {{b}}",
       {{"z", 7, 7}, {"b", 2, 7}}},
      {"entries without a label are skipped",
       R"({"placeholders":[{"label":""},{"default":"d"},{"label":"k"}]})",
       "{{k}}",
       {{"k", 0, 5}}},
      {"code points, not bytes", R"({"template":"é {{f}}","placeholders":[{"label":"f"}]})", "é {{f}}",
       {{"f", 2, 7}}},
  };
  for (const Case& c : cases) {
    const PlaceholderSession macro = buildFlowTemplate(base::Json::parse(c.body));
    EXPECT_EQ(toUtf8(macro->text), c.text) << c.name;
    EXPECT_EQ(macro->sourceText, macro->text) << c.name;
    EXPECT_EQ(macro->anchorOffset, -1) << c.name;
    EXPECT_EQ(macro->activeIndex, 0) << c.name;
    // Asserted rather than expected, because the loop below indexes both lists with the same i.
    ASSERT_EQ(macro->placeholders.size(), c.spans.size()) << c.name;
    for (std::size_t i = 0; i < c.spans.size(); ++i) {
      const Placeholder& p = *macro->placeholders[i];
      // The index counts the kept placeholders: in the case with skipped entries, "k" is the third
      // in the body but has index 0.
      EXPECT_EQ(p->index, static_cast<std::int64_t>(i)) << c.name;
      EXPECT_EQ(toUtf8(p->label), c.spans[i].label) << c.name;
      EXPECT_EQ(p->start, c.spans[i].start) << c.name << " " << i;
      EXPECT_EQ(p->end, c.spans[i].end) << c.name << " " << i;
      EXPECT_FALSE(p->filled) << c.name;
    }
  }
  const PlaceholderSession withChoices =
      buildFlowTemplate(base::Json::parse(R"({"placeholders":[{"label":"s","default":"L","options":["L",null,"R"]}]})"));
  const Placeholder& side = *withChoices->placeholders[0];
  EXPECT_EQ(side->default_, U"L");
  // The null between "L" and "R" is left out of the options without an error, whereas a number in
  // that place is refused in the table of bad bodies above.
  EXPECT_EQ(std::vector<Text>(side->options.begin(), side->options.end()), (std::vector<Text>{U"L", U"R"}));
}

}  // namespace
}  // namespace app::test
