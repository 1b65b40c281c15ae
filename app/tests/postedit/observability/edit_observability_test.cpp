// The controller over fakes: a scripted focused field behind the real text
// automation, a scripted uploader, the fake engine clock that drives the
// one-second tick, and the recorded log.
#include "app/postedit/observability/edit_observability.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/core/failures/failures.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/automation/text_read_records.h"
#include "app/store/records/uuid_source.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using edit_watch::kPadFocusKey;

// The focused field as the native side reads it: the scripted read, or a
// failure while `failing`.
class ScriptedField final : public TextDatasource {
 public:
  std::optional<FocusedTextInfo> focused;
  std::optional<FocusedTextRead> targeted;
  std::vector<FocusedTextReadRequest> targetedRequests;
  bool failing = false;
  int reads = 0;

  std::string_view typeName() const override { return "ScriptedField"; }
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t>,
                                                                 std::optional<std::int64_t>, bool) override {
    return readWhole(this);
  }
  QCoro::Task<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest request) override {
    targetedRequests.push_back(request);
    return readTargeted(this);
  }
  QCoro::Task<bool> simulateKeyPress(int, bool, bool, bool) override { return refuse(); }
  QCoro::Task<bool> simulateKeyPressBatch(int, int, bool, bool, bool) override { return refuse(); }
  QCoro::Task<bool> setTabInterceptActive(bool) override { return refuse(); }
  QCoro::Task<bool> setMacroMode(bool) override { return refuse(); }
  QCoro::Task<bool> tabNavigate(bool) override { return refuse(); }
  QCoro::Task<bool> setSelection(std::int64_t, std::int64_t, std::optional<Text>) override { return refuse(); }
  QCoro::Task<SelectionByTextResult> setSelectionByText(SelectionByTextQuery) override { return noSelection(); }
  QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool, int, int, int) override {
    return readWhole(this);
  }
  QCoro::Task<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() override { return noSelectionInfo(); }
  QCoro::Task<bool> replaceSelection(Text) override { return refuse(); }
  QCoro::Task<bool> moveCaretTo(std::int64_t) override { return refuse(); }
  QCoro::Task<bool> collapseSelectionToEnd() override { return refuse(); }
  QCoro::Task<bool> applyShortPunctuationKeys(Text) override { return refuse(); }
  QCoro::Task<bool> saveFocusedWindow() override { return refuse(); }
  QCoro::Task<bool> restoreFocusedWindow() override { return refuse(); }
  QCoro::Task<bool> insertText(Text) override { return refuse(); }
  QCoro::Task<bool> setDareduzivMode(bool, bool, bool, bool, std::optional<int>) override { return refuse(); }
  QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() override { return noFormat(); }
  QCoro::Task<bool> sendKeys(Text) override { return refuse(); }

 private:
  static QCoro::Task<std::optional<FocusedTextInfo>> readWhole(ScriptedField* self) {
    ++self->reads;
    if (self->failing) throw std::runtime_error("read failed");
    // A copy: the task's return would move the scripted read away.
    std::optional<FocusedTextInfo> read = self->focused;
    co_return read;
  }
  static QCoro::Task<std::optional<FocusedTextRead>> readTargeted(ScriptedField* self) {
    std::optional<FocusedTextRead> read = self->targeted;
    co_return read;
  }
  static QCoro::Task<bool> refuse() { co_return false; }
  static QCoro::Task<SelectionByTextResult> noSelection() { co_return SelectionByTextResult(); }
  static QCoro::Task<std::optional<FocusedSelectionInfo>> noSelectionInfo() { co_return std::nullopt; }
  static QCoro::Task<std::optional<FormatAttributes>> noFormat() { co_return std::nullopt; }
};

// Keeps every batch; answers with the scripted failures in turn, then
// success; holds each post at the gate while one is set.
class ScriptedUploader final : public EditObservationUploader {
 public:
  std::vector<EditObservationBatch> batches;
  std::deque<FailurePtr> failures;
  test::ManualGate* gate = nullptr;

  DeferredTask<Unit> postBatch(EditObservationBatch batch) override {
    return DeferredTask<Unit>([this, batch] { return post(this, batch); });
  }

 private:
  static QCoro::Task<Outcome<Unit>> post(ScriptedUploader* self, EditObservationBatch batch) {
    self->batches.push_back(batch);
    if (self->gate != nullptr) co_await self->gate->wait();
    if (!self->failures.empty()) {
      FailurePtr failure = self->failures.front();
      self->failures.pop_front();
      co_return Outcome<Unit>(failure);
    }
    co_return Outcome<Unit>(Unit{});
  }
};

FocusedTextInfo fieldRead(TextView text, TextView key = U"ehr-note") {
  return FocusedTextInfo({.text = Text(text), .focusKey = Text(key), .textPattern = true, .isTextField = true});
}

RecentEditWindow commitWindow(TextView afterText, std::int64_t start, TextView key = U"ehr-note",
                              TextView commitId = U"c-1", RecentEditSource source = RecentEditSource::dareduzivCommit) {
  return RecentEditWindow({.id = U"rew_1", .start = start, .afterText = Text(afterText), .source = source,
                           .commitId = Text(commitId), .focusKey = Text(key)});
}

struct Rig {
  test::FakeEngineClock clock;
  test::RecordedLogging logs;
  RandomUuidSource uuids;
  ScriptedUploader uploader;
  std::shared_ptr<ScriptedField> field = std::make_shared<ScriptedField>();
  TextAutomation automation{[this] { return std::static_pointer_cast<TextDatasource>(field); }, logs.service};
  WorkQueueActivity queue;
  std::int64_t transfers = 0;
  std::unique_ptr<EditObservability> controller;

  explicit Rig(bool enabled = true) {
    clock.advance(std::chrono::hours(24 * 365 * 50));
    controller = std::make_unique<EditObservability>(
        EditObservabilityDeps{.uploader = uploader,
                              .clock = clock,
                              .uuids = uuids,
                              .logging = logs.service,
                              .automation = &automation,
                              .isRemoteSessionTarget = [] { return false; },
                              .connectedSttProvider = [] { return std::optional<Text>(U" Vendor_A "); },
                              .eventsAppSessionId = [] { return Text(U"events-session"); },
                              .workQueue = [this] { return queue; },
                              .isDiagnosticsScreenShowing = [] { return false; },
                              .completedTransfers = [this] { return transfers; },
                              .passiveReadsAvailable = true},
        enabled, false);
  }
  EditObservability& c() { return *controller; }
  TimePoint now() const {
    return TimePoint::utc(
        std::chrono::duration_cast<std::chrono::microseconds>(clock.wallNow().time_since_epoch()).count());
  }
  const EditObservation* watch(TextView key = U"ehr-note") { return c().state()->activeWatches.find(Text(key)); }
  // Dictation of `text` at `start` into a field that then holds `fieldText`.
  void dictate(TextView text, std::int64_t start, TextView fieldText) {
    c().onCommitEvent(InjectCommitEvent({.commitId = U"c-1", .text = Text(text), .sessionId = U"engine-session"}));
    c().onInjectionWindow(commitWindow(text, start));
    field->focused = fieldRead(fieldText);
  }
  // Ticks for `seconds` seconds, one at a time.
  void run(int seconds) {
    for (int i = 0; i < seconds; ++i) clock.advance(1s);
  }
};

TEST(EditObservability, WatchesADictatedFieldAndUploadsTheUsersEdit) {
  Rig rig;
  rig.dictate(U"The patient has hypertention.", 0, U"The patient has hypertention.");
  const EditObservation* started = rig.watch();
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(toUtf8((*started)->originSessionUuid), "engine-session");
  EXPECT_EQ((*started)->sttProvider, std::optional<Text>(U"vendor_a"));
  EXPECT_EQ((*started)->counters->injectedTokens, 4);
  // The heartbeat anchors the watch on the field with the write placed.
  rig.run(3);
  ASSERT_TRUE((*rig.watch())->baselineText.has_value());
  ASSERT_EQ((*rig.watch())->dictated->spans.size(), 1u);
  // The user corrects the word; the change stands still, settles and is
  // committed, then travels with its watch.
  rig.field->focused = fieldRead(U"The patient has hypertension.");
  rig.run(60);
  ASSERT_FALSE(rig.uploader.batches.empty());
  std::vector<ProviderEditEvent> edits;
  for (const EditObservationBatch& batch : rig.uploader.batches) {
    edits.insert(edits.end(), batch->edits.begin(), batch->edits.end());
  }
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(toUtf8(edits[0]->originalText), "hypertention");
  EXPECT_EQ(toUtf8(edits[0]->editedText), "hypertension");
  EXPECT_EQ(edits[0]->writer, EditedTextWriter::dareduziv);
  EXPECT_EQ(edits[0]->mode, EditObservationMode::warmHeartbeat);
  // Acknowledged: nothing is left to send.
  EXPECT_TRUE((*rig.watch())->pendingEdits.empty());
  EXPECT_EQ(toUtf8(rig.uploader.batches[0]->appSessionId), toUtf8(rig.c().appSessionId()));
}

TEST(EditObservability, WindowsThatStartNothing) {
  Rig rig;
  rig.c().onInjectionWindow(commitWindow(U"text", 0, U""));
  rig.c().onInjectionWindow(commitWindow(U"text", 0, U"skein_editable_search"));
  rig.c().onInjectionWindow(commitWindow(U"   ", 0));
  for (RecentEditSource source :
       {RecentEditSource::voiceCommand, RecentEditSource::macroInsert, RecentEditSource::contextualEdit,
        RecentEditSource::backgroundPostEdit}) {
    rig.c().onInjectionWindow(commitWindow(U"text", 0, U"ehr-note", U"c-1", source));
  }
  EXPECT_TRUE(rig.c().state()->activeWatches.empty());
  // Without a commit id: a watch and its write, no tokens, the event
  // service's session.
  rig.c().onInjectionWindow(commitWindow(U"two words", 0, U"ehr-note", U""));
  ASSERT_NE(rig.watch(), nullptr);
  EXPECT_EQ((*rig.watch())->counters->injectedTokens, 0);
  EXPECT_EQ(toUtf8((*rig.watch())->originSessionUuid), "events-session");
  EXPECT_EQ((*rig.watch())->pendingWrites.size(), 1u);
  // A post-edit window adds its write to the existing watch.
  rig.c().onInjectionWindow(commitWindow(U"two wards", 0, U"ehr-note", U"", RecentEditSource::backgroundPostEdit));
  ASSERT_EQ((*rig.watch())->pendingWrites.size(), 2u);
  EXPECT_EQ((*rig.watch())->pendingWrites[1]->writer, DictatedTextWriter::backgroundPostEdit);
  // While disabled nothing starts.
  Rig off(false);
  off.c().onInjectionWindow(commitWindow(U"text", 0));
  EXPECT_TRUE(off.c().state()->activeWatches.empty());
}

TEST(EditObservability, ReadsOverlappingTheSystemsOwnTypingAreDropped) {
  Rig rig;
  rig.dictate(U"Dictated words here.", 0, U"Dictated words here.");
  const TimePoint lastJob = rig.now();
  rig.queue.lastJobAt = lastJob;
  rig.c().onFieldRead(fieldRead(U"Dictated words here."), EditObservationMode::passive,
                      TimePoint::utc(lastJob.microsecondsSinceEpoch() - 1000));
  EXPECT_FALSE((*rig.watch())->baselineText.has_value());
  rig.queue.pendingJobs = 1;
  rig.c().onFieldRead(fieldRead(U"Dictated words here."), EditObservationMode::passive,
                      TimePoint::utc(lastJob.microsecondsSinceEpoch() + 1000));
  EXPECT_FALSE((*rig.watch())->baselineText.has_value());
  rig.queue.pendingJobs = 0;
  rig.c().onFieldRead(fieldRead(U"Dictated words here."), EditObservationMode::passive,
                      TimePoint::utc(lastJob.microsecondsSinceEpoch() + 1000));
  EXPECT_TRUE((*rig.watch())->baselineText.has_value());
  // A passive read of a partial window is dropped without counting.
  FocusedTextInfoFields window = fieldRead(U"words").fields();
  window.windowed = true;
  window.textWindowClippedStart = true;
  const auto attempts = (*rig.watch())->counters->uiaReadAttempts;
  rig.c().onFieldRead(FocusedTextInfo(window), EditObservationMode::passive,
                      TimePoint::utc(lastJob.microsecondsSinceEpoch() + 2000));
  EXPECT_EQ((*rig.watch())->counters->uiaReadAttempts, attempts);
  // A non-text field counts a failed validation.
  FocusedTextInfoFields notText = fieldRead(U"x").fields();
  notText.isTextField = false;
  rig.c().onFieldRead(FocusedTextInfo(notText), EditObservationMode::passive,
                      TimePoint::utc(lastJob.microsecondsSinceEpoch() + 3000));
  EXPECT_EQ((*rig.watch())->counters->validationFailures, 1);
}

TEST(EditObservability, AWindowedHeartbeatReadAsksForTheDictatedRange) {
  Rig rig;
  rig.dictate(U"placed here", 500, U"");
  FocusedTextInfoFields window = fieldRead(U"...").fields();
  window.windowed = true;
  window.textWindowClippedEnd = true;
  rig.field->focused = FocusedTextInfo(window);
  rig.run(3);
  ASSERT_EQ(rig.field->targetedRequests.size(), 1u);
  const FocusedTextReadRequest& request = rig.field->targetedRequests[0];
  EXPECT_EQ(request->kind, FocusedTextReadKind::targetWindow);
  EXPECT_EQ(request->targetStart, std::optional<std::int64_t>(500));
  EXPECT_EQ(request->targetEnd, std::optional<std::int64_t>(511));
  // 8192 characters after the range (the request's smallest window), the
  // context and the largest window at their defaults.
  EXPECT_EQ(request->minWindowChars, 8192);
  EXPECT_EQ(request->contextChars, 256);
  EXPECT_EQ(request->maxWindowChars, 8192);
  // The targeted read gave nothing: the clipped window is not diffed.
  EXPECT_FALSE((*rig.watch())->baselineText.has_value());
  EXPECT_EQ((*rig.watch())->counters->validationFailures, 1);
  // A failed read is logged by its type name only.
  rig.field->failing = true;
  rig.run(3);
  const std::vector<std::string> debug = rig.logs.messages(EditObservability::kLogTag, LogLevel::fine);
  ASSERT_FALSE(debug.empty());
  EXPECT_TRUE(debug.back().starts_with("Edit observability field read skipped (")) << debug.back();
  EXPECT_EQ(debug.back().find("read failed"), std::string::npos);
}

TEST(EditObservability, FailedUploadsBackOffFromTenSecondsToFiveMinutes) {
  Rig rig;
  rig.dictate(U"Some dictated text.", 0, U"Some dictated text.");
  for (int i = 0; i < 8; ++i) rig.uploader.failures.push_back(makeFailure<ServerFailure>("500"));
  // First attempt at the first tick fails: 10 s until the next send, and the
  // attempts in between only commit due reads.
  rig.run(1);
  ASSERT_EQ(rig.uploader.batches.size(), 1u);
  EXPECT_EQ(rig.c().state()->uploadBackoff->consecutiveFailures, 1);
  EXPECT_EQ(*rig.c().state()->uploadBackoff->retryAt, TimePoint::utc(rig.now().microsecondsSinceEpoch() + 10'000'000));
  const std::vector<int> waits{10, 20, 40, 80, 160, 300};
  for (std::size_t i = 0; i + 1 < waits.size(); ++i) {
    SCOPED_TRACE(i);
    const TimePoint retryAt = *rig.c().state()->uploadBackoff->retryAt;
    const std::size_t before = rig.uploader.batches.size();
    while (rig.now().microsecondsSinceEpoch() < retryAt.microsecondsSinceEpoch()) {
      ASSERT_EQ(rig.uploader.batches.size(), before);
      rig.run(1);
    }
    // The attempts every 10 s meet the retry time: the send goes then.
    ASSERT_EQ(rig.uploader.batches.size(), before + 1);
    EXPECT_EQ(rig.c().state()->uploadBackoff->consecutiveFailures, static_cast<std::int64_t>(i + 2));
    const TimePoint next = *rig.c().state()->uploadBackoff->retryAt;
    EXPECT_EQ(next.microsecondsSinceEpoch() - retryAt.microsecondsSinceEpoch(), std::int64_t{waits[i + 1]} * 1'000'000);
  }
  const std::vector<std::string> debug = rig.logs.messages(EditObservability::kLogTag, LogLevel::fine);
  EXPECT_EQ(debug.back(), "Edit observability batch deferred (ServerFailure)");
}

TEST(EditObservability, MoreThan24PendingEditsSendAtOnce) {
  for (int edits : {24, 25}) {
    SCOPED_TRACE(edits);
    std::u32string before;
    std::u32string after;
    for (int i = 0; i < edits; ++i) {
      before += (i > 0 ? U", " : U"") + toText("w" + std::to_string(i));
      after += (i > 0 ? U", " : U"") + toText("v" + std::to_string(i));
    }
    Rig rig;
    rig.dictate(before, 0, before);
    rig.run(3);
    ASSERT_TRUE((*rig.watch())->baselineText.has_value());
    rig.field->focused = fieldRead(after);
    rig.run(3);
    ASSERT_TRUE((*rig.watch())->candidate.has_value());
    // Dictating on commits the changed read; the last attempt was 5 s ago.
    const std::size_t sent = rig.uploader.batches.size();
    rig.c().onInjectionWindow(commitWindow(U" more", static_cast<std::int64_t>(before.size())));
    EXPECT_EQ(edit_watch::pendingEditCount(rig.c().state()), edits > 24 ? 0 : edits);
    EXPECT_EQ(rig.uploader.batches.size(), sent + (edits > 24 ? 1 : 0));
  }
}

TEST(EditObservability, DisposalWaitsForTheRunningUploadAndSendsTheFinalBatch) {
  Rig rig;
  test::ManualGate gate;
  rig.uploader.gate = &gate;
  rig.dictate(U"Final words.", 0, U"Final words.");
  rig.run(1);
  ASSERT_EQ(rig.uploader.batches.size(), 1u);
  bool disposed = false;
  auto watcher = [](EditObservability& c, bool& done) -> QCoro::Task<> {
    co_await c.dispose();
    done = true;
  }(rig.c(), disposed);
  EXPECT_FALSE(disposed);
  EXPECT_EQ(rig.uploader.batches.size(), 1u);
  rig.uploader.gate = nullptr;
  gate.open();
  ASSERT_TRUE(disposed);
  ASSERT_EQ(rig.uploader.batches.size(), 2u);
  const EditObservationBatch& last = rig.uploader.batches[1];
  ASSERT_EQ(last->observations.size(), 1u);
  EXPECT_EQ(last->observations[0]->endReason, std::optional(EditObservationEndReason::appDispose));
  EXPECT_EQ(rig.logs.messages(EditObservability::kLogTag, LogLevel::fine).back(),
            "Edit observability final batch sent");
  // Disposed: the tick does nothing more.
  rig.run(20);
  EXPECT_EQ(rig.uploader.batches.size(), 2u);
}

TEST(EditObservability, TheFlagSwitchedOffDropsEverythingUnsent) {
  Rig rig;
  rig.dictate(U"Never sent.", 0, U"Never sent.");
  rig.c().setEnabled(false);
  EXPECT_TRUE(rig.c().state()->activeWatches.empty());
  rig.run(30);
  EXPECT_TRUE(rig.uploader.batches.empty());
  rig.c().setEnabled(true);
  rig.dictate(U"Sent now.", 0, U"Sent now.");
  rig.c().onResetToken();
  EXPECT_TRUE(rig.c().state()->activeWatches.empty());
  bool disposed = false;
  auto watcher = [](EditObservability& c, bool& done) -> QCoro::Task<> {
    co_await c.dispose();
    done = true;
  }(rig.c(), disposed);
  EXPECT_TRUE(disposed);
  EXPECT_TRUE(rig.uploader.batches.empty());
}

TEST(EditObservability, ThePadHandsItsDictationToTheFieldItIsTransferredInto) {
  Rig rig;
  const std::u32string padText = U"Follow up in two weeks.";
  rig.c().onPadChange({.text = padText, .fromUser = false, .reset = false});
  rig.c().onInjectionWindow(commitWindow(padText, 0, kPadFocusKey));
  const EditObservation* pad = rig.watch(kPadFocusKey);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ((*pad)->surface, EditSurface::scratchpad);
  ASSERT_EQ((*pad)->dictated->spans.size(), 1u);
  // The pad is never read through text automation.
  rig.field->focused.reset();
  rig.run(5);
  EXPECT_EQ(rig.field->reads, 0);
  rig.transfers = 1;
  rig.c().onPadChange({.text = U"", .fromUser = false, .reset = true});
  ASSERT_TRUE(rig.c().state()->pendingTransfer.has_value());
  rig.field->focused = fieldRead(U"Plan: " + padText);
  rig.run(3);
  const EditObservation* field = rig.watch();
  ASSERT_NE(field, nullptr);
  ASSERT_EQ((*field)->dictated->spans.size(), 1u);
  EXPECT_TRUE((*field)->dictated->spans[0]->arrivedViaScratchpad);
  EXPECT_FALSE(rig.c().state()->pendingTransfer.has_value());
}

// Ended watches wait for their upload however many there are: none is
// dropped unsent.
TEST(EditObservability, EveryEndedWatchIsKeptUntilItIsSent) {
  Rig rig;
  for (int i = 0; i < 209; ++i) {
    rig.c().onInjectionWindow(commitWindow(U"words", 0, toText("field-" + std::to_string(i))));
  }
  EXPECT_EQ(rig.c().state()->activeWatches.size(), 8u);
  ASSERT_EQ(rig.c().state()->endedWatches.size(), 201u);
  EXPECT_EQ(toUtf8(rig.c().state()->endedWatches[0]->focusKey), "field-0");
}

}  // namespace
}  // namespace app
