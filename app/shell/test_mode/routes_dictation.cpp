/*
 * Registers the dictation routes and holds the coroutines behind them. A typical handler reads its
 * body, fetches the services it cannot do without, acts on the focused field or the controller,
 * waits a settling time on the scheduler and then reads the state back into a JSON reply. The edit
 * ledger, the voice chunk buffer, the all-caps switch and the list normaliser carry over from one
 * request to the next until the reset route clears them. The post-edit route also clears the
 * ledger itself, so that its pass starts from one known window.
 */
#include "app/shell/test_mode/routes_dictation.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/core/time/bounded_wait.h"
#include "app/dictation/document_post_edit_port.h"
#include "app/engine_link/one_shot.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/text_field_seams.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/shell/test_mode/test_mode_replies.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/shell/test_mode/test_mode_services.h"
#include "app/store/records/uuid_source.h"
#include "app/voice_actions/detection/voice_command_json.h"
#include "app/voice_actions/detection/voice_command_processor.h"
#include "base/failure.h"
#include "base/unicode.h"

namespace app {
namespace {

// Runs one text through list handling or voice-command detection, writes the result into the
// focused field and reports both. Its coroutine goes on using the members after each wait, so the
// object must outlive the requests it serves; the route's handler holds it by shared pointer for
// that.
class ProcessRoute {
 public:
  ProcessRoute(TestModeRouteDeps deps, TestModeListNormaliser& lists) : deps_(std::move(deps)), lists_(lists) {}

  QCoro::Task<TestModeReply> operator()(const TestModeRequest& request) {
    // The request is only a reference, so all that is needed of it is read before the first wait.
    const base::Json body = readJsonBody(request);
    const Text text = toText(bodyString(body, "text").value_or(""));
    // Text counts as final unless the body says otherwise.
    const bool final = bodyBool(body, "final").value_or(true);
    if (text.empty()) co_return TestModeReply::error(400, "text is required");
    TestModeServices& services = deps_.services;
    VoiceCommandProcessor& voice = required(services.voiceCommands(), "voice-command processing");
    TextAutomationSeam& automation = required(services.automation(), "text automation");
    const List<Macro> macros = services.voiceMacros();
    const auto started = deps_.now();

    base::Json reply = base::Json::object();
    std::optional<std::string> sideEffectError;
    // Interim text never reaches the normaliser, so only final text can take part in a list.
    const std::optional<Text> listText = final ? lists_.apply(text) : std::nullopt;
    if (listText) {
      try {
        Text trigger = U"new line";
        // The line break goes in through the voice trigger and the rest as plain text: a list text
        // of "\n2. " runs the trigger, then inserts "2. ".
        const Outcome<bool> newline =
            co_await voice.executePunctuationTrigger(std::move(trigger), std::nullopt, std::nullopt, std::nullopt);
        if (!newline.ok()) {
          sideEffectError = toUtf8(newline.failure().message());
        } else if (!newline.value()) {
          // The trigger can end without a failure and still answer false; either way the marker is
          // not typed, as it would land on the old line.
          sideEffectError = "newline insert failed";
        } else {
          Text marker;
          for (char32_t c : *listText) {
            if (c != U'\n' && c != U'\r') marker += c;
          }
          // A list text made of line breaks alone is done once the trigger has run.
          if (!marker.empty()) {
            const Outcome<Unit> typed = co_await automation.insertText(marker);
            if (!typed.ok()) sideEffectError = "list marker insert failed: " + toUtf8(typed.failure().message());
          }
        }
      } catch (...) {
        // A throw while writing becomes a field of the reply, so the caller still learns what the
        // text was taken for.
        sideEffectError = base::failure_message(std::current_exception());
      }
      reply["type"] = "replacement";
      // The list branch has no detected command to name, so the spoken text without its outer
      // whitespace stands in.
      reply["commandName"] = toUtf8(base::unicode::strip(text));
      reply["commandAction"] = nullptr;
      reply["replacementText"] = toUtf8(*listText);
      reply["commandArgs"] = nullptr;
    } else {
      // One chunk without the cross-chunk context dictation keeps: interim
      // text is only matched whole, and nothing is held for a later call.
      const VoiceCommandDetectionOptions options{
          .holdIncompleteCommands = false, .exactTriggerOnly = !final, .useChunkLookback = false};
      // Stands outside the try: a throw from detection leaves the route, and only the writes that
      // follow are reported as side effects.
      const VoiceCommandDetection detection = co_await voice.detectCommand(text, macros, options);
      try {
        co_await carryOut(detection, voice, automation, sideEffectError);
      } catch (...) {
        sideEffectError = base::failure_message(std::current_exception());
      }
      // Replaces the whole object, so the keys common to both branches have to be added after
      // this.
      reply = voiceCommandResultJson(detection);
    }
    reply["macrosLoaded"] = macros.size();
    base::Json triggers = base::Json::array();
    for (const Macro& macro : macros) {
      // The name serves as trigger when no spoken one is set. A macro with neither is left out, so
      // three macros can give macrosLoaded 3 with two macroTriggers.
      const Text& trigger = macro->audioTrigger.empty() ? macro->name : macro->audioTrigger;
      if (!trigger.empty()) triggers.push_back(toUtf8(trigger));
    }
    reply["macroTriggers"] = std::move(triggers);
    reply["sideEffectError"] = sideEffectError ? base::Json(*sideEffectError) : base::Json(nullptr);
    // The target field may take in the typed text late; reading at once could report the state
    // before the write.
    co_await sleepFor(deps_.scheduler, kTestModeSettle);
    const std::optional<FocusedTextInfo> post = co_await automation.getFocusedTextInfo();
    // Covers detection and writes, and also the settling wait and the closing read, so it is not a
    // measure of detection alone.
    reply["durationMs"] = std::chrono::duration_cast<std::chrono::milliseconds>(deps_.now() - started).count();
    reply["post"] = focusedFieldJson(post);
    co_return TestModeReply::json(std::move(reply));
  }

 private:
  // The first write that fails ends the result's carrying out and is
  // reported in `failed`: what would follow belongs beside the text that
  // was not written (a mark typed after a missing word).
  QCoro::Task<> carryOut(const VoiceCommandDetection& detection, VoiceCommandProcessor& voice,
                         TextAutomationSeam& automation, std::optional<std::string>& failed) {
    switch (detection->type) {
      case VoiceCommandResultType::none:
        // Text without a command is typed only when the detection hands it back; otherwise the
        // field is left alone.
        if (detection->handsTextBack && !detection->textAfter.empty()) {
          Text plain = detection->textAfter;
          TranscriptProcessor* transcript = deps_.services.transcript();
          // Capitals are applied to plain text only; the pieces around a replacement or an action
          // are typed as the detection gives them.
          if (transcript != nullptr && transcript->allCaps()) plain = base::unicode::to_upper(plain);
          co_await insert(plain, automation, failed);
        }
        break;
      case VoiceCommandResultType::replacement: {
        // The pieces are written in spoken order, each at the caret the last one left: "hello",
        // then ",", then the text after. An empty piece counts as written, so a replacement at the
        // start goes straight on.
        if (!co_await insert(detection->textBefore, automation, failed)) co_return;
        // Both parts are needed; if either is missing, only the surrounding text is typed.
        if (detection->trigger && detection->replacementText) {
          const Outcome<bool> typed = co_await voice.executePunctuationTrigger(
              *detection->trigger, std::nullopt, detection->replacementText, std::nullopt);
          if (!typed.ok()) {
            failed = toUtf8(typed.failure().message());
            co_return;
          }
        }
        co_await insert(detection->textAfter, automation, failed);
        break;
      }
      case VoiceCommandResultType::action: {
        if (!co_await insert(detection->textBefore, automation, failed)) co_return;
        // The parameters go along as detected; a result without an action still has its
        // surrounding text typed.
        if (detection->action) {
          // A failed action logs itself; only an unconfirmed write counts
          // here.
          const Outcome<VoiceActionOutcome> ran =
              co_await voice.executeAction(*detection->action, detection->parameters);
          if (!ran.ok()) {
            failed = toUtf8(ran.failure().message());
            co_return;
          }
        }
        co_await insert(detection->textAfter, automation, failed);
        break;
      }
      // A macro match types nothing here, and the caller still reports it in the reply.
      case VoiceCommandResultType::macro:
        break;
    }
  }

  // Types the text at the caret and records it as a dictated window; false
  // (the failure in `failed`) when the write failed.
  QCoro::Task<bool> insert(const Text& text, TextAutomationSeam& automation, std::optional<std::string>& failed) {
    if (text.empty()) co_return true;
    // Read before typing, because the ledger entry needs the field's length as it was without the
    // new text.
    const std::optional<FocusedTextInfo> before = co_await automation.getFocusedTextInfo();
    const Outcome<Unit> typed = co_await automation.insertText(text);
    if (!typed.ok()) {
      failed = toUtf8(typed.failure().message());
      co_return false;
    }
    RecentEditLedger* ledger = deps_.services.ledger();
    // The text is already in the field, so a missing focus reading or ledger skips the record but
    // not the success.
    if (!before || ledger == nullptr) co_return true;
    EditWindowWrite write;
    // The window is placed at the field's former end: with 12 characters there before the write,
    // it starts at 12 and covers the new text.
    write.start = static_cast<std::int64_t>((*before)->text.size());
    write.afterText = text;
    write.source = RecentEditSource::dareduzivCommit;
    write.focusKey = (*before)->focusKey;
    write.rootWindowHandle = (*before)->rootWindowHandle;
    write.boundaryKind = U"hard_pause";
    ledger->recordEditWindow(std::move(write));
    co_return true;
  }

  TestModeRouteDeps deps_;
  TestModeListNormaliser& lists_;
};

// The words of a text: the pieces between runs of whitespace.
std::int64_t wordCount(const Text& text) {
  std::int64_t words = 0;
  bool inWord = false;
  for (char32_t c : text) {
    const bool space = base::unicode::is_whitespace(c);
    // Counts a word at its first character, so whitespace at the ends or in runs adds nothing: "
    // two  words " gives 2 and blank text gives 0.
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

// body.commandPositions: a list of integers; absent or null is empty.
List<std::int64_t> commandPositions(const base::Json& body) {
  const auto found = body.find("commandPositions");
  if (found == body.end() || found->is_null()) return {};
  if (!found->is_array()) throw TestModeBodyError("body key \"commandPositions\" must be a list of integers");
  std::vector<std::int64_t> positions;
  for (const base::Json& element : *found) {
    // Stricter than a null for the whole key: one null, string or fraction among the elements
    // fails the list, so [1, null] throws.
    if (!element.is_number_integer()) {
      throw TestModeBodyError("body key \"commandPositions\" must be a list of integers");
    }
    positions.push_back(element.get<std::int64_t>());
  }
  return List<std::int64_t>(std::move(positions));
}

DareduzivSessionController& dictationOf(TestModeServices& services) {
  return required(services.dictation(), "the dictation controller");
}

// The wait after a synthetic commit before the state is read.
constexpr std::chrono::milliseconds kCommitSettle{100};

// Hands the controller a made-up commit, as if the engine had sent it, and reports the state
// afterwards. The dependencies and the id source are taken by value so that the coroutine's frame
// keeps them through its waits.
QCoro::Task<TestModeReply> injectCommit(TestModeRouteDeps deps, std::shared_ptr<UuidSource> uuids,
                                        const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  const Text text = toText(bodyString(body, "text").value_or(""));
  // Parsed before the empty-text check, so malformed positions throw even when the text is
  // missing.
  const List<std::int64_t> positions = commandPositions(body);
  if (text.empty()) {
    base::Json reply = base::Json::object();
    reply["error"] = "no_text";
    reply["detail"] = "Body.text is required and must be non-empty.";
    co_return TestModeReply::json(std::move(reply), 400);
  }
  DareduzivSessionController& controller = dictationOf(deps.services);
  InjectCommitEventFields fields;
  fields.commitId = U"test-" + uuids->newUuid();
  fields.boundaryKind = U"hard_pause";
  fields.text = text;
  // Counts characters of the decoded text, not UTF-8 bytes: "okay then" has 9 characters and 2
  // words.
  fields.charCount = static_cast<std::int64_t>(text.size());
  fields.wordCount = wordCount(text);
  fields.commandPositions = positions;
  // Copied out now, since the fields are moved into the event on the next line and the reply still
  // needs the id.
  const std::string commitId = toUtf8(fields.commitId);
  QCoro::Task<> delivered = controller.deliverCommit(InjectCommitEvent(std::move(fields)));
  co_await delivered;
  co_await sleepFor(deps.scheduler, kCommitSettle);
  base::Json reply = base::Json::object();
  // The delivery gives back no result, so this says only that it ran to its end; its effect is to
  // be read from the state below.
  reply["ok"] = true;
  reply["commitId"] = commitId;
  reply["dareduzivState"] = dareduzivStateJson(deps.services);
  co_return TestModeReply::json(std::move(reply));
}

// Stops the session under the given trigger name, reading the focused field before and after so
// that a test can compare what the stop did to the text.
QCoro::Task<TestModeReply> stopDictation(TestModeRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  std::string trigger = bodyString(body, "trigger").value_or("test_stop_dareduziv");
  DareduzivSessionController& controller = dictationOf(deps.services);
  TextAutomationSeam& automation = required(deps.services.automation(), "text automation");
  const std::optional<FocusedTextInfo> pre = co_await automation.getFocusedTextInfo();
  const Outcome<Unit> stopped = co_await controller.runStop(std::move(trigger));
  co_await sleepFor(deps.scheduler, kTestModeSettle);
  const std::optional<FocusedTextInfo> post = co_await automation.getFocusedTextInfo();
  base::Json reply = base::Json::object();
  // A failed stop is still a full reply: ok is false, stopError holds the message, and the state
  // and both field readings are included.
  reply["ok"] = stopped.ok();
  reply["stopError"] = stopped.ok() ? base::Json(nullptr) : base::Json(toUtf8(stopped.failure().message()));
  reply["dareduzivState"] = dareduzivStateJson(deps.services);
  reply["pre"] = focusedFieldJson(pre);
  reply["post"] = focusedFieldJson(post);
  co_return TestModeReply::json(std::move(reply));
}

// The post-edit pass's first applied corrections, awaited this long.
constexpr std::chrono::milliseconds kPostEditReportWait{10000};
// And its later work settled before the closing read.
constexpr std::chrono::milliseconds kPostEditSettle{300};

// The edits a /bpe body scripts: every object of "edits" with a non-empty
// find (anything but a list there counts as none, elements not objects are
// skipped), then "find" with "replace".
std::vector<CannedDocumentPostEditPort::Rule> scriptedEdits(const base::Json& body) {
  std::vector<CannedDocumentPostEditPort::Rule> rules;
  const auto edits = body.find("edits");
  if (edits != body.end() && edits->is_array()) {
    for (const base::Json& edit : *edits) {
      if (!edit.is_object()) continue;
      std::string find = bodyString(edit, "find").value_or("");
      if (find.empty()) continue;
      rules.push_back({std::move(find), bodyString(edit, "replace").value_or("")});
    }
  }
  // The top-level pair comes after those of the list, so an "edits" entry for "teh" and a
  // top-level "find" of "adn" give two rules in that order. A "replace" without a "find" adds
  // none.
  std::string find = bodyString(body, "find").value_or("");
  std::string replace = bodyString(body, "replace").value_or("");
  if (!find.empty()) rules.push_back({std::move(find), std::move(replace)});
  return rules;
}

// Lets the reply tell an engine that was not called (null) from one that was called with empty
// text ("").
base::Json nullOr(bool present, const std::string& text) { return present ? base::Json(text) : base::Json(nullptr); }

// One background post-edit pass over the focused field's whole text, as if
// it had just been dictated, answered by the canned port's edits.
QCoro::Task<TestModeReply> runPostEditPass(TestModeRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  // Checked before the field is touched: without the canned port the scripted edits would have
  // nowhere to go.
  CannedDocumentPostEditPort* port = deps.services.cannedPostEditPort();
  if (port == nullptr) {
    base::Json reply = base::Json::object();
    reply["error"] = "bpe_canned_port_unavailable";
    reply["detail"] =
        "documentPostEditEnginePortProvider is not the canned test port; launch with --test-mode so the override is "
        "installed.";
    co_return TestModeReply::json(std::move(reply), 400);
  }
  TextAutomationSeam& automation = required(deps.services.automation(), "text automation");
  TestModePostEdit& postEdit = required(deps.services.postEdit(), "the background post-edit");
  RecentEditLedger& ledger = required(deps.services.ledger(), "the edit ledger");
  const std::optional<FocusedTextInfo> pre = co_await automation.getFocusedTextInfo();
  // The pass works on text already in the field, so no focus and an empty field are refused alike,
  // with the reading included in the reply.
  if (!pre || (*pre)->text.empty()) {
    base::Json reply = base::Json::object();
    reply["error"] = "no_focused_text";
    reply["detail"] = "No focused field or the field is empty; write text first.";
    reply["pre"] = focusedFieldJson(pre);
    co_return TestModeReply::json(std::move(reply), 400);
  }
  std::vector<CannedDocumentPostEditPort::Rule> rules = scriptedEdits(body);
  // Taken down for the reply before the rules are moved into the port.
  base::Json requested = base::Json::array();
  for (const CannedDocumentPostEditPort::Rule& rule : rules) {
    requested.push_back(base::Json{{"find", rule.find}, {"replace", rule.replace}});
  }
  port->reset(std::move(rules));

  // Shared with the listener, which the post-edit calls later and which may add to the list more
  // than once.
  auto applied = std::make_shared<base::Json>(base::Json::array());
  const OneShot<bool> reported;
  // Registered before the commit and the pause are sent, so that a correction applied at once is
  // not missed.
  Unsubscribe stopListening = postEdit.listenCorrections([applied, reported](const PostEditCorrections& pairs) {
    for (const auto& [original, replacement] : pairs) {
      applied->push_back(base::Json{{"original", original}, {"replacement", replacement}});
    }
    reported.set(true);
  });
  // Leaves the window recorded below as the ledger's only one, so edits from earlier requests play
  // no part in the pass.
  ledger.clear();
  const Text& fieldText = (*pre)->text;
  EditWindowWrite write;
  // The window spans the field from its first character, so all of its text is open to the pass.
  write.start = 0;
  write.afterText = fieldText;
  write.source = RecentEditSource::dareduzivCommit;
  write.focusKey = (*pre)->focusKey;
  write.rootWindowHandle = (*pre)->rootWindowHandle;
  write.commitId = U"bpe-sim";
  write.boundaryKind = U"hard_pause";
  const std::optional<RecentEditWindow> window = ledger.recordEditWindow(std::move(write));
  if (!window) {
    // The early return has to unsubscribe too, or the listener would stay behind after the
    // request.
    stopListening();
    base::Json reply = base::Json::object();
    reply["error"] = "window_not_recorded";
    reply["detail"] = "RecentEditLedger refused to record the focused window.";
    co_return TestModeReply::json(std::move(reply), 500);
  }
  // The pass follows the window; the text is no fresh dictation to track.
  ledger.dropLastDictatedSpan();
  InjectCommitEventFields commit;
  // The same id as the window's, so that the commit and the recorded window belong together.
  commit.commitId = U"bpe-sim";
  commit.boundaryKind = U"hard_pause";
  commit.text = fieldText;
  commit.charCount = static_cast<std::int64_t>(fieldText.size());
  commit.wordCount = wordCount(fieldText);
  // The commit comes first and carries the window just recorded; the pause after it then has
  // something to work on.
  postEdit.onCommitInjected(InjectCommitEvent(std::move(commit)),
                            InjectionResult({.success = true, .trackedWindows = List<RecentEditWindow>(std::vector{*window})}));
  postEdit.onPauseEvent(AudioPauseEvent(
      {.derivedState = EnginePauseState::hardPause, .silenceDurationMs = 1200, .speechProb = 0.0, .isSpeech = false}));
  // Named first: a capturing lambda written straight into the awaited call
  // is destroyed twice by g++ 12, and this one holds the report's state.
  std::function<QCoro::Task<>()> awaitReport = [reported]() -> QCoro::Task<> {
    auto report = reported.wait();
    co_await report;
  };
  // Ends at the first report or at the time limit, whichever comes first. A pass that changes
  // nothing sends no report and so takes the full wait.
  const BoundedResult waited = co_await awaitWithin(std::move(awaitReport), deps.scheduler, kPostEditReportWait);
  // A pass that applied nothing leaves the wait's frame waiting: it ends
  // now.
  if (waited.timedOut) reported.set(false);
  co_await sleepFor(deps.scheduler, kPostEditSettle);
  // Only after the settling time, so corrections reported after the first one still get into the
  // reply.
  stopListening();
  const std::optional<FocusedTextInfo> post = co_await automation.getFocusedTextInfo();

  // Separates a pass that never reached the engine from one whose edits did not apply: in the
  // second case the count is above 0 and appliedCorrections is empty.
  const bool called = port->engineCallCount() > 0;
  base::Json reply = base::Json::object();
  reply["bpeFeatureEnabled"] = postEdit.isEnabled();
  reply["bpeBuildFlagEnabled"] = true;
  reply["requestedEdits"] = std::move(requested);
  reply["engineCalled"] = called;
  reply["engineCallCount"] = port->engineCallCount();
  reply["engineEditCount"] = port->engineEditCount();
  reply["engineSawText"] = nullOr(called, port->engineSawText());
  reply["engineContextBefore"] = nullOr(called, port->engineContextBefore());
  reply["engineContextAfter"] = nullOr(called, port->engineContextAfter());
  reply["engineChanged"] = port->engineChanged();
  reply["appliedCorrections"] = *applied;
  reply["pre"] = focusedFieldJson(pre);
  reply["post"] = focusedFieldJson(post);
  co_return TestModeReply::json(std::move(reply));
}

}  // namespace

// Each handler copies the dependencies it needs and asks for the services when a request comes, so
// the routes can be added before anyone has signed in.
void addDictationRoutes(TestModeServer& server, TestModeRouteDeps deps) {
  server.addRoute("GET /testcmd/health", [](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
    base::Json body = base::Json::object();
    body["ok"] = true;
    co_return TestModeReply::json(std::move(body));
  });
  server.addRoute("GET /testcmd/focused", [deps](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
    TextAutomationSeam& automation = required(deps.services.automation(), "text automation");
    const std::optional<FocusedTextInfo> read =
        co_await automation.getFocusedTextInfo(kTestModeFocusedWindow, kTestModeFocusedWindow);
    co_return TestModeReply::json(focusedFieldJson(read));
  });
  // One normaliser, owned by the server, serves both the reset and the process route: a reset has
  // to clear the very list state that the next text would continue.
  TestModeListNormaliser& lists = server.listNormaliser();
  server.addRoute("POST /testcmd/reset", [deps, &lists](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
    // Services that are absent are passed over here, so a reset also succeeds before sign-in; it
    // answers 204 with no body.
    if (VoiceCommandProcessor* voice = deps.services.voiceCommands()) voice->resetChunkBuffer();
    if (TranscriptProcessor* transcript = deps.services.transcript()) transcript->setAllCaps(false);
    lists.reset();
    if (RecentEditLedger* ledger = deps.services.ledger()) ledger->clear();
    co_return TestModeReply{204, std::nullopt};
  });
  // The handler's copies share one object at a fixed address, which a coroutine still waiting in
  // it depends on.
  auto process = std::make_shared<ProcessRoute>(deps, lists);
  server.addRoute("POST /testcmd/process", [process](const TestModeRequest& request) { return (*process)(request); });
  // One source for the life of the route, shared with each running request.
  auto uuids = std::make_shared<RandomUuidSource>();
  server.addRoute("POST /testcmd/inject_dareduziv_commit", [deps, uuids](const TestModeRequest& request) {
    return injectCommit(deps, uuids, request);
  });
  server.addRoute("POST /testcmd/fake_session_start", [deps](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
    // Needs the controller, unlike the reset; only the session state is entered here, and no
    // commit is sent.
    dictationOf(deps.services).enterFakeSession();
    base::Json reply = base::Json::object();
    reply["ok"] = true;
    reply["note"] =
        "DareduzivNotifier moved into fake session state; engine-fed commits will now flow through _onCommit → "
        "_handleCommit.";
    co_return TestModeReply::json(std::move(reply));
  });
  server.addRoute("POST /testcmd/stop_dareduziv",
                  [deps](const TestModeRequest& request) { return stopDictation(deps, request); });
  server.addRoute("POST /testcmd/bpe", [deps](const TestModeRequest& request) { return runPostEditPass(deps, request); });
  server.addRoute("GET /testcmd/dareduziv_state", [deps](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
    co_return TestModeReply::json(dareduzivStateJson(deps.services));
  });
}

}  // namespace app
