#pragma once
// Text injection, commits and voice commands: the outcome of one injection,
// the text around the caret, the merge of a words-only reconcile, and the
// small records of the commit and voice-command path.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/enums/injection_enums.h"
#include "app/store/enums/voice_command_enums.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/record.h"
#include "app/store/records/time_point.h"

namespace app {

// Where a background post-edit candidate lies against the live dictation.
struct BackgroundCandidateActivityFields {
  // The span being dictated now.
  std::int64_t activeStart = 0;
  std::int64_t activeEnd = 0;
  std::int64_t distanceBehindActive = 0;
  bool isNearRecentInjection = false;
  bool isTrailing = false;
  bool isOrphanRisk = false;
};
APP_RECORD(BackgroundCandidateActivity, activeStart, activeEnd, distanceBehindActive, isNearRecentInjection,
           isTrailing, isOrphanRisk);

// A stretch of injected text.
struct TextSpanFields {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text text{};
};
APP_RECORD(TextSpan, start, end, text);

// A range of written text [start, end) that a spoken command wrote, with
// the trigger that wrote it.
struct CommandTextSpanFields {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text trigger{};
};
APP_RECORD(CommandTextSpan, start, end, trigger);

// A range of written text that later post-edits must leave alone, and why
// ("caps_mode").
struct ProtectedSpanFields {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text kind{};
};
APP_RECORD(ProtectedSpan, start, end, kind);

// One stretch the system itself wrote into the focused field: where it
// wrote (document offset), what was there and what it wrote, who wrote it,
// when, for which commit and why the chunk was cut (both empty when none),
// in which field. The span lists hold offsets into `afterText`.
struct RecentEditWindowFields {
  // The ledger's windows are copied in bulk at every schedule and read.
  static constexpr bool kSharedFields = true;
  // "rew_" and a running number.
  Text id{};
  std::int64_t start = 0;
  Text beforeText{};
  Text afterText{};
  RecentEditSource source = RecentEditSource::dareduzivCommit;
  // Local time.
  TimePoint recordedAt{};
  Text commitId{};
  // "hard_pause", "turn_reconcile", ...
  Text boundaryKind{};
  // May be empty.
  Text focusKey{};
  std::optional<std::int64_t> rootWindowHandle{};
  List<CommandTextSpan> commandSpans{};
  List<ProtectedSpan> protectedSpans{};
};
APP_RECORD(RecentEditWindow, id, start, beforeText, afterText, source, recordedAt, commitId, boundaryKind, focusKey,
           rootWindowHandle, commandSpans, protectedSpans);

// One replacement made while injecting.
struct TextReplacementFields {
  Text original{};
  Text replacement{};
};
APP_RECORD(TextReplacement, original, replacement);

// One voice command carried out while injecting.
struct ExecutedVoiceCommandFields {
  // The spoken trigger; for an action, the action's name.
  Text trigger{};
  VoiceCommandAction action = VoiceCommandAction::insertPunctuation;
  bool succeeded = true;
};
APP_RECORD(ExecutedVoiceCommand, trigger, action, succeeded);

// The outcome of one injection. A failed result has success false, no
// macro, empty text and empty lists.
struct InjectionResultFields {
  bool success = false;
  // A snake_case failure such as "planning_handoff_moved_twice".
  std::optional<Text> error{};
  List<TextReplacement> replacements{};
  List<ExecutedVoiceCommand> commandsExecuted{};
  List<Text> warnings{};
  bool macroInserted = false;
  Text injectedText{};
  List<CommandTextSpan> commandSpans{};
  List<ProtectedSpan> protectedSpans{};
  // The edit window recorded for this injection (at most one).
  List<RecentEditWindow> trackedWindows{};
  // Milliseconds per stage.
  std::optional<Map<Text, std::int64_t>> stageDurations{};
  std::optional<Text> failureReason{};
  [[no_unique_address]] FixedAbsent<Text> datasource{};
  // The field as read after the insertion; a read has no value equality, so
  // it compares by identity (null when absent).
  Shared<FocusedTextInfo> postInsertInfo{};

  // "InjectionResult(success: true, error: None, replacements: 1, ...,
  // injectedText: 12 chars, ...)": the typed text as its length and the
  // lists that hold text (replacements, commands, warnings, spans, windows)
  // as their counts, since the string form reaches log lines.
  void appendOwnString(std::string& out) const;
};
APP_RECORD(InjectionResult, success, error, replacements, commandsExecuted, warnings, macroInserted, injectedText,
           commandSpans, protectedSpans, trackedWindows, stageDurations, failureReason, datasource, postInsertInfo);

// A written commit (or one with nothing to write): no macro, nothing
// injected yet, every other list empty.
InjectionResult succeededInjection(List<TextReplacement> replacements = {}, List<Text> warnings = {});

// A failed injection: nothing written, every list empty.
InjectionResult failedInjection(Text error, std::optional<Text> failureReason = std::nullopt);

// The result's stage durations, read-only; none when there are none.
std::optional<Map<Text, std::int64_t>> stageDurationsOf(const InjectionResult& result);

// No value equality.
struct ProcessedTranscriptFields {
  static constexpr bool kValueEquality = false;
  Text original{};
  Text processed{};
  bool addedSpace = false;
  bool suppressedNumericSpace = false;
  bool capitalized = false;

  // "ProcessedTranscript(original: 5 chars, processed: 6 chars, addedSpace:
  // ..., suppressedNumericSpace: ..., capitalized: ...)": lengths, never the
  // dictated text.
  void appendOwnString(std::string& out) const;
};
APP_RECORD(ProcessedTranscript, original, processed, addedSpace, suppressedNumericSpace, capitalized);

// The text around the caret of the focused field.
struct TextContextFields {
  Text textBeforeCursor{};
  Text textAfterCursor{};
  std::int64_t caretPosition = 0;
  bool hasSelection = false;
  bool selectionStartsWithSeparator = false;
  bool readSucceeded = false;

  // "TextContext(textBeforeCursor: 12 chars, textAfterCursor: 0 chars,
  // caretPosition: 12, hasSelection: ..., selectionStartsWithSeparator: ...,
  // readSucceeded: ...)": lengths, never the field's text.
  void appendOwnString(std::string& out) const;
};
APP_RECORD(TextContext, textBeforeCursor, textAfterCursor, caretPosition, hasSelection, selectionStartsWithSeparator,
           readSucceeded);

// The result of merging a words-only reconcile into the field's text.
struct WordsOnlyMergeResultFields {
  Text text{};
  bool applied = false;
  std::int64_t substitutions = 0;
  std::int64_t insertions = 0;
  std::int64_t deletions = 0;
  std::int64_t joiners = 0;
  std::int64_t breaks = 0;
  std::optional<Text> skippedReason{};
};
APP_RECORD(WordsOnlyMergeResult, text, applied, substitutions, insertions, deletions, joiners, breaks,
           skippedReason);

// One voice command of the user-interface side. No value equality; the
// voice command actions own its further fields.
struct VoiceCommandFields {
  static constexpr bool kValueEquality = false;
  Text trigger{};
  VoiceCommandAction action = VoiceCommandAction::insertPunctuation;
  bool actOnInterim = false;
  // What the command writes, e.g. the punctuation of an insert-punctuation
  // command.
  Text argument{};

  // "VoiceCommand(trigger: \"...\", action: ..., actOnInterim: ...)".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(VoiceCommand, trigger, action, actOnInterim, argument);

// How a new chunk joins the text before it; the skip carries the empty
// text. No value equality.
struct SeamResolutionFields {
  static constexpr bool kValueEquality = false;
  SeamAction action = SeamAction::insert;
  // The text to insert or to put in place of the previous text.
  Text text{};

  // "SeamResolution(SeamAction.insert, \"...\")".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(SeamResolution, action, text);

}  // namespace app
