// The commit path over the real engine link client and the shared field
// fakes: what is typed, what is acknowledged (and with which timing), the
// emit order, the bounded waits on the field, and turn reconciles.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/dictation/commit_order.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/dictation/fakes/session_end_fixture.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class SessionCommitsTest : public test::SessionEndFixture {
 protected:
  void commit(const std::string& id, const std::string& text, base::Json extra = base::Json::object()) {
    base::Json payload{{"commit_id", id}, {"text", text}, {"session_id", "s1"}, {"boundary_kind", "sentence_end"}};
    for (auto& [key, value] : extra.items()) payload[key] = value;
    engine.event("inject.commit", payload);
  }
  // The acknowledgements sent for `id`.
  std::vector<base::Json> acks(const std::string& id) const {
    std::vector<base::Json> out;
    for (base::Json& ack : engine.sent("inject.ack")) {
      if (ack.value("commit_id", "") == id) out.push_back(std::move(ack));
    }
    return out;
  }
  void settle() {
    drainEvents();
    waitUntil([&] { return controller->queue().pendingJobs() == 0; }, 2s);
  }
  int typed(const std::string& id) const {
    return static_cast<int>(std::count_if(field.calls.begin(), field.calls.end(),
                                          [&](const std::string& c) { return c.rfind("inject " + id + " ", 0) == 0; }));
  }
};

TEST_F(SessionCommitsTest, CommitsAreTypedInOrderAndEachAcknowledgedOnceWithItsTiming) {
  startSession();
  advance(1s);
  commit("c1", "Patient reports cough.", {{"emit_seq", 1}, {"last_token_ts_ms", 5}});
  commit("c2", "No fever.", {{"emit_seq", 2}});
  settle();
  EXPECT_EQ(field.utf8(), "Patient reports cough. No fever.");
  EXPECT_EQ(state().transcript.get(), "Patient reports cough. No fever.");
  EXPECT_EQ(state().commitCount, 2);
  EXPECT_EQ(controller->keptSegments().segments().size(), 2u);
  ASSERT_EQ(acks("c1").size(), 1u);
  ASSERT_EQ(acks("c2").size(), 1u);
  const base::Json timing = acks("c1")[0]["timing"];
  EXPECT_TRUE(timing.contains("arrival_ts_ms"));
  EXPECT_TRUE(timing.contains("injected_ts_ms"));
  EXPECT_EQ(controller->health().state()->commitCount, 2);
  EXPECT_EQ(controller->health().state()->holdTimeSpeechToSurfaceMs.size(), 1u);
  EXPECT_EQ(controller->commitsInFlight(), 0u);
}

TEST_F(SessionCommitsTest, WhatIsDroppedAcknowledgedOrTyped) {
  struct Case {
    std::string name;
    std::string text;
    base::Json extra;
    bool typed;
    std::size_t acks;
  };
  startSession();
  commit("first", "Before.", {{"emit_seq", 9}});
  settle();
  const std::vector<Case> cases{
      {"behind the emit order", "Seven.", {{"emit_seq", 7}}, false, 1},
      {"equal to the emit order", "Nine.", {{"emit_seq", 9}}, true, 1},
      {"without an emit order", "Zero.", {{"emit_seq", 0}}, true, 1},
      {"a negative emit order", "Negative.", {{"emit_seq", -3}}, true, 1},
      {"empty text", "", {{"emit_seq", 10}}, false, 1},
  };
  for (const Case& c : cases) {
    commit(c.name, c.text, c.extra);
    settle();
    EXPECT_EQ(typed(c.name), c.typed ? 1 : 0) << c.name;
    EXPECT_EQ(acks(c.name).size(), c.acks) << c.name;
  }
  EXPECT_EQ(state().skippedOutOfOrderCommits, 1);
  EXPECT_TRUE(logged("commit emitted out of order — skipping append: seq=7 lastSeen=9 session=s1 "
                     "commitId=behind the emit order"));
}

// An empty id is an id like any other: the second commit without one is
// a duplicate too.
TEST_F(SessionCommitsTest, ADuplicateIsAcknowledgedAgainAndNeverTypedTwice) {
  startSession();
  commit("dup", "Once.");
  commit("dup", "Once.");
  commit("", "First without id.");
  commit("", "Second without id.");
  settle();
  EXPECT_EQ(typed("dup"), 1);
  EXPECT_EQ(acks("dup").size(), 2u);
  EXPECT_EQ(typed("anon"), 1);
  EXPECT_EQ(acks("").size(), 2u);
  EXPECT_EQ(field.utf8(), "Once. First without id.");
}

TEST_F(SessionCommitsTest, WithNoSessionNorStopACommitIsAcknowledgedAndNotTyped) {
  startSession();
  awaitTask(controller->cancelDareduziv("hotkey"));
  controller->onInjectCommit(InjectCommitEvent({.commitId = U"idle", .text = U"Not typed."}));
  EXPECT_EQ(acks("idle").size(), 1u);
  EXPECT_FALSE(acks("idle")[0].contains("timing"));
  EXPECT_EQ(typed("idle"), 0);
}

TEST_F(SessionCommitsTest, CommitsThatArriveWhileTheStartStillReadsTheFieldAreTypedOnceItIsActive) {
  test::ManualGate caret;
  rig.injection.caretGate = &caret;
  engine.connect();
  auto starting = controller->start({.trigger = "hotkey"});
  engine.answer("session.start", startReply("s1"));
  ASSERT_TRUE(waitUntil([&] { return caret.waiting(); }, 2s));
  commit("early", "Patient seen today.");
  commit("late", "Said before this session.", {{"session_id", "s0"}});
  EXPECT_NE(state().status, Status::active);
  caret.open();
  const auto started = awaitTask(std::move(starting));
  ASSERT_TRUE(started && started->ok());
  commit("next", "Stable.");
  settle();
  EXPECT_EQ(field.utf8(), "Patient seen today. Stable.");
  EXPECT_EQ(acks("early").size(), 1u);
  EXPECT_EQ(typed("late"), 0);
}

// The prefix actions as the controller calls them, each noted in the
// field's list of calls before the commit's own typing; a gate holds them.
class RecordingPrefixActions final : public PrefixActions {
 public:
  explicit RecordingPrefixActions(test::FakeField& field) : field_(field) {}
  QCoro::Task<PrefixActionResult> joinPrevious(Text text) override {
    field_.calls.push_back("joinPrevious " + toUtf8(text));
    if (gate != nullptr) co_await gate->wait();
    co_return PrefixActionResult{std::move(text)};
  }
  QCoro::Task<PrefixActionResult> deleteSpace(Text text, std::int64_t count, Text character) override {
    field_.calls.push_back("deleteSpace " + toUtf8(text) + " " + std::to_string(count) + " [" + toUtf8(character) +
                           "]");
    if (gate != nullptr) co_await gate->wait();
    co_return PrefixActionResult{std::move(text)};
  }
  test::ManualGate* gate = nullptr;

 private:
  test::FakeField& field_;
};

class SessionPrefixTest : public SessionCommitsTest {
 protected:
  SessionPrefixTest() { prefixActions = recording; }
  std::shared_ptr<RecordingPrefixActions> recording = std::make_shared<RecordingPrefixActions>(field);
};

TEST_F(SessionPrefixTest, EachPrefixActionGoesToItsHandlerBeforeTheCommitIsTyped) {
  struct Case {
    std::string id;
    base::Json extra;
    std::string call;
  };
  const std::vector<Case> cases{
      {"keep", {{"prefix_action", "keep_space"}, {"delete_preceding_count", 3}}, ""},
      {"join", {{"prefix_action", "join_previous"}}, "joinPrevious x"},
      {"del", {{"prefix_action", "delete_space"}, {"delete_preceding_count", 2}, {"delete_preceding_char", " "}},
       "deleteSpace x 2 [ ]"},
      {"del0", {{"prefix_action", "delete_space"}, {"delete_preceding_count", 0}}, "deleteSpace x 0 []"},
  };
  startSession();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    field.calls.clear();
    commit(c.id, "x", c.extra);
    settle();
    ASSERT_FALSE(field.calls.empty());
    std::size_t typing = 0;
    if (!c.call.empty()) {
      EXPECT_EQ(field.calls.front(), c.call);
      typing = 1;
    }
    ASSERT_GT(field.calls.size(), typing);
    EXPECT_EQ(field.calls[typing].rfind("inject " + c.id + " ", 0), 0u) << field.calls[typing];
    EXPECT_EQ(acks(c.id).size(), 1u);
  }
}

// A deletion that never answers holds the commit 10 s at most; its text is
// typed all the same.
TEST_F(SessionPrefixTest, AHungDeletionIsGivenUpAfterTenSecondsAndTheCommitTyped) {
  startSession();
  test::ManualGate hung;
  recording->gate = &hung;
  commit("held", "Typed anyway.", {{"prefix_action", "delete_space"}, {"delete_preceding_char", " "}});
  drainEvents();
  advance(9900ms);
  EXPECT_EQ(typed("held"), 0);
  advance(200ms);
  settle();
  EXPECT_EQ(typed("held"), 1);
  EXPECT_TRUE(logged("Delete-space failed: no answer within 10 s"));
  recording->gate = nullptr;
  hung.open();
  settle();
  EXPECT_EQ(typed("held"), 1);
}

TEST_F(SessionCommitsTest, TheInAppTargetTakesCommitsSpokenAfterItsCutOff) {
  startSession();
  inApp->handler = true;
  inApp->isActive = true;
  inApp->cutoff = 10000;
  commit("early", "Too early.", {{"last_speech_frame_ts_ms", 9000}});
  commit("late", " \tIn time.", {{"last_speech_frame_ts_ms", 9800}});
  settle();
  EXPECT_EQ(inApp->delivered, (std::vector<std::string>{"In time."}));
  EXPECT_EQ(acks("early").size(), 1u);
  EXPECT_EQ(acks("late").size(), 1u);
  EXPECT_EQ(typed("early") + typed("late"), 0);
  EXPECT_EQ(state().transcript.get(), "In time.");
}

TEST_F(SessionCommitsTest, AFailedInjectionIsCountedAndShownAndNotAcknowledged) {
  startSession();
  orchestrator->failNextInjectWith = U"anchor_not_found_backoff:no anchor";
  commit("fails", "Lost words.");
  settle();
  EXPECT_TRUE(acks("fails").empty());
  EXPECT_EQ(state().errorMessage, "Click a text field to insert dictation.");
  const auto* failures = controller->health().state()->failureBreakdown.find(U"injection_tail_anchor_not_found");
  ASSERT_NE(failures, nullptr);
  EXPECT_EQ(*failures, 1);
  const auto warnings = logger.at(test::LogEntry::Level::warning);
  const auto warning = std::find_if(warnings.begin(), warnings.end(), [](const test::LogEntry& entry) {
    return entry.message == "Injection failed for fails: Injection failed";
  });
  ASSERT_NE(warning, warnings.end());
  EXPECT_EQ(warning->code, "injection_tail_anchor_not_found");
  EXPECT_EQ(warning->data, (LogData{{"datasource", "unknown"}}));
  EXPECT_EQ(warning->values, (LogValues{{"commit_id", std::string("fails")},
                                        {"boundary", std::string("sentence_end")},
                                        {"reason", std::string("Injection failed")},
                                        {"failure_reason", std::string("anchor_not_found_backoff:no anchor")}}));
}

// Reports the commands the test scripts for a commit's text and types
// nothing for it, as the injection does for a commit that was only a
// command; or does to the field what a script says the injection does for
// the text, recording it where the injection records it. Every other
// commit is typed.
class ScriptedCommandsOrchestrator final : public test::ForwardingOrchestrator {
 public:
  using Script = std::function<InjectionResult(test::FakeField&, TranscriptEditLog&)>;
  ScriptedCommandsOrchestrator(test::FakeInjectionOrchestration& typing, test::FakeField& field)
      : ForwardingOrchestrator(typing), field_(field) {}
  std::map<Text, std::vector<ExecutedVoiceCommand>> commands;
  std::map<Text, Script> scripts;

  QCoro::Task<InjectionResult> processAndInject(Text text, Text boundaryKind, Text commitId, List<Macro> macros,
                                                std::optional<SessionTurn> turn,
                                                List<std::int64_t> positions) override {
    if (const auto script = scripts.find(text); script != scripts.end()) {
      transcriptEditLog().clearLists();
      co_return script->second(field_, transcriptEditLog());
    }
    const auto scripted = commands.find(text);
    if (scripted == commands.end()) {
      co_return co_await typing_.processAndInject(std::move(text), std::move(boundaryKind), std::move(commitId),
                                                  std::move(macros), turn, std::move(positions));
    }
    std::vector<ExecutedVoiceCommand> executed = scripted->second;
    co_return InjectionResult(
        InjectionResultFields{.success = true, .commandsExecuted = List<ExecutedVoiceCommand>(std::move(executed))});
  }

 private:
  test::FakeField& field_;
};

class SessionCommandCommitsTest : public SessionCommitsTest {
 protected:
  void SetUp() override {
    orchestratorSeam = commands;
    SessionCommitsTest::SetUp();
  }
  std::int64_t countOf(const Map<Text, std::int64_t>& counts, const Text& action) const {
    const std::int64_t* found = counts.find(action);
    return found == nullptr ? 0 : *found;
  }
  std::size_t latencies(CommitCategory category) const {
    const List<std::int64_t>* found = controller->health().state()->commitLatencyMsByCategory.find(category);
    return found == nullptr ? 0 : found->size();
  }
  std::shared_ptr<ScriptedCommandsOrchestrator> commands =
      std::make_shared<ScriptedCommandsOrchestrator>(*orchestrator, field);
};

// "Scratch that" whose deletion failed left the words in the field: the
// transcript keeps them, the command counts as failed and the commit as
// text. Once it succeeds, the last segment and its typed chunk go.
TEST_F(SessionCommandCommitsTest, OnlyACommandThatSucceededCountsAsOneAndScratchThatNeedsItsDeletion) {
  const auto scratch = [](bool succeeded) {
    return std::vector<ExecutedVoiceCommand>{ExecutedVoiceCommand(
        {.trigger = U"scratch that", .action = VoiceCommandAction::deleteLastUtterance, .succeeded = succeeded})};
  };
  commands->commands[U"scratch that"] = scratch(false);
  commands->commands[U"scratch that now"] = scratch(true);
  startSession();
  commit("c1", "First.");
  commit("c2", "Second.");
  commit("c3", "scratch that");
  settle();
  EXPECT_EQ(state().transcript.get(), "First. Second.");
  EXPECT_EQ(state().injectedChunks.get().size(), 2u);
  const SessionHealthState failed = controller->health().state();
  EXPECT_EQ(countOf(failed->voiceCommandInvokedByAction, U"deleteLastUtterance"), 1);
  EXPECT_EQ(countOf(failed->voiceCommandFailedByAction, U"deleteLastUtterance"), 1);
  EXPECT_EQ(latencies(CommitCategory::voiceCommand), 0u);
  EXPECT_EQ(latencies(CommitCategory::generalText), 3u);

  commit("c4", "scratch that now");
  settle();
  EXPECT_EQ(state().transcript.get(), "First.");
  EXPECT_EQ(state().injectedChunks.get(), std::vector<std::string>{"First."});
  const SessionHealthState done = controller->health().state();
  EXPECT_EQ(countOf(done->voiceCommandInvokedByAction, U"deleteLastUtterance"), 2);
  EXPECT_EQ(countOf(done->voiceCommandFailedByAction, U"deleteLastUtterance"), 1);
  EXPECT_EQ(latencies(CommitCategory::voiceCommand), 1u);
}

// Deletes the counted characters before the caret, as the prefix action
// does over a field this system typed.
class DeletingPrefixActions final : public PrefixActions {
 public:
  explicit DeletingPrefixActions(test::FakeField& field) : field_(field) {}
  QCoro::Task<PrefixActionResult> joinPrevious(Text text) override { co_return PrefixActionResult{std::move(text)}; }
  QCoro::Task<PrefixActionResult> deleteSpace(Text text, std::int64_t count, Text) override {
    const std::int64_t end = field_.caret();
    const std::int64_t start = std::max<std::int64_t>(0, end - std::max<std::int64_t>(count, 1));
    Text gone = field_.text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    field_.replace(start, end, Text());
    co_return PrefixActionResult{.text = std::move(text), .deleted = std::move(gone)};
  }

 private:
  test::FakeField& field_;
};

class SessionFieldEditsTest : public SessionCommitsTest {
 protected:
  void SetUp() override {
    orchestratorSeam = scripted;
    prefixActions = std::make_shared<DeletingPrefixActions>(field);
    SessionCommitsTest::SetUp();
  }
  static InjectionResult done(std::vector<ExecutedVoiceCommand> commands = {}, Text injected = {},
                              std::vector<RecentEditWindow> windows = {}) {
    return InjectionResult({.success = true,
                            .commandsExecuted = List<ExecutedVoiceCommand>(std::move(commands)),
                            .injectedText = std::move(injected),
                            .trackedWindows = List<RecentEditWindow>(std::move(windows))});
  }
  static std::vector<ExecutedVoiceCommand> ran(VoiceCommandAction action) {
    return {ExecutedVoiceCommand({.trigger = U"command", .action = action, .succeeded = true})};
  }
  // The transcript as the history keeps it, beside the field.
  void expectTranscriptIsTheField(const char* step) {
    SCOPED_TRACE(step);
    settle();
    EXPECT_EQ(toUtf8(trimSpace(toText(state().transcript.get()))), toUtf8(trimSpace(field.text())));
  }
  std::shared_ptr<ScriptedCommandsOrchestrator> scripted =
      std::make_shared<ScriptedCommandsOrchestrator>(*orchestrator, field);
};

// Every edit the dictation makes to what it typed reaches the transcript
// as it reached the field: a turn typed in two commits taken back, a word
// deleted before a joining commit, a placeholder filled by dictation, a
// selection deleted and the deletion undone.
TEST_F(SessionFieldEditsTest, TheTranscriptFollowsEveryEditTheDictationMadeToTheField) {
  scripted->scripts[U"scratch that"] = [](test::FakeField& f, TranscriptEditLog&) {
    f.reset(U"Impression: stable.");
    return done(ran(VoiceCommandAction::deleteLastUtterance));
  };
  scripted->scripts[U"/80."] = [](test::FakeField& f, TranscriptEditLog&) {
    f.typeAtCaret(U"/80.");
    return done({}, U"/80.");
  };
  scripted->scripts[U"left"] = [](test::FakeField& f, TranscriptEditLog&) {
    f.typeAtCaret(U"left");
    return done({}, U"left",
                {RecentEditWindow({.start = 37, .beforeText = U"{{[left or right]}}", .afterText = U"left"})});
  };
  scripted->scripts[U"delete that"] = [](test::FakeField& f, TranscriptEditLog& log) {
    f.replace(f.selectionStart(), f.selectionEnd(), Text());
    log.recordFieldEdit({.before = "BP 120/80. ", .removed = "Knee: left knee.", .inserted = "", .after = ""});
    return done(ran(VoiceCommandAction::deleteSelection));
  };
  scripted->scripts[U"undo"] = [](test::FakeField& f, TranscriptEditLog& log) {
    f.typeAtCaret(U"Knee: left knee.");
    log.recordFieldEdit({.before = "BP 120/80. ", .removed = "", .inserted = "Knee: left knee.", .after = ""});
    return done(ran(VoiceCommandAction::undo));
  };
  startSession();
  commit("c1", "Impression: stable.", {{"turn_order", 1}});
  commit("c2", "The patient is stable", {{"turn_order", 2}});
  commit("c3", ".", {{"turn_order", 2}});
  expectTranscriptIsTheField("a turn in two commits");
  commit("c4", "scratch that", {{"turn_order", 3}});
  expectTranscriptIsTheField("the turn taken back");

  commit("c5", "BP 120 over", {{"turn_order", 4}});
  commit("c6", "/80.", {{"turn_order", 5}, {"prefix_action", "delete_space"}, {"delete_preceding_count", 5}});
  expectTranscriptIsTheField("a number joined across a pause");
  EXPECT_EQ(field.utf8(), "Impression: stable. BP 120/80.");

  commit("c7", "Knee: {{[left or right]}} knee.", {{"turn_order", 6}});
  expectTranscriptIsTheField("a macro's text");
  field.select(37, 56);
  ASSERT_EQ(toUtf8(field.text().substr(37, 19)), "{{[left or right]}}");
  commit("c8", "left", {{"turn_order", 7}});
  expectTranscriptIsTheField("its placeholder filled");

  field.select(31, 47);
  commit("c9", "delete that", {{"turn_order", 8}});
  expectTranscriptIsTheField("the sentence deleted");
  commit("c10", "undo", {{"turn_order", 9}});
  expectTranscriptIsTheField("the deletion undone");
  EXPECT_EQ(field.utf8(), "Impression: stable. BP 120/80. Knee: left knee.");
}

// One hung native call must not hold every later commit: the wait is
// bounded, the commit counts as failed, the queue goes on.
TEST_F(SessionCommitsTest, AHungInjectionIsGivenUpAfterTenSecondsAndTheQueueGoesOn) {
  startSession();
  test::ManualGate hung;
  orchestrator->gate = &hung;
  commit("hung", "Stuck.");
  commit("next", "Goes on.");
  drainEvents();
  advance(9900ms);
  EXPECT_TRUE(acks("hung").empty());
  EXPECT_EQ(typed("next"), 0);
  orchestrator->gate = nullptr;
  advance(200ms);
  settle();
  EXPECT_TRUE(acks("hung").empty());
  EXPECT_EQ(acks("next").size(), 1u);
  EXPECT_EQ(typed("next"), 1);
  const auto* failures = controller->health().state()->failureBreakdown.find(U"text_injection_failed");
  ASSERT_NE(failures, nullptr);
  EXPECT_EQ(*failures, 1);
  // The hung call lands after all: the field holds its text, and so do
  // the transcript and the engine's acknowledgement.
  hung.open();
  settle();
  EXPECT_EQ(field.utf8(), "Goes on. Stuck.");
  EXPECT_EQ(state().transcript.get(), "Goes on. Stuck.");
  EXPECT_EQ(acks("hung").size(), 1u);
  EXPECT_EQ(state().commitCount, 2);
}

// A turn's replacement given up at its bound that lands after all: the
// transcript follows the field, and the engine hears of it.
TEST_F(SessionCommitsTest, AReplacementGivenUpAtItsBoundIsRecordedWhenItLands) {
  startSession();
  commit("t1", "first words", {{"turn_order", 1}});
  settle();
  test::ManualGate hung;
  orchestrator->gate = &hung;
  engine.event("inject.turn_reconcile", {{"turn_order", 1}, {"text", "First words."}});
  advance(10100ms);
  EXPECT_TRUE(logged("Turn reconcile failed turn=1: no answer within 10 s"));
  EXPECT_TRUE(engine.sent("inject.turn_reconcile.ack").empty());
  orchestrator->gate = nullptr;
  hung.open();
  settle();
  EXPECT_EQ(field.utf8(), "First words.");
  EXPECT_EQ(state().transcript.get(), "First words.");
  EXPECT_EQ(engine.sent("inject.turn_reconcile.ack").size(), 1u);
}

TEST_F(SessionCommitsTest, ADisposedControllerNeitherTypesNorAcknowledges) {
  startSession();
  test::ManualGate held;
  orchestrator->gate = &held;
  commit("typing", "Held.");
  commit("queued", "Never typed.");
  drainEvents();
  controller->dispose();
  orchestrator->gate = nullptr;
  held.open();
  settle();
  EXPECT_TRUE(acks("typing").empty());
  EXPECT_TRUE(acks("queued").empty());
  EXPECT_EQ(typed("queued"), 0);
}

TEST_F(SessionCommitsTest, FailureCodesByTheReasonsHead) {
  struct Case {
    std::optional<Text> reason;
    std::string code;
  };
  for (const Case& c : {Case{U"anchor_not_found_backoff: after 3 tries", "injection_tail_anchor_not_found"},
                        Case{U"insert_failed", "injection_insert_failed"},
                        Case{U"planned_offset_rejected:x", "injection_tail_planned_offset_rejected"},
                        Case{U"something_new", "text_injection_failed"}, Case{U"", "text_injection_failed"},
                        Case{std::nullopt, "text_injection_failed"}}) {
    EXPECT_EQ(DareduzivSessionController::injectionFailureCode(c.reason), c.code) << c.code;
  }
}

TEST_F(SessionCommitsTest, TheTimingMapKeepsTheStagesItHas) {
  const base::Json all = DareduzivSessionController::injectAckTiming(
      100, 150, Map<Text, std::int64_t>{{U"planning", 1}, {U"native_insert", 2}, {U"tail_restore", 3}});
  EXPECT_EQ(all.dump(),
            R"({"arrival_ts_ms":100,"injected_ts_ms":150,"planning_ms":1,"native_insert_ms":2,"tail_restore_ms":3})");
  const base::Json some = DareduzivSessionController::injectAckTiming(
      std::nullopt, 150, Map<Text, std::int64_t>{{U"planning", 1}, {U"native_insert", 2}});
  EXPECT_EQ(some.dump(), R"({"injected_ts_ms":150,"planning_ms":1,"native_insert_ms":2})");
}

TEST_F(SessionCommitsTest, HoldTimesOnlyFromTheStampsAndKindsThatGiveThem) {
  startSession();
  advance(1s);
  commit("a", "One.", {{"boundary_kind", "sentence_end"}, {"t_emit_ms", 0}, {"last_token_ts_ms", 0}});
  commit("b", "Two.", {{"boundary_kind", "hard_pause"}, {"buffer_age_ms_at_dispatch", 40}});
  commit("c", "Three.", {{"boundary_kind", "soft_pause"}, {"t_emit_ms", 1}});
  settle();
  const SessionHealthState health = controller->health().state();
  EXPECT_TRUE(health->holdTimeSpeechToSurfaceMs.empty());
  EXPECT_EQ(health->engineBufferHoldMs.size(), 1u);
  EXPECT_EQ(health->injectionDeliveryMs.size(), 1u);
  // The hard pause adds no gap sample; the soft pause after it does.
  EXPECT_EQ(health->interInjectionGapMs.size(), 1u);
  EXPECT_EQ(health->commitsByBoundaryKind.size(), 3u);
}

TEST_F(SessionCommitsTest, TurnReconciles) {
  startSession();
  commit("t1", "first words", {{"turn_order", 1}});
  commit("t2", "second words", {{"turn_order", 2}});
  settle();
  const auto reconcileAcks = [&] { return engine.sent("inject.turn_reconcile.ack").size(); };
  // Without a turn order: ignored, not acknowledged.
  engine.event("inject.turn_reconcile", {{"text", "whatever"}});
  settle();
  EXPECT_EQ(reconcileAcks(), 0u);
  // Sealed without touching the field.
  engine.event("inject.turn_reconcile", {{"turn_order", 2}, {"text", "second words"}, {"no_change", true}});
  settle();
  EXPECT_EQ(reconcileAcks(), 1u);
  EXPECT_EQ(field.utf8(), "first words second words");
  // A failed replacement is not acknowledged.
  orchestrator->failNextReconcileWith = "field moved";
  engine.event("inject.turn_reconcile", {{"turn_order", 1}, {"text", "First words."}});
  settle();
  EXPECT_EQ(reconcileAcks(), 1u);
  EXPECT_TRUE(logged("Turn reconcile failed turn=1: field moved"));
  // A middle turn replaced: the field and the transcript follow.
  engine.event("inject.turn_reconcile", {{"turn_order", 1}, {"text", "First words."}});
  settle();
  EXPECT_EQ(reconcileAcks(), 2u);
  EXPECT_EQ(field.utf8(), "First words. second words");
  EXPECT_EQ(state().transcript.get(), "First words. second words");
  EXPECT_TRUE(logged("Turn reconcile applied turn=1 (delta=1 chars)"));
  // While Flow owns the session a reconcile is ignored.
  controller->setFlowSession(true);
  engine.event("inject.turn_reconcile", {{"turn_order", 2}, {"text", "Second words."}});
  settle();
  EXPECT_EQ(reconcileAcks(), 2u);
}

// The hint of a failed commit is shown until dictation lands again: a
// turn's reconcile leaves it up, the next typed commit takes it down.
TEST_F(SessionCommitsTest, AFailureHintStaysThroughAReconcileAndGoesWithTheNextTypedCommit) {
  startSession();
  commit("t1", "first words", {{"turn_order", 1}});
  settle();
  orchestrator->failNextInjectWith = U"insert_failed";
  commit("lost", "lost words", {{"turn_order", 2}});
  settle();
  const std::optional<std::string> hint = std::string("Click a text field to insert dictation.");
  EXPECT_EQ(state().errorMessage, hint);
  engine.event("inject.turn_reconcile", {{"turn_order", 1}, {"text", "First words."}});
  settle();
  ASSERT_EQ(engine.sent("inject.turn_reconcile.ack").size(), 1u);
  EXPECT_EQ(state().transcript.get(), "First words.");
  EXPECT_EQ(state().errorMessage, hint);
  commit("back", "Typed again.", {{"turn_order", 3}});
  settle();
  ASSERT_EQ(acks("back").size(), 1u);
  EXPECT_EQ(state().transcript.get(), "First words. Typed again.");
  EXPECT_FALSE(state().errorMessage.has_value());
}

TEST(CommitOrderTest, TheEmitOrderKeepsEightSessions) {
  BoundedCounterMap order;
  for (int session = 1; session <= 9; ++session) EXPECT_TRUE(order.advanceIfInOrder("s" + std::to_string(session), 5));
  // The ninth session evicted the first: its old value is forgotten.
  EXPECT_EQ(order.valueOf("s1"), 0);
  EXPECT_TRUE(order.advanceIfInOrder("s1", 1));
  EXPECT_EQ(order.valueOf("s9"), 5);
  EXPECT_FALSE(order.advanceIfInOrder("s9", 4));
  EXPECT_TRUE(order.advanceIfInOrder("", 1));
  EXPECT_EQ(order.valueOf(""), 0);
}

TEST(CommitOrderTest, TheSeenSetForgetsTheOldestPastItsBound) {
  SeenCommitIds seen;
  for (std::size_t i = 0; i <= SeenCommitIds::kCapacity; ++i) EXPECT_TRUE(seen.insert("c" + std::to_string(i)));
  EXPECT_EQ(seen.size(), SeenCommitIds::kCapacity);
  EXPECT_FALSE(seen.contains("c0"));
  EXPECT_FALSE(seen.insert("c1"));
  EXPECT_TRUE(seen.insert(""));
  EXPECT_FALSE(seen.insert(""));
}

}  // namespace
}  // namespace app
