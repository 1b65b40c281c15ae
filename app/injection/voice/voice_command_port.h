#pragma once
// What the injection side uses of voice commands: detecting a command in a
// piece of dictated text, the phrase, parameterised and macro matchers,
// typing a spoken mark, running an action on the focused field, and the
// deletions of look-back text. Calls run on the UI thread.
//
// The writing calls report an unconfirmed write (`TextWriteUnverifiedFailure`)
// on their failure side, so that the caller's write-result check stops all
// further writing; every other trouble is in the value (false, a failed
// action with its warning, a deletion's failure).
#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/voice/voice_command_records.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/macro_records.h"

namespace app {

struct VoiceCommandDetectOptions {
  // The synchronous-slice recognition mode: a text that is only the start
  // of a parameterised command is held for the next commit, not typed.
  // The first detection of a commit and those of the rest of it after a
  // command alike.
  bool syncSliceMode = false;
  // The commit's first detection: match across the previous commit's last
  // words and remember this one's for the next.
  bool crossCommitContext = true;
  // Only a whole trigger counts (interim text).
  bool exactTriggerOnly = false;
};

class VoiceCommandPort {
 public:
  virtual ~VoiceCommandPort() = default;

  // The command, macro trigger or replacement in the text; a `none` result
  // that hands the text back when there is none.
  virtual QCoro::Task<VoiceCommandDetection> detectCommand(Text text, List<Macro> macros,
                                                           VoiceCommandDetectOptions options) = 0;
  // The best parameterised command whose id is in the accepted set.
  virtual std::optional<ParameterizedCommandMatch> bestParameterizedMatch(
      const Text& text, const Set<Text>& acceptedCommandIds, const std::optional<Text>& heldCommand) = 0;
  // The command whose whole phrase the text is.
  virtual std::optional<VoiceCommand> findBestPhraseMatch(const Text& text) = 0;
  // The macro whose spoken trigger stands in the text; with `inlineOnly`
  // only one-line macros without placeholders, else only the others; with
  // `wholeText` only a trigger that makes up the whole text.
  virtual std::optional<MacroTriggerMatch> matchMacroTrigger(const Text& text, const List<Macro>& macros,
                                                             bool inlineOnly, bool wholeText) = 0;
  // Forgets the text held across commits for cross-chunk detection, once
  // the text it came from has been taken out of the field.
  virtual void resetChunkBuffer() = 0;

  // Types the mark of a spoken punctuation trigger: the replacement text
  // when there is one, else the built-in command's. Whether it typed.
  virtual QCoro::Task<Outcome<bool>> executePunctuationTrigger(Text trigger, std::optional<char32_t> lastCharacter,
                                                               std::optional<Text> replacementText,
                                                               std::optional<FocusedTextInfo> read) = 0;
  // Runs the action on the focused field. A failed action logs "Action
  // command failed: <message>" and gives its message as the warning.
  virtual QCoro::Task<Outcome<VoiceActionOutcome>> executeAction(VoiceCommandAction action,
                                                                 std::optional<VoiceCommandArgs> args) = 0;
  // The word the last word-deleting action deleted, once.
  virtual std::optional<Text> takeLastDeletedWord() = 0;

  // Deletions; see TextDeletion.
  virtual QCoro::Task<Outcome<FocusedTextInfo>> requireFocusedText(Text operation) = 0;
  virtual QCoro::Task<Outcome<DeletedSpan>> deleteRange(DeletedSpan span) = 0;
  virtual QCoro::Task<Outcome<DeletedSpan>> deleteCharacters(std::int64_t count) = 0;
  virtual QCoro::Task<Outcome<DeletedSpan>> deleteLookbackText(std::int64_t count,
                                                               std::optional<Text> expectedText) = 0;
  virtual QCoro::Task<Outcome<Unit>> deleteContent(Text text) = 0;
};

}  // namespace app
