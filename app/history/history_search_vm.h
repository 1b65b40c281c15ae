#pragma once
// The history search behind its dialog: an index built from the history
// the history view model has loaded (the filtered week first, else the
// newest 200; the rest queued), the user's queries run over it with the
// week's sessions ranked first, 30 hits a page, and, when the loaded
// history holds no (more) matches, the queued sessions indexed and older
// pages asked of the history view model. The bootstrap starts on the
// loop's next turn after the creation and runs once: later asks share it,
// and a model disposed before it starts never runs it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/one_shot.h"
#include "app/history/history_search_index.h"
#include "app/store/records/history_records.h"

namespace app {

class DetachedTasks;
class HistoryViewModel;
class LoggingService;
class Scheduler;

class HistorySearchVm {
 public:
  using OnError = std::function<void(const Text&)>;
  static constexpr std::size_t kFirstBatch = 200;
  static constexpr std::size_t kPendingChunk = 150;

  HistorySearchVm(HistoryViewModel& history, Scheduler& scheduler, DetachedTasks& tasks, LoggingService& logging);
  ~HistorySearchVm();
  HistorySearchVm(const HistorySearchVm&) = delete;
  HistorySearchVm& operator=(const HistorySearchVm&) = delete;

  const HistorySearchState& state() const { return state_; }
  void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

  // The bootstrap: the first ask starts it, later asks share it; done at
  // once once disposed.
  QCoro::Task<> ensureIndexed();
  QCoro::Task<> search(Text query, OnError onError = {});
  QCoro::Task<> loadMoreHits(OnError onError = {});
  QCoro::Task<> searchOlderHistory(OnError onError = {});
  // One more page per approach to the list's end (120 px), re-armed once
  // the list is more than 200 px from it.
  bool shouldLoadMoreOnScroll(double maxScrollExtent, double pixels);

  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }
  const HistorySearchIndex& index() const { return index_; }
  std::size_t pendingCount() const { return pending_.size(); }

 private:
  QCoro::Task<> bootstrap();
  QCoro::Task<Outcome<Unit>> indexBatch(std::vector<DareduzivSession> sessions);
  QCoro::Task<bool> indexPendingChunk(std::uint64_t token, OnError onError);
  void queue(const std::vector<DareduzivSession>& sessions);
  void setState(HistorySearchStateFields fields);
  bool alive() const { return !disposed_ && *alive_; }

  HistoryViewModel& history_;
  LoggingService& logging_;
  HistorySearchIndex index_;
  HistorySearchState state_;
  std::vector<DareduzivSession> pending_;
  std::optional<HistorySearchCursor> cursor_;
  bool scrollArmed_ = true;
  bool pagingBusy_ = false;
  std::uint64_t generation_ = 0;
  bool disposed_ = false;
  std::optional<OneShot<bool>> bootstrap_;
  std::function<void()> changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
