#pragma once
// Deleting text of the focused field for voice commands: a span, a number
// of characters before the caret, a command's look-back text, or a given
// text before the caret. Each call reads the field afresh; failures of the
// field's calls come back as they are, so that an unconfirmed write stays
// a `TextWriteUnverifiedFailure` for the caller's write-result check.
#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/voice/voice_command_field.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class TextDeletion {
 public:
  explicit TextDeletion(VoiceCommandField& field) : field_(field) {}

  // The focused field, or the failure "Cannot <operation>".
  QCoro::Task<Outcome<FocusedTextInfo>> requireFocusedText(Text operation);
  // Selects the span and types nothing over it; gives the span.
  QCoro::Task<Outcome<DeletedSpan>> deleteRange(DeletedSpan span);
  // Deletes up to `count` characters before the caret (fewer at the
  // field's start) and gives what it deleted; a count below 1 gives the
  // empty span at 0 without touching the field.
  QCoro::Task<Outcome<DeletedSpan>> deleteCharacters(std::int64_t count);
  // With an expected text, deletes that text where it ends at the caret or
  // only white space follows it there (which stays); when it is not there the
  // call fails and deletes nothing, since `count` characters before the
  // caret would then be the user's own text. Without one, deletes `count`
  // characters.
  QCoro::Task<Outcome<DeletedSpan>> deleteLookbackText(std::int64_t count, std::optional<Text> expectedText);
  // Deletes `text` where it stands before the caret, as above; fails when
  // it is not there.
  QCoro::Task<Outcome<Unit>> deleteContent(Text text);

 private:
  // Where `text` stands before the caret in the read, in document offsets.
  static std::optional<DeletedSpan> spanBeforeCaret(const FocusedTextInfo& read, const Text& text);
  QCoro::Task<Outcome<DeletedSpan>> selectAndClear(DeletedSpan span, std::optional<Text> expectedText);

  VoiceCommandField& field_;
};

}  // namespace app
