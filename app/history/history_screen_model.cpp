/*
 * Turns the history state into the strings and the flat item list that QML shows, and opens and
 * closes the screen's dialogs. A state change runs rebuildItems and then emits changed(); the
 * items are cached, while the texts are worked out from the state at each call. The week picker
 * and the search are owned here while open, and their pointers are null again before a close emits
 * dialogsChanged(). Detached tasks can outlive the object, so setFilter and the paging check the
 * shared alive_ flag.
 */
#include "app/history/history_screen_model.h"

#include <stdexcept>
#include <utility>

#include <QQmlEngine>
#include <QVariantMap>

#include "app/history/history_formats.h"
#include "app/history/history_search_dialog_model.h"
#include "app/history/history_week_picker.h"
#include "app/history/session_details_model.h"
#include "app/history/week_picker_model.h"
#include "app/ratings/session_rating_dialogs.h"
#include "app/shell/routing/app_routes.h"

namespace app {

// Cuts at the last blank within the first 320 code points if it lies at 160 or later, else hard at
// 320. With the last blank at 310 the preview has 310; with it at 120 it has 320, so one very long
// word does not shrink the preview too far.
Text truncatePreview(TextView transcript) {
  constexpr std::size_t kLimit = 320;
  constexpr std::size_t kBlankFrom = 160;
  if (transcript.size() <= kLimit) return Text(transcript);
  const TextView head = transcript.substr(0, kLimit);
  const std::size_t blank = head.find_last_of(U' ');
  if (blank != TextView::npos && blank >= kBlankFrom) return Text(head.substr(0, blank));
  return Text(head);
}

namespace {

// The card's preview: a transcript cut to its preview ends in an ellipsis,
// so that the cut is never read as the dictation's own end.
QString cardPreview(TextView transcript) {
  const Text preview = truncatePreview(transcript);
  QString shown = QString::fromStdU32String(preview);
  if (preview.size() < transcript.size()) shown += QChar(0x2026);
  return shown;
}

// The "Just now" rule: under 2 whole minutes, a start in the future too.
bool isRecent(TimePoint start, TimePoint now) {
  // Compared with the formatted text, so that flag and label agree; a changed wording in
  // formatSessionTime must be changed here too.
  return formatSessionTime(start, now) == QStringLiteral("Just now");
}

std::optional<DareduzivSession> findSession(const HistoryState& state, const Text& id) {
  for (const HistoryDayGroup& group : state->dayGroups) {
    for (const DareduzivSession& session : group->sessions) {
      if (session->sessionId == id) return session;
    }
  }
  return std::nullopt;
}

}  // namespace

HistoryScreenModel::~HistoryScreenModel() {
  *alive_ = false;
  // The search waiting for the dialog ends without a choice.
  if (searchPicked_) std::exchange(searchPicked_, std::nullopt)->set(std::nullopt);
}

// HistoryPaging learns of a failure only through an exception, so the load callback turns the
// message that loadMore reports into one. The first rebuildItems runs before any change, so
// sessions already there are not marked new; later ones run before changed(), so that readers see
// the new items.
HistoryScreenModel::HistoryScreenModel(HistoryViewModel& history, const WallClock& clock, DetachedTasks& tasks,
                                       HistoryPaging::ShowError showError, QObject* parent)
    : QObject(parent), history_(history), clock_(clock),
      paging_(
          [this]() -> QCoro::Task<> {
            std::optional<QString> failed;
            QCoro::Task<> loading = history_.loadMore([&failed](const QString& message) { failed = message; });
            co_await std::move(loading);
            if (failed) throw std::runtime_error(failed->toStdString());
          },
          std::move(showError), [alive = alive_] { return *alive; }, tasks),
      tasks_(tasks) {
  rebuildItems();
  connect(&history_, &HistoryViewModel::stateChanged, this, [this] {
    rebuildItems();
    emit changed();
  });
}

// The order of the tests matters: loading hides an error, and an error hides the days already
// there. An empty filtered list is `seeking` while the state still seeks the filter's days, and
// `emptyRange` otherwise.
QString HistoryScreenModel::body() const {
  const HistoryState& state = history_.state();
  if (state->isLoading) return QStringLiteral("loading");
  if (state->error) return QStringLiteral("error");
  if (state->dayGroups.empty()) return QStringLiteral("empty");
  if (filteredDayGroups(state).empty()) {
    return state->isSeekingDateFilter ? QStringLiteral("seeking") : QStringLiteral("emptyRange");
  }
  return QStringLiteral("list");
}

QString HistoryScreenModel::errorText() const {
  const HistoryState& state = history_.state();
  return state->error ? QString::fromStdU32String(*state->error) : QString();
}

bool HistoryScreenModel::showStats() const {
  const HistoryState& state = history_.state();
  return !state->isLoading && !state->error && !state->dayGroups.empty();
}

QString HistoryScreenModel::dictationsTile() const {
  return formatLoadedCount(loadedSessionCount(history_.state()), history_.state()->totalSessions);
}

QString HistoryScreenModel::wordsTile() const {
  std::int64_t words = 0;
  if (const auto today = dayGroupFor(history_.state(), clock_.now())) {
    for (const DareduzivSession& session : (*today)->sessions) words += session->wordCount;
  }
  return formatWordCount(words);
}

QString HistoryScreenModel::timeTile() const {
  return formatTimeDictating(durationOnDay(history_.state(), clock_.now()));
}

QString HistoryScreenModel::footer() const {
  const HistoryState& state = history_.state();
  if (state->isLoadingMore || state->isSeekingDateFilter) return QStringLiteral("spinner");
  if (state->hasMore) return QStringLiteral("space");
  return QStringLiteral("text");
}

// Meant for the `text` footer, when nothing more is to load. With 40 loaded of a total of 42 it
// tells both numbers; a loaded count equal to or above the total reads as the end.
QString HistoryScreenModel::footerText() const {
  const HistoryState& state = history_.state();
  const std::int64_t loaded = loadedSessionCount(state);
  if (loaded < state->totalSessions) {
    return QStringLiteral("Loaded ") + QString::number(loaded) + QStringLiteral(" of ") +
           QString::number(state->totalSessions);
  }
  return QStringLiteral("End of history");
}

void HistoryScreenModel::rebuildItems() {
  const HistoryState& state = history_.state();
  if (body() != QStringLiteral("list")) {
    // No list is shown: the next one starts afresh and animates nothing.
    items_.clear();
    builtFilter_.reset();
    builtGroups_.reset();
    seen_.clear();
    fresh_.clear();
    firstBuild_ = true;
    return;
  }
  const bool sameFilter = builtFilter_ == state->dateFilter;
  // The same storage under the same filter means that the items still match the days, as when only
  // a loading flag changed. Time labels age meanwhile; refreshTimes sees to those.
  if (sameFilter && builtGroups_ == state->dayGroups.storage() && !items_.isEmpty()) return;
  builtFilter_ = state->dateFilter;
  builtGroups_ = state->dayGroups.storage();
  const List<HistoryDayGroup> visible = filteredDayGroups(state);
  std::set<Text> ids;
  for (const HistoryDayGroup& group : visible) {
    for (const DareduzivSession& session : group->sessions) ids.insert(session->sessionId);
  }
  // Only sessions that appear while the list is shown, under the same
  // filter, are new.
  if (!firstBuild_ && sameFilter) {
    // Compared with the previous build, before seen_ is replaced: with a and b seen and a, b and c
    // visible, c becomes fresh. It stays so until the filter changes or the list goes away.
    for (const Text& id : ids) {
      if (!seen_.contains(id)) fresh_.insert(id);
    }
  } else {
    firstBuild_ = false;
    fresh_.clear();
  }
  seen_ = ids;
  flatten();
}

// Calls flatten directly, since rebuildItems returns early on unchanged days; seen_ and fresh_
// stay as they are.
void HistoryScreenModel::refreshTimes() {
  if (!items_.isEmpty()) flatten();
  emit changed();
}

void HistoryScreenModel::flatten() {
  const List<HistoryDayGroup> visible = filteredDayGroups(history_.state());
  const TimePoint now = clock_.now();
  QVariantList items;
  for (const HistoryDayGroup& group : visible) {
    items << QVariantMap{{QStringLiteral("kind"), QStringLiteral("header")},
                         {QStringLiteral("label"), formatDayLabel(group->day, now)},
                         {QStringLiteral("count"), formatDareduzivCount(static_cast<std::int64_t>(group->sessions.size()))}};
    for (const DareduzivSession& session : group->sessions) {
      items << QVariantMap{{QStringLiteral("kind"), QStringLiteral("session")},
                           {QStringLiteral("id"), QString::fromStdU32String(session->sessionId)},
                           {QStringLiteral("time"), formatSessionTime(session->timestamp, now)},
                           {QStringLiteral("recent"), isRecent(session->timestamp, now)},
                           {QStringLiteral("duration"), formatShortDuration(session->durationMs)},
                           {QStringLiteral("words"), formatWordCount(session->wordCount)},
                           {QStringLiteral("preview"), cardPreview(session->transcript)},
                           {QStringLiteral("rating"), sentimentName(session->sentiment)},
                           {QStringLiteral("isNew"), fresh_.contains(session->sessionId)}};
    }
  }
  items_ = std::move(items);
}

// The kind is told by the label's text alone, so these two literals must match the labels the week
// filters carry; a filter with another label counts as picked.
QString HistoryScreenModel::filterKind() const {
  const std::optional<HistoryDateFilter>& filter = history_.state()->dateFilter;
  if (!filter) return QStringLiteral("all");
  if ((*filter)->label == U"This week") return QStringLiteral("thisWeek");
  if ((*filter)->label == U"Last week") return QStringLiteral("lastWeek");
  return QStringLiteral("picked");
}

QString HistoryScreenModel::pickerLabel() const {
  const std::optional<HistoryDateFilter>& filter = history_.state()->dateFilter;
  return isPickedWeek(filter) ? QString::fromStdU32String((*filter)->label) : QStringLiteral("Pick a week");
}

// Guards the [0] accesses in latestTime and latestTranscript. As groups and sessions run newest
// first, that entry is the latest loaded one, and the date filter plays no part.
bool HistoryScreenModel::hasLatest() const {
  const HistoryState& state = history_.state();
  return state->totalSessions >= 1 && !state->dayGroups.empty() && !state->dayGroups[0]->sessions.empty();
}

QString HistoryScreenModel::latestTime() const {
  if (!hasLatest()) return QString();
  return formatSessionTime(history_.state()->dayGroups[0]->sessions[0]->timestamp, clock_.now());
}

QString HistoryScreenModel::latestTranscript() const {
  if (!hasLatest()) return QString();
  return QString::fromStdU32String(history_.state()->dayGroups[0]->sessions[0]->transcript);
}

QObject* HistoryScreenModel::weekPicker() const { return picker_.get(); }
QObject* HistoryScreenModel::search() const { return search_.get(); }
QObject* HistoryScreenModel::ratingDialogs() const { return services_.ratingDialogs; }

void HistoryScreenModel::attach(HistoryScreenServices services) {
  services_ = std::move(services);
  emit dialogsChanged();
}

void HistoryScreenModel::setFilter(HistoryDateFilter filter) {
  // The flag is copied into the task and tested first, in case the task starts after this object
  // is gone; `this` is used only past that test.
  tasks_.spawn([this, alive = alive_, filter = std::move(filter)]() -> QCoro::Task<> {
    if (!*alive) co_return;
    co_await history_.setDateFilter(filter);
  });
}

void HistoryScreenModel::showThisWeek() { setFilter(thisWeekFilter(clock_.now())); }
void HistoryScreenModel::showLastWeek() { setFilter(lastWeekFilter(clock_.now())); }

void HistoryScreenModel::openWeekPicker() {
  if (picker_) closeWeekPicker(false);
  const std::optional<HistoryDateFilter>& filter = history_.state()->dateFilter;
  std::optional<TimePoint> start;
  if (filter) start = (*filter)->start;
  picker_ = std::make_unique<WeekPickerModel>(start, localDay(clock_.now()));
  // Keeps the QML engine from deleting an object that picker_ owns.
  QQmlEngine::setObjectOwnership(picker_.get(), QQmlEngine::CppOwnership);
  emit dialogsChanged();
}

// The week is read before the picker is given up, and deleteLater lets a call coming from the
// picker's own page return first. Released before the signal, picker_ is already null when QML
// reads weekPicker again.
void HistoryScreenModel::closeWeekPicker(bool chosen) {
  if (!picker_) return;
  const HistoryWeekOption week = picker_->result();
  picker_.release()->deleteLater();
  emit dialogsChanged();
  if (chosen) setFilter(pickedWeekFilter(week));
}

void HistoryScreenModel::closeDialogs() {
  closeWeekPicker(false);
  closeSearch(-1);
}

void HistoryScreenModel::openSearch() {
  if (services_.openSearch) services_.openSearch();
}

QCoro::Task<std::optional<HistorySearchHit>> HistoryScreenModel::showSearch() {
  if (services_.scheduler == nullptr || services_.logging == nullptr || services_.snackbar == nullptr) {
    co_return std::nullopt;
  }
  // A dialog whose page went without closing it: a new one, from the start.
  if (search_) closeSearch(-1);
  search_ = std::make_unique<HistorySearchDialogModel>(history_, clock_, *services_.scheduler, tasks_,
                                                       *services_.logging, *services_.snackbar);
  QQmlEngine::setObjectOwnership(search_.get(), QQmlEngine::CppOwnership);
  // Both copies share one answer: searchPicked_ is set by closeSearch or the destructor, `picked`
  // is awaited here. It is stored before the signal, so a close during it still reaches the
  // waiter.
  const OneShot<std::optional<HistorySearchHit>> picked;
  searchPicked_ = picked;
  emit dialogsChanged();
  // Nothing of the page is touched once the answer came: it may be gone.
  auto answer = picked.wait();
  std::optional<HistorySearchHit> hit = co_await answer;
  co_return hit;
}

void HistoryScreenModel::closeSearch(int chosenHit) {
  if (!search_) return;
  const std::optional<HistorySearchHit> hit = search_->hit(chosenHit);
  search_->close();
  search_.release()->deleteLater();
  emit dialogsChanged();
  // Emptied before it is set, since the waiting coroutine may resume within set and open another
  // search, whose one-shot must not be wiped.
  if (searchPicked_) std::exchange(searchPicked_, std::nullopt)->set(hit);
}

void HistoryScreenModel::openSession(const QString& sessionId) {
  const std::optional<DareduzivSession> session = findSession(history_.state(), sessionId.toStdU32String());
  if (!session || !services_.push) return;
  // The session itself travels with the route; whoever unpacks the std::any must ask for exactly
  // DareduzivSession.
  services_.push(historySessionRoute((*session)->sessionId), std::any(*session));
}

// Builds the model from the session the route carries; null when a needed service is missing or
// the route has none. An empty query is passed as none.
QObject* HistoryScreenModel::openDetails() {
  if (!services_.routeSession || services_.lookup == nullptr || services_.snackbar == nullptr) return nullptr;
  const std::optional<HistorySearchHit> shown = services_.routeSession();
  if (!shown) return nullptr;
  std::optional<Text> query;
  if (!(*shown)->query.empty()) query = (*shown)->query;
  auto* details = new SessionDetailsModel((*shown)->session, std::move(query), *services_.lookup,
                                          *services_.snackbar, services_.ratingDialogs);
  // No pointer is kept here, so the engine is given the object and deletes it once nothing in QML
  // refers to it.
  QQmlEngine::setObjectOwnership(details, QQmlEngine::JavaScriptOwnership);
  return details;
}

}  // namespace app
