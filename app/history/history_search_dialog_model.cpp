/*
 * Feeds the search dialog from two sources, the search view model's state and the history's own,
 * and passes typing, scrolling and the older-history control on as detached tasks. A task or timer
 * may run after the dialog closed or was destroyed, so the callbacks hold alive_ and test it
 * before they touch a member. shown_ goes false in close() and does not come back, so a closed
 * model cannot be used again.
 */
#include "app/history/history_search_dialog_model.h"

#include <QVariantMap>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/history/history_formats.h"
#include "app/history/history_view_model.h"
#include "app/shell/controls/app_snackbar.h"

namespace app {

HistorySearchDialogModel::HistorySearchDialogModel(HistoryViewModel& history, const WallClock& clock,
                                                   Scheduler& scheduler, DetachedTasks& tasks, LoggingService& logging,
                                                   AppSnackbar& snackbar, QObject* parent)
    : QObject(parent), history_(history), clock_(clock), tasks_(tasks), snackbar_(snackbar),
      vm_(history, scheduler, tasks, logging), scheduler_(scheduler) {
  vm_.setChangeListener([this] { emit changed(); });
  // busy() and canSearchOlder() read the history's state too, so its changes must refresh the page
  // as well.
  connect(&history_, &HistoryViewModel::stateChanged, this, &HistorySearchDialogModel::changed);
}

// alive_ is turned off first for callbacks still waiting, and the listener is cleared before
// dispose() so that no change is emitted from an object being destroyed.
HistorySearchDialogModel::~HistorySearchDialogModel() {
  *alive_ = false;
  vm_.setChangeListener({});
  vm_.dispose();
}

QString HistorySearchDialogModel::body() const {
  const HistorySearchState& state = vm_.state();
  if (state->query.empty()) return QStringLiteral("hint");
  if (!state->indexWarm) return QStringLiteral("warming");
  // Without hits but still busy the list stays up, so that "none" is not shown while matches may
  // still arrive.
  if (!state->hits.empty() || busy()) return QStringLiteral("list");
  return QStringLiteral("none");
}

QVariantList HistorySearchDialogModel::hits() const {
  QVariantList out;
  const TimePoint now = clock_.now();
  for (const HistorySearchHit& hit : vm_.state()->hits) {
    const QDateTime start = localDateTime(hit->session->timestamp);
    out << QVariantMap{
        {QStringLiteral("id"), QString::fromStdU32String(hit->session->sessionId)},
        {QStringLiteral("title"), monthAbbreviation(start.date().month()) + QLatin1Char(' ') +
                                      QString::number(start.date().day()) + QStringLiteral(" \u00b7 ") +
                                      formatSessionTime(hit->session->timestamp, now)},
        {QStringLiteral("snippet"), QString::fromStdU32String(hit->snippet)}};
  }
  return out;
}

bool HistorySearchDialogModel::busy() const {
  return history_.state()->isLoadingMore || vm_.state()->isExpandingCorpus;
}

bool HistorySearchDialogModel::canSearchOlder() const {
  // More can lie in three places: sessions loaded but not indexed, pages the history has not
  // loaded, and indexed entries the cursor has not reached.
  return vm_.state()->hasPendingIndex || history_.state()->hasMore || vm_.state()->cursorHasMore;
}

QString HistorySearchDialogModel::noneText() const {
  return canSearchOlder() ? QStringLiteral("No matches yet.") : QStringLiteral("No matches in history");
}

HistorySearchVm::OnError HistorySearchDialogModel::showErrorIfShown() {
  // shown_ is read when the error arrives, not when the callback is made.
  return [this, alive = std::weak_ptr<bool>(alive_)](const Text& message) {
    const auto a = alive.lock();
    if (!a || !*a || !shown_) return;
    snackbar_.showError(toUtf8(message));
  };
}

void HistorySearchDialogModel::typed(const QString& text) {
  if (!shown_) return;
  // Timers are not cancelled, they find their number outdated: with "a" at 0 ms and "ab" at 100
  // ms, the timer at 220 ms holds 1 against 2 and returns, and the one at 320 ms searches "ab".
  const std::uint64_t mine = ++typing_;
  scheduler_.after(std::chrono::milliseconds(kTypingPauseMs),
                   [this, alive = std::weak_ptr<bool>(alive_), mine, query = text.trimmed().toStdU32String()] {
                     const auto a = alive.lock();
                     if (!a || !*a || !shown_ || mine != typing_) return;
                     tasks_.spawn([this, a, query, onError = showErrorIfShown()]() -> QCoro::Task<> {
                       if (!*a) co_return;
                       co_await vm_.search(query, onError);
                     });
                   });
}

void HistorySearchDialogModel::loadMoreOnScroll(double maxExtent, double position) {
  // shown_ is tested first because the view model's check also disarms its scroll trigger.
  if (!shown_ || !vm_.shouldLoadMoreOnScroll(maxExtent, position)) return;
  tasks_.spawn([this, a = alive_, onError = showErrorIfShown()]() -> QCoro::Task<> {
    if (!*a) co_return;
    co_await vm_.loadMoreHits(onError);
  });
}

void HistorySearchDialogModel::searchOlderHistory() {
  if (!shown_) return;
  tasks_.spawn([this, a = alive_, onError = showErrorIfShown()]() -> QCoro::Task<> {
    if (!*a) co_return;
    co_await vm_.searchOlderHistory(onError);
  });
}

std::optional<HistorySearchHit> HistorySearchDialogModel::hit(int index) const {
  const List<HistorySearchHit>& hits = vm_.state()->hits;
  if (index < 0 || static_cast<std::size_t>(index) >= hits.size()) return std::nullopt;
  return hits[static_cast<std::size_t>(index)];
}

void HistorySearchDialogModel::close() {
  shown_ = false;
  // Outdates the number held by a timer still waiting.
  ++typing_;
  vm_.dispose();
}

}  // namespace app
