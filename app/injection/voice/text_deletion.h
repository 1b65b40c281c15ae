#pragma once
// Deleting text of the focused field for voice commands and commit
// prefixes: a span, a number of characters before the caret, a command's
// look-back text, a given text before the caret, or the white space a
// commit joins over. Each call reads the field afresh; failures of the
// field's calls come back as they are, so that an unconfirmed write stays
// a `TextWriteUnverifiedFailure` for the caller's write-result check.
#include <cstdint>
#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/voice/voice_command_field.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class LoggingService;

class TextDeletion {
 public:
  // Without `logging` the debug lines of the prefix deletions are dropped.
  explicit TextDeletion(VoiceCommandField& field, LoggingService* logging = nullptr)
      : field_(field), logging_(logging) {}

  // The focused field, or the failure "Cannot <operation>".
  QCoro::Task<Outcome<FocusedTextInfo>> requireFocusedText(Text operation);
  // Selects the span and types nothing over it; gives the span.
  QCoro::Task<Outcome<DeletedSpan>> deleteRange(DeletedSpan span);
  // Deletes `count` characters before the caret and gives what it
  // deleted; fails, deleting nothing, when fewer stand before it. A count
  // below 1 gives the empty span at 0 without touching the field.
  QCoro::Task<Outcome<DeletedSpan>> deleteCharacters(std::int64_t count);
  // With an expected text, deletes its last occurrence before the caret
  // (case aside) when at most two characters stand between it and the
  // caret (they stay); when it is not there, or farther away, the call
  // fails and deletes nothing, since `count` characters before the caret
  // would then be the user's own text. Without one, deletes `count`
  // characters.
  QCoro::Task<Outcome<DeletedSpan>> deleteLookbackText(std::int64_t count, std::optional<Text> expectedText);
  // Deletes `text` before the caret, as above; fails when it is not there.
  QCoro::Task<Outcome<Unit>> deleteContent(Text text);
  // A commit's prefix deletion: with one named character, that character
  // where it stands just before the caret (`count` is not used); otherwise
  // only white space before the caret, at most `count` characters. Never a
  // character of the user's own text: a span of length 0 says nothing was
  // deleted.
  QCoro::Task<Outcome<DeletedSpan>> deleteBeforeCaret(std::int64_t count, Text character);
  // The named character where it stands just before the caret; anything
  // else there stays (logged). Without exactly one character named, at
  // most one white-space character. Fails with "Caret at document start"
  // when nothing stands before the caret.
  QCoro::Task<Outcome<DeletedSpan>> deleteCharacterBeforeCaret(Text character);

 private:
  // The most characters between a located text and the caret.
  static constexpr std::int64_t kMaxCaretDistance = 2;
  // A text found before the caret: its span in document offsets and the
  // field's own characters there.
  struct LocatedText {
    DeletedSpan span;
    Text text;
  };
  // Where `text` stands before the caret in the read; `what` names it in
  // the failures.
  static Outcome<LocatedText> locateBeforeCaret(const FocusedTextInfo& read, const Text& text, std::string_view what);
  QCoro::Task<Outcome<DeletedSpan>> selectAndClear(DeletedSpan span, std::optional<Text> expectedText);
  // Up to `count` white-space characters right before the caret.
  QCoro::Task<Outcome<DeletedSpan>> deleteWhiteSpaceBeforeCaret(std::int64_t count);
  void debug(const std::string& message) const;

  VoiceCommandField& field_;
  LoggingService* logging_;
};

}  // namespace app
