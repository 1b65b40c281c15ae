/*
 * Turns a scroll position near the list's end into a detached load, whose failure is shown only
 * while the list is still mounted.
 */
#include "app/history/history_paging.h"

#include <exception>

#include "app/core/time/detached_tasks.h"
#include "base/failure.h"

namespace app {

bool historyWantsNextPage(std::optional<ScrollPositionMetrics> position) {
  return position && position->offset >= position->maxExtent - kHistoryLoadMoreBand;
}

void HistoryPaging::onScroll(std::optional<ScrollPositionMetrics> position) {
  if (!historyWantsNextPage(position)) return;
  // The callbacks are copied into the task, so it can outlive this object.
  tasks_.spawn([load = load_more_, show = show_error_, mounted = mounted_]() -> QCoro::Task<> {
    std::exception_ptr failure;
    try {
      co_await load();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure && mounted()) show(std::string(kHistoryLoadMoreFailed), base::failure_message(failure));
  });
}

}  // namespace app
