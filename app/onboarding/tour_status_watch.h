#pragma once
// What views of the tours' outcomes watch: a revision that counts the
// status store's changes, and the status of a tour at its catalogue
// version.
#include <cstdint>
#include <functional>
#include <optional>

#include "app/onboarding/tour_progress_store.h"

namespace app {

// Counts the store's notifications from its creation; it stops listening
// when it goes.
class TourProgressRevision {
 public:
  explicit TourProgressRevision(TourProgressStore& store);
  ~TourProgressRevision();
  TourProgressRevision(const TourProgressRevision&) = delete;
  TourProgressRevision& operator=(const TourProgressRevision&) = delete;

  std::int64_t value() const { return value_; }
  // Called after every change of the value.
  void listen(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  TourProgressStore& store_;
  TourProgressStore::ListenerId listener_;
  std::int64_t value_ = 0;
  std::function<void()> onChange_;
};

// The stored status of the tour's current version; none for a tour the
// catalogue does not hold.
std::optional<TourStatus> tourStatus(TourProgressStore& store, TextView tourId);

}  // namespace app
