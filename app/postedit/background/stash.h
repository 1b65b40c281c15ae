#pragma once
// A reply that arrives while the user is dictating, or right after a
// commit was typed, waits in a one-slot stash and is retried on a short
// defer timer; after 8 s its exact range is queued for a fresh dispatch
// instead. This is the stash's bookkeeping; the service owns the timer.
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "app/postedit/background/candidates.h"
#include "app/store/enums/engine_enums.h"

namespace app {

struct StashConditions {
  bool dictationJobsPending = false;
  bool burstActive = false;
  EnginePauseState pauseState = EnginePauseState::speaking;
  std::optional<PostEditInstant> lastCommitAt{};
  PostEditInstant now{};
};

class StashPolicy {
 public:
  static constexpr std::chrono::seconds kLife{8};
  static constexpr std::chrono::milliseconds kQuietAfterCommit{500};
  static constexpr std::chrono::milliseconds kFloorPause{75};
  static constexpr std::chrono::milliseconds kFloorBurst{250};
  static constexpr std::chrono::milliseconds kFloorIdle{100};

  static std::chrono::milliseconds quietRemaining(const StashConditions& c);
  // Whether a reply waits instead of being applied.
  static bool held(const StashConditions& c, bool allowApplyDuringSpeech);
  static std::chrono::milliseconds deferDelay(const StashConditions& c, std::chrono::milliseconds wanted);
};

template <class Reply>
class ResponseStash {
 public:
  struct Entry {
    Reply reply;
    std::string dispatchId;
    PostEditInstant stashedAt{};
    PostEditInstant deadline{};
    int attempts = 0;
  };
  enum class Tick { nothing, wait, exhausted, apply };

  // The dispatch id of a reply this one replaces.
  std::optional<std::string> stash(Reply reply, std::string dispatchId, PostEditInstant now) {
    std::optional<std::string> replaced;
    if (entry_) replaced = entry_->dispatchId;
    entry_ = Entry{std::move(reply), std::move(dispatchId), now, now + StashPolicy::kLife, 0};
    return replaced;
  }
  // The defer timer fired: still held before the deadline waits (one more
  // attempt), held past it is exhausted, free is applied. Exhausted and
  // applied entries leave the stash (take them with `take`).
  Tick tick(bool held, PostEditInstant now) {
    if (!entry_) return Tick::nothing;
    if (!held) return Tick::apply;
    if (now < entry_->deadline) {
      ++entry_->attempts;
      return Tick::wait;
    }
    return Tick::exhausted;
  }
  std::optional<Entry> take() { return std::exchange(entry_, std::nullopt); }
  const std::optional<Entry>& entry() const { return entry_; }
  void drop() { entry_.reset(); }

 private:
  std::optional<Entry> entry_;
};

}  // namespace app
