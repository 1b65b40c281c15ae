#pragma once
// The history search's view model as far as its start: the initial state
// and the search index's load, begun on the loop's next turn after the
// creation, without waiting. The index loads once: every later ask shares
// the load under way, and a model disposed before its first ask never
// loads it. The search itself comes with the history feature.
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/engine_link/one_shot.h"
#include "app/store/records/history_records.h"

namespace app {

class DetachedTasks;
class Scheduler;

// The history's search index (the history feature builds the real one).
class HistorySearchIndex {
 public:
  virtual ~HistorySearchIndex() = default;
  virtual QCoro::Task<> load() = 0;
};

class HistorySearchVm {
 public:
  // Starts the index's load on `tasks` at the scheduler's next turn.
  HistorySearchVm(HistorySearchIndex& index, Scheduler& scheduler, DetachedTasks& tasks);
  ~HistorySearchVm();
  HistorySearchVm(const HistorySearchVm&) = delete;
  HistorySearchVm& operator=(const HistorySearchVm&) = delete;

  const HistorySearchState& state() const { return state_; }
  // The index's load: the first ask starts it, later asks share it; done
  // at once once disposed.
  QCoro::Task<> ensureIndexLoaded();
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  HistorySearchIndex& index_;
  HistorySearchState state_;
  bool disposed_ = false;
  std::optional<OneShot<bool>> indexLoad_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
