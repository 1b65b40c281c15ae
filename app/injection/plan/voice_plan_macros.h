#pragma once
// The planner's macro side over the voice-command processor and the
// commit's transcript edit log: a macro trigger spoken right before an
// action at the start of a commit is detected (which inserts the macro),
// and the spoken text of every detected macro is kept for the transcript.
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/injection/plan/injection_planner.h"

namespace app {

class LoggingService;
class TranscriptEditLog;
class VoiceCommandPort;

class VoicePlanMacros final : public PlanMacros {
 public:
  VoicePlanMacros(VoiceCommandPort& voice, TranscriptEditLog& editLog, LoggingService& logging)
      : voice_(voice), editLog_(editLog), logging_(logging) {}

  // The text before the action, marks and white space off its end, is
  // detected on its own (no look-back across commits, no held starter);
  // only a macro result counts. Its remainder is the text after the
  // trigger, trimmed, or nothing when that is only marks.
  QCoro::Task<std::optional<MacroBeforeAction>> macroBeforeAction(Text textBefore, List<Macro> macros,
                                                                  Text actionTrigger) override;
  // The macro's text and the words spoken before its trigger, as one
  // inserted block; nothing when both are empty.
  void rememberMacroCommandText(const VoiceCommandDetection& detection) override;

 private:
  VoiceCommandPort& voice_;
  TranscriptEditLog& editLog_;
  LoggingService& logging_;
};

}  // namespace app
