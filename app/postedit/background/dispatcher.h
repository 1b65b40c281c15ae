#pragma once
// The asynchronous side of one dispatch: the target-range read, the
// snapshot, the request through the engine port, the hand-over of the
// reply to the apply path, then the closing steps. One dispatch at a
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

struct PostEditApplyRequest {
  PostEditDispatchSnapshot snapshot;
  DocumentPostEditResponse reply;
  // The reply's edits as it listed them.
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
  // Asked for each request; an empty text leaves its key out.
  std::function<std::string()> systemPrompt = {};
  std::function<std::string()> userHints = {};
};

class PostEditDispatcher {
 public:
  explicit PostEditDispatcher(PostEditDispatcherDeps deps) : deps_(std::move(deps)) {}
  // Starts the dispatch; the scheduler's dispatch hook.
  void start(const PostEditCandidate& candidate, std::int64_t version);
  QCoro::Task<> dispatchCandidate(PostEditCandidate candidate, std::int64_t version);

 private:
  PostEditDispatcherDeps deps_;
  std::int64_t dispatchSeq_ = 0;
};

}  // namespace app
