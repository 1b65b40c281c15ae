// Dictation typed into one of the module's own fields, as the program
// wires it: the injection world types the commit through the app-wide text
// automation, which hands it to the focused field of the window, the
// ledger publishes the window to edit observation, and passive learning
// hears the commit's result. Neither watches the module's own field; a
// field of another program, typed into the same way, is watched by both.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/injection/datasources/local_target_datasource.h"
#include "app/injection/datasources/in_app_text_datasource.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/orchestrator/injection_world.h"
#include "app/postedit/observability/edit_observability_world.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/store/records/in_app_surface_key.h"
#include "app/store/records/uuid_source.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/injection/execute/execute_rig.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/support/qml_fields_test.h"
#include "app/tests/postedit/learning/passive_learning_rig.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using test::runNow;
using uiruntime::testing::waitUntil;

constexpr char kFields[] = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 480; height: 360
    TextField { objectName: "dictionarySearch"; width: 300 }
}
)";

class NoUploads final : public EditObservationUploader {
 public:
  DeferredTask<Unit> postBatch(EditObservationBatch) override {
    return DeferredTask<Unit>([]() -> QCoro::Task<Outcome<Unit>> { co_return Outcome<Unit>(Unit{}); });
  }
};

class OwnFieldDictation : public test::QmlFieldsTest {
 protected:
  OwnFieldDictation() { clock.advance(std::chrono::hours(24 * 365 * 50)); }
  void SetUp() override {
    showFields(kFields, "qrc:/own_field.qml");
    learning.build();
    observation = std::make_unique<EditObservabilityWorld>(EditObservabilityWorldDeps{
        .controller = EditObservabilityDeps{.uploader = uploads, .clock = clock, .uuids = uuids,
                                            .logging = logging.service},
        .commits = commits,
        .windows = injection.ledger().windowStream(),
        .pad = pad,
        .passiveReads = learning.learning,
        .tasks = tasks,
    });
  }
  void TearDown() override {
    observation.reset();
    EXPECT_TRUE(waitUntil([&] { return tasks.running() == 0; })) << "the disposal never ended";
  }

  // One commit typed where the focus is, heard as the program hears it.
  InjectionResult dictate(const Text& text, const Text& commitId) {
    const InjectCommitEvent commit({.commitId = commitId, .text = text, .sessionId = U"engine-session"});
    commits.publish(commit);
    const InjectionResult result = runNow(
        injection.orchestrator().processAndInject(text, U"hard_pause", commitId, {}, SessionTurn{.order = 1},
                                                  List<std::int64_t>{}));
    auto heard = learning.learning->onCommitInjected(commit, result);
    EXPECT_TRUE(heard.isReady());
    return result;
  }
  const EditObservation* watch(const Text& key) {
    return observation->controller().state()->activeWatches.find(key);
  }
  bool learnsFrom(const Text& key) const {
    for (const LearningObservation& o : learning.learning->observations()) {
      if (o.focusKey == key) return true;
    }
    return false;
  }

  test::RecordedLogging logging;
  test::FakeField desktopField{U"Note:"};
  test::FakeUiAutomationHost host{desktopField};
  // Whether the window's own focused field takes the text.
  bool inApp = true;
  std::shared_ptr<TextDatasource> router = std::make_shared<LocalTargetDatasource>(
      std::make_shared<LocalTextDatasource>(host.invoke()), [this] { return inApp; },
      std::make_shared<InAppTextDatasource>(std::make_shared<InAppTextEditor>([this] { return &window; })));
  TextAutomation automation{[this] { return router; }, logging.service};
  TranscriptProcessor transcript{logging.service};
  test::RecordingEngineLink engine;
  test::FakeScheduler scheduler;
  InjectionWorld injection{{.automation = automation,
                            .transcript = transcript,
                            .engine = engine,
                            .logging = logging.service,
                            .scheduler = scheduler}};
  test::FakeEngineClock clock;
  RandomUuidSource uuids;
  NoUploads uploads;
  QObject context;
  EventStream<InjectCommitEvent> commits{context};
  BufferTextDatasource pad{BufferTextDatasourceDeps{.ehrTarget = {}, .clipboard = {}, .logging = logging.service}};
  DetachedTasks tasks;
  test::LearningRig learning;
  std::unique_ptr<EditObservabilityWorld> observation;
};

TEST_F(OwnFieldDictation, StartsNoWatchAndNoLearningWhileAFieldOfAnotherProgramGetsBoth) {
  transcript.startSession(false);
  focus("dictionarySearch");
  const InjectionResult own = dictate(U"hypertention", U"c-1");
  ASSERT_TRUE(own->success) << toUtf8(own->error.value_or(Text()));
  EXPECT_EQ(item("dictionarySearch")->property("text").toString().toStdString(), "Hypertention");
  ASSERT_EQ(own->trackedWindows.size(), 1u);
  const Text ownKey = own->trackedWindows[0]->focusKey;
  EXPECT_TRUE(isInAppSurfaceKey(ownKey)) << toUtf8(ownKey);
  EXPECT_FALSE(learnsFrom(ownKey));

  // The same dictation into another program's field: both start, and the
  // own field's window, published before it, had its turn.
  inApp = false;
  desktopField.placeCaret(5);
  const InjectionResult other = dictate(U"knee pain", U"c-2");
  ASSERT_TRUE(other->success) << toUtf8(other->error.value_or(Text()));
  ASSERT_EQ(other->trackedWindows.size(), 1u);
  const Text otherKey = other->trackedWindows[0]->focusKey;
  ASSERT_TRUE(waitUntil([&] { return watch(otherKey) != nullptr; })) << "the rig watches nothing at all";
  EXPECT_TRUE(learnsFrom(otherKey));
  EXPECT_EQ(watch(ownKey), nullptr);
  EXPECT_EQ(observation->controller().state()->activeWatches.size(), 1u);
}

}  // namespace
}  // namespace app
