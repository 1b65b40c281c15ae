#include "app/history/history_view_model.h"

#include <stdexcept>
#include <utility>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/engine_link/one_shot.h"

namespace app {
namespace {

constexpr std::string_view kTag = "HistoryViewModel";

std::vector<DareduzivSession> sessionsOf(const DareduzivPage& page) {
  return std::vector<DareduzivSession>(page->sessions.begin(), page->sessions.end());
}

}  // namespace

HistoryViewModel::HistoryViewModel(HistoryRepo& repo, LoggingService& logging, Scheduler& scheduler,
                                   DetachedTasks& tasks, QObject* parent)
    : QObject(parent), repo_(repo), logging_(logging), scheduler_(scheduler), tasks_(tasks) {
  scheduler_.after(std::chrono::milliseconds(0), [this, alive = std::weak_ptr<bool>(alive_)] {
    const std::shared_ptr<bool> a = alive.lock();
    if (!a || !*a) return;
    tasks_.spawn([this]() -> QCoro::Task<> { co_await load(true); });
  });
}

HistoryViewModel::~HistoryViewModel() { dispose(); }

void HistoryViewModel::dispose() { *alive_ = false; }

void HistoryViewModel::clear() {
  ++loadGeneration_;
  ++filterGeneration_;
  setState(HistoryStateFields{.isLoading = true});
}

void HistoryViewModel::setState(HistoryStateFields fields) {
  state_ = HistoryState(std::move(fields));
  emit stateChanged();
}

QCoro::Task<> HistoryViewModel::pause(std::chrono::milliseconds delay) {
  const OneShot<bool> done;
  scheduler_.after(delay, [done] { done.set(true); });
  auto waited = done.wait();
  co_await waited;
}

QCoro::Task<> HistoryViewModel::load(bool showLoading) {
  if (!alive()) co_return;
  const std::shared_ptr<bool> alive = alive_;
  // Older pages and a running seek are dropped from here on.
  const std::uint64_t generation = ++loadGeneration_;
  ++filterGeneration_;
  if (showLoading) {
    HistoryStateFields next = state_.fields();
    next.isLoading = true;
    next.error.reset();
    setState(std::move(next));
  }
  QCoro::Task<Outcome<DareduzivPage>> reading = repo_.listDareduzivs(kPageSize, 0);
  const Outcome<DareduzivPage> page = co_await std::move(reading);
  if (!*alive || generation != loadGeneration_) co_return;
  if (!page.ok()) {
    HistoryStateFields next = state_.fields();
    next.isLoading = false;
    // The requests this load dropped are no longer under way.
    next.isLoadingMore = false;
    next.isSeekingDateFilter = false;
    next.error = page.failure().message();
    setState(std::move(next));
    co_return;
  }
  const std::vector<DareduzivSession> sessions = sessionsOf(page.value());
  // The list the next pages' offsets counted goes: a page asked for during
  // this load (a refresh shows no loading state, so more may be asked for)
  // is dropped when it comes, not merged past a gap.
  ++loadGeneration_;
  HistoryStateFields next = state_.fields();
  next.isLoading = false;
  next.isLoadingMore = false;
  next.isSeekingDateFilter = false;
  next.dayGroups = groupSessionsByDay(sessions);
  next.totalSessions = page.value()->total;
  next.hasMore = static_cast<std::int64_t>(sessions.size()) < page.value()->total;
  next.error.reset();
  setState(std::move(next));
  if (state_->dateFilter) co_await seekFilter(filterGeneration_);
}

void HistoryViewModel::refresh() {
  const bool showLoading = state_->dayGroups.empty();
  tasks_.spawn([this, showLoading, alive = alive_]() -> QCoro::Task<> {
    if (!*alive) co_return;
    co_await load(showLoading);
  });
}

QCoro::Task<HistoryViewModel::PageResult> HistoryViewModel::loadNextPage(
    std::int64_t limit, std::function<void(const QString&)> onError) {
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t generation = loadGeneration_;
  const std::int64_t offset = loadedSessionCount(state_);
  QCoro::Task<Outcome<DareduzivPage>> reading = repo_.listDareduzivs(limit, offset);
  const Outcome<DareduzivPage> page = co_await std::move(reading);
  if (!*alive) co_return PageResult::failed;
  // A load since the request replaced the list this offset counted.
  if (generation != loadGeneration_) co_return PageResult::stale;
  if (!page.ok()) {
    const QString message = QString::fromStdU32String(page.failure().message());
    logging_.warning("History loadMore failed", kTag,
                     {.code = {}, .context = {}, .data = {},
                      .error = std::make_exception_ptr(std::runtime_error(message.toStdString())), .stackTrace = {}});
    if (onError) onError(message);
    co_return PageResult::failed;
  }
  const std::vector<DareduzivSession> sessions = sessionsOf(page.value());
  HistoryStateFields next = state_.fields();
  next.isLoadingMore = false;
  next.dayGroups = mergePage(state_->dayGroups, sessions);
  next.totalSessions = page.value()->total;
  const std::int64_t loaded = loadedSessionCount(HistoryState(next));
  next.hasMore = !sessions.empty() && loaded < page.value()->total;
  setState(std::move(next));
  co_return PageResult::merged;
}

QCoro::Task<> HistoryViewModel::loadMore(std::function<void(const QString&)> onError) {
  if (!alive() || state_->isLoading || state_->isLoadingMore || state_->isSeekingDateFilter || !state_->hasMore) {
    co_return;
  }
  const std::shared_ptr<bool> alive = alive_;
  HistoryStateFields next = state_.fields();
  next.isLoadingMore = true;
  setState(std::move(next));
  QCoro::Task<PageResult> fetching = loadNextPage(kPageSize, std::move(onError));
  const PageResult result = co_await std::move(fetching);
  // A stale page leaves the flag to the load that dropped it.
  if (result == PageResult::failed && *alive) {
    HistoryStateFields cleared = state_.fields();
    cleared.isLoadingMore = false;
    setState(std::move(cleared));
  }
}

QCoro::Task<> HistoryViewModel::setDateFilter(HistoryDateFilter filter) {
  const std::uint64_t token = ++filterGeneration_;
  HistoryStateFields next = state_.fields();
  next.selectedDate = filter->start;
  next.dateFilter = std::move(filter);
  setState(std::move(next));
  co_await seekFilter(token);
}

void HistoryViewModel::clearDateFilter() {
  ++filterGeneration_;
  HistoryStateFields next = state_.fields();
  next.isSeekingDateFilter = false;
  next.dateFilter.reset();
  setState(std::move(next));
}

QCoro::Task<> HistoryViewModel::seekFilter(std::uint64_t token) {
  const std::shared_ptr<bool> alive = alive_;
  const auto finish = [this] {
    HistoryStateFields next = state_.fields();
    next.isSeekingDateFilter = false;
    setState(std::move(next));
  };
  if (!current(token) || !state_->dateFilter) co_return;
  if (coversFilter(state_)) {
    if (state_->isSeekingDateFilter) finish();
    co_return;
  }
  HistoryStateFields seeking = state_.fields();
  seeking.isSeekingDateFilter = true;
  setState(std::move(seeking));
  while (*alive && current(token) && state_->isLoadingMore) {
    QCoro::Task<> waiting = pause(std::chrono::milliseconds(20));
    co_await std::move(waiting);
  }
  if (!*alive || !current(token)) co_return;
  while (*alive && current(token)) {
    if (!state_->dateFilter || coversFilter(state_) || !state_->hasMore) break;
    QCoro::Task<PageResult> fetching = loadNextPage(kSeekPageSize, {});
    const PageResult result = co_await std::move(fetching);
    if (!*alive || !current(token) || result == PageResult::stale) co_return;
    if (result == PageResult::failed) {
      finish();
      co_return;
    }
    QCoro::Task<> yielding = pause(std::chrono::milliseconds(0));
    co_await std::move(yielding);
  }
  if (!*alive || !current(token)) co_return;
  finish();
}

}  // namespace app
