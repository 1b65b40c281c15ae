#pragma once
// What a background apply hands the verified range applier besides its
// edits: after each edit it wrote, the placeholder state follows the text
// (the fills and the selection of a tracked macro below a corrected word
// move with it, the macro itself stays); each caret it is about to
// restore is kept out of a blank line; and a placeholder token that was
// selected before the apply and is no longer at the place predicted from
// the edits is found again in the tracked macro, so that it can be
// selected once more.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/range_edit.h"
#include "app/injection/range_edit/range_selection.h"
#include "app/postedit/background/post_edit_log.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class FieldPlaceholderService;

class PostEditApplyHooks {
 public:
  // `placeholders` answers the placeholder service (null: none).
  PostEditApplyHooks(std::function<FieldPlaceholderService*()> placeholders, const PostEditLog& log)
      : placeholders_(std::move(placeholders)), log_(log) {}

  // The applier waits for it after each edit it wrote, in the order it
  // wrote them.
  QCoro::Task<> shiftPlaceholderState(RangeEdit edit) const;
  // The caret (document offset) to restore instead of `caret`: past a
  // paragraph break it would land inside, or past a full stop, question or
  // exclamation mark and the paragraph break after it, when every applied
  // edit ends at or before it; otherwise `caret`.
  std::int64_t adjustCaretPastParagraphBreak(const std::optional<FocusedTextInfo>& live, std::int64_t caret,
                                             const std::vector<RangeEdit>& applied) const;
  // Where `token` stands now among the tracked macro's placeholders of the
  // live read: the current placeholder's own occurrence when the token is
  // its marker, else the occurrence nearest the predicted start (the first
  // on a tie). None without a macro, its range in the read, or the token
  // in it.
  std::optional<OffsetRange> relocateSelectedPlaceholder(const std::optional<FocusedTextInfo>& live,
                                                         OffsetRange predicted, const Text& token) const;

 private:
  std::function<FieldPlaceholderService*()> placeholders_;
  const PostEditLog& log_;
};

}  // namespace app
