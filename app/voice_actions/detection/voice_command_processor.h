#pragma once
// Detects the voice command a commit holds, and carries out the commands
// that insert something (spoken marks, line breaks, Tab and Shift+Tab),
// handing every other action to the action executor.
//
// Detection looks, in this order, for a command with
// a spoken argument (select, delete, capitalise, go to or copy a phrase),
// a built-in command phrase, an inline macro's trigger, a block macro's
// trigger. It bridges commits: a command whose first words ended the
// previous commit is found across the seam, and in the slice recognition
// mode the bare start of a command is held and joined to the next commit.
//
// A copy command counts only when its phrase stands in the focused field
// (found as the copy would find it); otherwise its words are dictation.
// Its side effects are the look-back buffer, the held starter, and a block
// macro's deletion of its look-back characters, the text typed before it
// and its insertion. An unconfirmed write during those leaves detection as
// a thrown `FailureException`.
#include <functional>
#include <optional>
#include <set>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/voice/text_deletion.h"
#include "app/injection/voice/voice_command_field.h"
#include "app/injection/voice/voice_command_port.h"
#include "app/injection/voice/voice_command_records.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/macro_records.h"
#include "app/store/records/placeholder_records.h"
#include "app/voice_actions/matching/command_lookback_buffer.h"
#include "app/voice_actions/matching/command_phrase_matcher.h"
#include "app/voice_actions/matching/parameterized_command_matcher.h"
#include "app/voice_actions/execution/voice_command_actions.h"

namespace app {

class TabNavOperations;
struct SpokenCommandRow;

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

// A spoken block macro over the focused field and the placeholder
// service's insertion, which types the macro, tracks it and selects its
// first placeholder.
class FieldBlockMacroInsertion final : public BlockMacroInsertion {
 public:
  using InsertMacro =
      std::function<QCoro::Task<Outcome<PlaceholderSession>>(Text, std::optional<JsonMap>, std::optional<bool>)>;
  // `debug`: where the debug lines go (tag "VoiceCommand"); none: nowhere.
  FieldBlockMacroInsertion(VoiceCommandField& field, InsertMacro insert, AppLogger& logger,
                           std::function<void(const std::string&)> debug = {})
      : field_(field), insert_(std::move(insert)), log_(logger, "VoiceCommand"), debug_(std::move(debug)) {}

  // The text with a space before it when it would join the word before the
  // caret, a full stop when it ends without a mark, and a line break.
  QCoro::Task<Outcome<bool>> injectTextBeforeMacro(Text text) override;
  // No text field (no text, text-pattern or value-pattern capability):
  // `macroNeedsTextField`, nothing typed.
  QCoro::Task<Outcome<std::optional<VoiceCommandError>>> insertMacroByVoice(Macro macro) override;

 private:
  QCoro::Task<Outcome<bool>> typeTextBeforeMacro(Text text);
  QCoro::Task<Outcome<std::optional<VoiceCommandError>>> insertMacro(Macro macro);

  VoiceCommandField& field_;
  InsertMacro insert_;
  TaggedLogger log_;
  std::function<void(const std::string&)> debug_;
};

// What a spoken mark does with the character before the caret, and the
// text it types.
struct MarkDecision {
  PunctuationDecisionAction action = PunctuationDecisionAction::insert;
  Text text{};
  bool operator==(const MarkDecision&) const = default;
};
// The marks . , ; : ! ? overwrite one another; a repeated first character
// is not typed again.
MarkDecision decideMark(char32_t before, TextView replacement);

class VoiceCommandProcessor final : public VoiceCommandPort {
 public:
  struct Deps {
    VoiceCommandField& field;
    TextDeletion& deletion;
    BlockMacroInsertion& blockMacros;
    // Every action that edits the field.
    VoiceCommandActions& actions;
    // Placeholder navigation, else the field's own Tab navigation.
    TabNavOperations& tabs;
    // An inserted macro is tracked; asked only while one is: its range in
    // the focused field still holds a placeholder.
    std::function<bool()> macroTracked;
    std::function<QCoro::Task<bool>()> trackedMacroHasPlaceholders;
    AppLogger& logger;
    // The debug lines (tag "VoiceCommand"); none: not written. A line
    // never holds dictated words, only their shape.
    std::function<void(const std::string&)> debug = {};
  };

  explicit VoiceCommandProcessor(Deps deps);

  QCoro::Task<VoiceCommandDetection> detectCommand(Text text, List<Macro> macros,
                                                   VoiceCommandDetectionOptions options = {});
  // A new session: nothing held across commits.
  void resetChunkBuffer() override;

  // The injection side's face: its options, the matchers, the executing
  // side and the deletions.
  QCoro::Task<VoiceCommandDetection> detectCommand(Text text, List<Macro> macros,
                                                   VoiceCommandDetectOptions options) override;
  std::optional<ParameterizedCommandMatch> bestParameterizedMatch(const Text& text,
                                                                  const Set<Text>& acceptedCommandIds,
                                                                  const std::optional<Text>& heldCommand) override;
  std::optional<VoiceCommand> findBestPhraseMatch(const Text& text) override;
  std::optional<MacroTriggerMatch> matchMacroTrigger(const Text& text, const List<Macro>& macros, bool inlineOnly,
                                                     bool wholeText) override;
  QCoro::Task<Outcome<bool>> executePunctuationTrigger(Text trigger, std::optional<char32_t> lastCharacter,
                                                       std::optional<Text> replacementText,
                                                       std::optional<FocusedTextInfo> read) override;
  QCoro::Task<Outcome<VoiceActionOutcome>> executeAction(VoiceCommandAction action,
                                                         std::optional<VoiceCommandArgs> args) override;
  std::optional<Text> takeLastDeletedWord() override { return deps_.actions.takeLastRemovedDictatedWord(); }
  QCoro::Task<Outcome<FocusedTextInfo>> requireFocusedText(Text operation) override;
  QCoro::Task<Outcome<DeletedSpan>> deleteRange(DeletedSpan span) override;
  QCoro::Task<Outcome<DeletedSpan>> deleteCharacters(std::int64_t count) override;
  QCoro::Task<Outcome<DeletedSpan>> deleteLookbackText(std::int64_t count, std::optional<Text> expectedText) override;
  QCoro::Task<Outcome<Unit>> deleteContent(Text text) override;

  // Moves to the next field (previous with `shift`): through the
  // placeholders when the document holds any, else the field's own Tab
  // navigation. Always true; the outcome is only logged.
  QCoro::Task<Outcome<bool>> tabNavigate(bool shift);

  // Whether a copy command's phrase (both phrases of a range) stands in
  // the focused field, found as the copy finds it; a failed read is no.
  QCoro::Task<bool> copyTargetInField(VoiceCommandAction action, VoiceCommandArgs args);

  // False without a tracked macro, else whether its range in the field
  // still holds a placeholder.
  QCoro::Task<bool> trackedMacroHasFields();

  const std::optional<Text>& heldStarter() const { return heldStarter_; }
  const CommandLookbackBuffer& lookback() const { return lookback_; }

 private:
  QCoro::Task<std::optional<ResolvedCommandMatch>> parameterizedMatch(const Text& working,
                                                                      const std::optional<CommandLookbackText>& lookback);
  void throwIfUnverified(const FailurePtr& failure) const;
  void debug(const std::string& line) const {
    if (deps_.debug) deps_.debug(line);
  }
  // Carries out a built-in command's replacement; whether it did.
  QCoro::Task<Outcome<bool>> executeBuiltInCommand(const SpokenCommandRow* row, Text replacement,
                                                   std::optional<char32_t> before, std::optional<FocusedTextInfo> read);
  QCoro::Task<Outcome<bool>> insertNewlineText(Text replacement);
  // Placeholder navigation when the document has placeholders (for shift
  // also when the focus is on the pending placeholder's field), else the
  // field's own Tab navigation; always true. The lines are the caller's.
  struct FieldNavigationLines {
    const char* previous;
    const char* next;
    const char* noneShift;
    const char* none;
    // A navigation that throws is logged and counts as done (the voice
    // Tab); otherwise the exception goes on to the caller (the built-in
    // command, which reports it and that nothing was done).
    bool absorbThrow;
  };
  QCoro::Task<Outcome<bool>> navigateFields(bool shift, FieldNavigationLines lines);
  QCoro::Task<Outcome<bool>> replaceMarkBeforeCaret(FocusedTextInfo read, char32_t mark, Text text);

  Deps deps_;
  CommandPhraseMatcher phrases_;
  ParameterizedCommandMatcher parameterized_;
  CommandLookbackBuffer lookback_;
  std::optional<Text> heldStarter_;
  TaggedLogger log_;
};

}  // namespace app
