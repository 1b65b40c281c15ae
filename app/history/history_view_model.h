#pragma once
// The dictation history as the screens show it: the loaded sessions by
// local day, newest first, endless paging into older ones, and a one-week
// filter that keeps fetching older pages until the loaded history reaches
// past the week's start. Every load raises a generation: a page asked for
// before it (a next page, a seek's page) is dropped when it arrives, and a
// running seek stops, so that a reload after a save never merges an old
// offset's page into the new list.
#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/history/history_grouping.h"
#include "app/history/history_repo.h"

namespace app {

class DetachedTasks;
class Scheduler;

class HistoryViewModel : public QObject {
  Q_OBJECT

 public:
  static constexpr std::int64_t kPageSize = 50;
  static constexpr std::int64_t kSeekPageSize = 200;

  // Schedules the first load for the loop's next turn.
  HistoryViewModel(HistoryRepo& repo, LoggingService& logging, Scheduler& scheduler, DetachedTasks& tasks,
                   QObject* parent = nullptr);
  ~HistoryViewModel() override;

  const HistoryState& state() const { return state_; }

  QCoro::Task<> load(bool showLoading = true);
  // A load that shows the loading state only while nothing is loaded.
  void refresh();
  QCoro::Task<> loadMore(std::function<void(const QString&)> onError = {});
  QCoro::Task<> setDateFilter(HistoryDateFilter filter);
  void clearDateFilter();
  // The signed-in account is gone: its history is forgotten (the state is
  // the first one again) and the pages under way are dropped when they
  // come; nothing loads until the next `load` or `refresh`.
  void clear();
  // Nothing changes after this; a running request ends quietly.
  void dispose();
  bool alive() const { return *alive_; }

 signals:
  void stateChanged();

 private:
  enum class PageResult { merged, failed, stale };
  QCoro::Task<PageResult> loadNextPage(std::int64_t limit, std::function<void(const QString&)> onError);
  QCoro::Task<> seekFilter(std::uint64_t token);
  QCoro::Task<> pause(std::chrono::milliseconds delay);
  void setState(HistoryStateFields fields);
  bool current(std::uint64_t token) const { return alive() && token == filterGeneration_; }

  HistoryRepo& repo_;
  LoggingService& logging_;
  Scheduler& scheduler_;
  DetachedTasks& tasks_;
  HistoryState state_{HistoryStateFields{.isLoading = true}};
  std::uint64_t filterGeneration_ = 0;
  std::uint64_t loadGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
