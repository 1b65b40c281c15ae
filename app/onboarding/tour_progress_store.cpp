/*
 * Looks tour outcomes up by tour id and version in the local store, writes them there and tells
 * the listeners after a successful save. Recording saves first and pushes second, so a failed push
 * leaves the local outcome in place. Failed writes and pushes end in a log line.
 */
#include "app/onboarding/tour_progress_store.h"

#include "app/core/logging/logging_service.h"
#include "app/onboarding/ui_interactions.h"
#include "app/store/db/user_scoped_box.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "TourProgressStore";

std::string tourName(TextView tourId, std::int64_t version) {
  return toUtf8(tourId) + ".v" + std::to_string(version);
}

}  // namespace

std::string tourInteractionKey(TextView tourId, std::int64_t version) {
  return "ovelin_dareduziv_" + toUtf8(tourId) + "_v" + std::to_string(version);
}

TourProgressStore::ListenerId TourProgressStore::addListener(std::function<void()> listener) {
  // Ids count up from 1 and are not reused, so a late removal cannot hit a newer listener.
  const ListenerId id = nextId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void TourProgressStore::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void TourProgressStore::notifyListeners() {
  // A copy, since a listener may add or remove entries while it runs; one removed during the round
  // is still called.
  const auto snapshot = listeners_;
  for (const auto& [id, listener] : snapshot) listener();
}

// A StateError from the store passes through here; statusOf and save catch it, a direct caller has
// to do so itself.
std::optional<TourProgressEntity> LocalTourProgressStore::findProgress(TextView tourId, std::int64_t version) {
  // The version is not indexed: the rows of the tour id are few.
  for (TourProgressEntity& row : rows_.query(rows_.equals("tourId", toUtf8(tourId))).find()) {
    if (row.tourVersion == version) return std::move(row);
  }
  return std::nullopt;
}

std::optional<TourStatus> LocalTourProgressStore::statusOf(TextView tourId, std::int64_t version) {
  std::optional<TourProgressEntity> row;
  try {
    row = findProgress(tourId, version);
  } catch (const StateError&) {
    // Signed out or the store not open: nothing is known.
    return std::nullopt;
  }
  if (!row || row->status.empty()) return std::nullopt;
  const std::string text = toUtf8(row->status);
  const std::optional<TourStatus> status = memberByName<TourStatus>(text);
  if (!status) {
    logging_.warning("Tour " + tourName(tourId, version) + " has an unknown status: no status named " + text, kTag,
                     LogDetails{});
  }
  return status;
}

void LocalTourProgressStore::save(TextView tourId, std::int64_t version, TourStatus status) {
  try {
    const std::optional<TourProgressEntity> existing = findProgress(tourId, version);
    // The existing row's id is carried over, so a later outcome of the same tour version targets
    // the same row; 0 stands for no row found.
    TourProgressEntity row{.id = existing ? existing->id : 0,
                           .tarvikAccountId = 0,
                           .tourId = Text(tourId),
                           .tourVersion = version,
                           .status = toText(memberName(status))};
    rows_.put(row);
  } catch (...) {
    logging_.warning("Failed to persist tour status " + tourName(tourId, version) + ": " +
                         base::failure_message(std::current_exception()),
                     kTag, LogDetails{.code = {}, .context = {}, .data = {}, .error = std::current_exception(), .stackTrace = {}});
    return;
  }
  // Outside the try block, so a listener's exception is not logged as a failed write but reaches
  // the caller.
  notifyListeners();
}

QCoro::Task<> LocalTourProgressStore::recordStatus(Text tourId, std::int64_t version, TourStatus status) {
  // Written before the first suspension, so statusOf can give the new outcome while the push is
  // still waiting.
  save(tourId, version, status);
  QCoro::Task<> push = pushStatus(std::move(tourId), version, status);
  co_await std::move(push);
}

QCoro::Task<> LocalTourProgressStore::pushStatus(Text tourId, std::int64_t version, TourStatus status) {
  // Every status but completed is sent as skipped. For "ehr_try" at version 2 the key is
  // "ovelin_dareduziv_ehr_try_v2".
  const std::string type = status == TourStatus::completed ? "completed" : "skipped";
  std::string key = tourInteractionKey(tourId, version);
  QCoro::Task<Outcome<Unit>> push = interactions_.recordUiInteraction(type, std::move(key));
  const Outcome<Unit> result = co_await std::move(push);
  if (!result.ok()) {
    logging_.warning("Tour interaction push failed for " + tourName(tourId, version) + ": " +
                         toUtf8(result.failure().message()),
                     kTag, LogDetails{});
  }
}

}  // namespace app
