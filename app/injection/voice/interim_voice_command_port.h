#pragma once
// The voice commands the injection side has until the full voice-command
// processor comes: a piece of text is a command only when the whole of it
// (lower case, trimmed, trailing . , ; : ! ? off) is a trigger of the
// built-in spoken command tables. A trigger of a command that inserts text
// (punctuation, line breaks) is a `replacement` with its mark; any other is
// an `action`. Everything else is `none` and hands the text back. It knows
// no parameterised commands, and detection finds no macro triggers.
//
// The macro matcher finds a macro's spoken trigger as whole words of the
// text, in any case, the marks . , ; : ! ? after a word aside; the earliest
// trigger wins, at the same place the longer one. The text before and
// after it come trimmed (the marks right after the trigger go with it).
//
// Marks are typed as they are. Of the actions it runs the caret moves (to
// the start or end of the field or line, and to the next line, which at the
// end of the text starts a new one); every other action fails with "Voice
// command actions are not available yet".
#include <cstdint>
#include <optional>

#include "app/injection/voice/text_deletion.h"
#include "app/injection/voice/voice_command_field.h"
#include "app/injection/voice/voice_command_port.h"
#include "app/store/db/app_logger.h"

namespace app {

class InterimVoiceCommandPort final : public VoiceCommandPort {
 public:
  InterimVoiceCommandPort(VoiceCommandField& field, AppLogger& logger)
      : field_(field), deletion_(field), log_(logger, "VoiceCommand") {}

  QCoro::Task<VoiceCommandDetection> detectCommand(Text text, List<Macro> macros,
                                                   VoiceCommandDetectOptions options) override;
  std::optional<ParameterizedCommandMatch> bestParameterizedMatch(const Text& text,
                                                                  const Set<Text>& acceptedCommandIds,
                                                                  const std::optional<Text>& heldCommand) override;
  std::optional<VoiceCommand> findBestPhraseMatch(const Text& text) override;
  std::optional<MacroTriggerMatch> matchMacroTrigger(const Text& text, const List<Macro>& macros, bool inlineOnly,
                                                     bool wholeText) override;
  // It holds no text across commits.
  void resetChunkBuffer() override {}

  QCoro::Task<Outcome<bool>> executePunctuationTrigger(Text trigger, std::optional<char32_t> lastCharacter,
                                                       std::optional<Text> replacementText,
                                                       std::optional<FocusedTextInfo> read) override;
  QCoro::Task<Outcome<VoiceActionOutcome>> executeAction(VoiceCommandAction action,
                                                         std::optional<VoiceCommandArgs> args) override;
  std::optional<Text> takeLastDeletedWord() override { return std::nullopt; }

  QCoro::Task<Outcome<FocusedTextInfo>> requireFocusedText(Text operation) override;
  QCoro::Task<Outcome<DeletedSpan>> deleteRange(DeletedSpan span) override;
  QCoro::Task<Outcome<DeletedSpan>> deleteCharacters(std::int64_t count) override;
  QCoro::Task<Outcome<DeletedSpan>> deleteLookbackText(std::int64_t count,
                                                       std::optional<Text> expectedText) override;
  QCoro::Task<Outcome<Unit>> deleteContent(Text text) override;

 private:
  // Where the caret move puts the caret, and whether a line break is typed
  // there; a failure when the field cannot be read.
  QCoro::Task<Outcome<Unit>> moveCaret(VoiceCommandAction action);

  VoiceCommandField& field_;
  TextDeletion deletion_;
  TaggedLogger log_;
};

}  // namespace app
