#pragma once
// The engine's turn-timing trackers: the current session's, and the one of
// a stopped session whose late commit stamps (stages, emits and
// acknowledgements after a quick stop and start) must still land in that
// session's rows until its stop flush. Each session start installs a fresh
// tracker; the previous one is neither reset nor flushed there.
//
// The per-commit stamps come from the commit thread as well as the loop,
// so the two slots are read and replaced under a mutex; the lookups hand
// out shared ownership, so a tracker stays alive while a stamp runs on it.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "corvane/commit/turn_timing_tracker.h"

namespace corvane {

class EventBus;

class SessionTurnTimings {
 public:
  using Factory = std::function<std::shared_ptr<TurnTimingTracker>(const std::string& session_id)>;

  explicit SessionTurnTimings(Factory make_tracker) : make_tracker_(std::move(make_tracker)) {}

  // Installs a fresh tracker for the session.
  void start_session(const std::string& session_id);
  // The current session's tracker; one with every default (no sink, so its
  // rows are dropped) when none is installed.
  std::shared_ptr<TurnTimingTracker> for_session();
  // The stopped session's tracker while it tracks the commit, else the
  // current session's.
  std::shared_ptr<TurnTimingTracker> for_commit(std::string_view commit_id);

  // The stop's first phase keeps the current tracker as the stopping one.
  std::shared_ptr<TurnTimingTracker> publish_stopping();
  std::shared_ptr<TurnTimingTracker> current() const;
  // After the stop flush: forgets the stopping tracker if it is `flushed`
  // (a later stop's tracker is kept).
  void release_stopping(const std::shared_ptr<TurnTimingView>& flushed);

 private:
  Factory make_tracker_;
  mutable std::mutex mutex_;
  std::shared_ptr<TurnTimingTracker> current_;
  std::shared_ptr<TurnTimingTracker> stopping_;
};

class SttClient;

// Stamps the proxy's `request_vad_pause` frame on `tracker`: its
// "turn_order" only when it is an integer (a boolean is not), its "reason"
// in its text form (none when absent or null); anything but a map counts
// as an empty frame.
void stamp_vad_pause_request(TurnTimingTracker& tracker, const base::Json& frame);

// Connects the client's pause reports and the proxy's pause requests to
// `tracker`, the tracker of the session the client is built for. The
// listeners hold that tracker, not the engine's current one: a stopped
// session's client keeps draining after the next session started, and its
// trailing stop report belongs to its own turn.
void bind_turn_timing_listeners(SttClient& client, std::shared_ptr<TurnTimingTracker> tracker);

// The engine's row sink: logs each finished row (the whole row at debug,
// a summary line at info) and hands its broadcast to the loop through
// `post`, which may be called from any thread. A broadcast that fails is
// logged at debug; nothing reaches the tracker.
TurnTimingSettings::RowSink turn_timing_row_sink(EventBus& bus, std::function<void(std::function<void()>)> post);

}  // namespace corvane
