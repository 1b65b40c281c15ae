// Edit observation as the program assembles it: the engine's commits, the
// ledger's windows, the pad buffer's changes, the scratchpad's flushing
// phase and passive learning's field reads reach the controller; the
// world's end stops them and sends the last batch, unless the account or
// its flag ended first. Over the real streams and pad buffer, a recording
// uploader, the fake engine clock and a passive-learning rig.
#include "app/postedit/observability/edit_observability_world.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "app/postedit/edit_observability.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/store/records/uuid_source.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/postedit/learning/passive_learning_rig.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::waitUntil;

class KeptBatches final : public EditObservationUploader {
 public:
  std::vector<EditObservationBatch> batches;
  DeferredTask<Unit> postBatch(EditObservationBatch batch) override {
    return DeferredTask<Unit>([this, batch]() -> QCoro::Task<Outcome<Unit>> { return keep(this, batch); });
  }

 private:
  static QCoro::Task<Outcome<Unit>> keep(KeptBatches* self, EditObservationBatch batch) {
    self->batches.push_back(std::move(batch));
    co_return Outcome<Unit>(Unit{});
  }
};

FocusedTextInfo noteRead(TextView text) {
  return FocusedTextInfo({.text = Text(text), .focusKey = U"ehr-note", .textPattern = true, .isTextField = true});
}

RecentEditWindow typedWindow(TextView text, TextView key) {
  return RecentEditWindow({.id = U"rew_1", .start = 0, .afterText = Text(text),
                           .source = RecentEditSource::dareduzivCommit, .commitId = U"c-1", .focusKey = Text(key)});
}

struct ObservabilityWorldTest : ::testing::Test {
  ObservabilityWorldTest() { clock.advance(std::chrono::hours(24 * 365 * 50)); }
  ~ObservabilityWorldTest() override {
    world.reset();
    provider.reset();
    EXPECT_TRUE(waitUntil([&] { return tasks.running() == 0; })) << "the disposal never ended";
  }

  EditObservabilityWorldDeps deps(bool withPassiveReads) {
    return EditObservabilityWorldDeps{
        .controller = EditObservabilityDeps{.uploader = uploader, .clock = clock, .uuids = uuids,
                                            .logging = logs.service,
                                            .workQueue = [this] { return typing; }},
        .commits = commits,
        .windows = windows,
        .pad = pad,
        .listenFlushing =
            [this](std::function<void(bool)> listener) -> std::function<void()> {
          flushingListener = std::move(listener);
          flushingListener(flushing);
          return [this] { flushingListener = {}; };
        },
        .passiveReads = withPassiveReads ? learning.learning : nullptr,
        .tasks = tasks,
    };
  }
  void build(bool withPassiveReads = true) {
    // Passive learning polls on the controller's wall time.
    learning.localNow = TimePoint::local(now().microsecondsSinceEpoch());
    if (withPassiveReads) learning.build();
    world = std::make_unique<EditObservabilityWorld>(deps(withPassiveReads));
  }
  const EditObservation* watch(TextView key) {
    return world->controller().state()->activeWatches.find(Text(key));
  }
  TimePoint now() const {
    return TimePoint::utc(
        std::chrono::duration_cast<std::chrono::microseconds>(clock.wallNow().time_since_epoch()).count());
  }
  // The engine's commit and the ledger's window of a dictation into `key`.
  void dictate(TextView text, TextView key) {
    commits.publish(InjectCommitEvent({.commitId = U"c-1", .text = Text(text), .sessionId = U"engine-session"}));
    windows.publish(typedWindow(text, key));
    ASSERT_TRUE(waitUntil([&] { return watch(key) != nullptr; })) << "the dictation never reached the controller";
  }

  FakeEngineClock clock;
  RecordedLogging logs;
  RandomUuidSource uuids;
  KeptBatches uploader;
  QObject context;
  EventStream<InjectCommitEvent> commits{context};
  EventStream<RecentEditWindow> windows{context};
  BufferTextDatasource pad{BufferTextDatasourceDeps{.ehrTarget = {}, .clipboard = {}, .logging = logs.service}};
  bool flushing = false;
  std::function<void(bool)> flushingListener;
  // What the dictation work queue says of its typing.
  WorkQueueActivity typing;
  DetachedTasks tasks;
  LearningRig learning;
  std::unique_ptr<EditObservabilityWorld> world;
  std::unique_ptr<EditObservabilityProvider> provider;
};

TEST_F(ObservabilityWorldTest, TheProgramsInputsReachTheControllerAndItsEndSendsTheLastBatch) {
  build();
  EXPECT_TRUE(logs.messages("EditObservability", LogLevel::warning).empty())
      << "passive learning's reads were not taken";
  dictate(U"The patient has hypertention.", U"ehr-note");
  EXPECT_EQ(toUtf8((*watch(U"ehr-note"))->originSessionUuid), "engine-session")
      << "the commit event did not reach the controller before its window";

  // Passive learning's poll of the field anchors the watch; the
  // controller's own clock has not moved, so no heartbeat read it.
  auto opened = learning.learning->onCommitInjected(
      InjectCommitEvent(),
      InjectionResult({.success = true, .trackedWindows = {RecentEditWindow({.focusKey = U"ehr-note"})}}));
  ASSERT_TRUE(opened.isReady());
  learning.focused = noteRead(U"The patient has hypertention.");
  learning.scheduler.advance(1s);
  ASSERT_TRUE((*watch(U"ehr-note"))->baselineText.has_value()) << "the passive read never reached the controller";
  EXPECT_EQ((*watch(U"ehr-note"))->lastReadAt, std::optional<TimePoint>(now()));

  // While the pad flushes no field is read: the next read is due by the
  // slow interval after the passive one.
  ASSERT_TRUE(flushingListener);
  const TimePoint due = TimePoint::utc(now().microsecondsSinceEpoch() + 10'000'000);
  EXPECT_FALSE(world->controller().isHeartbeatDue(now())) << "the passive read did not count as a read";
  EXPECT_TRUE(world->controller().isHeartbeatDue(due));
  flushingListener(true);
  EXPECT_FALSE(world->controller().isHeartbeatDue(due));
  flushingListener(false);

  // Dictation into the pad, then a change that is not the user's: the pad's
  // watch takes the pad's text as its baseline.
  dictate(U"Pad words.", edit_watch::kPadFocusKey);
  pad.replaceRange(0, 0, U"Pad words.");
  ASSERT_TRUE((*watch(edit_watch::kPadFocusKey))->baselineText.has_value()) << "the pad's change never reached the controller";
  EXPECT_EQ(*(*watch(edit_watch::kPadFocusKey))->baselineText, U"Pad words.");

  world.reset();
  EXPECT_FALSE(flushingListener) << "the flushing phase is still heard";
  ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
  ASSERT_EQ(uploader.batches.size(), 1u) << "the world's end sent no last batch";
  EXPECT_EQ(uploader.batches[0]->observations.size(), 2u);
}

// A poll's read that was still out when dictation typed into the field
// holds the text from before the typing: it counts as read at the poll, so
// the typing is newer and the read is no baseline; the next poll's is.
TEST_F(ObservabilityWorldTest, APollReadOverlappingDictationsTypingIsNoBaseline) {
  const auto held = std::make_shared<ManualGate>();
  learning.gates.push_back(held);
  ManualGate& gate = *held;
  learning.localNow = TimePoint::local(now().microsecondsSinceEpoch());
  PassiveLearningDeps gated = learning.deps(learning.client, learning.writer);
  gated.readFocused = [this, &gate]() -> QCoro::Task<std::optional<FocusedTextInfo>> {
    co_await gate.wait();
    std::optional<FocusedTextInfo> read = learning.focused;
    co_return read;
  };
  learning.learning = PassiveLearning::create(std::move(gated));
  world = std::make_unique<EditObservabilityWorld>(deps(true));
  dictate(U"The patient has hypertention.", U"ehr-note");
  auto opened = learning.learning->onCommitInjected(
      InjectCommitEvent(),
      InjectionResult({.success = true, .trackedWindows = {RecentEditWindow({.focusKey = U"ehr-note"})}}));
  ASSERT_TRUE(opened.isReady());

  learning.focused = noteRead(U"The patient has hypertention.");
  learning.scheduler.advance(1s);
  ASSERT_TRUE(gate.waiting()) << "the poll read nothing";
  // Dictation types while the read is out; the read ends after that.
  clock.advance(1s);
  typing.lastJobAt = now();
  clock.advance(1s);
  learning.localNow = TimePoint::local(now().microsecondsSinceEpoch());
  gate.open();
  EXPECT_FALSE((*watch(U"ehr-note"))->baselineText.has_value()) << "the stale read became the baseline";

  learning.focused = noteRead(U"The patient has hypertention. More words.");
  learning.scheduler.advance(1s);
  ASSERT_TRUE((*watch(U"ehr-note"))->baselineText.has_value()) << "the next poll's read was not taken";
  EXPECT_EQ(*(*watch(U"ehr-note"))->baselineText, U"The patient has hypertention. More words.");
}

// The program's quit sends the last batch while its loop still runs (the
// world's own end comes after the loop), once, and builds nothing after.
TEST_F(ObservabilityWorldTest, TheQuitSendsTheLastBatchOnceAndBuildsNoControllerAfterIt) {
  int built = 0;
  provider = std::make_unique<EditObservabilityProvider>(
      [] { return std::optional(FeatureFlag({.editObservabilityEnabled = true})); },
      [this, &built]() -> std::shared_ptr<EditObservability> {
        ++built;
        auto made = std::make_shared<EditObservabilityWorld>(deps(false));
        return std::shared_ptr<EditObservability>(made, &made->controller());
      });
  EditObservability* controller = provider->read();
  ASSERT_NE(controller, nullptr);
  commits.publish(InjectCommitEvent({.commitId = U"c-1", .text = U"Pad words.", .sessionId = U"engine-session"}));
  windows.publish(typedWindow(U"Pad words.", edit_watch::kPadFocusKey));
  ASSERT_TRUE(waitUntil([&] { return controller->state()->activeWatches.find(Text(edit_watch::kPadFocusKey)); }));
  pad.replaceRange(0, 0, U"Pad words.");

  FakeScheduler scheduler;
  bool ended = false;
  auto quit = provider->endForQuit(scheduler, 1500ms).then([&ended] { ended = true; });
  ASSERT_TRUE(waitUntil([&] { return ended; })) << "the quit's step never ended";
  EXPECT_EQ(uploader.batches.size(), 1u) << "the quit did not send the last batch";
  EXPECT_EQ(provider->read(), nullptr) << "a controller was built after the quit";
  EXPECT_EQ(built, 1);
  provider.reset();
  ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
  EXPECT_EQ(uploader.batches.size(), 1u) << "the world's own end sent the batch again";
}

TEST_F(ObservabilityWorldTest, WithoutPassiveLearningTheControllerSaysItReadsTheFieldsItself) {
  build(false);
  EXPECT_EQ(logs.messages("EditObservability", LogLevel::warning),
            (std::vector<std::string>{"Edit observability reading fields itself: passive learning unavailable"}));
}

// The provider over the program's world: the flag going off and the
// account's end drop every watch unsent, while a world that simply goes
// sends what it saw.
TEST_F(ObservabilityWorldTest, TheFlagGoingOffAndTheAccountsEndSendNothing) {
  std::optional<FeatureFlag> flags = FeatureFlag({.editObservabilityEnabled = true});
  provider = std::make_unique<EditObservabilityProvider>([&] { return flags; }, [this]() {
    auto built = std::make_shared<EditObservabilityWorld>(deps(false));
    return std::shared_ptr<EditObservability>(built, &built->controller());
  });
  const auto watchOf = [&](TextView key) { return provider->current()->state()->activeWatches.find(Text(key)); };
  for (const bool accountEnds : {false, true}) {
    SCOPED_TRACE(accountEnds ? "sign-out" : "flag off");
    ASSERT_NE(provider->read(), nullptr);
    commits.publish(InjectCommitEvent({.commitId = U"c-1", .text = U"Words.", .sessionId = U"engine-session"}));
    windows.publish(typedWindow(U"Words.", U"ehr-note"));
    ASSERT_TRUE(waitUntil([&] { return watchOf(U"ehr-note") != nullptr; }));
    if (accountEnds) {
      provider->endAccount();
    } else {
      flags = FeatureFlag({.editObservabilityEnabled = false});
      EXPECT_EQ(provider->read(), nullptr);
      flags = FeatureFlag({.editObservabilityEnabled = true});
    }
    EXPECT_EQ(provider->current(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
    EXPECT_TRUE(uploader.batches.empty()) << "a dropped watch was sent";
  }
}

}  // namespace
}  // namespace app::test
