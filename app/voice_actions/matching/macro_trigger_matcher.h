#pragma once
// Finds the macro whose spoken trigger a commit holds, and splits the
// commit around it: first as the trigger's words, then with the words run
// together, then (triggers of three words or more) by sound. The first
// macro in list order that matches wins; across commits the longest
// trigger is tried first. Pure: no field, no state, no logging.
#include <optional>
#include <string>
#include <vector>

#include "app/injection/voice/voice_command_records.h"
#include "app/store/records/macro_records.h"
#include "app/voice_actions/matching/command_lookback_buffer.h"

namespace app {

struct MacroTriggerOptions {
  // Only plain macros (one line, no placeholders) when set; only the
  // others when not.
  bool inlineOnly = false;
  // The whole commit must be the trigger.
  bool wholeText = false;
};

std::optional<MacroTriggerMatch> matchMacroTrigger(TextView text, const List<Macro>& macros,
                                                   MacroTriggerOptions options = {});
std::optional<MacroTriggerMatch> matchMacroTriggerAcrossChunks(const CommandLookbackText& lookback,
                                                               const List<Macro>& macros,
                                                               MacroTriggerOptions options = {});

// One line and without both "{{" and "}}" in its body.
bool isPlainMacro(const Macro& macro);
// Lower case, punctuation made spaces, white-space runs one space, trimmed.
Text normalizeTrigger(TextView trigger);

// A word's sound-alike keys (PhoneticEncoder) and its letters a-z.
struct PhoneticWord {
  std::string primary{};
  std::string alternate{};
  std::u32string letters{};
};
PhoneticWord phoneticWord(TextView word);
// `text` (heard) sounds like `trigger` (the macro's word).
bool soundsAlike(const PhoneticWord& text, const PhoneticWord& trigger);

// Edit distance where an insertion, deletion, substitution or swap of two
// neighbours costs 1 (no substring edited twice).
std::size_t optimalStringAlignmentDistance(TextView a, TextView b);

}  // namespace app
