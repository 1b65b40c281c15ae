#include "app/postedit/background/caret_restore.h"

#include <cstdlib>

#include "app/postedit/background/scheduling.h"

namespace app {

std::int64_t ApplyCaretChoice::liveCaret(const FocusedTextInfo& read) {
  return read->selectionStart != read->selectionEnd ? read->selectionStart : read->caret;
}

CaretRestoreMode ApplyCaretChoice::chooseMode(PostEditScheduler& service, bool activeSelection,
                                          const FocusedTextInfo& read, bool workPending, std::int64_t tailAdvance,
                                          const std::string& dispatchId) {
  if (activeSelection) {
    service.counters().increment("bpe_apply_skip_restore");
    service.log().debug("BPE apply: caretRestoreMode=skipRestore (hasActiveSelection=true, dispatchId=" + dispatchId +
                        ") \u2014 applier will not run explicit caret restore");
    return CaretRestoreMode::skipRestore;
  }
  const bool textPatternOnly = read->textPattern && !read->valuePattern && !read->win32Edit;
  if (textPatternOnly && (read->browserTextPattern || !read->preciseOffsets || workPending)) {
    return CaretRestoreMode::preferLive;
  }
  if (tailAdvance < kForcePredictedTailBelow) return CaretRestoreMode::forcePredicted;
  return CaretRestoreMode::preferLive;
}

std::int64_t ApplyCaretChoice::chooseCaret(std::optional<std::int64_t> w, std::int64_t e, bool browserSurface,
                                       std::int64_t n, bool textPattern) {
  if (!w || browserSurface) return n;
  if (*w - n > kForwardLimit) return n;
  const bool nearEnd = std::llabs(*w - e) < kNearEditEnd;
  if (nearEnd && *w < n) return *w;
  if (n - *w <= kBackwardLimit && (!textPattern || *w >= n || n < e || nearEnd)) return *w;
  return n;
}

std::int64_t ApplyCaretChoice::chooseBase(PostEditScheduler& service, const FocusedTextInfo& read,
                                      std::optional<std::int64_t> w, std::int64_t e, const std::string& dispatchId) {
  const std::int64_t n = liveCaret(read);
  PostEditCounters& counters = service.counters();
  const PostEditLog& log = service.log();
  const std::string id = ", dispatchId=" + dispatchId + ")";
  if (w) {
    const bool nearEnd = std::llabs(*w - e) < kNearEditEnd;
    if (read->browserTextPattern) {
      counters.increment("bpe_apply_caretwindow_browser_skipped");
      log.debug("BPE apply: skipping caretWindow override on browser surface (caretWindow=" + std::to_string(*w) +
                ", rangeReadCaret=" + std::to_string(n) + id);
    } else if (nearEnd && *w < n) {
      counters.increment("bpe_apply_caretwindow_edit_end_preferred");
    } else if (n - *w > kBackwardLimit) {
      counters.increment("bpe_apply_caretwindow_backward_rejected");
      log.warning("BPE apply: ignoring stale caretWindow caret=" + std::to_string(*w) + " (rangeReadCaret=" +
                  std::to_string(n) + ", backwardDelta=" + std::to_string(n - *w) +
                  ", max=" + std::to_string(kBackwardLimit) + id);
    } else if (*w - n > kForwardLimit) {
      counters.increment("bpe_apply_caretwindow_forward_rejected");
      log.warning("BPE apply: ignoring caretWindow caret=" + std::to_string(*w) +
                  " that jumps too far ahead (rangeReadCaret=" + std::to_string(n) +
                  ", forwardDelta=" + std::to_string(*w - n) + ", max=" + std::to_string(kForwardLimit) + id);
    } else if (read->textPattern && *w < n && n >= e) {
      counters.increment("bpe_apply_caretwindow_preceding_edit_rejected");
      log.warning("BPE apply: preserving range-read caret=" + std::to_string(n) + " over backward caretWindow caret=" +
                  std::to_string(*w) + " because editEnd=" + std::to_string(e) + " precedes the live caret (dispatchId=" +
                  dispatchId + ")");
    }
  }
  const std::int64_t c = chooseCaret(w, e, read->browserTextPattern, n, read->textPattern);
  const std::int64_t extent = read->sliceBase() + static_cast<std::int64_t>(read->text.size());
  if (c > extent) {
    log.warning("BPE apply: rejecting caretWindow position " + std::to_string(c) + " that exceeds range-read extent " +
                std::to_string(extent) + " (falling back to rangeReadCaret=" + std::to_string(n) + id);
    counters.increment("bpe_apply_caret_beyond_text_rejected");
    return n;
  }
  if (w && c == *w && n != *w) {
    counters.increment("bpe_apply_caretwindow_override");
    log.debug("BPE apply: caretWindow caret=" + std::to_string(*w) + " replaces range-read caret=" + std::to_string(n) +
              id);
  }
  return c;
}

}  // namespace app
