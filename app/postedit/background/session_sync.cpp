#include "app/postedit/background/session_sync.h"

#include <algorithm>

#include "app/injection/transcript/transcript_processor.h"
#include "app/postedit/background/caret_restore.h"
#include "app/postedit/background/scheduling.h"

namespace app {

namespace {

std::string sliceRange(const FocusedTextInfo& read) {
  const std::int64_t base = read->sliceBase();
  return std::to_string(base) + "-" + std::to_string(base + static_cast<std::int64_t>(read->text.size()));
}

const char* yesNo(bool value) { return value ? "true" : "false"; }

}  // namespace

std::optional<std::int64_t> PostApplySessionSync::caretAfterApply(const RangeApplyResult& result) {
  if (result.keptSelection) return result.keptSelection->start;
  if (result.caret) return result.caret;
  if (result.refreshedInfo) return ApplyCaretChoice::liveCaret(*result.refreshedInfo);
  return std::nullopt;
}

bool PostApplySessionSync::rebaseOn(const std::optional<FocusedTextInfo>& read) {
  if (!read || !(*read)->isTextField) return false;
  deps_.transcript->resetOnFocusChange((*read)->focusKey);
  deps_.transcript->rebaseSessionContext(*read);
  return true;
}

QCoro::Task<> PostApplySessionSync::rebaseSessionAfterApply(RangeApplyResult result) {
  if (deps_.transcript == nullptr) co_return;
  const std::optional<std::int64_t> caret = caretAfterApply(result);
  const std::optional<FocusedTextInfo>& after = result.refreshedInfo;
  if (after && (*after)->isTextField && caret) {
    const std::int64_t base = (*after)->sliceBase();
    if (*caret >= base && *caret <= base + static_cast<std::int64_t>((*after)->text.size())) {
      deps_.transcript->resetOnFocusChange((*after)->focusKey);
      deps_.transcript->rebaseSessionContext(*after, *caret);
      co_return;
    }
  }
  std::optional<FocusedTextInfo> reread;
  if (deps_.sessionRead) {
    auto reading = deps_.sessionRead("post_apply_session_rebase");
    reread = co_await reading;
  }
  if (rebaseOn(reread)) co_return;
  if (after && caret) {
    deps_.service.log().debug("Skipped transcript session rebase after apply: caret=" + std::to_string(*caret) +
                              " outside refreshed slice or live read failed (" + sliceRange(*after) + ")");
  }
}

QCoro::Task<> PostApplySessionSync::syncContextTailAfterApply(RangeApplyResult result) {
  if (!result.refreshedInfo || !deps_.syncTail) co_return;
  const FocusedTextInfo& after = *result.refreshedInfo;
  const std::int64_t caret = caretAfterApply(result).value_or(ApplyCaretChoice::liveCaret(after));
  const Text tail = after->text.substr(0, static_cast<std::size_t>(after->toLocalOffset(caret)));
  deps_.service.log().debug("BPE context tail sync: caret=" + std::to_string(caret) +
                            ", tailChars=" + std::to_string(tail.size()) + ", slice=" + sliceRange(after) +
                            " chars=" + std::to_string(after->text.size()));
  auto syncing = deps_.syncTail(toUtf8(tail));
  const Outcome<Unit> synced = co_await syncing;
  if (!synced.ok()) {
    deps_.service.log().debug("Context tail sync skipped: " + toUtf8(synced.failure().message()));
  }
}

QCoro::Task<> PostApplySessionSync::rollbackSuspiciousRestore(std::int64_t correctedEnd, FocusedTextInfo before,
                                                              std::int64_t liveCaret, std::int64_t restored) {
  if (!before->canSetSelection || !deps_.placeCaret) co_return;
  const std::int64_t base = before->sliceBase();
  const std::int64_t safe = std::clamp(liveCaret, base, base + static_cast<std::int64_t>(before->text.size()));
  auto placing = deps_.placeCaret(safe);
  const Outcome<Unit> placed = co_await placing;
  const std::string where = "safeCaret=" + std::to_string(safe) + ", liveBefore=" + std::to_string(liveCaret) +
                            ", restored=" + std::to_string(restored) + ", correctedEnd=" + std::to_string(correctedEnd);
  PostEditScheduler& service = deps_.service;
  if (placed.ok()) {
    service.counters().increment("suspicious_restore_rollback_applied");
    service.log().warning("Rolled back suspicious restore to live caret (" + where + ")");
  } else {
    service.counters().increment("suspicious_restore_rollback_failed");
    service.log().warning("Failed suspicious restore rollback to live caret (" + where +
                          ", reason=" + toUtf8(placed.failure().message()) + ")");
  }
}

QCoro::Task<> PostApplySessionSync::resyncAfterTextPatternMutation(RangeApplyResult result, FocusedTextInfo before,
                                                                   std::string reason) {
  if (deps_.transcript == nullptr || !before->textPattern || result.appliedEdits.empty()) co_return;
  std::optional<FocusedTextInfo> reread;
  if (deps_.sessionRead) {
    auto reading = deps_.sessionRead("browser_mutation_session_rebase");
    reread = co_await reading;
  }
  if (!rebaseOn(reread)) {
    deps_.transcript->invalidateAlignment("browser_bpe_mutation:" + reason);
    deps_.service.log().warning("Invalidated transcript session after browser BPE mutation (reason=" + reason + ")");
    co_return;
  }
  deps_.service.log().warning("Rebased transcript session after browser BPE mutation (reason=" + reason +
                              ", caret=" + std::to_string((*reread)->caret) + ", windowed=" +
                              yesNo((*reread)->windowed) + ", preciseOffsets=" + yesNo((*reread)->preciseOffsets) +
                              ")");
}

}  // namespace app
