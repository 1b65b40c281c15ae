#pragma once
// Finds a command that carries a spoken argument (select a phrase or a
// range, select that, delete, capitalise, go to or copy a phrase, copy a
// range) in a commit, possibly begun in the previous commit, drops the
// candidates that are more likely dictation, and returns the best one
// split into the text before it, the command and the text after it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>

#include "app/injection/voice/voice_command_records.h"
#include "app/store/records/text.h"
#include "app/voice_actions/matching/command_lookback_buffer.h"

namespace app {

struct ResolvedCommandMatch {
  // The matched command text.
  Text phrase{};
  // The rule key: "select", "delete", "capitalize", "go_to" or "copy".
  Text key{};
  VoiceCommandAction action = VoiceCommandAction::selectText;
  VoiceCommandArgs arguments{};
  Text textBefore{};
  Text textAfter{};
  std::size_t matchStart = 0;
  std::size_t matchEnd = 0;
  bool crossChunk = false;
  std::int64_t lookbackConsumed = 0;
  std::optional<Text> lookbackText{};
};

class ParameterizedCommandMatcher {
 public:
  // With a lookback, `text` is its joined text.
  std::optional<ResolvedCommandMatch> bestMatch(TextView text, const std::set<Text>& excludedKeys = {},
                                                const std::optional<CommandLookbackText>& lookback = std::nullopt) const;
  // Whether a command start held from the previous commit may be joined in
  // front of this commit.
  static bool looksLikeContinuation(TextView commit);
};

// For log lines: text=‹N chars›, start=‹N chars›, end=‹N chars› or none.
std::string formatCommandArgs(const VoiceCommandArgs& args);

}  // namespace app
