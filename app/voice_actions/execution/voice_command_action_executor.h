#pragma once
// Turns one recognised voice command into an edit of the focused field:
// caret moves, selections, deletions, clipboard chords, format toggles, the
// tracked macro's moves, all-caps mode and the scratchpad. It dispatches on
// the action's value; every step goes through the text automation, which
// asks for the current datasource on each call, so a datasource change
// between two steps of one action takes effect.
//
// Building a task edits nothing (the caps actions set their flag at once,
// and undo, paste and caret-to-start log when built); running it yields
// success or the first failing step's failure, unchanged unless a fallback
// is named. Nothing throws out of a task. Keys are Windows virtual-key
// codes. Offsets handed to the field are document offsets; spans are worked
// out in local offsets of the read text. Log lines carry the tag
// "VoiceCommandAction". UI thread only; the caller runs one action at a
// time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/automation/text_datasource.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/records/focused_text_records.h"
#include "app/voice_actions/execution/voice_command_actions.h"
#include "app/voice_actions/text/document_range_deletion.h"
#include "app/voice_actions/text/occurrence_finder.h"
#include "app/voice_actions/text/text_units.h"

namespace app {

class LoggingService;
class RecentEditLedger;
class Scheduler;
class TextAutomation;
class TranscriptProcessor;

// The scratchpad's spoken commands as the actions run them. A command
// heard with no pad armed is the pad's business, not a failure here.
class ScratchpadVoiceActions {
 public:
  virtual ~ScratchpadVoiceActions() = default;
  virtual QCoro::Task<> openByVoice() = 0;
  virtual QCoro::Task<> handle(ScratchpadCommand command) = 0;
};

class NullScratchpadVoiceActions final : public ScratchpadVoiceActions {
 public:
  QCoro::Task<> openByVoice() override { return done(); }
  QCoro::Task<> handle(ScratchpadCommand) override { return done(); }

 private:
  static QCoro::Task<> done() { co_return; }
};

// The tracked macro as the macro and placeholder actions use it.
class PlaceholderVoiceActions {
 public:
  virtual ~PlaceholderVoiceActions() = default;
  // The number of placeholders accepted.
  virtual QCoro::Task<Outcome<std::int64_t>> acceptAllRemainingPlaceholders() = 0;
  // Document offsets of the tracked macro's start and end, found again in
  // the read where it covers them; none without a tracked macro.
  virtual QCoro::Task<std::optional<std::int64_t>> resolveMacroStart(FocusedTextInfo read) = 0;
  virtual QCoro::Task<std::optional<std::int64_t>> resolveMacroEnd(FocusedTextInfo read) = 0;
};

class VoiceCommandActionExecutor final : public VoiceCommandActions {
 public:
  static constexpr int kBackspace = 8;
  static constexpr int kTab = 9;
  static constexpr int kEnter = 13;
  static constexpr int kEnd = 35;
  static constexpr int kLeft = 37;
  static constexpr int kRight = 39;
  static constexpr int kDelete = 46;
  static constexpr int kKeyB = 66;
  static constexpr int kKeyC = 67;
  static constexpr int kKeyI = 73;
  static constexpr int kKeyU = 85;
  static constexpr int kKeyV = 86;
  static constexpr int kKeyZ = 90;
  static constexpr std::int64_t kCaretWindow = 512;
  static constexpr std::int64_t kWideCaretWindow = 4096;
  static constexpr int kSentenceWalkBatch = 24;
  static constexpr int kSentenceWalkCap = 200;
  static constexpr std::chrono::milliseconds kFormatSettle{60};

  struct Deps {
    const TextAutomation& automation;
    ScratchpadVoiceActions& scratchpad;
    PlaceholderVoiceActions& placeholders;
    RecentEditLedger& ledger;
    TranscriptProcessor& transcript;
    Scheduler& scheduler;
    LoggingService& logging;
  };

  explicit VoiceCommandActionExecutor(Deps deps);

  ActionTask execute(VoiceCommandAction action, std::optional<VoiceCommandArgs> args = std::nullopt) override;
  std::optional<Text> takeLastRemovedDictatedWord() override;
  std::optional<Text> takeTypedBreak() override;

  // 512 characters on each side of the caret, else the whole field; none
  // when neither read gives a text.
  QCoro::Task<std::optional<FocusedTextInfo>> readCaretWindow();
  // The whole field; no field is "No focused text input".
  QCoro::Task<Outcome<FocusedTextInfo>> readFocusedText();
  // The caret window, or the empty read.
  QCoro::Task<FocusedTextInfo> readFocusedOrEmpty();
  // 4096 characters on each side of the caret; none when that gives no
  // text.
  QCoro::Task<std::optional<FocusedTextInfo>> readWideCaretWindow();

  // The verified deletion of [start, end) (document offsets).
  QCoro::Task<Outcome<Unit>> deleteDocumentRange(std::int64_t start, std::int64_t end,
                                                 std::optional<Text> expectedText);

 private:
  using Span = text_units::TextSpan;

  // Keys and field steps as awaited outcomes.
  QCoro::Task<Outcome<Unit>> press(int vkCode, bool ctrl = false, bool shift = false);
  QCoro::Task<Outcome<Unit>> pressBatch(int vkCode, int count, bool shift, bool ctrl);
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t position);
  QCoro::Task<Outcome<Unit>> insertText(Text text);
  QCoro::Task<Outcome<Unit>> setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expected);
  QCoro::Task<Outcome<Unit>> replaceSelection(Text text);
  // Selects the local span [s, e) of the read with its text as expected.
  QCoro::Task<Outcome<Unit>> selectLocal(FocusedTextInfo read, Span span);

  // How a phrase action searches the read and names a miss in its warning.
  struct PhraseSearch {
    // The warning's opening words ("Go to text"): "<what>: <phrase> not
    // found in field (...)".
    std::string_view what;
    OccurrenceStrategies strategies = OccurrenceStrategies::all;
    // The warning also says whether the read was a window of the field.
    bool showWindowed = false;
  };
  // The occurrence of `phrase` nearest the read's caret reference, a span
  // of its text; a miss is warned of and fails "Could not find <phrase>".
  Outcome<TextOccurrence> findNearCaret(const FocusedTextInfo& read, TextView phrase, PhraseSearch search) const;

  // Phrase, clipboard, format, placeholder and scratchpad actions.
  QCoro::Task<Outcome<Unit>> copySelection();
  QCoro::Task<Outcome<Unit>> copyText(Text phrase);
  QCoro::Task<Outcome<Unit>> copyRange(Text start, Text end);
  QCoro::Task<Outcome<Unit>> goToText(Text phrase);
  QCoro::Task<Outcome<Unit>> capitalizeText(Text phrase);
  QCoro::Task<Outcome<Unit>> replaceRange(std::int64_t start, std::int64_t end, Text text, std::optional<Text> expected);
  QCoro::Task<Outcome<Unit>> toggleFormat(VoiceCommandAction action);
  QCoro::Task<std::optional<FormatAttributes>> readFormatAttributes();
  QCoro::Task<Outcome<Unit>> acceptAllPlaceholders();
  QCoro::Task<Outcome<Unit>> macroEdge(bool start);
  QCoro::Task<Outcome<Unit>> scratchpadOpen();
  QCoro::Task<Outcome<Unit>> scratchpadCommand(ScratchpadCommand command);

  // Caret, line and newline actions.
  QCoro::Task<Outcome<Unit>> moveCaretEnd();
  QCoro::Task<Outcome<Unit>> moveCaretLine(bool toStart);
  QCoro::Task<Outcome<Unit>> moveCaretNextLine(std::optional<std::int64_t> hint);
  QCoro::Task<Outcome<Unit>> insertNewline(Text text, int breaks);

  // Deletion actions.
  QCoro::Task<Outcome<Unit>> deleteSelection();
  QCoro::Task<Outcome<Unit>> deleteUnit(VoiceCommandAction action);
  QCoro::Task<Outcome<Unit>> deleteLastOccurrence(Text phrase);
  QCoro::Task<Outcome<Unit>> deleteLastDictatedWord();
  QCoro::Task<Outcome<Unit>> deleteLastUtterance();
  // Deletes the local span of the read.
  QCoro::Task<Outcome<Unit>> deleteLocal(FocusedTextInfo read, Span span);

  // Selection actions.
  QCoro::Task<Outcome<Unit>> clearSelection();
  QCoro::Task<Outcome<Unit>> selectLastWord();
  QCoro::Task<Outcome<Unit>> selectSentence(bool next);
  // None: no keyboard outcome, the programmatic one stands.
  QCoro::Task<std::optional<Outcome<Unit>>> walkSentenceSelection(bool next, FocusedTextInfo read);
  QCoro::Task<Outcome<Unit>> selectWord(bool next, std::optional<std::int64_t> hint);
  QCoro::Task<std::optional<Outcome<Unit>>> selectWordByKeys(bool next, FocusedTextInfo read);
  QCoro::Task<Outcome<Unit>> selectRange(Text start, Text end);
  QCoro::Task<Outcome<Unit>> selectText(Text phrase);

  void debug(const std::string& line) const;
  void info(const std::string& line) const;
  void warning(const std::string& line) const;

  Deps deps_;
  DocumentRangeDeletion deletion_;
  std::optional<Text> lastRemovedDictatedWord_;
  std::optional<Text> typedBreak_;
};

}  // namespace app
