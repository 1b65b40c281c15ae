#pragma once
// After an apply the dictation pipeline's picture of the field is brought
// back in line with it: the transcript processor is rebased on the field's
// current text and the engine gets the new text before the caret; when
// the applier left the caret somewhere implausible it is put back where
// the user had it. Every field read here goes through the service's
// bounded reads; a read that fails counts as none.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/range_edit/range_apply_records.h"

namespace app {

class PostEditScheduler;
class TranscriptProcessor;

struct PostApplySessionSyncDeps {
  PostEditScheduler& service;
  // Without one the rebase and resync steps do nothing.
  TranscriptProcessor* transcript = nullptr;
  // The bounded caret-window read of the session (512 before, 64 after);
  // none when it failed.
  std::function<QCoro::Task<std::optional<FocusedTextInfo>>(std::string reason)> sessionRead;
  // The engine's context tail.
  std::function<QCoro::Task<Outcome<Unit>>(std::string tail)> syncTail;
  // Collapses the field's selection at a document offset.
  std::function<QCoro::Task<Outcome<Unit>>(std::int64_t offset)> placeCaret;
};

class PostApplySessionSync {
 public:
  static constexpr std::int64_t kSessionBefore = 512;
  static constexpr std::int64_t kSessionAfter = 64;

  explicit PostApplySessionSync(PostApplySessionSyncDeps deps) : deps_(std::move(deps)) {}

  // The selection start after the apply, else the restored caret, else the
  // live caret of the read after it; none without any.
  static std::optional<std::int64_t> caretAfterApply(const RangeApplyResult& result);

  QCoro::Task<> rebaseSessionAfterApply(RangeApplyResult result);
  QCoro::Task<> syncContextTailAfterApply(RangeApplyResult result);
  QCoro::Task<> rollbackSuspiciousRestore(std::int64_t correctedEnd, FocusedTextInfo before, std::int64_t liveCaret,
                                          std::int64_t restored);
  QCoro::Task<> resyncAfterTextPatternMutation(RangeApplyResult result, FocusedTextInfo before, std::string reason);

 private:
  // Rebases the transcript on a re-read that is a text field; false
  // without one.
  bool rebaseOn(const std::optional<FocusedTextInfo>& read);

  PostApplySessionSyncDeps deps_;
};

}  // namespace app
