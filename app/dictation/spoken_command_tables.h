#pragma once
// The built-in voice commands the module carries: thirteen constant lists,
// one per group (punctuation, quotes, ..., Flow, assistant, scratchpad),
// which the voice-command registry joins and matches in committed text.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "app/store/enums/voice_command_enums.h"

namespace app {

struct SpokenCommandRow {
  // The spoken phrase, lower case.
  std::u32string_view trigger;
  VoiceCommandAction action = VoiceCommandAction::insertPunctuation;
  // What the row inserts; none for rows that only act.
  std::optional<std::u32string_view> replacement{};
  bool actOnInterim = false;
  // The replacement is a sign written in front of the number spoken
  // before the trigger ("5 dollars" is "$5").
  bool prefixSymbol = false;
  // The command counts only after a digit.
  bool requiresDigitBefore = false;
  // The trigger is also found squeezed between digits, without word
  // boundaries.
  bool allowBetweenDigits = false;
  // The command counts only with a digit right before and right after it.
  bool requiresDigitsAround = false;
  // The command counts only while an inserted macro is tracked.
  bool macroScoped = false;
};

enum class SpokenCommandGroup {
  sentencePunctuation,
  quotes,
  brackets,
  slashesAndDashes,
  operators,
  currency,
  symbols,
  emoticons,
  editing,
  linesAndFields,
  flow,
  assistant,
  scratchpad,
};
inline constexpr std::size_t kSpokenCommandGroupCount = 13;

// One group's rows, in their order.
std::span<const SpokenCommandRow> spokenCommands(SpokenCommandGroup group);

// The thirteen groups in their order.
std::array<std::span<const SpokenCommandRow>, kSpokenCommandGroupCount> spokenCommandLists();

}  // namespace app
