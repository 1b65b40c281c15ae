/*
 * Offers a finished session to the policy and, if it is allowed, has the engine show the nudge for
 * it. That path runs detached and turns a failure into a log line, so the session's end neither
 * waits for it nor fails with it. The way back is the handler placed in the engine's slots, which
 * stores an opt-out.
 */
#include "app/overlay/rating_nudge.h"

#include "base/failure.h"

namespace app {

RatingNudge::RatingNudge(RatingNudgePolicy& policy, RatingNudgeStore& store, DesktopOverlayEngine& engine,
                         AppLogger& logger)
    : policy_(policy), store_(store), engine_(engine), log_(logger, "RatingNudge") {
  engine_.handlerSlots().rateNudgeDismissHandler = [this](bool optOut) { dismissNudge(optOut); };
}

// The handler captures this object, so the slot is emptied before the object goes; the engine must
// still be alive here.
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
