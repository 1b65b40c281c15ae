#pragma once
// The rating nudge after a finished session: the policy decides whether the
// session earns one (ratings/rating_nudge_policy.h), the overlay engine
// shows it, and a dismissal with opt-out is stored.
#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/preferences/local_preferences.h"
#include "app/dictation/session_end_seams.h"
#include "app/overlay/overlay_engine.h"
#include "app/ratings/rating_nudge_store.h"
#include "app/store/db/app_logger.h"

namespace app {

class RatingNudgePolicy {
 public:
  virtual ~RatingNudgePolicy() = default;
  // Whether to show the nudge for this session now.
  virtual QCoro::Task<bool> checkSession(std::int64_t durationMs, std::int64_t wordCount) = 0;
};

class RatingNudge final : public SessionRatingNudge {
 public:
  // Attaches its dismiss handler to the engine; detaches it when it ends.
  RatingNudge(RatingNudgePolicy& policy, RatingNudgeStore& store, DesktopOverlayEngine& engine, AppLogger& logger);
  ~RatingNudge() override;
  RatingNudge(const RatingNudge&) = delete;
  RatingNudge& operator=(const RatingNudge&) = delete;

  void maybeShowForSession(std::int64_t durationMs, const std::string& sessionId, std::int64_t wordCount) override;
  QCoro::Task<> showForSession(std::int64_t durationMs, std::string sessionId, std::int64_t wordCount);
  void dismissNudge(bool optOut);

 private:
  RatingNudgePolicy& policy_;
  RatingNudgeStore& store_;
  DesktopOverlayEngine& engine_;
  TaggedLogger log_;
  DetachedTasks tasks_;
};

}  // namespace app
