#include "app/tests/qml/history_screen_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <set>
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
#include "app/history/session_details_model.h"
#include "app/macros/dareduziv_rating_lookup.h"
#include "app/ratings/session_rating_dialogs.h"
#include "app/shell/routing/app_router.h"
#include "app/shell/search/page_search_dialogs.h"
#include "app/tests/macros/fakes/kept_toasts.h"
#include "app/tests/ratings/fakes/stored_feedback.h"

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

DareduzivSession sessionAt(const char* id, std::int64_t start, const char* transcript, std::int64_t durationMs,
                           std::int64_t words, std::optional<DareduzivSentiment> sentiment = std::nullopt) {
  return DareduzivSession({.sessionId = toText(id), .transcript = toText(transcript),
                           .timestamp = TimePoint::local(start * 1000000LL), .durationMs = durationMs,
                           .wordCount = words, .sentiment = sentiment});
}

}  // namespace

struct HistoryScreenFixture::World {
  World() {
    setenv("TZ", "UTC", 1), tzset();
    searchDialogs->setHistory([this] { return screen->showSearch(); });
    screen->attach(HistoryScreenServices{
        .scheduler = &scheduler,
        .logging = &logging,
        .snackbar = &snackbar,
        .lookup = &lookup,
        .ratingDialogs = &dialogs,
        .push = [this](const std::string& location, std::any extra) { note(location, extra); },
        .routeSession = [] { return std::optional<HistorySearchHit>(); },
        .openSearch = [this] { openSearch(); },
    });
  }
  void note(const std::string& location, const std::any& extra) {
    const auto* hit = std::any_cast<HistorySearchHit>(&extra);
    pushed << QString::fromStdString(location) + "|" +
                  (hit != nullptr ? QString::fromStdU32String((*hit)->query) : QString());
  }
  // The shell's history search over this page's dialog, as the program
  // runs it from the page's search control.
  void openSearch() {
    tasks.spawn([this]() -> QCoro::Task<> { co_await search.openHistorySearchResult([] { return true; }); });
  }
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
  test::KeptToasts toasts;
  AppSnackbar snackbar{toasts, logging};
  test::RatingChain chain{logging, snackbar, tasks};
  test::StoredFeedback& feedback = chain.feedback;
  DareduzivRatingLookup& lookup = chain.lookup;
  SessionRatingDialogs& dialogs = chain.dialogs;
  HistoryViewModel history{repo, logging, scheduler, tasks};
  std::unique_ptr<HistoryScreenModel> screen =
      std::make_unique<HistoryScreenModel>(history, clock, tasks, [](const std::string&, const std::string&) {});
  std::vector<std::unique_ptr<SessionDetailsModel>> details;
  QStringList pushed;
  std::shared_ptr<PageSearchDialogs> searchDialogs = std::make_shared<PageSearchDialogs>();
  ShellSearchHandlers search{ShellSearchDeps{
      .dialogs = searchDialogs,
      .navigate = [](const std::string&, std::any) {},
      .push = [this](const std::string& location, std::any extra) { note(location, extra); },
      .selectDictionaryEntry = [](const std::string&, DictionarySearchChoice) {},
  }};
};

HistoryScreenFixture::HistoryScreenFixture() = default;
HistoryScreenFixture::~HistoryScreenFixture() = default;

QString HistoryScreenFixture::artifactsDir() const { return QStringLiteral(APP_ARTIFACTS_DIR); }

QObject* HistoryScreenFixture::newScreen() {
  world_.reset();
  world_ = std::make_unique<World>();
  QQmlEngine::setObjectOwnership(world_->screen.get(), QQmlEngine::CppOwnership);
  QQmlEngine::setObjectOwnership(&world_->dialogs, QQmlEngine::CppOwnership);
  return world_->screen.get();
}

void HistoryScreenFixture::answer(int count, int firstDaysBack, int total) {
  std::vector<DareduzivSession> sessions;
  const char* notes[] = {"Patient seen for follow-up of hypertension; blood pressure improved on the new dose.",
                         "Left knee pain after a fall, <b>no</b> swelling; X-ray ordered.",
                         "Refill of metformin 500 mg twice daily."};
  for (int i = 0; i < count; ++i) {
    const std::int64_t start = kWednesday - std::int64_t{firstDaysBack + i} * 86400 - 3600 * (i % 3);
    sessions.push_back(sessionAt(("s" + std::to_string(firstDaysBack + i)).c_str(), start, notes[i % 3],
                                 45000 + i * 1000, 12 + i));
  }
  if (auto* reply = world_->repo.next()) reply->set(DareduzivPage({.sessions = std::move(sessions), .total = total}));
}

void HistoryScreenFixture::answerCards() {
  std::vector<DareduzivSession> sessions{
      sessionAt("recent", kWednesday - 60, "Knee pain after a fall; no swelling. Knee X-ray ordered.", 61500, 11),
      sessionAt("rated", kWednesday - 3 * 3600, "Refill of metformin 500 mg twice daily.", 45000, 7,
                DareduzivSentiment::positive),
      sessionAt("plain", kWednesday - 86400, "Patient seen for follow-up of hypertension.", 125000, 6)};
  if (auto* reply = world_->repo.next()) reply->set(DareduzivPage({.sessions = std::move(sessions), .total = 3}));
}

void HistoryScreenFixture::answerTranscripts(const QStringList& transcripts) {
  std::vector<DareduzivSession> sessions;
  for (qsizetype i = 0; i < transcripts.size(); ++i) {
    const std::string id = "t" + std::to_string(i);
    const std::string transcript = transcripts[i].toStdString();
    sessions.push_back(sessionAt(id.c_str(), kWednesday - (i + 1) * 86400, transcript.c_str(), 60000, 40));
  }
  const auto total = static_cast<std::int64_t>(sessions.size());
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

QStringList HistoryScreenFixture::pushed() const { return world_->pushed; }

QStringList HistoryScreenFixture::snackbars() const {
  QStringList out;
  for (const std::string& shown : world_->toasts.shown) out << QString::fromStdString(shown);
  return out;
}

void HistoryScreenFixture::storeRating(const QString& sessionId, const QString& sentiment, const QString& resolution) {
  std::optional<Text> kept;
  if (!resolution.isEmpty()) kept = resolution.toStdU32String();
  world_->feedback.stored.insert_or_assign(
      sessionId.toStdU32String(),
      DareduzivRating({.sessionId = sessionId.toStdU32String(),
                       .sentiment = sentiment == "positive" ? DareduzivSentiment::positive : DareduzivSentiment::negative,
                       .resolution = std::move(kept)}));
}

void HistoryScreenFixture::failRatingRead(const QString& sessionId) {
  world_->feedback.failing.insert(sessionId.toStdU32String());
}

QObject* HistoryScreenFixture::details(const QString& transcript, const QString& query) {
  std::optional<Text> marked;
  if (!query.isEmpty()) marked = query.toStdU32String();
  world_->details.push_back(std::make_unique<SessionDetailsModel>(
      sessionAt("d1", 1741737600 + 300, transcript.toStdString().c_str(), 61500, 1), std::move(marked),
      world_->lookup, world_->snackbar, &world_->dialogs));
  QQmlEngine::setObjectOwnership(world_->details.back().get(), QQmlEngine::CppOwnership);
  return world_->details.back().get();
}

QObject* HistoryScreenFixture::ratingDialogs() { return &world_->dialogs; }

QString HistoryScreenFixture::clipboardText() const { return QGuiApplication::clipboard()->text(); }

void HistoryScreenFixture::useRouter(QObject* router) {
  auto* routing = qobject_cast<AppRouter*>(router);
  if (routing == nullptr) return;
  World& world = *world_;
  world.screen->attach(HistoryScreenServices{
      .scheduler = &world.scheduler,
      .logging = &world.logging,
      .snackbar = &world.snackbar,
      .lookup = &world.lookup,
      .ratingDialogs = &world.dialogs,
      .push = [routing](const std::string& location, std::any extra) { routing->push(location, std::move(extra)); },
      .routeSession = [routing]() -> std::optional<HistorySearchHit> {
        const RouteMatch* match = routing->currentMatch();
        if (match == nullptr || !match->session) return std::nullopt;
        return HistorySearchHit({.session = *match->session, .query = match->highlightQuery.value_or(Text())});
      },
      // The shell's own search shortcuts run the search there.
      .openSearch = {},
  });
}
