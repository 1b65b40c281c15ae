#pragma once
// Detects the voice command a commit holds, in this order: a command with
// a spoken argument (select, delete, capitalise, go to or copy a phrase),
// a built-in command phrase, an inline macro's trigger, a block macro's
// trigger. It bridges commits: a command whose first words ended the
// previous commit is found across the seam, and in the slice recognition
// mode the bare start of a command is held and joined to the next commit.
//
// A command that names a phrase counts only when the phrase stands in the
// focused field (found as the action would find it); otherwise its words
// are dictation. Its side effects are the look-back buffer, the held
// starter, and a block macro's deletion of its look-back characters, the
// text typed before it and its insertion. An unconfirmed write during
// those leaves detection as a thrown `FailureException`.
#include <functional>
#include <optional>
#include <set>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/voice/text_deletion.h"
#include "app/injection/voice/voice_command_field.h"
#include "app/injection/voice/voice_command_records.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/macro_records.h"
#include "app/voice_actions/matching/command_lookback_buffer.h"
#include "app/voice_actions/matching/command_phrase_matcher.h"
#include "app/voice_actions/matching/parameterized_command_matcher.h"

namespace app {

struct VoiceCommandDetectionOptions {
  // Hold a text that is only the start of a parameterised command.
  bool holdIncompleteCommands = false;
  // No stitching, no parameterised commands or inline macros, and a block
  // macro only when the whole text is its trigger (interim text).
  bool exactTriggerOnly = false;
  // Match across the previous commit's last words and remember this
  // commit's; only the first detection of a commit sets it.
  bool useChunkLookback = true;
};

// The executing side of a spoken block macro: the dictation before its
// trigger and the macro itself. An unconfirmed write is a
// `TextWriteUnverifiedFailure` on the failure side.
class BlockMacroInsertion {
 public:
  virtual ~BlockMacroInsertion() = default;
  // Whether the text was typed.
  virtual QCoro::Task<Outcome<bool>> injectTextBeforeMacro(Text text) = 0;
  // None when the macro was inserted, else why not.
  virtual QCoro::Task<Outcome<std::optional<VoiceCommandError>>> insertMacroByVoice(Macro macro) = 0;
};

class VoiceCommandProcessor {
 public:
  struct Deps {
    VoiceCommandField& field;
    TextDeletion& deletion;
    BlockMacroInsertion& blockMacros;
    // An inserted macro is tracked, and its range still holds a
    // placeholder.
    std::function<bool()> macroTracked;
    std::function<bool()> trackedMacroHasFields;
    AppLogger& logger;
  };

  explicit VoiceCommandProcessor(Deps deps);

  QCoro::Task<VoiceCommandDetection> detectCommand(Text text, List<Macro> macros,
                                                   VoiceCommandDetectionOptions options = {});
  // A new session: nothing held across commits.
  void resetChunkBuffer();

  // Whether the phrase (both phrases of a range) of the match stands in the
  // focused field, found as its action finds it; a failed read is no.
  QCoro::Task<bool> phraseTargetInField(VoiceCommandAction action, VoiceCommandArgs args);

  const std::optional<Text>& heldStarter() const { return heldStarter_; }
  const CommandLookbackBuffer& lookback() const { return lookback_; }

 private:
  QCoro::Task<std::optional<ResolvedCommandMatch>> parameterizedMatch(const Text& working,
                                                                      const std::optional<CommandLookbackText>& lookback);
  void throwIfUnverified(const FailurePtr& failure) const;

  Deps deps_;
  CommandPhraseMatcher phrases_;
  ParameterizedCommandMatcher parameterized_;
  CommandLookbackBuffer lookback_;
  std::optional<Text> heldStarter_;
  TaggedLogger log_;
};

}  // namespace app
