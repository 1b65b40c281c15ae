#include "app/history/history_screen_model.h"

#include <stdexcept>

#include <QVariantMap>

#include "app/history/history_formats.h"

namespace app {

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
          std::move(showError), [alive = alive_] { return *alive; }, tasks) {
  rebuildItems();
  connect(&history_, &HistoryViewModel::stateChanged, this, [this] {
    rebuildItems();
    emit changed();
  });
}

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
    for (const Text& id : ids) {
      if (!seen_.contains(id)) fresh_.insert(id);
    }
  } else {
    firstBuild_ = false;
    fresh_.clear();
  }
  seen_ = ids;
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
                           {QStringLiteral("duration"), formatShortDuration(session->durationMs)},
                           {QStringLiteral("words"), formatWordCount(session->wordCount)},
                           {QStringLiteral("transcript"), QString::fromStdU32String(session->transcript)},
                           {QStringLiteral("isNew"), fresh_.contains(session->sessionId)}};
    }
  }
  items_ = std::move(items);
}

}  // namespace app
