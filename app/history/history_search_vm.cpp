/*
 * Runs the search over a corpus that grows on demand. A bootstrap indexes a first batch and queues
 * the other loaded sessions in pending_; a search scans the index with a cursor; when that is used
 * up, a pending chunk is indexed and, if needed, the next history page is loaded. Every search
 * raises generation_, and work that had to wait compares its token, alive_ and disposed_ before it
 * adds results. State is replaced as a whole through setState().
 */
#include "app/history/history_search_vm.h"

#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/history/history_view_model.h"
#include "base/failure.h"

namespace app {
namespace {

constexpr std::string_view kTag = "HistorySearchVm";

std::vector<DareduzivSession> sessionsOf(const List<HistoryDayGroup>& groups) {
  std::vector<DareduzivSession> out;
  for (const HistoryDayGroup& group : groups) out.insert(out.end(), group->sessions.begin(), group->sessions.end());
  return out;
}

List<HistorySearchHit> joined(const List<HistorySearchHit>& before, const List<HistorySearchHit>& more) {
  std::vector<HistorySearchHit> out(before.begin(), before.end());
  out.insert(out.end(), more.begin(), more.end());
  return List<HistorySearchHit>(std::move(out));
}

}  // namespace

HistorySearchVm::HistorySearchVm(HistoryViewModel& history, Scheduler& scheduler, DetachedTasks& tasks,
                                 LoggingService& logging)
    : history_(history), logging_(logging), index_(scheduler) {
  // The bootstrap waits for a later turn of the loop, so the owner can finish its constructor and
  // set its listener first.
  scheduler.after(std::chrono::milliseconds(0), [this, alive = std::weak_ptr<bool>(alive_), &tasks] {
    const auto a = alive.lock();
    if (!a || !*a || disposed_) return;
    tasks.spawn([this, a]() -> QCoro::Task<> {
      if (!*a) co_return;
      co_await ensureIndexed();
    });
  });
}

HistorySearchVm::~HistorySearchVm() {
  *alive_ = false;
  dispose();
  // Whoever waits on the shared bootstrap goes on.
  if (bootstrap_) bootstrap_->set(false);
}

// The listener runs inside this call, so callers build on state_ afresh afterwards and not on
// fields copied earlier.
void HistorySearchVm::setState(HistorySearchStateFields fields) {
  state_ = HistorySearchState(std::move(fields));
  if (changed_) changed_();
}

// The first caller runs the bootstrap and later ones wait for its end without learning its result.
// bootstrap_ stays set, so it runs once, even when it failed.
QCoro::Task<> HistorySearchVm::ensureIndexed() {
  if (disposed_) co_return;
  if (bootstrap_) {
    // A local copy, since the member may be gone when the wait ends.
    const OneShot<bool> running = *bootstrap_;
    auto ended = running.wait();
    co_await ended;
    co_return;
  }
  const OneShot<bool> done;
  bootstrap_ = done;
  try {
    QCoro::Task<> booting = bootstrap();
    co_await std::move(booting);
  } catch (...) {
    // Waiters are released before the error goes on, or they would hang.
    done.set(false);
    throw;
  }
  done.set(true);
}

QCoro::Task<> HistorySearchVm::bootstrap() {
  const std::shared_ptr<bool> alive = alive_;
  const HistoryState history = history_.state();
  const std::vector<DareduzivSession> loaded = sessionsOf(history->dayGroups);
  std::vector<DareduzivSession> first;
  if (history->dateFilter) {
    // With a date filter all its loaded sessions are indexed at once, whatever their number,
    // because a search lists that range first.
    first = sessionsOf(filteredDayGroups(history));
  } else {
    first.assign(loaded.begin(), loaded.begin() + static_cast<std::ptrdiff_t>(std::min(loaded.size(), kFirstBatch)));
  }
  QCoro::Task<Outcome<Unit>> indexing = indexBatch(std::move(first));
  const Outcome<Unit> indexed = co_await std::move(indexing);
  if (!*alive || disposed_) co_return;
  // Copied after the wait, because the query may have been typed meanwhile.
  HistorySearchStateFields next = state_.fields();
  // Set after a failure too; otherwise the dialog would stay at "warming".
  next.indexWarm = true;
  if (!indexed.ok()) {
    logging_.warning("History search bootstrap failed: " + toUtf8(indexed.failure().message()), kTag, {});
    next.errorMessage = indexed.failure().message();
    setState(std::move(next));
  } else {
    // The whole list can be passed, as queue() leaves out what the first batch already indexed.
    queue(loaded);
    next.hasPendingIndex = !pending_.empty();
    next.errorMessage.reset();
    setState(std::move(next));
  }
  // The user typed before the index was ready.
  if (!state_->query.empty()) {
    QCoro::Task<> searching = search(state_->query);
    co_await std::move(searching);
  }
}

// Turns a thrown error into a failure the callers can branch on. Chunks added before the error
// remain in the index.
QCoro::Task<Outcome<Unit>> HistorySearchVm::indexBatch(std::vector<DareduzivSession> sessions) {
  if (sessions.empty()) co_return Unit{};
  std::exception_ptr error;
  try {
    QCoro::Task<> adding = index_.addSessions(std::move(sessions));
    co_await std::move(adding);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return Unit{};
  logging_.warning("Failed to index history sessions for search", kTag,
                   {.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
  co_return makeFailure<UnknownFailure>("Failed to prepare history search: " + base::failure_message(error));
}

// Can be given the full loaded list again and again: with A and B indexed and C waiting, passing
// A, B, C and D appends D.
void HistorySearchVm::queue(const std::vector<DareduzivSession>& sessions) {
  for (const DareduzivSession& session : sessions) {
    if (index_.holds(session->sessionId)) continue;
    const bool queued = std::any_of(pending_.begin(), pending_.end(), [&](const DareduzivSession& waiting) {
      return waiting->sessionId == session->sessionId;
    });
    if (!queued) pending_.push_back(session);
  }
}

QCoro::Task<> HistorySearchVm::search(Text query, OnError onError) {
  // Raised before anything else, so that clearing the query also outdates an expansion still under
  // way.
  const std::uint64_t token = ++generation_;
  if (!alive()) co_return;
  const std::shared_ptr<bool> alive = alive_;
  HistorySearchStateFields next = state_.fields();
  next.query = query;
  next.errorMessage.reset();
  if (query.empty()) {
    cursor_.reset();
    next.hits = {};
    next.cursorHasMore = false;
    setState(std::move(next));
    co_return;
  }
  setState(std::move(next));
  // The query is already in the state, where the bootstrap finds it and searches once the index is
  // ready.
  if (!state_->indexWarm) co_return;
  const HistoryState history = history_.state();
  std::optional<TimePoint> start;
  std::optional<TimePoint> end;
  if (history->dateFilter) {
    start = (*history->dateFilter)->start;
    end = (*history->dateFilter)->end;
  }
  HistorySearchCursor cursor(index_, query, start, end);
  const HistorySearchPage page = cursor.nextPage();
  if (!*alive || disposed_ || token != generation_) co_return;
  // The scan used a local cursor, which takes over here after the token check, so that cursor_ and
  // the hits set below belong to the same search.
  cursor_.emplace(std::move(cursor));
  scrollArmed_ = true;
  HistorySearchStateFields shown = state_.fields();
  shown.hits = page.hits;
  shown.cursorHasMore = page.hasMore;
  shown.hasPendingIndex = !pending_.empty();
  setState(std::move(shown));
  // The search widens by itself when the whole index gave nothing. With even one hit it waits for
  // a scroll or the user's request.
  if (page.hits.empty() && !page.hasMore && (!pending_.empty() || history_.state()->hasMore)) {
    QCoro::Task<> older = searchOlderHistory(std::move(onError));
    co_await std::move(older);
  }
}

QCoro::Task<> HistorySearchVm::loadMoreHits(OnError onError) {
  if (state_->query.empty() || pagingBusy_ || state_->isExpandingCorpus || disposed_) co_return;
  // Nothing is left to scan, so more hits can come only from sessions not indexed yet.
  if (!cursor_ || !cursor_->hasMore()) {
    QCoro::Task<> older = searchOlderHistory(std::move(onError));
    co_await std::move(older);
    co_return;
  }
  pagingBusy_ = true;
  const HistorySearchPage page = cursor_->nextPage();
  pagingBusy_ = false;
  if (!alive()) co_return;
  HistorySearchStateFields next = state_.fields();
  next.hits = joined(state_->hits, page.hits);
  next.cursorHasMore = page.hasMore;
  setState(std::move(next));
}

// Indexes one chunk of pending_ and scans it with the current cursor. True means that hits came or
// entries are left to scan, so the caller need not load further.
QCoro::Task<bool> HistorySearchVm::indexPendingChunk(std::uint64_t token, OnError onError) {
  const std::shared_ptr<bool> alive = alive_;
  const std::size_t take = std::min(pending_.size(), kPendingChunk);
  std::vector<DareduzivSession> chunk(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
  // Taken out before the wait, so that a call running meanwhile cannot pick the same sessions.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
  // Marks where the new entries begin: with 125 held and 40 added, positions 125 to 164 join the
  // cursor's order.
  const std::size_t before = index_.size();
  QCoro::Task<Outcome<Unit>> indexing = indexBatch(std::move(chunk));
  const Outcome<Unit> indexed = co_await std::move(indexing);
  if (!*alive || disposed_ || token != generation_) co_return false;
  if (!indexed.ok()) {
    const Text message = indexed.failure().message();
    logging_.warning("History search index chunk failed: " + toUtf8(message), kTag, {});
    if (onError) onError(message);
    HistorySearchStateFields next = state_.fields();
    next.errorMessage = message;
    setState(std::move(next));
    co_return false;
  }
  if (!cursor_) co_return false;
  cursor_->appendPositions(before);
  const HistorySearchPage page = cursor_->nextPage();
  HistorySearchStateFields next = state_.fields();
  next.hits = joined(state_->hits, page.hits);
  next.hasPendingIndex = !pending_.empty();
  next.cursorHasMore = page.hasMore;
  next.errorMessage.reset();
  setState(std::move(next));
  co_return !page.hits.empty() || page.hasMore;
}

QCoro::Task<> HistorySearchVm::searchOlderHistory(OnError onError) {
  // The token is read, not raised: the expansion belongs to the current search and loses its
  // effect when a newer one starts.
  const std::uint64_t token = generation_;
  if (state_->isExpandingCorpus || state_->query.empty() || disposed_) co_return;
  const std::shared_ptr<bool> alive = alive_;
  HistorySearchStateFields expanding = state_.fields();
  // Also serves as the lock that turns away a second expansion and loadMoreHits() until finish()
  // clears it.
  expanding.isExpandingCorpus = true;
  expanding.errorMessage.reset();
  setState(std::move(expanding));
  // Does not look at the token: an outdated expansion must clear the flag too, or the newer search
  // could not expand.
  const auto finish = [this, alive] {
    if (!*alive || disposed_) return;
    HistorySearchStateFields next = state_.fields();
    next.isExpandingCorpus = false;
    next.hasPendingIndex = !pending_.empty();
    next.cursorHasMore = cursor_ && cursor_->hasMore();
    setState(std::move(next));
  };
  std::exception_ptr error;
  try {
    bool done = false;
    if (!pending_.empty()) {
      QCoro::Task<bool> chunk = indexPendingChunk(token, onError);
      const bool found = co_await std::move(chunk);
      done = !*alive || disposed_ || token != generation_ || found || (cursor_ && cursor_->hasMore());
    }
    if (!done && history_.state()->hasMore) {
      // The count before the load shows whether the page brought sessions; without growth there is
      // nothing new to queue.
      const std::int64_t before = loadedSessionCount(history_.state());
      bool failed = false;
      QCoro::Task<> loading = history_.loadMore([this, alive, &failed, onError](const QString& message) {
        failed = true;
        const Text text = message.toStdU32String();
        if (onError) onError(text);
        if (*alive && !disposed_) {
          HistorySearchStateFields next = state_.fields();
          next.errorMessage = text;
          setState(std::move(next));
        }
      });
      co_await std::move(loading);
      // alive must be tested first, because the conditions after it read members.
      const bool stopped = !*alive || disposed_ || token != generation_ || failed ||
                           loadedSessionCount(history_.state()) <= before;
      if (!stopped) {
        queue(sessionsOf(history_.state()->dayGroups));
        if (!pending_.empty()) {
          QCoro::Task<bool> chunk = indexPendingChunk(token, onError);
          // One chunk per call is enough; the rest stays in pending_ and finish() reports it.
          co_await std::move(chunk);
        }
      }
    }
  } catch (...) {
    // Held back so that finish() clears the flag before the error goes on.
    error = std::current_exception();
  }
  finish();
  if (error) std::rethrow_exception(error);
}

// Fires once per approach to the end. With an extent of 1000 it fires at 880 and then stays quiet
// until the position falls below 800 or a new search arms it; between the two nothing changes. A
// longer list arms it as well: at an extent of 1600, position 880 is below 1400.
bool HistorySearchVm::shouldLoadMoreOnScroll(double maxScrollExtent, double pixels) {
  if (maxScrollExtent <= 0) return false;
  if (pixels < maxScrollExtent - 200) {
    scrollArmed_ = true;
    return false;
  }
  if (pixels >= maxScrollExtent - 120 && scrollArmed_) {
    scrollArmed_ = false;
    return true;
  }
  return false;
}

}  // namespace app
