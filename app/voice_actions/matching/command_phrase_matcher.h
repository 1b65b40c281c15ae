#pragma once
// Finds the built-in spoken command that a commit's text holds and splits
// the text around it. A trigger is found as whole words in any case, with
// any run of marks, white space or dashes between its words. Number rules
// decide whether a trigger that is also ordinary speech counts: "percent"
// after a number, "colon" or "over" between numbers. The earliest trigger
// wins, at the same start the longer one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/dictation/spoken_command_tables.h"
#include "app/store/records/text.h"
#include "app/voice_actions/matching/command_lookback_buffer.h"
#include "base/regex.h"

namespace app {

struct CommandPhraseMatch {
  const SpokenCommandRow* command = nullptr;
  Text textBefore{};
  Text textAfter{};
  // The trigger's span in the text searched (the joined text for a match
  // across commits).
  std::size_t matchStart = 0;
  std::size_t matchEnd = 0;
  bool crossChunk = false;
  std::int64_t lookbackConsumed = 0;
  std::optional<Text> lookbackText{};
  // A digit stands on both sides of the trigger.
  bool betweenDigits = false;

  // The text after the command joins it without a space (a mark between
  // two numbers: "10:30").
  bool joinsDigits() const;
};

class CommandPhraseMatcher {
 public:
  // The definitions in their order; `macroActive` is the default answer
  // to whether an inserted macro is tracked.
  CommandPhraseMatcher(std::vector<const SpokenCommandRow*> definitions, std::function<bool()> macroActive);
  // Over the built-in command tables.
  explicit CommandPhraseMatcher(std::function<bool()> macroActive);
  ~CommandPhraseMatcher();

  std::optional<CommandPhraseMatch> findBestMatch(TextView text, std::optional<bool> macroActive = std::nullopt) const;
  // Over the commit joined to the previous commit's last words; a match
  // wholly in those words is never taken, one that crosses into the commit
  // beats any inside it.
  std::optional<CommandPhraseMatch> findBestMatchAcrossChunks(const CommandLookbackText& lookback,
                                                              std::optional<bool> macroActive = std::nullopt) const;

  bool acceptsContext(const SpokenCommandRow& definition, TextView text, std::size_t matchStart,
                      std::size_t matchEnd, bool macroActive) const;

  const std::vector<const SpokenCommandRow*>& definitions() const { return definitions_; }
  // The definition's pattern.
  const base::Regex& pattern(std::size_t index) const;

 private:
  std::optional<CommandPhraseMatch> tryMatch(std::size_t index, TextView text) const;
  bool defaultMacroActive() const { return macroActive_ ? macroActive_() : false; }

  std::vector<const SpokenCommandRow*> definitions_;
  std::vector<std::unique_ptr<base::Regex>> patterns_;
  std::function<bool()> macroActive_;
};

// The text before the match, trailing white space off, ends with a digit
// and the text after it, leading white space off, starts with one.
bool isBetweenDigits(TextView text, std::size_t matchStart, std::size_t matchEnd);

// The built-in command tables in one list, in their order.
std::vector<const SpokenCommandRow*> builtInSpokenCommands();

}  // namespace app
