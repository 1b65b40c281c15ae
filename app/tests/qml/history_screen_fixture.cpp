#include "app/tests/qml/history_screen_fixture.h"

#include <QQmlEngine>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "app/core/logging/log_record.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/engine_link/one_shot.h"
#include "app/history/history_formats.h"
#include "app/history/history_screen_model.h"
#include "app/history/history_week_picker.h"

namespace {

using namespace app;

constexpr std::int64_t kWednesday = 1741791600;  // 2025-03-12 15:00 UTC

class WednesdayClock final : public WallClock {
 public:
  TimePoint now() const override { return TimePoint::local(kWednesday * 1000000LL); }
};

class HeldPages final : public HistoryRepo {
 public:
  QCoro::Task<Outcome<DareduzivPage>> listDareduzivs(std::int64_t, std::int64_t) override {
    const OneShot<Outcome<DareduzivPage>> reply = replies.emplace_back();
    auto waiting = reply.wait();
    co_return co_await waiting;
  }
  QCoro::Task<Outcome<Unit>> saveDareduziv(DareduzivSession) override { co_return Unit{}; }
  OneShot<Outcome<DareduzivPage>>* next() {
    for (OneShot<Outcome<DareduzivPage>>& reply : replies) {
      if (!reply.isSet()) return &reply;
    }
    return nullptr;
  }
  std::deque<OneShot<Outcome<DareduzivPage>>> replies;
};

}  // namespace

struct HistoryScreenFixture::World {
  World() { setenv("TZ", "UTC", 1), tzset(); }
  ~World() {
    screen.reset();
    for (auto& reply : repo.replies) reply.set(makeFailure<NetworkFailure>("gone"));
  }
  LogFacility facility{[] { return std::chrono::system_clock::time_point{}; }};
  LoggingService logging{facility};
  HeldPages repo;
  QtScheduler scheduler;
  DetachedTasks tasks;
  WednesdayClock clock;
  HistoryViewModel history{repo, logging, scheduler, tasks};
  std::unique_ptr<HistoryScreenModel> screen =
      std::make_unique<HistoryScreenModel>(history, clock, tasks, [](const std::string&, const std::string&) {});
};

HistoryScreenFixture::HistoryScreenFixture() = default;
HistoryScreenFixture::~HistoryScreenFixture() = default;

QString HistoryScreenFixture::artifactsDir() const { return QStringLiteral(APP_ARTIFACTS_DIR); }

QObject* HistoryScreenFixture::newScreen() {
  world_.reset();
  world_ = std::make_unique<World>();
  QQmlEngine::setObjectOwnership(world_->screen.get(), QQmlEngine::CppOwnership);
  return world_->screen.get();
}

void HistoryScreenFixture::answer(int count, int firstDaysBack, int total) {
  std::vector<DareduzivSession> sessions;
  const char* notes[] = {"Patient seen for follow-up of hypertension; blood pressure improved on the new dose.",
                         "Left knee pain after a fall, <b>no</b> swelling; X-ray ordered.",
                         "Refill of metformin 500 mg twice daily."};
  for (int i = 0; i < count; ++i) {
    const std::int64_t start = kWednesday - std::int64_t{firstDaysBack + i} * 86400 - 3600 * (i % 3);
    sessions.emplace_back(DareduzivSessionFields{.sessionId = toText("s" + std::to_string(firstDaysBack + i)),
                                                 .transcript = toText(notes[i % 3]),
                                                 .timestamp = TimePoint::local(start * 1000000LL),
                                                 .durationMs = 45000 + i * 1000,
                                                 .wordCount = 12 + i});
  }
  if (auto* reply = world_->repo.next()) reply->set(DareduzivPage({.sessions = std::move(sessions), .total = total}));
}

void HistoryScreenFixture::fail(const QString& message) {
  if (auto* reply = world_->repo.next()) reply->set(makeFailure<NetworkFailure>(message.toStdString()));
}

int HistoryScreenFixture::asks() const { return static_cast<int>(world_->repo.replies.size()); }

void HistoryScreenFixture::filterToAnOldWeek() {
  world_->tasks.spawn([this]() -> QCoro::Task<> {
    const HistoryDateFilter filter =
        pickedWeekFilter(WeekPickerState(localMidnight(QDate(2025, 2, 3)), QDate(2025, 3, 12)).result());
    co_await world_->history.setDateFilter(filter);
  });
}
