#pragma once
// How each tour ended, per account, tour id and tour version: kept in the
// local store and sent to the backend as a UI interaction. A new version of
// a tour has no row, so it counts as not taken. Rows of an unreadable
// status read as none, so the tour is offered again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/db/entities.h"
#include "app/store/db/user_scoped_box.h"
#include "app/store/enums/tour_enums.h"

namespace app {

class LoggingService;
class UiInteractionRepository;

// "ovelin_dareduziv_<tour id>_v<version>".
std::string tourInteractionKey(TextView tourId, std::int64_t version);

class TourProgressStore {
 public:
  using ListenerId = std::int64_t;

  virtual ~TourProgressStore() = default;
  virtual std::optional<TourProgressEntity> findProgress(TextView tourId, std::int64_t version) = 0;
  // Any row, whatever its status.
  bool hasProgress(TextView tourId, std::int64_t version) { return findProgress(tourId, version).has_value(); }
  virtual std::optional<TourStatus> statusOf(TextView tourId, std::int64_t version) = 0;
  // Never fails: a write that fails is logged.
  virtual void save(TextView tourId, std::int64_t version, TourStatus status) = 0;
  // Saves, then sends the outcome to the backend.
  virtual QCoro::Task<> recordStatus(Text tourId, std::int64_t version, TourStatus status) = 0;
  virtual QCoro::Task<> pushStatus(Text tourId, std::int64_t version, TourStatus status) = 0;

  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);
  // Each listener registered when the call began, in registration order;
  // one may remove itself while it is called.
  void notifyListeners();

 private:
  std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
  ListenerId nextId_ = 1;
};

// No rows; saving and recording do nothing.
class LocalTourProgressStore final : public TourProgressStore {
 public:
  LocalTourProgressStore(UserScopedBox<TourProgressEntity>& rows, UiInteractionRepository& interactions,
                         LoggingService& logging)
      : rows_(rows), interactions_(interactions), logging_(logging) {}

  std::optional<TourProgressEntity> findProgress(TextView tourId, std::int64_t version) override;
  std::optional<TourStatus> statusOf(TextView tourId, std::int64_t version) override;
  void save(TextView tourId, std::int64_t version, TourStatus status) override;
  QCoro::Task<> recordStatus(Text tourId, std::int64_t version, TourStatus status) override;
  QCoro::Task<> pushStatus(Text tourId, std::int64_t version, TourStatus status) override;

 private:
  UserScopedBox<TourProgressEntity>& rows_;
  UiInteractionRepository& interactions_;
  LoggingService& logging_;
};

}  // namespace app
