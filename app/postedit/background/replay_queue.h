#pragma once
// Candidates pushed aside before they could be post-edited (superseded,
// refreshed away, refused by the apply path): at most 12, each forgotten
// after 18 s; a candidate that just left the queue cannot come back for a
// moment. Candidate resolution looks here first.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/postedit/background/candidates.h"

namespace app {

class PostEditCounters;

struct ReplayQueueEntry {
  PostEditCandidate candidate;
  PostEditInstant enqueuedAt{};
  std::string reasonTag;
  std::string replayKey;
};

class ReplayQueueManager {
 public:
  static constexpr std::string_view kLogTag = "ReplayQueueManager";
  static constexpr std::size_t kMaxEntries = 12;
  static constexpr std::chrono::seconds kMaxAge{18};
  static constexpr std::chrono::milliseconds kDroppedSuppression{800};
  static constexpr std::chrono::milliseconds kHandedOutSuppression{1000};

  ReplayQueueManager(PostEditCounters& counters, std::function<void(std::string_view)> debug);

  // "focusKey:start:end:reason:profile": one entry per field, range,
  // reason and profile whatever the candidate keys.
  static std::string replayKey(const PostEditCandidate& candidate);

  void enqueue(const PostEditCandidate& candidate, const std::string& reasonTag, PostEditInstant now);
  // The oldest entry the corrected regions do not object to, removed from
  // the queue, as a relaxed "sealed_local" candidate.
  std::optional<PostEditCandidate> next(RecentCorrectedRegions& corrected, PostEditInstant now);
  bool isNotEmpty() const { return !entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  void clear();

 private:
  void ageOut(PostEditInstant now);
  void debug(const std::string& line) const {
    if (debug_) debug_(line);
  }

  PostEditCounters& counters_;
  std::function<void(std::string_view)> debug_;
  std::deque<ReplayQueueEntry> entries_;
  std::set<std::string> queuedKeys_;
  std::map<std::string, PostEditInstant> suppressedUntil_;
};

}  // namespace app
