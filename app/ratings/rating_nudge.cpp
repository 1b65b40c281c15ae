/*
 * Runs the rating nudge from a finished session to a stored answer. showForSession asks the policy
 * and then has the overlay show the pill; the pill's feedback comes back through the attached
 * handler, goes to the submitter, and ends by marking the pill answered or failed. A dismissal
 * reaches the store only when it opts out. Work started from plain callbacks is spawned on the
 * nudge's own task holder.
 */
#include "app/ratings/rating_nudge.h"

#include <stdexcept>

#include "base/failure.h"

namespace app {

QCoro::Task<> OverlayRatingNudge::show(std::string sessionId) {
  QCoro::Task<> showing = engine_.showRateNudge(std::move(sessionId));
  co_await std::move(showing);
}

// The session is checked because sending takes time and the pill may have moved on to another
// session's nudge by the time the answer arrives.
void OverlayRatingNudge::markAnswered(const std::string& sessionId) {
  if (!engine_.isRateNudgeShownFor(sessionId)) return;
  engine_.setRateNudgePhase(RateNudgePhase::answered, sessionId);
  engine_.scheduleRateNudgeExpiry(kThanksExpiry);
}

// Unlike markAnswered, this schedules no expiry.
void OverlayRatingNudge::markFailed(const std::string& sessionId) {
  if (!engine_.isRateNudgeShownFor(sessionId)) return;
  engine_.setRateNudgePhase(RateNudgePhase::failed, sessionId);
}

void OverlayRatingNudge::attach(std::function<void(const OverlayFeedback&)> feedback,
                                std::function<void(bool)> dismiss) {
  engine_.handlerSlots().onSubmitDareduzivFeedback = std::move(feedback);
  engine_.handlerSlots().rateNudgeDismissHandler = std::move(dismiss);
}

// Empty functions take the place of both handlers.
void OverlayRatingNudge::detach() { attach({}, {}); }

RatingNudge::RatingNudge(RatingNudgePolicy& policy, RatingNudgeStore& store, OverlayRatingNudge& overlay,
                         DareduzivRatingSubmitter& submitter, AppLogger& logger)
    : policy_(policy), store_(store), overlay_(overlay), submitter_(submitter), log_(logger, "RatingNudge"),
      overlayLog_(logger, "OverlayRatingNudge") {
  // Both handlers capture this, so they must not outlive the nudge; the destructor detaches them.
  overlay_.attach(
      [this](const OverlayFeedback& feedback) {
        // The feedback is captured by value, as the handler only receives a reference.
        tasks_.spawn([this, feedback]() { return onNudgeFeedback(feedback); });
      },
      [this](bool optOut) { dismissNudge(optOut); });
}

RatingNudge::~RatingNudge() { overlay_.detach(); }

void RatingNudge::maybeShowForSession(std::int64_t durationMs, const std::string& sessionId, std::int64_t wordCount) {
  tasks_.spawn([this, durationMs, sessionId, wordCount]() { return showForSession(durationMs, sessionId, wordCount); });
}

// StoredRatingNudgePolicy records the nudge as shown before it answers, so if the overlay then
// throws, the day and the reset count stay recorded. The exception ends here as a debug line and
// does not reach the caller.
QCoro::Task<> RatingNudge::showForSession(std::int64_t durationMs, std::string sessionId, std::int64_t wordCount) {
  try {
    QCoro::Task<bool> checking = policy_.checkSession(durationMs, wordCount);
    const bool allowed = co_await std::move(checking);
    if (!allowed) co_return;
    QCoro::Task<> showing = overlay_.show(sessionId);
    co_await std::move(showing);
    log_.info("Showed rating nudge for session " + sessionId);
  } catch (...) {
    log_.debug("Skipped rating nudge: " + base::failure_message(std::current_exception()));
  }
}

void RatingNudge::dismissNudge(bool optOut) {
  if (!optOut) return;
  const Outcome<Unit> stored = store_.setNudgeOptedOut();
  if (stored.ok()) {
    log_.info("Provider opted out of rating nudges");
  } else {
    log_.warning("Failed to persist rating-nudge opt-out", std::nullopt,
                 std::make_exception_ptr(std::runtime_error(toUtf8(stored.failure().message()))));
  }
}

QCoro::Task<bool> RatingNudge::submitRating(DareduzivRating rating) {
  // Copied first, because the rating is moved into the submitter and the id is still needed for
  // the log.
  const Text sessionId = rating->sessionId;
  QCoro::Task<Outcome<DareduzivRating>> sending = submitter_.submit(std::move(rating));
  const Outcome<DareduzivRating> stored = co_await std::move(sending);
  if (!stored.ok()) {
    log_.warning("Feedback from the nudge failed to send", std::nullopt,
                 std::make_exception_ptr(std::runtime_error(toUtf8(stored.failure().message()))));
    co_return false;
  }
  log_.info("Stored " + std::string(memberName(stored.value()->sentiment)) + " feedback for " + toUtf8(sessionId));
  co_return true;
}

// A returned failure and a thrown exception both leave stored false, so either way the pill is
// marked failed. For an exception only its type is logged, not its message.
QCoro::Task<> RatingNudge::onNudgeFeedback(OverlayFeedback feedback) {
  bool stored = false;
  try {
    QCoro::Task<bool> submitting = submitRating(ratingFromNudgeFeedback(feedback));
    stored = co_await std::move(submitting);
  } catch (...) {
    overlayLog_.warning("Storing the rating failed: " + base::failure_type(std::current_exception()));
  }
  if (stored) overlay_.markAnswered(feedback.sessionId);
  else overlay_.markFailed(feedback.sessionId);
}

}  // namespace app
