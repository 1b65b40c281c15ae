// The program's post-edit service over the real edit ledger: the commit
// hook (its field, the ledger fallback), the ledger's streams, the setting
// and the applied pairs; on the fake engine clock. Then the service as the
// program composes it, over the fake desktop host: the real text
// automation, bounded reads and verified range applier, the dictation work
// queue, a canned engine reply; the user edits the field while the request
// is out.
#include "app/postedit/background_post_edit_service.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "app/dictation/dareduziv_work_queue.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/range_edit/verified_range_edit_applier.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/placeholders/placeholder_service.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "app/tests/postedit/background/canned_reply_port.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The ledger stamps its windows with the engine clock's wall time.
class EngineWallClock final : public WallClock {
 public:
  explicit EngineWallClock(const EngineClock& clock) : clock_(clock) {}
  TimePoint now() const override {
    return TimePoint::local(
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.wallNow().time_since_epoch()).count());
  }

 private:
  const EngineClock& clock_;
};

class ScriptedSetting final : public BackgroundEditSetting {
 public:
  bool on = true;
  bool backgroundEditOn() const override { return on; }
};

class BackgroundPostEditServiceTest : public ::testing::Test {
 protected:
  test::RecordedLogging logging;
  test::FakeEngineClock clock;
  EngineWallClock wall{clock};
  QObject streamContext;
  RecentEditLedger ledger{logging.service, wall, streamContext};
  ScriptedSetting setting;
  bool ownPunctuation = false;
  std::vector<PostEditCandidate> dispatched;
  BackgroundPostEditService service{{.ledger = ledger,
                                     .clock = clock,
                                     .logging = logging.service,
                                     .setting = setting,
                                     .ownPunctuation = [this] { return ownPunctuation; },
                                     .dispatch = [this](PostEditScheduler&, const PostEditCandidate& c,
                                                        std::int64_t) { dispatched.push_back(c); }}};

  RecentEditWindow typeInto(const Text& field, std::int64_t start, const Text& text, const Text& commitId) {
    return *ledger.recordEditWindow(EditWindowWrite{.start = start,
                                                    .afterText = text,
                                                    .source = RecentEditSource::dareduzivCommit,
                                                    .focusKey = field,
                                                    .rootWindowHandle = 7,
                                                    .commitId = commitId});
  }
  static InjectCommitEvent commit(const Text& id, const Text& text, const Text& boundary = U"") {
    return InjectCommitEvent({.commitId = id, .boundaryKind = boundary, .text = text});
  }
  static InjectionResult typed(std::vector<RecentEditWindow> tracked) {
    return InjectionResult({.success = true, .trackedWindows = List<RecentEditWindow>(std::move(tracked))});
  }
  std::vector<std::string> debug() const {
    return logging.messages(std::string(BackgroundPostEditService::kLogTag), LogLevel::fine);
  }
};

TEST_F(BackgroundPostEditServiceTest, ACommitFollowsItsFieldAndIsDispatchedWhenQuiet) {
  const RecentEditWindow window = typeInto(U"atspi:1/field", 0, U"The patient is stable. ", U"c1");
  service.onCommitInjected(commit(U"c1", window->afterText), typed({window}));
  EXPECT_EQ(service.scheduler().field().trackedFocusKey, U"atspi:1/field");
  EXPECT_EQ(service.scheduler().workVersion(), 1);
  EXPECT_TRUE(service.scheduler().idlePollRunning());
  clock.advance(1s);
  ASSERT_EQ(dispatched.size(), 1U);
  EXPECT_EQ(dispatched[0].reason, "sealed_sentence");
  EXPECT_EQ(dispatched[0].end, 22);
}

TEST_F(BackgroundPostEditServiceTest, WithoutTrackedWindowsTheLedgerWindowOfTheCommitStandsIn) {
  typeInto(U"f", 0, U"first ", U"c0");
  typeInto(U"f", 6, U"second ", U"c1");
  service.onCommitInjected(commit(U"c1", U"second "), typed({}));
  const std::vector<std::string> lines = debug();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Commit c1 missing tracked windows in result; using ledger window rew_2 fallback"),
            lines.end());
  EXPECT_EQ(service.scheduler().workVersion(), 1);

  // Windows written by no commit carry an empty id: an empty commit id
  // never takes one of them.
  typeInto(U"f", 13, U"third", U"");
  service.onCommitInjected(commit(U"", U"third"), typed({}));
  EXPECT_EQ(service.scheduler().workVersion(), 1);
}

TEST_F(BackgroundPostEditServiceTest, NothingMovesWhileOffOrWithOwnPunctuation) {
  const RecentEditWindow window = typeInto(U"f", 0, U"Stable. ", U"c1");
  for (const auto& [on, own] : {std::pair{false, false}, std::pair{true, true}}) {
    setting.on = on;
    ownPunctuation = own;
    service.onCommitInjected(commit(U"c1", U"Stable. "), typed({window}));
    EXPECT_EQ(service.scheduler().workVersion(), 0);
    EXPECT_FALSE(service.scheduler().field().lastCommitAt.has_value());
  }
}

TEST_F(BackgroundPostEditServiceTest, TheLedgerStreamsFeedVoiceOwnedRangesAndSealedTurns) {
  setting.on = true;
  typeInto(U"f", 0, U"dictated words", U"c1");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !service.voiceOwned().rangesFor(U"f").empty(); }));
  EXPECT_EQ(service.voiceOwned().rangesFor(U"f").front().end, 14);
  // The first focus key seen is adopted without a reset.
  EXPECT_EQ(service.scheduler().field().trackedFocusKey, U"f");

  ledger.recordTurnRange(3, 0, 14, U"dictated words");
  ledger.removeTurn(3);
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] { return service.scheduler().counters().get("turn_sealed_reschedule") == 1; }));
  EXPECT_EQ(service.scheduler().workVersion(), 1);
}

TEST_F(BackgroundPostEditServiceTest, AppliedPairsReachListenersUntilDisposed) {
  std::vector<PostEditCorrections> heard;
  const Unsubscribe stop = service.listenCorrections([&](const PostEditCorrections& pairs) { heard.push_back(pairs); });
  service.publishAppliedPairs({{"occured", "occurred"}});
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0][0].second, "occurred");
  service.dispose();
  service.publishAppliedPairs({{"a", "b"}});
  EXPECT_EQ(heard.size(), 1U);
  stop();
}

TEST_F(BackgroundPostEditServiceTest, ASessionHandOffInvalidatesTheArmedSchedule) {
  const RecentEditWindow window = typeInto(U"f", 0, U"The patient is stable. ", U"c1");
  service.onCommitInjected(commit(U"c1", window->afterText), typed({window}));
  ASSERT_TRUE(service.scheduler().scheduleTimerActive());
  const std::int64_t generation = service.scheduler().sessionGeneration();
  service.resetForSession();
  EXPECT_EQ(service.scheduler().sessionGeneration(), generation + 1);
  EXPECT_FALSE(service.scheduler().scheduleTimerActive());
  clock.advance(600ms);
  EXPECT_TRUE(dispatched.empty());
}

// The replay queue speaks under its own name, not the service's.
TEST_F(BackgroundPostEditServiceTest, TheReplayQueueLogsUnderItsOwnTag) {
  PostEditCandidate queued;
  queued.key = "rew_1_rew_1_0_9";
  queued.end = 9;
  queued.reason = "sealed_sentence";
  queued.focusKey = U"f";
  ReplayQueueManager& replay = service.scheduler().replayQueue();
  replay.enqueue(queued, "superseded_before_dispatch", clock.monotonicNow());
  ASSERT_TRUE(replay.next(service.scheduler().correctedRegions(), clock.monotonicNow()).has_value());
  EXPECT_EQ(logging.messages(std::string(ReplayQueueManager::kLogTag), LogLevel::fine),
            (std::vector<std::string>{"Replaying deferred candidate rew_1_rew_1_0_9 (reasonTag=superseded_before_dispatch)"}));
  const std::vector<std::string> own = debug();
  EXPECT_EQ(std::count_if(own.begin(), own.end(), [](const std::string& line) { return line.starts_with("Replaying"); }),
            0);
}

TEST_F(BackgroundPostEditServiceTest, PromptAndHintsGettersTrimAndTreatAFailingSourceAsEmpty) {
  struct Case {
    const char* label;
    std::function<std::string()> source;
    std::string value;
    bool warned;
  };
  const std::vector<Case> cases{
      {"no source", {}, "", false},
      {"trimmed", [] { return std::string("  house style \n"); }, "house style", false},
      {"throws", []() -> std::string { throw std::runtime_error("settings gone"); }, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::RecordedLogging own;
    BackgroundPostEditService probe{{.ledger = ledger,
                                     .clock = clock,
                                     .logging = own.service,
                                     .setting = setting,
                                     .systemPromptSource = c.source,
                                     .userHintsSource = c.source}};
    EXPECT_EQ(probe.systemPrompt(), c.value);
    EXPECT_EQ(probe.userHints(), c.value);
    const std::vector<std::string> warnings =
        own.messages(std::string(BackgroundPostEditService::kLogTag), LogLevel::warning);
    if (!c.warned) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{"system-prompt getter threw; treating as empty. error=settings gone",
                                                  "user-hints getter threw; treating as empty. error=settings gone"}));
    for (const LogRecord& record : own.records()) {
      if (record.level == LogLevel::warning) {
        EXPECT_TRUE(record.error);
      }
    }
  }
}

using test::CannedReplyPort;
using test::FakeEngineClock;
using test::FakeField;
using test::FakeUiAutomationHost;
using test::ManualGate;
using test::RecordedLogging;
using Surface = FakeUiAutomationHost::Surface;

struct HostRig {
  HostRig(Surface surface, Text text) : field(std::move(text)) {
    host.surface = surface;
    port.rules = {{"occured", "occurred"}};
  }
  ~HostRig() { service.dispose(); }

  // The first `dictatedChars` characters of the field as dictation typed
  // them, committed.
  void dictated(std::size_t dictatedChars) {
    const std::optional<RecentEditWindow> window =
        ledger.recordEditWindow(EditWindowWrite{.start = 0,
                                                .afterText = field.text().substr(0, dictatedChars),
                                                .source = RecentEditSource::dareduzivCommit,
                                                .focusKey = toText(host.focusKey),
                                                .commitId = U"c1"});
    ASSERT_TRUE(window.has_value());
    service.onCommitInjected(
        InjectCommitEvent({.commitId = U"c1", .boundaryKind = U"sentence_end", .text = (*window)->afterText}),
        InjectionResult({.success = true, .trackedWindows = List<RecentEditWindow>({*window})}));
  }
  // Steps the engine clock until `done` holds; false when it never did.
  bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
      if (done()) return true;
      clock.advance(50ms);
    }
    return done();
  }
  // Dictation committed, then the request goes out.
  void sent(std::size_t dictatedChars) {
    dictated(dictatedChars);
    ASSERT_TRUE(advanceUntil([this] { return port.calls == 1; }));
  }
  bool settled() { return !service.scheduler().dispatchInFlight() && tasks.running() == 0; }
  // What the service logged, for a failure's message.
  std::string trail() {
    std::string out;
    for (const LogRecord& record : logging.records()) out += "\n  " + record.loggerName + ": " + record.message;
    return out;
  }
  std::int64_t count(std::string_view code) { return service.scheduler().counters().get(code); }
  // Runs a task of the placeholder service, its pauses on the engine clock.
  template <class T>
  std::optional<T> finish(QCoro::Task<T> task) {
    test::Running<T> running(std::move(task));
    if (!advanceUntil([&] { return running.done(); })) return std::nullopt;
    return running.result();
  }
  std::string selected() const {
    return toUtf8(field.text().substr(static_cast<std::size_t>(field.selectionStart()),
                                      static_cast<std::size_t>(field.selectionEnd() - field.selectionStart())));
  }

  RecordedLogging logging;
  FakeEngineClock clock;
  EngineWallClock wall{clock};
  QObject streamContext;
  RecentEditLedger ledger{logging.service, wall, streamContext};
  EngineClockScheduler scheduler{clock};
  EditCoordinator coordinator{logging.service, wall};
  FakeField field;
  FakeUiAutomationHost host{field};
  std::shared_ptr<TextDatasource> datasource = std::make_shared<LocalTextDatasource>(host.invoke());
  TextAutomation automation{[this] { return datasource; }, logging.service};
  TranscriptProcessor transcript{logging.service};
  VerifiedRangeEditApplier applier{{automation, ledger, coordinator, logging.service, scheduler}};
  FieldPlaceholderService placeholders{{.textAutomation = [this]() -> TextAutomation& { return automation; },
                                        .fieldNavigationKeys = [] { return FieldNavigationKeys{}; },
                                        .ledger = ledger,
                                        .coordinator = coordinator,
                                        .logging = logging.service,
                                        .scheduler = scheduler}};
  CannedReplyPort port{clock};
  std::string hints;
  DetachedTasks tasks;
  DareduzivWorkQueue queue{[this] { return clock.monotonicNow(); }};
  ScriptedSetting setting;
  std::vector<PostEditCorrections> pairs;
  BackgroundPostEditService service{{.ledger = ledger,
                                     .clock = clock,
                                     .logging = logging.service,
                                     .setting = setting,
                                     .burstActive = [this] { return queue.isBurstActive(); },
                                     .dictationJobsPending = [this] { return queue.pendingDareduzivJobs() > 0; },
                                     .workQueue = [this] { return &queue; },
                                     .reach = BackgroundPostEditReach{.automation = automation,
                                                                      .applier = applier,
                                                                      .port = port,
                                                                      .scheduler = scheduler,
                                                                      .tasks = tasks,
                                                                      .transcript = &transcript,
                                                                      .placeholders = &placeholders},
                                     .userHintsSource = [this] { return hints; }}};
  Unsubscribe stopListening =
      service.listenCorrections([this](const PostEditCorrections& applied) { pairs.push_back(applied); });
};

const Text kNote = U"The pain occured after stairs. ";

// A dictation job that holds the queue until the gate opens.
QCoro::Task<> holdQueue(DareduzivWorkQueue& queue, ManualGate& gate) {
  std::function<QCoro::Task<>()> job = [&gate]() -> QCoro::Task<> { co_await gate.wait(); };
  auto queued = queue.enqueue<void>(std::move(job), true);
  co_await queued;
}

TEST(BackgroundPostEditOverHost, TheMisspellingIsCorrectedWhereTheFieldTakesRangeEdits) {
  struct Case {
    const char* label;
    Surface surface;
    // Requests sent: none without range edits; a browser editor refuses
    // the replacement, so the range is tried three times, then left.
    int requests;
    bool corrected;
  };
  for (const Case& c : {Case{"text pattern", Surface::textPattern, 1, true},
                        Case{"browser", Surface::browser, 3, false},
                        Case{"value pattern only", Surface::valuePattern, 0, false}}) {
    SCOPED_TRACE(c.label);
    HostRig rig(c.surface, kNote);
    rig.dictated(kNote.size());
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.settled() && rig.clock.monotonicNow().time_since_epoch() > 15s; }));
    EXPECT_EQ(rig.port.calls, c.requests) << rig.trail();
    if (!c.corrected) {
      EXPECT_EQ(rig.field.text(), kNote);
      EXPECT_TRUE(rig.pairs.empty());
      continue;
    }
    EXPECT_EQ(rig.field.utf8(), "The pain occurred after stairs. ") << rig.trail();
    ASSERT_EQ(rig.pairs.size(), 1U);
    EXPECT_EQ(rig.pairs[0], (PostEditCorrections{{"occured", "occurred"}}));
    // The engine's context is the corrected text before the caret.
    ASSERT_FALSE(rig.port.tails.empty());
    EXPECT_EQ(rig.port.tails.back(), "The pain occurred after stairs. ");
    EXPECT_EQ(rig.count("applied"), 1);
  }
}

TEST(BackgroundPostEditOverHost, TheRequestCarriesUserHintsOnlyWhenThereAreSome) {
  for (const std::string& hints : {std::string(), std::string("  cardiology clinic  ")}) {
    SCOPED_TRACE(hints);
    HostRig rig(Surface::textPattern, kNote);
    rig.hints = hints;
    rig.sent(kNote.size());
    ASSERT_EQ(rig.port.prompts.size(), 1U);
    EXPECT_EQ(rig.port.prompts[0].first, std::nullopt);
    EXPECT_EQ(rig.port.prompts[0].second,
              hints.empty() ? std::nullopt : std::optional<std::string>("cardiology clinic"));
    // The request's reply and its edit run to their end before the rig goes.
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.settled(); })) << rig.trail();
  }
}

// A macro typed below the sentence while its request is out, its first
// placeholder selected: the correction above it keeps that placeholder
// selected where the text moved it, and Tab accepts it there and selects
// the next one, the macro's placeholders having moved with the text.
TEST(BackgroundPostEditOverHost, APlaceholderBelowTheCorrectionStaysSelectedAndTabGoesOnFromIt) {
  for (const bool longer : {true, false}) {
    SCOPED_TRACE(longer ? "a longer word" : "a shorter one");
    HostRig rig(Surface::textPattern, kNote);
    rig.port.rules = {longer ? CannedDocumentPostEditPort::Rule{"occured", "occurred"}
                             : CannedDocumentPostEditPort::Rule{"after stairs", "after"}};
    rig.sent(kNote.size());
    rig.field.placeCaret(static_cast<std::int64_t>(kNote.size()));
    const std::optional<Outcome<PlaceholderSession>> inserted =
        rig.finish(rig.placeholders.insertMacro(U"Knee: {{side}} pain {{grade}} at {{level}}"));
    ASSERT_TRUE(inserted && inserted->ok()) << rig.trail();
    ASSERT_EQ(rig.selected(), "{{side}}");
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.count("applied") == 1 && rig.settled(); })) << rig.trail();
    const std::string sentence = longer ? "The pain occurred after stairs. " : "The pain occured after. ";
    EXPECT_EQ(rig.field.utf8(), sentence + "Knee: {{side}} pain {{grade}} at {{level}}") << rig.trail();
    EXPECT_EQ(rig.selected(), "{{side}}") << rig.trail();
    const std::optional<Outcome<Unit>> tabbed = rig.finish(rig.placeholders.tabNavigateEdit(true));
    ASSERT_TRUE(tabbed && tabbed->ok()) << rig.trail();
    EXPECT_EQ(rig.field.utf8(), sentence + "Knee: side pain {{grade}} at {{level}}") << rig.trail();
    EXPECT_EQ(rig.selected(), "{{grade}}") << rig.trail();
    // Back again: to the value just accepted, where it stands.
    const std::optional<Outcome<Unit>> back = rig.finish(rig.placeholders.tabNavigateEdit(false));
    ASSERT_TRUE(back && back->ok()) << rig.trail();
    EXPECT_EQ(rig.selected(), "side") << rig.trail();
    // The macro below the correction keeps its insertion offset.
    EXPECT_EQ((*rig.placeholders.trackedMacro())->anchorOffset, static_cast<std::int64_t>(kNote.size()));
  }
}

TEST(BackgroundPostEditOverHost, EditsTheUserMadeWhileTheRequestWasOutAreKept) {
  struct Case {
    const char* label;
    std::int64_t at;
    Text typed;
    std::vector<CannedDocumentPostEditPort::Rule> rules;
    std::string after;
  };
  const std::vector<Case> cases = {
      // A second space before the word: the edit still lands on the word.
      {"two spaces", 8, U" ", {{"occured", "occurred"}}, "The pain  occurred after stairs. "},
      // A comma inside the target's edit: the edit is dropped.
      {"a comma", 8, U",", {{"pain occured", "pain occurred"}}, "The pain, occured after stairs. "},
      // Ten characters before the target: the correction follows the text.
      {"typed before", 0, U"Addendum: ", {{"occured", "occurred"}}, "Addendum: The pain occurred after stairs. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HostRig rig(Surface::textPattern, kNote);
    rig.port.rules = c.rules;
    rig.sent(kNote.size());
    rig.field.replace(c.at, c.at, c.typed);
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.settled(); }));
    EXPECT_EQ(rig.field.utf8(), c.after);
  }
}

// The host leaves its caret at the end of each replacement; the caret the
// user put somewhere while the request was out ends there again, moved on
// by one when it stood after the lengthened word.
TEST(BackgroundPostEditOverHost, TheCaretEndsWhereTheUserLeftItMovedByTheCorrection) {
  struct Case {
    const char* label;
    std::int64_t left;
    std::int64_t ends;
  };
  const auto word = static_cast<std::int64_t>(kNote.find(U"occured"));
  const auto wordEnd = word + 7;
  const auto end = static_cast<std::int64_t>(kNote.size());
  for (const Case& c : {Case{"before the word", word, word}, Case{"inside the word", word + 3, wordEnd + 1},
                        Case{"right after the word", wordEnd, wordEnd + 1},
                        Case{"after the word's space", wordEnd + 1, wordEnd + 2},
                        Case{"two after the word", wordEnd + 2, wordEnd + 3},
                        Case{"three after the word", wordEnd + 3, wordEnd + 4}, Case{"at the end", end, end + 1}}) {
    SCOPED_TRACE(c.label);
    HostRig rig(Surface::textPattern, kNote);
    rig.sent(kNote.size());
    rig.field.placeCaret(c.left);
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.count("applied") == 1 && rig.settled(); })) << rig.trail();
    EXPECT_EQ(rig.field.utf8(), "The pain occurred after stairs. ");
    EXPECT_EQ(rig.field.caret(), c.ends) << rig.trail();
    EXPECT_EQ(rig.field.selectionStart(), rig.field.selectionEnd());
  }
}

// The typed text on either side of the dictated sentence is taken into
// the target (the span is widened over it): the user's change there while
// the request is out makes the reply stale, it is dropped, and the range is
// sent again over the field as it now stands.
TEST(BackgroundPostEditOverHost, AChangeBesideTheSentenceWhileTheRequestIsOutIsSentAgainNotOverwritten) {
  struct Case {
    const char* label;
    Text before;
    Text after;
    std::int64_t from;
    std::int64_t to;
    Text typed;
    std::string corrected;
  };
  const std::vector<Case> cases = {
      {"before", U"history of a knee injury. ", U"", 13, 17, U"hip",
       "history of a hip injury. The pain occurred after stairs. "},
      {"after", U"", U"It resolved with rest.", static_cast<std::int64_t>(kNote.size()),
       static_cast<std::int64_t>(kNote.size()) + 2, U"This",
       "The pain occurred after stairs. This resolved with rest."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto at = static_cast<std::int64_t>(c.before.size());
    HostRig rig(Surface::textPattern, c.before + kNote + c.after);
    rig.field.placeCaret(at + static_cast<std::int64_t>(kNote.size()));
    const std::optional<RecentEditWindow> window =
        rig.ledger.recordEditWindow(EditWindowWrite{.start = at,
                                                    .afterText = kNote,
                                                    .source = RecentEditSource::dareduzivCommit,
                                                    .focusKey = toText(rig.host.focusKey),
                                                    .commitId = U"c1"});
    ASSERT_TRUE(window.has_value());
    rig.service.onCommitInjected(
        InjectCommitEvent({.commitId = U"c1", .boundaryKind = U"sentence_end", .text = kNote}),
        InjectionResult({.success = true, .trackedWindows = List<RecentEditWindow>({*window})}));
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.port.calls == 1; }));
    rig.field.replace(c.from, c.to, c.typed);
    // The early look for an open right edge and the contiguity step each
    // discard it.
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.count("dropped_stale_noncontiguous_target") == 2; }))
        << rig.trail();
    EXPECT_TRUE(rig.pairs.empty());
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.port.calls == 2 && rig.settled(); })) << rig.trail();
    EXPECT_EQ(rig.field.utf8(), c.corrected);
    EXPECT_EQ(rig.pairs.size(), 1U);
  }
}

TEST(BackgroundPostEditOverHost, AReplyDuringDictationWaitsInTheStashUntilTheQueueDrains) {
  HostRig rig(Surface::textPattern, kNote);
  rig.sent(kNote.size());
  // A dictation job holds the queue when the reply comes back.
  ManualGate gate;
  rig.tasks.spawn([&rig, &gate] { return holdQueue(rig.queue, gate); });
  ASSERT_TRUE(rig.advanceUntil([&] { return rig.count("deferred_pending_speech") == 1; }));
  EXPECT_EQ(rig.field.text(), kNote);
  // Still held after a few defer ticks.
  rig.clock.advance(1s);
  EXPECT_EQ(rig.field.text(), kNote);
  gate.open();
  ASSERT_TRUE(rig.advanceUntil([&] { return rig.count("applied") == 1 && rig.settled(); }));
  // The idle poll sent the range again meanwhile; its reply finds the
  // word corrected, and nothing is written twice.
  EXPECT_EQ(rig.field.utf8(), "The pain occurred after stairs. ");
  ASSERT_EQ(rig.pairs.size(), 1U);
}

TEST(BackgroundPostEditOverHost, AStashHeldEightSecondsIsDispatchedAgainInsteadOfApplied) {
  HostRig rig(Surface::textPattern, kNote);
  rig.sent(kNote.size());
  ManualGate gate;
  rig.tasks.spawn([&rig, &gate] { return holdQueue(rig.queue, gate); });
  ASSERT_TRUE(rig.advanceUntil([&] { return rig.count("dropped_stash_exhausted") == 1; }, 12s));
  EXPECT_EQ(rig.field.text(), kNote);
  gate.open();
  ASSERT_TRUE(rig.advanceUntil([&] { return rig.port.calls == 2 && rig.count("applied") == 1 && rig.settled(); }));
  EXPECT_EQ(rig.field.utf8(), "The pain occurred after stairs. ");
}

// A first sentence and the note, dictated as two commits and cleaned up
// (the clean-up's write drops the note's window, the first sentence's
// stays). The field is emptied behind the program's back and both are
// dictated again at 0: the ledger still holds the first sentence's old
// window, moved on past the new text, so the first range asked for reaches
// past the field's end. That read forgets it, and the new dictation is
// cleaned up instead of being asked for three times and left.
TEST(BackgroundPostEditOverHost, AFieldEmptiedAndDictatedAgainIsCleanedUpAgain) {
  const Text first = U"The knee is stable. ";
  HostRig rig(Surface::textPattern, first + kNote);
  rig.host.windowsAsDesktopReader = true;
  const auto commit = [&rig](std::int64_t start, const Text& text, const Text& id) {
    const std::optional<RecentEditWindow> window =
        rig.ledger.recordEditWindow(EditWindowWrite{.start = start,
                                                    .afterText = text,
                                                    .source = RecentEditSource::dareduzivCommit,
                                                    .focusKey = toText(rig.host.focusKey),
                                                    .commitId = id});
    ASSERT_TRUE(window.has_value());
    rig.service.onCommitInjected(InjectCommitEvent({.commitId = id, .boundaryKind = U"sentence_end", .text = text}),
                                 InjectionResult({.success = true, .trackedWindows = List<RecentEditWindow>({*window})}));
  };
  const auto firstLength = static_cast<std::int64_t>(first.size());
  commit(0, first, U"c1");
  commit(firstLength, kNote, U"c2");
  ASSERT_TRUE(rig.advanceUntil([&] { return rig.count("applied") == 1 && rig.settled(); })) << rig.trail();
  ASSERT_EQ(rig.field.utf8(), "The knee is stable. The pain occurred after stairs. ");
  const int requests = rig.port.calls;

  rig.field.replace(0, static_cast<std::int64_t>(rig.field.text().size()), first + kNote);
  commit(0, first + kNote, U"c3");
  ASSERT_TRUE(rig.advanceUntil([&] { return rig.count("applied") == 2 && rig.settled(); })) << rig.trail();
  EXPECT_EQ(rig.field.utf8(), "The knee is stable. The pain occurred after stairs. ");
  EXPECT_EQ(rig.port.calls, requests + 1);
  EXPECT_EQ(rig.count("bpe_target_window_miss_stale_hint"), 1);
  // None of the field's windows reaches past its end.
  for (const RecentEditWindow& window : rig.ledger.windowsSnapshot()) {
    EXPECT_LE(window->start + static_cast<std::int64_t>(window->afterText.size()),
              static_cast<std::int64_t>(rig.field.text().size()))
        << toUtf8(window->id);
  }
}

TEST(BackgroundPostEditOverHost, AReplyAfterASessionHandOffIsDropped) {
  HostRig rig(Surface::textPattern, kNote);
  rig.sent(kNote.size());
  rig.service.resetForSession();
  ASSERT_TRUE(rig.advanceUntil([&] { return rig.settled(); }));
  EXPECT_EQ(rig.count("inflight_dropped_superseded"), 1);
  EXPECT_EQ(rig.field.text(), kNote);
  EXPECT_TRUE(rig.pairs.empty());
}

}  // namespace
}  // namespace app
