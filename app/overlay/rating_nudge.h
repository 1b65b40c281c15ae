#pragma once
// The rating nudge after a finished session: the policy decides whether the
// session earns one, the overlay engine shows it, and a dismissal with
// opt-out is stored. The policy is its own feature's; until it is built the
// null policy says so in the log and never nudges.
#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/preferences/local_preferences.h"
#include "app/dictation/session_end_seams.h"
#include "app/overlay/overlay_engine.h"
#include "app/store/db/app_logger.h"

namespace app {

inline constexpr std::string_view kRatingNudgeOptedOutPreference = "dareduziv_rating_nudge_opted_out";

class RatingNudgePolicy {
 public:
  virtual ~RatingNudgePolicy() = default;
  // Whether to show the nudge for this session now.
  virtual QCoro::Task<bool> checkSession(std::int64_t durationMs, std::int64_t wordCount) = 0;
};

class NullRatingNudgePolicy final : public RatingNudgePolicy {
 public:
  explicit NullRatingNudgePolicy(AppLogger& logger) : log_(logger, "RatingNudge") {}
  QCoro::Task<bool> checkSession(std::int64_t durationMs, std::int64_t wordCount) override;

 private:
  TaggedLogger log_;
};

// The nudge's preferences in the local preferences. A failing write is
// logged as the storage runner logs it and returned as a storage failure.
class PreferencesRatingNudgeStore final : public RatingNudgeStore {
 public:
  PreferencesRatingNudgeStore(LocalPreferences& preferences, AppLogger& logger)
      : preferences_(preferences), logger_(logger) {}
  Outcome<Unit> setNudgeOptedOut() override;

 private:
  LocalPreferences& preferences_;
  AppLogger& logger_;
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
