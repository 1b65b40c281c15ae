#pragma once
// Deleting text of the focused field for voice commands and commit
// prefixes: a span, a number of characters before the caret, a command's
// look-back text, a given text before the caret, or the characters a
// commit joins over. Each call reads the field afresh; failures of the
// field's calls come back as they are, so that an unconfirmed write stays
// a `TextWriteUnverifiedFailure` for the caller's write-result check.
// Log tag "TextDeletion"; a text the lines or the failures would quote is
// written as its shape (the callers log the failures).
//
// Where only a count says what to delete (a look-back text that is not
// where it should be, a prefix without its named character), the
// characters go only when the recent-edit ledger shows them as this
// system's own writes in this field: the engine counts what it typed, and
// anything else before the caret is the user's.
#include <cstdint>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/voice/voice_command_field.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class LoggingService;
class RecentEditLedger;

// What a deletion before the caret took: where, and the characters
// themselves (empty when nothing went), so that the session's transcript
// can lose them too.
struct CaretDeletion {
  DeletedSpan span;
  Text text;
};

class TextDeletion {
 public:
  // Without `logging` the lines are dropped; without `ledger` no
  // character counts as this system's own, so a look-back deletion never
  // falls back to its count.
  explicit TextDeletion(VoiceCommandField& field, LoggingService* logging = nullptr,
                        const RecentEditLedger* ledger = nullptr)
      : field_(field), logging_(logging), ledger_(ledger) {}

  // The focused field; a failed read as it came, no field as "No focused
  // text field", each logged as "Cannot <operation>: <message>".
  QCoro::Task<Outcome<FocusedTextInfo>> requireFocusedText(Text operation);
  // Selects the span and types nothing over it; gives the span.
  QCoro::Task<Outcome<DeletedSpan>> deleteRange(DeletedSpan span);
  // Deletes `count` characters before the caret and gives what it
  // deleted; fails, deleting nothing, when fewer stand before it. A count
  // below 1 gives the empty span at 0 without touching the field.
  QCoro::Task<Outcome<DeletedSpan>> deleteCharacters(std::int64_t count);
  // With an expected text, deletes it as deleteContent does. When that
  // fails (other than by an unconfirmed write), `count` characters before
  // the caret go instead, if this system wrote them all; otherwise the call
  // fails and deletes nothing. A count below 1 has no fallback. Without an
  // expected text, deletes `count` characters.
  QCoro::Task<Outcome<DeletedSpan>> deleteLookbackText(std::int64_t count, std::optional<Text> expectedText);
  // Deletes the last occurrence of `text` before the caret (case aside)
  // when at most two characters stand between it and the caret (they
  // stay); fails when it is not there or farther away. An empty text
  // succeeds without reading the field.
  QCoro::Task<Outcome<Unit>> deleteContent(Text text);
  // A commit's prefix deletion: with one named character, as
  // deleteCharacterBeforeCaret (`count` is not used); otherwise the `count`
  // characters before the caret, when this system wrote them all. A span
  // of length 0 says nothing was deleted; fewer than `count` characters
  // before the caret fail with deleteCharacters' message.
  QCoro::Task<Outcome<CaretDeletion>> deleteBeforeCaret(std::int64_t count, Text character);
  // The named character where it stands just before the caret; when
  // another character stands there (logged), that one character, when this
  // system wrote it. Without exactly one character named, one character
  // this system wrote. Fails with "Caret at document start" when nothing
  // stands before the caret.
  QCoro::Task<Outcome<CaretDeletion>> deleteCharacterBeforeCaret(Text character);

 private:
  // The most characters between a located text and the caret.
  static constexpr std::int64_t kMaxCaretDistance = 2;
  // deleteContent, giving the span it deleted.
  QCoro::Task<Outcome<DeletedSpan>> deleteLocated(Text text);
  // Where `text` stands before the caret in the read, in document offsets.
  Outcome<DeletedSpan> locateBeforeCaret(const FocusedTextInfo& read, const Text& text) const;
  // With an expected text the field checks it again as it selects.
  QCoro::Task<Outcome<DeletedSpan>> selectAndClear(DeletedSpan span, std::optional<Text> expectedText);
  // The `count` characters right before the read's caret when the ledger
  // shows them all as this system's writes; otherwise nothing (a span of
  // length 0 at the caret, logged). Fewer than `count` before the caret,
  // or a count below 1, as deleteCharacters.
  QCoro::Task<Outcome<DeletedSpan>> deleteOwnCharacters(std::int64_t count, FocusedTextInfo read);
  // deleteOwnCharacters with the characters it took, as the read had them.
  QCoro::Task<Outcome<CaretDeletion>> deleteOwnCharactersBeforeCaret(std::int64_t count, FocusedTextInfo read);
  FailurePtr tooFewBeforeCaret(std::int64_t count, std::int64_t caret) const;
  void noteCharactersDeleted(const DeletedSpan& span) const;
  void debug(const std::string& message) const;
  void warning(const std::string& message) const;

  VoiceCommandField& field_;
  LoggingService* logging_;
  const RecentEditLedger* ledger_;
};

}  // namespace app
