#pragma once
// The second phase of a session stop, run as the detached task
// "session_finalize" on a SessionTeardownSnapshot: it lets the stopped
// recognition task drain, commits the trailing words, waits a bounded time
// for commits in flight, stops the emit watchdog, and reports
// `recording.saved` (with a recording), starts the recording's upload, sends
// `session.stats` and last `pipeline.stopped`. A recording whose file the
// writer still held at the stop is reported and uploaded once it is closed,
// measured then, without holding up the rest.
//
// Every step is guarded on its own: a failing send never drops the upload,
// `session.stats` or `pipeline.stopped`, and `pipeline.stopped` always goes
// out, after a stop request (engine shut-down) too; a stop request only cuts
// the waits short. Every wait has a bound except the drain of a sync-slice
// recognition task, which the shut-down's own bound covers.
//
// Runs on the engine's event loop; log lines go to "corvane.engine".
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/task_group.h"
#include "corvane/session/session_teardown.h"

namespace corvane {

struct UploadRequest;

// Whether a stopped session's recording can be uploaded.
struct UploadState {
  bool has_uploader = false;
  bool record_sessions = false;

  bool operator==(const UploadState&) const = default;
};

// The engine-lifetime collaborators of phase two.
class FinalizeHost {
 public:
  virtual ~FinalizeHost() = default;

  // Commits the stopped session's trailing pending words while its client is
  // still the engine's current one (or releases a held superseded tail).
  virtual void catch_up_pending_after_drain(const SessionTeardownSnapshot& snapshot) = 0;
  virtual std::vector<base::TaskHandle> inflight_commit_tasks() const = 0;

  virtual void emit_recording_saved(const RecordingMetadata& metadata) = 0;
  virtual void emit_session_stats(const std::string& session_id, const base::Json& stats) = 0;
  virtual void emit_pipeline_stopped(const std::string& session_id, const std::string& request_id) = 0;

  virtual UploadState upload_state() const = 0;
  // Starts the detached "signed_url_upload" task.
  virtual void start_upload(UploadRequest request) = 0;
  // Runs `then` on the loop once the writer has closed the stopped
  // recording's file, from a detached task of the upload group (the
  // shut-down's drain cancels the wait).
  virtual void after_recording_closed(std::shared_ptr<RecordingClosing> closing,
                                      std::function<void(const RecordingMetadata&)> then) = 0;

  virtual std::shared_ptr<TurnTimingView> current_turn_timing() const = 0;
  // Lets go of the stopping tracker phase one published when it is
  // `flushed`.
  virtual void release_stopping_turn_timing(const std::shared_ptr<TurnTimingView>& flushed) = 0;

  // Tells the superseded-take judge that `client`'s take is finished.
  virtual void take_finalized(const std::shared_ptr<RecognitionClientView>& client) = 0;
};

// Phase two. `self` is the token of the task that runs it (the shut-down's
// drain cancels it). Reports no failure: everything is logged inside. After
// a cancellation its remaining steps still run without waiting, then it ends
// with the cancellation error.
boost::asio::awaitable<void> finalize_stopped_session(FinalizeHost& host, SessionTeardownSnapshot snapshot,
                                                      base::CancelToken self = {}, StopTimings timings = {});

// The `session.stats` map of a snapshot (SessionStats::to_dict, "krisp", the
// extra statistics, "cut_marks", the recognition latencies).
base::Json session_stats_map(const SessionTeardownSnapshot& snapshot);

}  // namespace corvane
