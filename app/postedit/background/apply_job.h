#pragma once
// Applying one checked reply to the live field: the re-read, the focus
// and refusal checks of ApplyDecisions, the contiguity check with its
// mapped edits, the guards, the caret restore choice, the verified range
// applier and the record of what was applied. The caret-window read, the
// session sync and the rollback of a suspicious restore are not part of it
// yet: a suspicious restore is counted and logged only.
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/dictation/dictation_seams.h"
#include "app/dictation/text_field_seams.h"
#include "app/postedit/background/dispatcher.h"
#include "app/postedit/background/guards.h"

namespace app {

struct PostEditApplyJobDeps {
  PostEditScheduler& service;
  RangeEditApplication& applier;
  // The live read of the snapshot's range; none: the field cannot be read.
  std::function<QCoro::Task<std::optional<FocusedTextInfo>>(const PostEditDispatchSnapshot&)> readTarget;
  // (expected, replacement) of the applied edits; may be empty.
  std::function<void(const PostEditCorrections&)> publishPairs = {};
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
