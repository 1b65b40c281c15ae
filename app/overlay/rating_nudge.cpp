#include "app/overlay/rating_nudge.h"

#include "base/failure.h"

namespace app {

QCoro::Task<bool> NullRatingNudgePolicy::checkSession(std::int64_t durationMs, std::int64_t wordCount) {
  log_.info("No rating-nudge policy: no nudge for a session of " + std::to_string(durationMs) + " ms, " +
            std::to_string(wordCount) + " words");
  co_return false;
}

Outcome<Unit> PreferencesRatingNudgeStore::setNudgeOptedOut() {
  static constexpr std::string_view kOperation = "setNudgeOptedOut";
  try {
    preferences_.write(kRatingNudgeOptedOutPreference, base::Json(true));
    return Unit{};
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logger_.warning("storage: " + std::string(kOperation) + " failed \u2014 " + base::failure_message(error),
                    "StorageRunner", "storage_operation_failed", error);
    return makeFailure<StorageFailure>("storage: " + std::string(kOperation) + " failed");
  }
}

RatingNudge::RatingNudge(RatingNudgePolicy& policy, RatingNudgeStore& store, DesktopOverlayEngine& engine,
                         AppLogger& logger)
    : policy_(policy), store_(store), engine_(engine), log_(logger, "RatingNudge") {
  engine_.handlerSlots().rateNudgeDismissHandler = [this](bool optOut) { dismissNudge(optOut); };
}

RatingNudge::~RatingNudge() { engine_.handlerSlots().rateNudgeDismissHandler = {}; }

void RatingNudge::maybeShowForSession(std::int64_t durationMs, const std::string& sessionId, std::int64_t wordCount) {
  tasks_.spawn([this, durationMs, sessionId, wordCount]() { return showForSession(durationMs, sessionId, wordCount); });
}

QCoro::Task<> RatingNudge::showForSession(std::int64_t durationMs, std::string sessionId, std::int64_t wordCount) {
  try {
    QCoro::Task<bool> checking = policy_.checkSession(durationMs, wordCount);
    const bool allowed = co_await std::move(checking);
    if (!allowed) co_return;
    QCoro::Task<> showing = engine_.showRateNudge(sessionId);
    co_await std::move(showing);
    log_.info("Showed rating nudge for session " + sessionId);
  } catch (...) {
    log_.info("Skipped rating nudge: " + base::failure_message(std::current_exception()));
  }
}

void RatingNudge::dismissNudge(bool optOut) {
  if (!optOut) return;
  const Outcome<Unit> stored = store_.setNudgeOptedOut();
  if (stored.ok()) {
    log_.info("Provider opted out of rating nudges");
  } else {
    log_.warning("Failed to persist rating-nudge opt-out: " + toUtf8(stored.failure().message()));
  }
}

}  // namespace app
