#pragma once
// The background post-edit service's side of each typed commit: the commit
// hook that notes the commit, follows its field and arms a post-edit
// dispatch, the lookup of the commit's window in the edit ledger when the
// injection reported none, and the 1 s idle poll that dispatches what the
// debounce left waiting. The scheduling itself is PostEditScheduling's.
// Runs on the UI thread, on the controller's clock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/engine_link/engine_clock.h"
#include "app/postedit/post_edit_scheduling.h"
#include "app/store/records/engine_link_records.h"
#include "app/store/records/injection_records.h"

namespace app {

struct BackgroundPostEditDeps {
  PostEditScheduling& scheduling;
  EngineClock& clock;
  // Debug lines (tag "BackgroundPostEditService"); may be empty.
  std::function<void(std::string_view)> debug;
};

// A ".", "!" or "?" followed by white space (so not inside a number).
bool hasSentenceStart(TextView text);

class BackgroundPostEditService {
 public:
  static constexpr std::chrono::milliseconds kIdlePollInterval{1000};

  explicit BackgroundPostEditService(BackgroundPostEditDeps deps);
  ~BackgroundPostEditService();
  BackgroundPostEditService(const BackgroundPostEditService&) = delete;
  BackgroundPostEditService& operator=(const BackgroundPostEditService&) = delete;

  void onCommitInjected(const InjectCommitEvent& event, const InjectionResult& result);
  // The first window written for this commit among those after the newest
  // tracked one; none for an empty commit id.
  std::optional<RecentEditWindow> ledgerWindowForCommit(const Text& commitId) const;
  // A dispatch has sent everything up to this count of injected commits.
  void noteCommitsDispatched(std::int64_t count) { dispatchedCommits_ = count; }

  std::optional<std::chrono::steady_clock::time_point> lastCommitAt() const { return lastCommitAt_; }
  std::int64_t injectedCommits() const { return injectedCommits_; }
  std::int64_t dispatchedCommits() const { return dispatchedCommits_; }
  bool idlePollRunning() const { return idlePoll_.pending(); }

 private:
  void ensureIdlePoll();
  void idlePollTick();
  void debug(const std::string& line) const {
    if (deps_.debug) deps_.debug(line);
  }

  BackgroundPostEditDeps deps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<std::chrono::steady_clock::time_point> lastCommitAt_;
  std::int64_t injectedCommits_ = 0;
  std::int64_t dispatchedCommits_ = 0;
  TimerHandle idlePoll_;
};

}  // namespace app
