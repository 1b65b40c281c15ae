#pragma once
// Parsers of the voice commands that carry free text ("select <words>",
// "delete <words>", "go to <words>", "copy from <a> to <b>", ...). Each
// turns a commit's text into candidates; the command matcher picks one and
// runs it. A parser never acts on the field.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/store/enums/voice_command_enums.h"
#include "app/store/records/text.h"

namespace base {
class Regex;
class Match;
}  // namespace base

namespace app {

struct CommandParams {
  std::optional<Text> text;
  std::optional<Text> fromText;
  std::optional<Text> toText;
  bool operator==(const CommandParams&) const = default;
};

struct CommandCandidate {
  // The match's span in the commit's text, in code points.
  std::size_t start = 0;
  std::size_t end = 0;
  VoiceCommandAction action = VoiceCommandAction::selectText;
  CommandParams params;
  Text label;
  Text family;
};

using CommandParser = std::vector<CommandCandidate> (*)(TextView text);

struct ParameterizedCommandSpec {
  Text family;
  Text label;
  CommandParser parser = nullptr;
  // A candidate with more words before it in the commit is dropped.
  std::optional<int> maxWordsBefore;
  // The parameter may continue from a command held over from the last
  // commit.
  bool spansCommits = false;
};

// The group trimmed, its trailing white space and punctuation removed;
// empty for a group that did not take part.
Text cleanCommandParameter(const base::Match& match, std::size_t group);

std::vector<CommandCandidate> findCommandCandidates(
    TextView text, const base::Regex& pattern, VoiceCommandAction action,
    const std::function<std::optional<CommandParams>(const base::Match&)>& readParams, TextView label,
    TextView family);

std::vector<CommandCandidate> parseSelectCommand(TextView text);
std::vector<CommandCandidate> parseSelectThatCommand(TextView text);
std::vector<CommandCandidate> parseSelectRangeCommand(TextView text);
std::vector<CommandCandidate> parseDeleteCommand(TextView text);
std::vector<CommandCandidate> parseCapitalizeCommand(TextView text);
std::vector<CommandCandidate> parseGoToCommand(TextView text);
std::vector<CommandCandidate> parseCopyCommand(TextView text);
std::vector<CommandCandidate> parseCopyRangeCommand(TextView text);

// The matcher's parser table, in its order.
std::span<const ParameterizedCommandSpec> parameterizedCommandSpecs();

}  // namespace app
