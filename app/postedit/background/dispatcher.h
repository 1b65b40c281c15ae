#pragma once
// The asynchronous side of one dispatch: the target-range read, the
// snapshot, the request through the engine port, the checks of the reply
// (its echoed identity, edits outside the target or too long) and the
// hand-over to the apply path, then the closing steps. One dispatch at a
// time; a reply of an earlier dictation session is dropped whole.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/dictation/document_post_edit_port.h"
#include "app/postedit/background/dispatch.h"

namespace app {

class SessionHealthNotifier;

// The reply's edits the apply may take: inside the target, start before
// end, replacements of at most 8192 code points; none for an unchanged
// reply. The others are counted ("reply_edit_dropped").
std::vector<DocumentPostEditSpan> usableReplyEdits(const DocumentPostEditResponse& reply, TextView targetText,
                                                   PostEditCounters& counters);
// A reply that echoes another dispatch's id, revision or hash is not ours.
bool replyMatchesSnapshot(const DocumentPostEditResponse& reply, const PostEditDispatchSnapshot& snapshot);

struct PostEditApplyRequest {
  PostEditDispatchSnapshot snapshot;
  DocumentPostEditResponse reply;
  std::vector<DocumentPostEditSpan> edits;
  std::int64_t latencyMs = 0;
  // When the reply arrived, and how long after that its apply was handed
  // to the work queue (set then).
  PostEditInstant receivedAt{};
  std::int64_t timeToApplyStartMs = 0;
};

struct PostEditApplyResult {
  PostEditApplyOutcome outcome = PostEditApplyOutcome::skipped;
  std::optional<std::string> failureReason{};
};

struct PostEditDispatcherDeps {
  PostEditScheduler& service;
  DocumentPostEditEnginePort& port;
  DetachedTasks& tasks;
  // The bounded target-range read of a candidate; none: nothing to send.
  std::function<QCoro::Task<std::optional<FocusedTextInfo>>(const PostEditCandidate&)> readTarget;
  // Applies or stashes a reply; none: the reply is skipped.
  std::function<QCoro::Task<PostEditApplyResult>(PostEditApplyRequest)> apply = {};
  // Runs the snapshot (the read and its checks) as one job, so that no
  // commit is typed between the read and the checks; none: directly.
  using SnapshotJob = std::function<QCoro::Task<std::optional<PostEditDispatchSnapshot>>()>;
  std::function<QCoro::Task<std::optional<PostEditDispatchSnapshot>>(SnapshotJob)> snapshotJob = {};
  // The session's health record each request is counted in; none: none.
  std::function<SessionHealthNotifier*()> health = {};
};

class PostEditDispatcher {
 public:
  static constexpr std::size_t kMaxReplacement = 8192;

  explicit PostEditDispatcher(PostEditDispatcherDeps deps) : deps_(std::move(deps)) {}
  // Starts the dispatch; the scheduler's dispatch hook.
  void start(const PostEditCandidate& candidate, std::int64_t version);
  QCoro::Task<> dispatchCandidate(PostEditCandidate candidate, std::int64_t version);
  std::int64_t dispatchSeq() const { return dispatchSeq_; }

 private:
  PostEditDispatcherDeps deps_;
  std::int64_t dispatchSeq_ = 0;
};

}  // namespace app
