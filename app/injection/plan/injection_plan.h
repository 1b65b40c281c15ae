#pragma once
// The plan of one commit: the steps that write it into the focused field,
// in order, and what planning met on the way (a macro, a refusal,
// replacement commands, warnings). Planning makes it; inject, plan
// execution and the text-only fast path carry it out. String forms print
// the length of dictated text, never the text.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/injection/voice/voice_command_records.h"
#include "app/store/enums/voice_command_enums.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/record.h"

namespace app {

// Text the plan already prepared, typed as it is.
struct TextSegmentFields {
  Text text{};

  void appendOwnString(std::string& out) const;
};
APP_RECORD_NAMED(TextSegment, "InjectionSegment.text", text);

// Raw text prepared against the live field (spacing, capitals) when the
// step is reached.
struct DeferredTextSegmentFields {
  Text text{};

  void appendOwnString(std::string& out) const;
};
APP_RECORD_NAMED(DeferredTextSegment, "InjectionSegment.deferredText", text);

// A spoken mark. The look-back fields are characters an earlier commit
// typed that belong to the command; they go before the mark is written.
struct PunctuationSegmentFields {
  // The spoken name, such as "comma".
  Text trigger{};
  // The mark or text to write.
  Text replacement{};
  std::int64_t lookbackDeleteCount = 0;
  std::optional<Text> lookbackText{};

  void appendOwnString(std::string& out) const;
};
APP_RECORD_NAMED(PunctuationSegment, "InjectionSegment.punctuation", trigger, replacement, lookbackDeleteCount,
                 lookbackText);

// An action for the voice-command action executor, after its look-back
// deletion.
struct ActionSegmentFields {
  VoiceCommandAction action = VoiceCommandAction::insertPunctuation;
  std::optional<VoiceCommandArgs> parameters{};
  std::int64_t lookbackDeleteCount = 0;
  std::optional<Text> lookbackText{};

  void appendOwnString(std::string& out) const;
};
APP_RECORD_NAMED(ActionSegment, "InjectionSegment.action", action, parameters, lookbackDeleteCount, lookbackText);

using InjectionSegment = std::variant<TextSegment, DeferredTextSegment, PunctuationSegment, ActionSegment>;

// The empty plan has no segments, no macro and no error; a refused plan is
// the empty plan with its error.
struct InjectionPlanFields {
  List<InjectionSegment> segments{};
  // A macro was inserted while planning; the segments are what remains of
  // the commit after it.
  bool isMacro = false;
  // The macro's name for the result's replacement.
  std::optional<Text> macroName{};
  // Planning refused the commit.
  std::optional<VoiceCommandError> error{};
  List<TextReplacement> replacements{};
  // For the user, such as "Couldn't insert that macro here. Try another
  // text field."
  List<Text> warnings{};

  void appendOwnString(std::string& out) const;
};
APP_RECORD(InjectionPlan, segments, isMacro, macroName, error, replacements, warnings);

InjectionPlan refusedPlan(VoiceCommandError error);

// Not empty, and every segment typed text.
bool isTextOnly(const InjectionPlan& plan);
// Not empty, and every segment an action.
bool isActionOnly(const InjectionPlan& plan);
// Not empty, not a macro plan, and no action.
bool needsHandOffCheck(const InjectionPlan& plan);

// Whether the action works on the focused field, so that text after it
// must be prepared against the field as the action left it. Mode switches
// and copies do not.
bool actionNeedsDestination(VoiceCommandAction action);

}  // namespace app
