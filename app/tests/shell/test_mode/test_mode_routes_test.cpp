/*
 * Sends requests to the test-automation routes by calling the server's handle directly, without a
 * socket, and checks the replies against the objects behind them. RoutesRig serves the process,
 * post-edit, contextual-edit and scratchpad routes over a fake field. TestModeSessionRoutesTest
 * does the same for the routes that need the dictation controller, and the update test builds its
 * own window and server. Both service objects return null for what their tests leave out. Where a
 * route's waits matter, the test uses a fake scheduler and moves the time itself.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/dictation/contextual_edit/canned_classifier.h"
#include "app/dictation/contextual_edit/contextual_edit_service.h"
#include "app/injection/orchestrator/text_automation_adapters.h"
#include "app/shell/test_mode/routes_dictation.h"
#include "app/shell/test_mode/routes_modes.h"
#include "app/shell/test_mode/routes_scratchpad.h"
#include "app/shell/test_mode/routes_update.h"
#include "app/shell/test_mode/close_drop_hook.h"
#include "app/shell/window/app_exit.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/shell/test_mode/test_mode_services.h"
#include "app/dictation/dareduziv_work_queue.h"
#include "app/dictation/document_post_edit_port.h"
#include "uiruntime/plugins/listeners.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/dictation/fakes/session_end_fixture.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/injection/execute/execute_rig.h"
#include "app/tests/scratchpad/fakes/scripted_pad.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "app/tests/voice_actions/fakes/voice_command_stack.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

// The server is started with this token and the requests built below carry it, so none of these
// tests is about a refused token.
constexpr const char* kToken = "tok";

// The background post-edit as far as /testcmd/bpe reaches it: a pause
// after the told commit sends its window's text to the canned port, writes
// the port's edits into the field and reports them as applied.
class ScriptedPostEditPass final : public TestModePostEdit {
 public:
  ScriptedPostEditPass(FakeField& field, CannedDocumentPostEditPort& port, DetachedTasks& tasks)
      : field_(field), port_(port), tasks_(tasks) {}

  // Stands for the user's setting. When it is off a pause does nothing and no corrections are ever
  // reported.
  bool enabled = true;
  // The window of the last commit told.
  std::optional<RecentEditWindow> window;

  bool isEnabled() const override { return enabled; }
  // Keeps the first tracked window of the result. A result without windows leaves the one
  // remembered before in place.
  void onCommitInjected(const InjectCommitEvent&, const InjectionResult& result) override {
    if (!result->trackedWindows.empty()) window = result->trackedWindows[0];
  }
  void onPauseEvent(const AudioPauseEvent& event) override {
    // A pass needs the setting on, a window from an earlier commit, and a hard pause. The commit
    // must therefore be told before the pause.
    if (!enabled || !window || event->derivedState != EnginePauseState::hardPause) return;
    // The window's text is copied when the pause comes, so a later commit that replaces window
    // does not change what this pass sends.
    tasks_.spawn([this, text = (*window)->afterText]() -> QCoro::Task<> {
      DocumentPostEditRequest request;
      request.targetText = toUtf8(text);
      const Outcome<DocumentPostEditResponse> reply = co_await port_.postEdit(std::move(request));
      PostEditCorrections pairs;
      const std::span<const DocumentPostEditSpan> edits = reply.value()->edits.view();
      // Edits are written from the last to the first, so that a change in length does not move
      // those still to come. With edits at 4 to 16 and 34 to 41, writing the first one first with
      // a text one character longer would push the second to 35.
      for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        // The original is cut from the text that was sent, to which the offsets belong, and not
        // from the field, which is already changing.
        const Text original = text.substr(static_cast<std::size_t>((*edit)->start),
                                          static_cast<std::size_t>((*edit)->end - (*edit)->start));
        // The offsets of the window's text are used as field offsets without any shift. That holds
        // because the window recorded by the route starts at 0 and covers the whole field.
        field_.replace((*edit)->start, (*edit)->end, (*edit)->replacementText);
        // Inserted at the front to undo the backward walk: the pairs end up in the order of the
        // text.
        pairs.emplace(pairs.begin(), toUtf8(original), toUtf8((*edit)->replacementText));
      }
      // Reported even when empty, so that a pass with nothing to apply
      // does not hold the route for its whole wait.
      listeners_.notify(pairs);
    });
  }
  // The returned function refers to this object and must not be called after it is gone.
  Unsubscribe listenCorrections(std::function<void(const PostEditCorrections&)> listener) override {
    const uiruntime::ListenerId id = listeners_.add(std::move(listener));
    return [this, id] { listeners_.remove(id); };
  }

 private:
  // Held by reference, so the field, the port and the tasks must outlive the pass. RoutesRig
  // ensures this by declaring them before it or inheriting them.
  FakeField& field_;
  CannedDocumentPostEditPort& port_;
  DetachedTasks& tasks_;
  uiruntime::Listeners<PostEditCorrections> listeners_;
};

// The routes over the fake desktop host's field: the real voice-command
// processor, ledger, transcript processor and contextual edit; the
// route's own reads and writes through the fake text automation of the
// same field.
struct RoutesRig : ExecuteRig, TestModeServices {
  // The text and the caret go to the base rig. Without a caret the tests below find typed text at
  // the end of the field.
  explicit RoutesRig(const char* text = "", std::optional<std::int64_t> caret = std::nullopt)
      : ExecuteRig(toText(text), caret) {
    const TestModeRouteDeps deps{.services = *this, .scheduler = scheduler};
    addDictationRoutes(server, deps);
    addModeRoutes(server, deps);
    addScratchpadRoutes(server, deps);
    // The returned port is not kept, because call hands its requests straight to the server.
    server.start(0, kToken);
  }

  // No dictation controller in this rig; the session routes have their own fixture further down.
  DareduzivSessionController* dictation() override { return nullptr; }
  TextAutomationSeam* automation() override { return &seam; }
  VoiceCommandProcessor* voiceCommands() override { return &commands.processor; }
  // Qualified with the base's name because the method ledger hides the base member of the same
  // name; the same goes for transcript below.
  RecentEditLedger* ledger() override { return &(ExecuteRig::ledger); }
  TranscriptProcessor* transcript() override { return &(ExecuteRig::transcript); }
  List<Macro> voiceMacros() override { return macros; }
  // Read at each request, together with cannedPostEditPort below: with cannedOn false both doubles
  // are missing, as outside a test-mode run.
  CannedContextualEditClassifier* cannedClassifier() override { return cannedOn ? &classifier : nullptr; }
  ContextualEditService* contextualEdit() override { return &edit; }
  DareduzivEditModes* editModes() override { return nullptr; }
  CannedFlowMapper* cannedFlowMapper() override { return nullptr; }
  DictationOverlay* overlay() override { return nullptr; }
  ScratchpadController* scratchpad() override { return &pad; }
  const PadBuffer* padBuffer() override { return &padBuffer_; }
  bool padIsDictationTarget() override { return padSurface.padTargetOn(); }
  bool overlayVisible() override { return true; }
  FlowOverlayState overlayFlowState() override { return FlowOverlayState::inactive; }
  TestModePostEdit* postEdit() override { return &postEditPass; }
  CannedDocumentPostEditPort* cannedPostEditPort() override { return cannedOn ? &port : nullptr; }

  // The reply to one request, as the server answers it.
  TestModeReply call(const char* method, const char* path, const std::string& body = {}) {
    TestModeRequest request{method, path, kToken, body};
    std::optional<TestModeReply> reply = uiruntime::testing::awaitTask(server.handle(std::move(request)));
    if (!reply) throw std::runtime_error(std::string("no reply to ") + path);
    return std::move(*reply);
  }
  // Sends a text as the speech engine would deliver it, final unless told otherwise. Every use
  // expects status 200, since a failed write is reported inside the body and not by the status. A
  // reply without a body becomes a null value.
  base::Json process(const std::string& text, bool final = true) {
    base::Json body = {{"text", text}, {"final", final}};
    TestModeReply reply = call("POST", "/testcmd/process", body.dump());
    EXPECT_EQ(reply.status, 200) << text;
    return reply.body.value_or(base::Json());
  }

  // Time for the processor's actions and the edit applier. It is separate from the scheduler of
  // the routes below.
  FakeScheduler actionScheduler;
  TextAutomationVoiceField voiceField{ExecuteRig::automation};
  VoiceCommandStack commands{voiceField,      ExecuteRig::automation, ExecuteRig::ledger, ExecuteRig::transcript,
                             actionScheduler, logging.service};
  // The routes read and write through this one, while the voice commands use the base rig's
  // automation. Both work on the same field, so failures switched on here hit the routes' own
  // reads and writes and leave the processor's alone.
  FakeTextAutomation seam{field};
  FakeRangeEditApplier applier{field};
  DareduzivWorkQueue queue;
  CapturingLogger logger;
  // Reads through the same seam as the routes and writes through the applier, so an edit shows in
  // the field that the reply reads back.
  ContextualEditService edit{ContextualEditDeps{
      .automation = seam, .edits = {queue, applier, actionScheduler}, .logger = logger, .debug = {}}};
  CannedContextualEditClassifier classifier;
  bool cannedOn = true;
  PadCalls padCalls;
  ScriptedPad padSurface{padCalls};
  ScriptedPadBuffer padBuffer_{padCalls};
  ScriptedPadOverlay padOverlay{padCalls};
  std::shared_ptr<FakeTextAutomation> padTarget = std::make_shared<FakeTextAutomation>(field);
  FakeEngineClock padClock;
  DetachedTasks padTasks;
  ScratchpadController pad{{padSurface, padBuffer_, padOverlay, padTarget, padClock, padTasks, logger}};
  List<Macro> macros;
  // Not a fake like actionScheduler: the waits of the routes end without a test moving the time,
  // and the reply of the process route takes at least 250 ms.
  QtScheduler scheduler;
  DetachedTasks tasks;
  CannedDocumentPostEditPort port;
  // Needs port and tasks, so it comes after both; the server comes last because it refers to tasks
  // as well.
  ScriptedPostEditPass postEditPass{field, port, tasks};
  TestModeServer server{tasks, [](std::string_view) {}};
};

// Speaks a whole list through the process route, one phrase after another in the same rig, so that
// the numbering has to carry over from request to request.
TEST(TestModeDictationRoutesTest, ListCommandsTypeTheirMarkersUntilTheListEnds) {
  RoutesRig rig("Plan:");
  struct Step {
    const char* text;
    bool final;
    // The list text of the reply; none: not a list command.
    std::optional<std::string> list;
    // The whole field after the step; null where it is not checked.
    const char* field;
  };
  // The markers add up in the field: "Plan:" becomes "Plan:\n1. ", then gets "\n2. ", then the
  // closing line break. The last step is interim text, which must not start a list even though the
  // same words would do so as a final text.
  const std::array steps{
      Step{"Create numbered list.", true, "\n1. ", "Plan:\n1. "},
      Step{"next item", true, "\n2. ", "Plan:\n1. \n2. "},
      Step{"end list", true, "\n", "Plan:\n1. \n2. \n"},
      Step{"create bullet list", false, std::nullopt, nullptr},
  };
  for (const Step& step : steps) {
    const base::Json reply = rig.process(step.text, step.final);
    if (step.list) {
      EXPECT_EQ(reply["type"], "replacement") << step.text;
      EXPECT_EQ(reply["replacementText"], *step.list) << step.text;
      EXPECT_EQ(reply["sideEffectError"], nullptr) << step.text;
      EXPECT_EQ(reply["post"]["fieldText"], step.field) << step.text;
    } else {
      EXPECT_NE(reply["replacementText"], "\n\u2022 ") << step.text;
    }
  }
  // "next item" without an active list is dictation like any other text.
  EXPECT_EQ(rig.server.listNormaliser().active(), false);
  EXPECT_NE(rig.process("next item")["replacementText"], "\n2. ");
}

TEST(TestModeDictationRoutesTest, PlainTextIsTypedAndRecordedAsADictatedWindow) {
  // "Note: " has 6 characters, which is why the recorded window starts at 6.
  RoutesRig rig("Note: ");
  // The first macro has a spoken trigger of its own. The second has none, so its name "Plan" is
  // reported as the trigger.
  rig.macros = List<Macro>{Macro({.name = U"Normal exam", .text = U"Exam normal.", .audioTrigger = U"normal exam"}),
                           Macro({.name = U"Plan", .text = U"Plan."})};
  const base::Json reply = rig.process("hello there");
  EXPECT_EQ(reply["type"], "none");
  EXPECT_EQ(reply["sideEffectError"], nullptr);
  EXPECT_EQ(reply["macrosLoaded"], 2);
  EXPECT_EQ(reply["macroTriggers"], base::Json::parse(R"(["normal exam","Plan"])"));
  EXPECT_EQ(reply["post"]["fieldText"], "Note: hello there");
  EXPECT_GE(reply["durationMs"].get<std::int64_t>(), 250);
  // The typed text must be in the ledger as one window, starting where it was typed and holding
  // exactly the dictated words.
  const auto windows = rig.ExecuteRig::ledger.windowsSnapshot();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->start, 6);
  EXPECT_EQ(windows[0]->afterText, U"hello there");

  // All-caps mode types upper-cased; the reset turns it off, forgets the
  // list and clears the ledger.
  rig.ExecuteRig::transcript.setAllCaps(true);
  // The field is not cleared between requests, so the expected text holds the first dictation in
  // its own case and the new words in capitals.
  EXPECT_EQ(rig.process(" and more")["post"]["fieldText"], "Note: hello there AND MORE");
  // Opens a list for no other reason than to give the reset something to forget.
  rig.process("start dash list");
  EXPECT_TRUE(rig.server.listNormaliser().active());
  const TestModeReply reset = rig.call("POST", "/testcmd/reset");
  // 204 is the status without content, and the reply has no body at all rather than an empty
  // object.
  EXPECT_EQ(reset.status, 204);
  EXPECT_FALSE(reset.body.has_value());
  EXPECT_FALSE(rig.ExecuteRig::transcript.allCaps());
  EXPECT_FALSE(rig.server.listNormaliser().active());
  EXPECT_TRUE(rig.ExecuteRig::ledger.windowsSnapshot().empty());
}

// A detected result is carried out on the field: actions through the
// processor's executeAction, marks through its punctuation trigger; interim
// text is not searched for parameterised commands.
TEST(TestModeDictationRoutesTest, DetectedCommandsActOnTheField) {
  struct Row {
    const char* name;
    const char* field;
    const char* text;
    bool final;
    const char* type;
    const char* action;  // null: none
    const char* argsText;  // the reported commandArgs.text; null: no arguments
    const char* fieldAfter;
    // The selection after the request; equal values mean a bare caret.
    int selStart;
    int selEnd;
  };
  // "hello" stands at 4 to 9 in "say hello world", so the command selects just that. As interim
  // text the same words are typed at the end: 15 characters and 12 more put the caret at 27. A
  // phrase that is not in the field is treated by verb: select and delete remain commands and
  // change nothing, while copy turns into dictation and gives 6 + 10 = 16. "History of
  // hypotension." keeps its 23 characters.
  const std::array rows{
      Row{"a phrase command selects its phrase", "say hello world", "select hello", true, "action", "selectText",
          "hello", "say hello world", 4, 9},
      Row{"interim text is not searched for it", "say hello world", "select hello", false, "none", nullptr, nullptr,
          "say hello worldselect hello", 27, 27},
      Row{"a phrase not in the field is still the command", "say hi", "select hello", true, "action", "selectText",
          "hello", "say hi", 6, 6},
      Row{"a misheard phrase deletes nothing and types nothing", "History of hypotension.", "delete hypertension",
          true, "action", "deleteLastOccurrence", "hypertension", "History of hypotension.", 23, 23},
      Row{"a copy whose phrase is not in the field is dictation", "say hi", "copy hello", true, "none", nullptr,
          nullptr, "say hicopy hello", 16, 16},
      Row{"a spoken mark", "Plan", "comma", true, "replacement", nullptr, nullptr, "Plan,", 5, 5},
      Row{"an interim editing command", "abc def", "delete that", false, "action", "deleteSelection", nullptr,
          "abc ", 4, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RoutesRig rig(row.field);
    // "delete that" works on the selection, so "def" at 4 to 7 has to be selected first; "abc "
    // and a caret at 4 remain.
    if (std::string_view(row.text) == "delete that") rig.field.select(4, 7);
    const base::Json reply = rig.process(row.text, row.final);
    EXPECT_EQ(reply["type"], row.type) << reply.dump();
    // A row without an action expects an explicit null and not a missing name.
    EXPECT_EQ(reply["commandAction"], row.action ? base::Json(row.action) : base::Json(nullptr));
    if (row.argsText) {
      EXPECT_EQ(reply["commandArgs"]["text"], row.argsText);
      // Checked for its presence and not for a value.
      EXPECT_TRUE(reply["commandArgs"].contains("preInsertionCaretPosition"));
    } else {
      EXPECT_EQ(reply["commandArgs"], nullptr);
    }
    EXPECT_EQ(reply["sideEffectError"], nullptr);
    EXPECT_EQ(reply["post"]["fieldText"], row.fieldAfter);
    EXPECT_EQ(reply["post"]["selStart"], row.selStart);
    EXPECT_EQ(reply["post"]["selEnd"], row.selEnd);
  }

  // A failed action is logged by the processor, not reported as a side
  // effect; the field stays.
  RoutesRig rig("One.", 0);
  const base::Json failed = rig.process("select previous sentence");
  EXPECT_EQ(failed["commandAction"], "selectPreviousSentence");
  EXPECT_EQ(failed["sideEffectError"], nullptr);
  EXPECT_EQ(failed["post"]["fieldText"], "One.");
  bool warned = false;
  // Any matching warning will do; other lines in the log do not disturb the check.
  for (const std::string& line : rig.logging.messages("VoiceCommand", LogLevel::warning)) {
    warned = warned || line.starts_with("Action command failed: ");
  }
  EXPECT_TRUE(warned);
}

// A starter the app's own dictation held back is stitched in front of the
// next text; the reset forgets it.
TEST(TestModeDictationRoutesTest, AHeldStarterJoinsTheNextTextUntilTheReset) {
  RoutesRig rig("the first sentence. Plan.");
  // Set here by hand because the process route is meant to pick up a held starter, not to create
  // it: the app's dictation asks for it with this option.
  const VoiceCommandDetectionOptions dictation{.holdIncompleteCommands = true};
  // Speaks a lone "Select." past the route, which the processor keeps as the start of a command.
  // The assertion inside ends this lambda and not the test.
  const auto hold = [&rig, &dictation] {
    uiruntime::testing::awaitTask(rig.commands.processor.detectCommand(U"Select.", {}, dictation));
    ASSERT_TRUE(rig.commands.processor.heldStarter());
  };
  hold();
  // The held "Select" and this text together read as "select the first sentence". The phrase has
  // 18 characters and stands at the start of the field, hence 0 to 18.
  const base::Json joined = rig.process("the first sentence");
  EXPECT_EQ(joined["commandAction"], "selectText");
  EXPECT_EQ(joined["post"]["selStart"], 0);
  EXPECT_EQ(joined["post"]["selEnd"], 18);

  // The joined command left its phrase selected, and typing would replace it. The fresh text
  // clears that before the second round.
  rig.field.reset(U"the first sentence. Plan.");
  hold();
  EXPECT_EQ(rig.call("POST", "/testcmd/reset").status, 204);
  const base::Json plain = rig.process("the first sentence");
  // With the starter forgotten, the same words that were a command a moment ago are plain
  // dictation and are added at the end.
  EXPECT_EQ(plain["type"], "none");
  EXPECT_EQ(plain["post"]["fieldText"], "the first sentence. Plan.the first sentence");
}

TEST(TestModeDictationRoutesTest, BadTextAndAFailedWriteAreReported) {
  RoutesRig rig("x");
  struct Case {
    const char* body;
    int status;
    const char* error;
  };
  // A missing text and an empty one are the same refusal with 400; a value of the wrong type gives
  // 500 and names the key and the type it wanted.
  const std::array cases{
      Case{"{}", 400, "text is required"},
      Case{R"({"text":""})", 400, "text is required"},
      Case{R"({"text":3})", 500, "body key \"text\" must be a string"},
      Case{R"({"text":"a","final":"yes"})", 500, "body key \"final\" must be a boolean"},
  };
  for (const Case& c : cases) {
    const TestModeReply reply = rig.call("POST", "/testcmd/process", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_NE(reply.body->value("error", "").find(c.error), std::string::npos) << c.body;
  }
  // Writing fails but reading still works, so the reply can show the unchanged field next to the
  // error.
  rig.seam.writesFail = true;
  const base::Json failed = rig.process("words");
  EXPECT_EQ(failed["type"], "none");
  EXPECT_TRUE(failed["sideEffectError"].is_string()) << failed.dump();
  EXPECT_EQ(failed["post"]["fieldText"], "x");

  // A failed write ends the carrying out: the mark and the words after a
  // text that could not be typed are not typed either.
  const base::Json stopped = rig.process("Hello comma world");
  // The result keeps the type found by the detection. That nothing was typed is seen in
  // sideEffectError and in the field.
  EXPECT_EQ(stopped["type"], "replacement") << stopped.dump();
  EXPECT_TRUE(stopped["sideEffectError"].is_string()) << stopped.dump();
  EXPECT_EQ(stopped["post"]["fieldText"], "x");
}

TEST(TestModeDictationRoutesTest, TheFocusedReadAndHealth) {
  RoutesRig rig("abc def", 3);
  // Selects "def", 4 to 7, so that the offsets and the selected text in the reply can be checked
  // against each other.
  rig.field.select(4, 7);
  const base::Json focused = *rig.call("GET", "/testcmd/focused").body;
  EXPECT_EQ(focused["focused"], true);
  EXPECT_EQ(focused["fieldText"], "abc def");
  EXPECT_EQ(focused["selStart"], 4);
  EXPECT_EQ(focused["selEnd"], 7);
  EXPECT_EQ(focused["selectedText"], "def");
  rig.seam.readFails = true;
  // A field that cannot be read gives a reply with nothing but the flag, not an error.
  EXPECT_EQ(rig.call("GET", "/testcmd/focused").body->dump(), R"({"focused":false})");
  // Asked while reads still fail, which shows that the health reply does not depend on a field.
  EXPECT_EQ(rig.call("GET", "/testcmd/health").body->dump(), R"({"ok":true})");
}

TEST(TestModePostEditRouteTest, ScriptedEditsTakeTheFirstFreeOccurrenceOfTheirText) {
  // The misspelt word stands twice, at 9 and at 34. The cases tell by the result which of the two
  // was replaced.
  const char* kNote = "The pain occured after stairs; it occured again.";
  struct Case {
    const char* label;
    const char* body;
    // The edits the port was given, as find>replace.
    std::vector<std::string> requested;
    const char* after;
  };
  // In the overlapping case "pain occured" takes 4 to 16. The first "occured", at 9, lies inside
  // that range, so the second edit goes to the one at 34. In the case after it the edits are
  // reported in the order of the body, although " again" stands later in the text than "stairs".
  const std::vector<Case> cases = {
      {"one edit, first occurrence only", R"({"find":"occured","replace":"occurred"})",
       {"occured>occurred"}, "The pain occurred after stairs; it occured again."},
      // The second find overlaps the range the first took: it takes its
      // next free occurrence.
      {"overlapping finds",
       R"({"edits":[{"find":"pain occured","replace":"pain occurred"},{"find":"occured","replace":"occurred"}]})",
       {"pain occured>pain occurred", "occured>occurred"}, "The pain occurred after stairs; it occurred again."},
      // Elements that are no objects or have no find are skipped; the
      // body's own find comes last; a missing replace deletes.
      {"skipped elements and the body's find",
       R"({"edits":[3,{"find":""},{"find":" again"}],"find":"stairs","replace":"the stairs"})",
       {" again>", "stairs>the stairs"}, "The pain occured after the stairs; it occured."},
      // Anything but a list under "edits" counts as none.
      {"edits not a list", R"({"edits":{"find":"pain"}})", {}, "The pain occured after stairs; it occured again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RoutesRig rig(kNote);
    // An older window that belongs to another focus is planted, so that the count of one below
    // proves it was cleared.
    rig.ExecuteRig::ledger.recordEditWindow({.start = 0, .afterText = U"older", .focusKey = U"other"});
    const TestModeReply reply = rig.call("POST", "/testcmd/bpe", c.body);
    ASSERT_EQ(reply.status, 200) << reply.body->dump();
    const base::Json& body = *reply.body;
    // Turns the reported edits into the short form of the table; a missing replace shows as
    // nothing after the arrow.
    std::vector<std::string> requested;
    for (const base::Json& edit : body["requestedEdits"]) {
      requested.push_back(edit["find"].get<std::string>() + ">" + edit["replace"].get<std::string>());
    }
    EXPECT_EQ(requested, c.requested);
    EXPECT_EQ(body["bpeFeatureEnabled"], true);
    EXPECT_EQ(body["engineCalled"], true);
    // Holds in the case without edits too: the port is asked once and answers with no change.
    EXPECT_EQ(body["engineCallCount"], 1);
    EXPECT_EQ(body["engineSawText"], kNote);
    EXPECT_EQ(body["engineChanged"], !c.requested.empty());
    EXPECT_EQ(body["pre"]["fieldText"], kNote);
    EXPECT_EQ(body["post"]["fieldText"], c.after);
    // Each edit the port returned must come back as one applied pair, none lost and none added.
    EXPECT_EQ(body["appliedCorrections"].size(), body["engineEditCount"].get<std::size_t>());
    // The pass ran over one window of the whole field, the older ones
    // cleared, and no dictated span was left of it.
    const std::vector<RecentEditWindow> windows = rig.ExecuteRig::ledger.windowsSnapshot();
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows[0]->commitId, U"bpe-sim");
    EXPECT_EQ(windows[0]->start, 0);
    EXPECT_FALSE(rig.ExecuteRig::ledger.newestDareduzivSpan().has_value());
  }
}

// Three groups of requests that must end before the port is asked or the field is touched: no
// canned port, an empty field, and bodies that cannot be read.
TEST(TestModePostEditRouteTest, RefusalsBeforeAnyPass) {
  {
    RoutesRig rig("words");
    rig.cannedOn = false;
    const TestModeReply reply = rig.call("POST", "/testcmd/bpe", R"({"find":"words"})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body->value("error", ""), "bpe_canned_port_unavailable");
  }
  {
    RoutesRig rig("");
    const TestModeReply reply = rig.call("POST", "/testcmd/bpe", R"({"find":"words"})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body->value("error", ""), "no_focused_text");
    // focused is true in this refusal: a field was found, it just holds no text.
    EXPECT_EQ((*reply.body)["pre"]["focused"], true);
    EXPECT_EQ(rig.port.engineCallCount(), 0);
  }
  // A number as find, a boolean as replace, and a body that is valid JSON but no object. Each gets
  // a new rig, so the unchanged "words" is proved for each on its own.
  for (const char* body : {R"({"find":3})", R"({"edits":[{"find":"w","replace":false}]})", "[1]"}) {
    RoutesRig rig("words");
    const TestModeReply reply = rig.call("POST", "/testcmd/bpe", body);
    EXPECT_EQ(reply.status, 500) << body;
    EXPECT_EQ(rig.field.utf8(), "words") << body;
  }
}

// With the background clean-up off no pass answers: the route waits out
// its whole bound for applied pairs and its settling time, then reports
// that the port was never asked and the field is as it was.
TEST(TestModePostEditRouteTest, WithTheSettingOffNoPassRunsAndTheReplyComesAfterTheWholeWait) {
  RoutesRig rig("The pain occured.");
  rig.postEditPass.enabled = false;
  // The rig's own server waits on a scheduler that the test cannot move, so a second server with
  // the same services is built on this one.
  FakeScheduler clock;
  TestModeServer server{rig.tasks, [](std::string_view) {}};
  addDictationRoutes(server, {.services = rig, .scheduler = clock});
  server.start(0, kToken);
  std::optional<TestModeReply> reply;
  // Run as a task of its own, because the test has to move the time while the request is still
  // open; waiting for the reply here would block it.
  rig.tasks.spawn([&]() -> QCoro::Task<> {
    // Named: g++ 12 destroys a temporary of a co_await expression twice.
    TestModeRequest request{"POST", "/testcmd/bpe", kToken, R"({"find":"occured","replace":"occurred"})"};
    QCoro::Task<TestModeReply> handling = server.handle(std::move(request));
    reply = co_await handling;
  });
  // The route must have set its timer before the time moves; a step taken earlier would pass
  // without effect.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return clock.pendingCount() > 0; }));
  // One millisecond short of the bound of 10 seconds there must be no reply, and the next step
  // completes it. The two steps together fix the bound exactly.
  clock.advance(std::chrono::milliseconds(9'999));
  EXPECT_FALSE(reply.has_value());
  clock.advance(std::chrono::milliseconds(1));
  // The settling wait follows the bound.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return clock.pendingCount() > 0 || reply.has_value(); }));
  EXPECT_FALSE(reply.has_value());
  // The settling time is 300 ms, counted from the moment the first wait ended.
  clock.advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return reply.has_value(); }));
  ASSERT_EQ(reply->status, 200) << reply->body->dump();
  const base::Json& body = *reply->body;
  EXPECT_EQ(body["bpeFeatureEnabled"], false);
  EXPECT_EQ(body["engineCalled"], false);
  EXPECT_EQ(body["engineCallCount"], 0);
  EXPECT_EQ(body["engineSawText"], nullptr);
  EXPECT_EQ(body["appliedCorrections"], base::Json::array());
  EXPECT_EQ(body["post"]["fieldText"], "The pain occured.");
  EXPECT_EQ(rig.field.utf8(), "The pain occured.");
}

// The session routes over the real dictation controller, its commit path
// typing into the fake field.
class TestModeSessionRoutesTest : public SessionEndFixture, public TestModeServices {
 protected:
  // The base set-up comes first because it builds the controller and the automation that the
  // overrides return. The dictation routes are the only ones these tests call.
  void SetUp() override {
    SessionEndFixture::SetUp();
    addDictationRoutes(server, {.services = *this, .scheduler = scheduler});
    server.start(0, kToken);
  }

  DareduzivSessionController* dictation() override { return controller.get(); }
  TextAutomationSeam* automation() override { return SessionEndFixture::automation.get(); }
  VoiceCommandProcessor* voiceCommands() override { return nullptr; }
  RecentEditLedger* ledger() override { return nullptr; }
  TranscriptProcessor* transcript() override { return nullptr; }
  List<Macro> voiceMacros() override { return {}; }
  CannedContextualEditClassifier* cannedClassifier() override { return nullptr; }
  ContextualEditService* contextualEdit() override { return nullptr; }
  DareduzivEditModes* editModes() override { return nullptr; }
  CannedFlowMapper* cannedFlowMapper() override { return nullptr; }
  DictationOverlay* overlay() override { return nullptr; }
  ScratchpadController* scratchpad() override { return nullptr; }
  const PadBuffer* padBuffer() override { return nullptr; }
  bool padIsDictationTarget() override { return false; }
  bool overlayVisible() override { return false; }
  FlowOverlayState overlayFlowState() override { return FlowOverlayState::inactive; }
  TestModePostEdit* postEdit() override { return nullptr; }
  CannedDocumentPostEditPort* cannedPostEditPort() override { return nullptr; }

  // As in RoutesRig, the request goes straight to the server and a missing reply is thrown.
  TestModeReply call(const char* method, const char* path, const std::string& body = {}) {
    std::optional<TestModeReply> reply =
        uiruntime::testing::awaitTask(server.handle(TestModeRequest{method, path, kToken, body}));
    if (!reply) throw std::runtime_error(std::string("no reply to ") + path);
    return std::move(*reply);
  }

  QtScheduler scheduler;
  DetachedTasks tasks;
  TestModeServer server{tasks, [](std::string_view) {}};
};

TEST_F(TestModeSessionRoutesTest, InjectedCommitsStartAFakeSessionAndAreTyped) {
  // No session has been started, so the injected commit has to open one itself; status "active"
  // and a count of 1 show that it did.
  const TestModeReply first = call("POST", "/testcmd/inject_dareduziv_commit", R"({"text":"Patient reports cough."})");
  ASSERT_EQ(first.status, 200) << first.body->dump();
  const base::Json& out = *first.body;
  EXPECT_EQ(out["ok"], true);
  // The commit gets an id of its own with a fixed start, which sets it apart from ids sent by the
  // engine.
  EXPECT_TRUE(out["commitId"].get<std::string>().starts_with("test-")) << out.dump();
  EXPECT_EQ(out["dareduzivState"]["status"], "active");
  EXPECT_EQ(out["dareduzivState"]["isRecordingUiActive"], true);
  EXPECT_EQ(out["dareduzivState"]["commitCount"], 1);
  EXPECT_EQ(out["dareduzivState"]["committedText"], "Patient reports cough.");
  EXPECT_EQ(field.utf8(), "Patient reports cough.");
  // Every call is a commit of its own.
  const TestModeReply second = call("POST", "/testcmd/inject_dareduziv_commit", R"({"text":"No fever.","commandPositions":[]})");
  EXPECT_NE((*second.body)["commitId"], out["commitId"]);
  EXPECT_EQ((*second.body)["dareduzivState"]["commitCount"], 2);
  // The space between the two sentences is in neither request: it is added when the second commit
  // is typed after the first.
  EXPECT_EQ(field.utf8(), "Patient reports cough. No fever.");
  // The state route and the state inside a command's reply must agree while nothing happens in
  // between.
  EXPECT_EQ(*call("GET", "/testcmd/dareduziv_state").body, (*second.body)["dareduzivState"]);
}

TEST_F(TestModeSessionRoutesTest, AFakeSessionTakesTheEnginesCommits) {
  // Fixes the whole idle reply as text. The null pad, undo and mode fields and the hidden overlay
  // are what a state without those services looks like.
  const base::Json idle = *call("GET", "/testcmd/dareduziv_state").body;
  EXPECT_EQ(idle.dump(),
            R"({"status":"idle","isRecordingUiActive":false,"committedText":"","commitCount":0,"error":null,)"
            R"("flowUndo":null,"contextualEditUndo":null,"dareduzivMode":null,"scratchpad":null,)"
            R"("overlay":{"isVisible":false,"flowState":"inactive","isFlowActive":false}})");
  // Moves the controller to active without an engine. The commit below then comes over the engine
  // link, so the test shows that such a session takes ordinary commits too.
  const TestModeReply started = call("POST", "/testcmd/fake_session_start");
  EXPECT_EQ((*started.body)["ok"], true);
  EXPECT_TRUE((*started.body)["note"].get<std::string>().starts_with("DareduzivNotifier moved into fake session"));
  EXPECT_EQ(controller->state().status, DareduzivStatus::active);
  engine.connect();
  engine.event("inject.commit", {{"commit_id", "e1"}, {"text", "Stable."}, {"boundary_kind", "hard_pause"}});
  // The event is handled asynchronously, so the typed text has to be waited for; the field is
  // printed if it never comes.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return field.utf8() == "Stable."; })) << field.utf8();
}

// Stopping while idle is not an error: the reply is ok with a null stopError, and the field is
// read before and after although nothing is typed.
TEST_F(TestModeSessionRoutesTest, StoppingWithoutDictationStillReadsTheField) {
  field.reset(U"Plan.");
  const TestModeReply stopped = call("POST", "/testcmd/stop_dareduziv", "{}");
  ASSERT_EQ(stopped.status, 200);
  EXPECT_EQ((*stopped.body)["ok"], true);
  EXPECT_EQ((*stopped.body)["stopError"], nullptr);
  EXPECT_EQ((*stopped.body)["dareduzivState"]["status"], "idle");
  EXPECT_EQ((*stopped.body)["pre"]["fieldText"], "Plan.");
  EXPECT_EQ((*stopped.body)["post"]["fieldText"], "Plan.");
}

TEST_F(TestModeSessionRoutesTest, BadBodiesOfTheSessionRoutes) {
  struct Case {
    const char* path;
    const char* body;
    int status;
    // The whole reply for a 400, and for a 500 the name of the key that its error must mention.
    const char* reply;
  };
  // One wrong element in commandPositions refuses the whole commit: "x" after a valid 1 is enough,
  // and "a" is not typed.
  const std::array cases{
      Case{"/testcmd/inject_dareduziv_commit", "{}", 400,
           R"({"error":"no_text","detail":"Body.text is required and must be non-empty."})"},
      Case{"/testcmd/inject_dareduziv_commit", R"({"text":""})", 400,
           R"({"error":"no_text","detail":"Body.text is required and must be non-empty."})"},
      Case{"/testcmd/inject_dareduziv_commit", R"({"text":"a","commandPositions":[1,"x"]})", 500,
           "commandPositions"},
      Case{"/testcmd/inject_dareduziv_commit", R"({"text":"a","commandPositions":2})", 500, "commandPositions"},
      Case{"/testcmd/stop_dareduziv", R"({"trigger":5})", 500, "trigger"},
  };
  for (const Case& c : cases) {
    const TestModeReply reply = call("POST", c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    if (c.status == 400) {
      EXPECT_EQ(reply.body->dump(), c.reply) << c.body;
    } else {
      EXPECT_NE(reply.body->value("error", "").find(c.reply), std::string::npos) << reply.body->dump();
    }
  }
  // Checked once after all cases: none of the bodies may have typed anything or left a session
  // open.
  EXPECT_EQ(field.utf8(), "");
  EXPECT_EQ(controller->state().status, DareduzivStatus::idle);
}

TEST(TestModeModeRoutesTest, AContextualEditRunsAgainstTheCannedIntent) {
  // The spaces around the text are there on purpose: the classifier and the undo record see the
  // trimmed text, and the field keeps its margins.
  RoutesRig rig("  rest and fluids  ", 5);
  // The op comes with spaces and capitals and is expected as "replace_all", so it is normalised
  // before it reaches the classifier.
  const char* body = R"({"command":"replace rest with sleep",
      "cannedIntent":{"op":"  Replace_All ","args":{"from":"rest","to":"sleep"}}})";
  const TestModeReply reply = rig.call("POST", "/testcmd/contextual_edit", body);
  ASSERT_EQ(reply.status, 200);
  const base::Json& out = *reply.body;
  EXPECT_EQ(out["success"], true) << out.dump();
  EXPECT_EQ(out["op"], "replace_all");
  EXPECT_EQ(out["classifierCalled"], true);
  EXPECT_EQ(out["classifierCallCount"], 1);
  EXPECT_EQ(out["classifierSawCommand"], "replace rest with sleep");
  EXPECT_EQ(out["classifierSawScopeText"], "rest and fluids");
  EXPECT_EQ(out["requestedIntent"].dump(),
            R"({"op":"replace_all","args":{"from":"rest","to":"sleep"},"hasReplacementText":false,)"
            R"("replacementTextLength":null})");
  EXPECT_EQ(out["undoInfo"]["previousText"], "rest and fluids");
  EXPECT_EQ(out["undoInfo"]["afterText"], "sleep and fluids");
  // The start is taken from the reply, and the end is checked against it: "sleep and fluids" is 16
  // characters long, one more than the text it replaced.
  const std::int64_t start = out["undoInfo"]["start"].get<std::int64_t>();
  EXPECT_EQ(out["undoInfo"]["undoSelectionEnd"], start + 16);
  EXPECT_EQ(out["pre"]["fieldText"], "  rest and fluids  ");
  EXPECT_EQ(out["post"]["fieldText"], "  sleep and fluids  ");

  // The classifier is reset for every request: its counters cover one.
  const TestModeReply unknown = rig.call("POST", "/testcmd/contextual_edit", R"({"command":"sing","cannedIntent":7})");
  EXPECT_EQ((*unknown.body)["success"], false);
  EXPECT_EQ((*unknown.body)["requestedIntent"]["op"], "unknown");
  EXPECT_EQ((*unknown.body)["classifierCallCount"], 1);
}

TEST(TestModeModeRoutesTest, AContextualEditNeedsTheCannedClassifierAndAFieldWithText) {
  struct Case {
    const char* name;
    const char* field;
    bool canned;
    const char* body;
    int status;
    const char* error;
  };
  // The first two rows have an empty body and are refused for the missing classifier and the empty
  // field, so a missing command is not what stops them. The last two are type errors.
  const std::array cases{
      Case{"not a test-mode run", "text", false, "{}", 400, "contextual_edit_canned_classifier_unavailable"},
      Case{"an empty field", "", true, "{}", 400, "no_focused_text"},
      Case{"a mistyped command", "text", true, R"({"command":1})", 500, "body key \"command\" must be a string"},
      Case{"a mistyped op", "text", true, R"({"cannedIntent":{"op":2}})", 500, "body key \"op\" must be a string"},
  };
  for (const Case& c : cases) {
    RoutesRig rig(c.field);
    rig.cannedOn = c.canned;
    const TestModeReply reply = rig.call("POST", "/testcmd/contextual_edit", c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    // A search serves both kinds of row: the short codes of the 400 replies and the part of the
    // message in a 500.
    EXPECT_NE(reply.body->value("error", "").find(c.error), std::string::npos) << c.name << reply.body->dump();
    if (std::string(c.error) == "no_focused_text") {
      EXPECT_EQ((*reply.body)["pre"]["fieldText"], "");
    }
  }
}

TEST(TestModeModeRoutesTest, AScratchpadEditNeedsAnOpenPadAndText) {
  // One rig for all rows, so that the pad calls collected at the end cover refused and accepted
  // requests alike.
  RoutesRig rig;
  struct Case {
    ScratchpadPhase phase;
    const char* body;
    int status;
  };
  // A number as text gives 400 on this route, with the same message as a closed pad, whereas other
  // routes answer a wrong type with 500. A pad that is flushing still counts as open and takes the
  // edit.
  for (const Case& c :
       {Case{ScratchpadPhase::armed, R"({"text":"a"})", 400}, Case{ScratchpadPhase::idle, R"({"text":"a"})", 400},
        Case{ScratchpadPhase::open, R"({"text":5})", 400}, Case{ScratchpadPhase::open, "{}", 400},
        Case{ScratchpadPhase::open, R"({"text":"Plan: rest"})", 200},
        Case{ScratchpadPhase::flushing, R"({"text":"x"})", 200}}) {
    // Sets the phase directly, so a row does not depend on the steps that would normally lead
    // there.
    rig.pad.updateState([&](ScratchpadStateFields& s) { s.phase = c.phase; });
    const TestModeReply reply = rig.call("POST", "/testcmd/scratchpad_edit", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    if (c.status == 400) {
      EXPECT_EQ(reply.body->dump(), R"({"error":"An open scratchpad and text are required"})");
    } else {
      EXPECT_EQ((*reply.body)["scratchpad"]["isOpen"], true);
      EXPECT_EQ((*reply.body)["scratchpad"]["overlayVisible"], true);
    }
  }
  // Of six requests just the two accepted ones may have reached the buffer, in the order they were
  // sent; other calls of the pad are left out.
  std::vector<std::string> edits;
  for (const std::string& call : rig.padCalls) {
    if (call.starts_with("buffer edit")) edits.push_back(call);
  }
  EXPECT_EQ(edits, (std::vector<std::string>{"buffer edit Plan: rest", "buffer edit x"}));
}

// Asks for two closes to be dropped and then quits three times. The first two quits are swallowed
// by the hook and the third one gets through, with the time moved by hand between them.
TEST(TestModeUpdateRoutesTest, TwoDroppedClosesThenThreeQuits) {
  // The window has to be initialised and shown before anything can ask it to close.
  uiruntime::FakeWindowManager window;
  window.ensure_initialized();
  window.show(uiruntime::ShowActivation::activate);
  RecordedLogging logging;
  DesktopWindowService service(window);
  // The hook stands between the exit and the window service, which is where it can hold a close
  // back.
  CloseDropHook hook(service);
  AppExit exit(hook, logging.service);
  ASSERT_TRUE(exit.install().ok());
  int closes = 0;
  // Counts the close requests that reach the service's listeners; the dropped ones are counted by
  // the hook.
  service.listenToCloseRequests([&] { ++closes; });
  FakeScheduler scheduler;
  DetachedTasks tasks;
  // The routes ask for the hook through a function at request time, so changing this flag later
  // takes it away from a running server.
  bool hookInstalled = true;
  TestModeServer server{tasks, [](std::string_view) {}};
  addUpdateRoutes(server, {.closeHook = [&] { return hookInstalled ? &hook : nullptr; },
                           .exit = [&] { return &exit; },
                           .logging = [&] { return &logging.service; },
                           .scheduler = scheduler,
                           .tasks = tasks});
  server.start(0, kToken);
  const auto call = [&](const char* path) {
    std::optional<TestModeReply> reply =
        uiruntime::testing::awaitTask(server.handle(TestModeRequest{"POST", path, kToken, ""}));
    if (!reply) throw std::runtime_error(path);
    return std::move(*reply);
  };
  // The reply tells how many closes have been dropped so far, not how many are still to be
  // dropped, so it is 0 both times. The two requests add up: two closes are lost below.
  EXPECT_EQ(call("/testcmd/update/drop-next-close").body->dump(), R"({"droppedCloseRequests":0})");
  EXPECT_EQ(call("/testcmd/update/drop-next-close").body->dump(), R"({"droppedCloseRequests":0})");
  // The first reply is made before any quit has run, so isQuitting is false. It is true afterwards
  // even though the closes were dropped: the app goes on quitting.
  const std::array<const char*, 3> quitting{R"({"quit":"requested","isQuitting":false})",
                                            R"({"quit":"requested","isQuitting":true})",
                                            R"({"quit":"requested","isQuitting":true})"};
  for (std::size_t i = 0; i < quitting.size(); ++i) {
    EXPECT_EQ(call("/testcmd/update/quit").body->dump(), quitting[i]) << i;
    // The quit comes only after the reply, a second later.
    EXPECT_EQ(hook.droppedCloseRequests() + closes, static_cast<std::int64_t>(i));
    scheduler.advance(kTestModeQuitDelay);
    // The delayed quit runs as a task. Waiting for it to end makes sure that its close is counted
    // before the next round.
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return tasks.running() == 0; }));
  }
  // Two of the three closes were dropped, as many as were asked for, and the remaining one was let
  // through.
  EXPECT_EQ(hook.droppedCloseRequests(), 2);
  EXPECT_EQ(closes, 1);
  hookInstalled = false;
  const TestModeReply refused = call("/testcmd/update/drop-next-close");
  // Without a hook the request is refused as a conflict rather than accepted without effect.
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body->dump(), R"({"error":"close_not_droppable"})");
  const TestModeReply unknown = call("/testcmd/update/nothing");
  // An unknown path under the same prefix is answered with the method and the path, which helps to
  // find a mistyped route.
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body->dump(), R"({"error":"no_route","route":"POST /testcmd/update/nothing"})");
}

}  // namespace
}  // namespace app::test
