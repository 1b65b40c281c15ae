#pragma once
// Applying one checked reply to the live field: the re-read (from the
// range-read cache when it still holds this very range and version), the
// focus and refusal checks of ApplyDecisions, the contiguity check with its
// mapped edits, the guards, the caret restore choice, the verified range
// applier with the service's hooks and the record of what was applied,
// then the session sync: the transcript and the engine's context tail
// follow the field, and a caret the applier left outside the restore
// corridor is put back.
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/dictation/dictation_seams.h"
#include "app/dictation/text_field_seams.h"
#include "app/postedit/background/apply_hooks.h"
#include "app/postedit/background/dispatcher.h"
#include "app/postedit/background/guards.h"
#include "app/postedit/background/session_sync.h"

namespace app {

class RangeReadCache;

struct PostEditApplyJobDeps {
  PostEditScheduler& service;
  RangeEditApplication& applier;
  // The live read of the snapshot's range, past the range-read cache when
  // asked; none: the field cannot be read.
  std::function<QCoro::Task<std::optional<FocusedTextInfo>>(const PostEditDispatchSnapshot&, bool bypassCache)>
      readTarget;
  // (expected, replacement) of the applied edits; may be empty.
  std::function<void(const PostEditCorrections&)> publishPairs = {};
  // The bounded caret-window read of the live caret; none: the range
  // read's caret stands.
  std::function<QCoro::Task<std::optional<std::int64_t>>()> readLiveCaret = {};
  // The session and context-tail sync after an apply; none: nothing.
  PostApplySessionSync* sync = nullptr;
  // The cache `readTarget` answers from; none: every read is fresh.
  const RangeReadCache* rangeReadCache = nullptr;
  // The hooks handed to the applier; none: the applier runs without them.
  const PostEditApplyHooks* hooks = nullptr;
};

class PostEditApplyJob {
 public:
  explicit PostEditApplyJob(PostEditApplyJobDeps deps) : deps_(std::move(deps)) {}
  QCoro::Task<PostEditApplyResult> apply(PostEditApplyRequest request);
  const FlipFlopMemory& memory() const { return memory_; }

 private:
  // Enqueues the replay candidate of the snapshot with `tag`; the step
  // that replays reschedules after its own line.
  void replay(const PostEditDispatchSnapshot& snapshot, const std::string& tag);
  // Text appeared after a target the reply extends at its right edge (the
  // target ends at `liveEnd` in the read): the exact range is replayed.
  bool refuseOpenRightEdge(const PostEditApplyRequest& request, const FocusedTextInfo& read, std::int64_t liveEnd);

  PostEditApplyJobDeps deps_;
  FlipFlopMemory memory_;
};

}  // namespace app
