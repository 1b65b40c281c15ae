#include "app/tests/qml/learn_toast_fixture.h"

#include <QQmlEngine>

#include "app/core/time/detached_tasks.h"
#include "app/postedit/background/voice_owned_ranges.h"
#include "app/postedit/learning/learned_entry_writer.h"
#include "app/postedit/learning/passive_learning.h"
#include "app/shell/controls/toast_presenter_model.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/postedit/learning/learning_fakes.h"

using namespace app;

struct LearnToastFixture::World {
  test::RecordedLogging logging;
  test::FakeScheduler scheduler;
  DetachedTasks tasks;
  test::ScriptedClassifyRemote remote;
  ClassifyEditClient client{remote, scheduler};
  test::MemoryDictionary dictionary;
  TimePoint localNow = *TimePoint::fromLocalFields(2026, 12, 30, 10, 0, 0);
  LearnedEntryWriter writer{dictionary, logging.service, [this] { return localNow; }};
  VoiceOwnedRanges owned;
  ToastPresenterModel toasts{scheduler};
  AppSnackbar snackbar{toasts, logging.service};
  std::vector<PersonalDictionaryEntry> view;
  std::shared_ptr<PassiveLearning> learning;

  World() { remote.respond = test::learnEverything; }
  ~World() {
    if (learning) learning->dispose();
  }

  std::shared_ptr<PassiveLearning> build() {
    return PassiveLearning::create(PassiveLearningDeps{
        .logging = logging.service,
        .scheduler = scheduler,
        .tasks = tasks,
        .classifier = client,
        .writer = writer,
        .ownedRanges = owned,
        .now = [this] { return scheduler.now(); },
        .localNow = [this] { return localNow; },
        .enabled = [] { return true; },
        .accountId = [] { return std::optional<std::int64_t>(7); },
        .track = [](std::string_view, const base::Json&) {},
        .providerName = []() -> QCoro::Task<std::optional<std::string>> { co_return std::nullopt; },
        .dictionaryEntries = [this] { return view; },
        .refreshDictionary = [this] { view = dictionary.entries; },
        .readFocused = []() -> QCoro::Task<std::optional<FocusedTextInfo>> { co_return std::nullopt; },
        .showLearnNotice = [](std::string, std::int64_t) -> QCoro::Task<> {
          throw std::runtime_error("Overlay dismissed this session");
          co_return;
        },
        .snackbar = &snackbar,
    });
  }
};

LearnToastFixture::LearnToastFixture() : world_(std::make_unique<World>()) {}
LearnToastFixture::~LearnToastFixture() = default;

QString LearnToastFixture::artifactsDir() const { return QStringLiteral(APP_ARTIFACTS_DIR); }

QObject* LearnToastFixture::presenter() const {
  QQmlEngine::setObjectOwnership(&world_->toasts, QQmlEngine::CppOwnership);
  return &world_->toasts;
}

void LearnToastFixture::learn(const QString& before, const QString& after) {
  for (const QVariant& toast : world_->toasts.toasts()) world_->toasts.close(toast.toMap()["id"].toInt());
  if (world_->learning) world_->learning->dispose();
  world_->learning = world_->build();
  const Text dictated = toText(before.toStdString());
  LearningObservation observation;
  observation.focusKey = U"gedit:note";
  observation.snapshotText = dictated;
  observation.ownedRanges = {{0, static_cast<std::int64_t>(dictated.size())}};
  world_->learning->evaluateSnapshot(observation, toText(after.toStdString()), "stability");
  world_->tasks.spawn([learning = world_->learning]() -> QCoro::Task<> {
    co_await learning->flushCandidates(true, "session_end");
  });
}

QStringList LearnToastFixture::entries() const {
  QStringList out;
  for (const PersonalDictionaryEntry& entry : world_->dictionary.entries) {
    out.append(QString::fromStdString(toUtf8(entry->misspelledText) + ">" + toUtf8(entry->correctText)));
  }
  return out;
}
