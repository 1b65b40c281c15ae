#pragma once
// The dictation-history list's paging: every scroll notification that ends
// within 480 px of the end asks for the next page (keeping one request in
// flight is the view model's task); a failed load, while the list is still
// shown, is told in an error snackbar.
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace app {

class DetachedTasks;

inline constexpr double kHistoryLoadMoreBand = 480;
inline constexpr std::string_view kHistoryLoadMoreFailed = "Could not load more history";

struct ScrollPositionMetrics {
  double offset = 0;
  double maxExtent = 0;
};

// `position` is none while the controller has no attached position.
bool historyWantsNextPage(std::optional<ScrollPositionMetrics> position);

class HistoryPaging {
 public:
  using LoadMore = std::function<QCoro::Task<>()>;
  using ShowError = std::function<void(const std::string& title, const std::string& message)>;
  using Mounted = std::function<bool()>;

  HistoryPaging(LoadMore loadMore, ShowError showError, Mounted mounted, DetachedTasks& tasks)
      : load_more_(std::move(loadMore)), show_error_(std::move(showError)), mounted_(std::move(mounted)),
        tasks_(tasks) {}

  void onScroll(std::optional<ScrollPositionMetrics> position);

 private:
  LoadMore load_more_;
  ShowError show_error_;
  Mounted mounted_;
  DetachedTasks& tasks_;
};

}  // namespace app
