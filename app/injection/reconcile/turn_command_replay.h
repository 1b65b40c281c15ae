#pragma once
// Turn command replay: a turn whose final text turns out to be an editing
// command or the spoken trigger of one of the user's macros was typed as
// plain words while it was spoken. Instead of writing other words over
// them, the replay removes the turn's provisional text from the field and
// injects the final text again through the normal injection path, so that
// the command runs or the macro expands. When that injection fails it
// recovers: it types the provisional text back when nothing landed, writes
// the words after a macro trigger as plain text when only the macro landed,
// and otherwise keeps what landed. Dictated text lost on the way is logged
// as an error with its length.
//
// It runs inside the turn reconcile's coordinated edit, on the UI thread.
// An unconfirmed write (the removal's, the replay's, the restore's) closes
// the turn and is thrown as FailureException carrying that failure.
//
// Log lines carry the tag "TextInjectionOrchestrator" and print lengths,
// offsets, flags and labels, never field or dictated text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/injection/reconcile/turn_reconcile_records.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/macro_records.h"

namespace app {

class InjectionOperations;
class LoggingService;
class RangeEditApplication;
class TextAutomation;
class TranscriptEditLog;
class TranscriptProcessor;
class TurnBookkeeping;
class VoiceCommandPort;

// The boundary kind of every injection the replay makes.
inline constexpr std::u32string_view kTurnReconcileBoundary = U"turn_reconcile";

// Why an injection failed: its failure reason, else its error, else
// "unknown".
Text replayFailureReason(const InjectionResult& result);

// Something of the injection stands in the field: a macro, injected text,
// or a command that succeeded.
bool anythingLanded(const InjectionResult& result);

// How to recover from a replay that failed: restore the provisional slice
// when nothing landed; write the words after the trigger when only the
// macro landed and they are not blank; else keep what landed.
TurnReplayRecovery chooseReplayRecovery(const InjectionResult& result, const TurnCommand& command);

// The turn's text in the overlay transcript after a replay: the injected
// text for an action command or when no macro was inserted, else the words
// before the trigger, the macro text and the injected text joined as a
// lead, a body and a tail.
std::string composeReplayTranscript(const TurnCommand& command, const InjectionResult& result);

class TurnCommandReplay {
 public:
  // The orchestrator's injection of one text (boundary kind, macros).
  using Inject = std::function<QCoro::Task<InjectionResult>(Text text, Text boundaryKind, List<Macro> macros)>;

  struct Dependencies {
    RangeEditApplication& rangeEdits;
    InjectionOperations& operations;
    const TextAutomation& automation;
    TranscriptProcessor& transcript;
    TranscriptEditLog& editLog;
    VoiceCommandPort& voiceCommands;
    LoggingService& logging;
    Inject inject;
  };

  // The caret window of the read before a restore.
  static constexpr std::int64_t kReadWindow = 512;

  explicit TurnCommandReplay(Dependencies deps);
  TurnCommandReplay(const TurnCommandReplay&) = delete;
  TurnCommandReplay& operator=(const TurnCommandReplay&) = delete;

  // The editing command or macro trigger the final text is, or none. A
  // one-line macro without placeholders wins over the other macros.
  std::optional<TurnCommand> detectTurnCommand(const Text& finalText, const List<Macro>& macros);

  // Removes the anchored provisional text and injects the final text again;
  // recovers when that injection fails. Sets the report's outcome
  // (`replayRemovalFailed`, `replayedCommand` or `replayRecovered`); the
  // caller keeps `report` alive until the task ends. The change of document
  // length the removal (and a restore) made; what the replay wrote is not
  // counted. `turns` is the bookkeeping of the turn's session, which closes
  // the turn.
  QCoro::Task<std::int64_t> replayTurnAsCommand(TurnBookkeeping& turns, TurnRangeAnchor anchor, FocusedTextInfo read,
                                                List<Macro> macros, Text finalText, TurnCommand command,
                                                TurnReconcileReport& report, std::int64_t turnOrder);

  // The recovery of a failed replay, chosen by chooseReplayRecovery.
  QCoro::Task<std::int64_t> recoverFailedReplay(TurnBookkeeping& turns, Text liveText, std::int64_t removalDelta,
                                                InjectionResult result, std::int64_t start, Text finalText,
                                                TurnCommand command, std::int64_t turnOrder);

  // Injects the words after a macro's trigger with no macros, so that they
  // cannot trigger one again; the text written (empty on failure).
  QCoro::Task<Text> writeMacroRemainder(TurnBookkeeping& turns, Text text, std::int64_t turnOrder);

  // Types the removed provisional text back at `start` (moving the caret
  // there first when it stands elsewhere); `delta` plus what was typed.
  QCoro::Task<std::int64_t> restoreProvisionalSlice(TurnBookkeeping& turns, Text liveText, std::int64_t delta,
                                                    std::int64_t start, std::int64_t turnOrder);

  // The error "Turn reconcile turn=<T>: <n> chars of dictated text lost
  // (<phase>: <reason>)" with the code "turn_reconcile_replay_lost_text".
  void logLostDareduziv(const Text& text, std::string_view phase, const Text& reason, std::int64_t turnOrder);

 private:
  // The tracked text before the caret follows a removal or a restore only
  // where the tracked caret stands at it; elsewhere the words it would cut
  // or extend belong to a later turn, so the alignment is dropped and the
  // next commit re-bases on a read.
  void trackRemoval(const Text& liveText, std::int64_t end);
  void trackRestore(const Text& liveText, std::int64_t start);
  void info(const std::string& line) const;
  void warning(const std::string& line) const;

  Dependencies deps_;
};

}  // namespace app
