#pragma once
// Turns the text of one commit into its InjectionPlan: the text is cut at
// the marks the engine reported as spoken commands, each piece between
// them goes through voice-command detection, the text around the commands
// is fitted to the field through the transcript processor against the
// virtual context the plan leaves, and the segments are tidied as they are
// appended (line breaks as newline segments, a mark replacing the
// punctuation before it, no comma before a closing bracket).
//
// The orchestrator owns one planner and calls it on the UI thread, one
// plan at a time. Positions are code points. Log lines carry lengths,
// offsets, flags and command names, never dictated or field text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/injection/plan/injection_plan.h"
#include "app/injection/plan/virtual_context.h"
#include "app/injection/voice/voice_command_port.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/macro_records.h"

namespace app {

class LoggingService;
class TranscriptEditLog;
class TranscriptProcessor;

// A macro spoken right before an action at the start of a commit, once it
// was inserted: its name and the text after its trigger.
struct MacroBeforeAction {
  Text name;
  Text remainder;
};

// What planning asks of the macro side; the program's is VoicePlanMacros.
// NoPlanMacros finds no macro and remembers nothing (for tests of the rest
// of planning).
class PlanMacros {
 public:
  virtual ~PlanMacros() = default;
  // The macro whose trigger is `textBefore` (punctuation and white space
  // off its end), inserted; none when there is none.
  virtual QCoro::Task<std::optional<MacroBeforeAction>> macroBeforeAction(Text textBefore, List<Macro> macros,
                                                                          Text actionTrigger) = 0;
  // Keeps the spoken text of a detected macro for the undo of its insertion.
  virtual void rememberMacroCommandText(const VoiceCommandDetection& detection) = 0;
};

class NoPlanMacros final : public PlanMacros {
 public:
  QCoro::Task<std::optional<MacroBeforeAction>> macroBeforeAction(Text textBefore, List<Macro> macros,
                                                                  Text actionTrigger) override;
  void rememberMacroCommandText(const VoiceCommandDetection&) override {}
};

// A cross-chunk detection's look-back text, which the previous commit
// typed and the command took back, among the log's deletions before the
// commit's text.
void recordCrossChunkDeletion(TranscriptEditLog& editLog, const VoiceCommandDetection& detection);

// The transcript processor's one-shot skip of a leading space as it stood
// when the commit arrived. Read once per commit: the first plan consumes
// the flag, so a replan must start from this value, not the processor's.
struct CommitSpacing {
  bool skipLeadingSpace = false;
};

class InjectionPlanner {
 public:
  struct Dependencies {
    TranscriptProcessor& transcript;
    VoiceCommandPort& voice;
    PlanMacros& macros;
    TranscriptEditLog& editLog;
    LoggingService& logging;
    // The engine runs the "ASSEMBLY_SYNC" recognition mode.
    std::function<bool()> syncSliceMode = [] { return false; };
  };

  explicit InjectionPlanner(Dependencies deps);

  // The processor's skip flag now; call once when the commit arrives.
  CommitSpacing readCommitSpacing() const;
  // Puts the skip flag back as the commit found it, for a commit of which
  // nothing was written.
  void restoreCommitSpacing(CommitSpacing spacing);

  // The plan of `text` against the planning context. `commandPositions`
  // are the engine's spoken marks; a position outside the text or not on a
  // mark is dropped with a warning. Sets the skip flag from `spacing`
  // first, so the first plan and a replan see the same value.
  QCoro::Task<InjectionPlan> createPlan(Text text, TextContext planning, std::vector<std::int64_t> commandPositions,
                                        List<Macro> macros, CommitSpacing spacing);

  // The re-casing of a remainder after a command was cut out before it.
  Text recaseAfterCommandStrip(TextView before, TextView remainder) const;

 private:
  struct Lexical;
  // One piece between marks; a finished plan (macro or refusal) ends
  // planning with it.
  QCoro::Task<std::optional<InjectionPlan>> planTextPiece(Text piece, std::int64_t offset,
                                                          std::optional<VoiceCommandDetection> detection);
  // A macro whose trigger is the text before a command at the start of
  // the plan, inserted: its name is the plan's, the words after its
  // trigger follow as deferred text. False when there is none.
  QCoro::Task<bool> macroBefore(const Text& before, const std::optional<Text>& trigger);
  QCoro::Task<> addTextRun(Text text);
  QCoro::Task<ProcessedTranscript> processWithVirtualContext(Text text);
  void appendTextSegments(TextView text);
  void appendText(Text text);
  void stripTrailingPunctuationBeforeMark(TextView mark);
  void dropCommaBeforeClosingBracket(TextView nextText);
  void applyCrossChunkDeletion(const VoiceCommandDetection& detection);
  void appendMark(Text trigger, Text mark, std::int64_t lookbackCount, std::optional<Text> lookbackText);
  bool namesCommandDefinition(const std::optional<Text>& trigger) const;
  InjectionPlan builtPlan(bool isMacro, std::optional<Text> macroName, bool withReplacements) const;

  void debug(const std::string& message) const;
  void warning(const std::string& message) const;

  Dependencies deps_;
  // The plan under construction; reset by every createPlan.
  std::vector<InjectionSegment> segments_;
  std::vector<TextReplacement> replacements_;
  std::vector<Text> warnings_;
  std::optional<Text> macroName_;
  std::optional<VirtualContext> virtual_;
  std::vector<std::int64_t> kept_;
  Text commit_;
  List<Macro> macros_;
  bool syncSlice_ = false;
  bool destinationActionRan_ = false;
  // Something was written into the virtual context by this plan.
  bool planned_ = false;
  bool startedWithSelection_ = false;
};

}  // namespace app
