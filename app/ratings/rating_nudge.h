#pragma once
// The rating nudge after a finished session: the policy decides whether the
// session earns one (ratings/rating_nudge_policy.h), the overlay pill shows
// it through OverlayRatingNudge, the pill's feedback is stored through the
// one rating submitter and a dismissal with opt-out is stored.
#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/preferences/local_preferences.h"
#include "app/dictation/session_end_seams.h"
#include "app/overlay/overlay_engine.h"
#include "app/ratings/dareduziv_feedback.h"
#include "app/ratings/rating_nudge_store.h"
#include "app/store/db/app_logger.h"

namespace app {

class RatingNudgePolicy {
 public:
  virtual ~RatingNudgePolicy() = default;
  // Whether to show the nudge for this session now.
  virtual QCoro::Task<bool> checkSession(std::int64_t durationMs, std::int64_t wordCount) = 0;
};

// The overlay controller as the nudge uses it: showing the nudge, its
// phase after an answer, and the pill's two handler slots (one pair at a
// time; attaching replaces the pair).
class OverlayRatingNudge {
 public:
  static constexpr std::chrono::milliseconds kThanksExpiry{2200};

  explicit OverlayRatingNudge(DesktopOverlayEngine& engine) : engine_(engine) {}
  // Throws when the overlay cannot show it.
  QCoro::Task<> show(std::string sessionId);
  // Only while the nudge on the pill is the session's: thanked for 2.2 s;
  // failed keeps the form open with its error.
  void markAnswered(const std::string& sessionId);
  void markFailed(const std::string& sessionId);
  void attach(std::function<void(const OverlayFeedback&)> feedback, std::function<void(bool)> dismiss);
  void detach();

 private:
  DesktopOverlayEngine& engine_;
};

class RatingNudge final : public SessionRatingNudge {
 public:
  // Attaches its feedback and dismiss handlers; detaches them when it ends.
  RatingNudge(RatingNudgePolicy& policy, RatingNudgeStore& store, OverlayRatingNudge& overlay,
              DareduzivRatingSubmitter& submitter, AppLogger& logger);
  ~RatingNudge() override;
  RatingNudge(const RatingNudge&) = delete;
  RatingNudge& operator=(const RatingNudge&) = delete;

  void maybeShowForSession(std::int64_t durationMs, const std::string& sessionId, std::int64_t wordCount) override;
  QCoro::Task<> showForSession(std::int64_t durationMs, std::string sessionId, std::int64_t wordCount);
  void dismissNudge(bool optOut);
  // Stored: true; a failure is logged and gives false.
  QCoro::Task<bool> submitRating(DareduzivRating rating);
  QCoro::Task<> onNudgeFeedback(OverlayFeedback feedback);

 private:
  RatingNudgePolicy& policy_;
  RatingNudgeStore& store_;
  OverlayRatingNudge& overlay_;
  DareduzivRatingSubmitter& submitter_;
  TaggedLogger log_;
  TaggedLogger overlayLog_;
  DetachedTasks tasks_;
};

}  // namespace app
