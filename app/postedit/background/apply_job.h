#pragma once
// Applying one checked reply to the live field: the re-read, the focus
// and refusal checks of ApplyDecisions, the contiguity check with its
// mapped edits, the guards, the caret restore choice, the verified range
// applier and the record of what was applied, then the session sync: the
// transcript and the engine's context tail follow the field, and a caret
// the applier left outside the restore corridor is put back.
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/dictation/dictation_seams.h"
#include "app/dictation/text_field_seams.h"
#include "app/postedit/background/dispatcher.h"
#include "app/postedit/background/guards.h"
#include "app/postedit/background/session_sync.h"

namespace app {

struct PostEditApplyJobDeps {
  PostEditScheduler& service;
  RangeEditApplication& applier;
  // The live read of the snapshot's range; none: the field cannot be read.
  std::function<QCoro::Task<std::optional<FocusedTextInfo>>(const PostEditDispatchSnapshot&)> readTarget;
  // (expected, replacement) of the applied edits; may be empty.
  std::function<void(const PostEditCorrections&)> publishPairs = {};
  // The bounded caret-window read of the live caret; none: the range
  // read's caret stands.
  std::function<QCoro::Task<std::optional<std::int64_t>>()> readLiveCaret = {};
  // The session and context-tail sync after an apply; none: nothing.
  PostApplySessionSync* sync = nullptr;
};

class PostEditApplyJob {
 public:
  explicit PostEditApplyJob(PostEditApplyJobDeps deps) : deps_(std::move(deps)) {}
  QCoro::Task<PostEditApplyResult> apply(PostEditApplyRequest request);
  const FlipFlopMemory& memory() const { return memory_; }

 private:
  void replay(const PostEditDispatchSnapshot& snapshot, const std::string& tag, const std::string& reason);

  PostEditApplyJobDeps deps_;
  FlipFlopMemory memory_;
};

}  // namespace app
