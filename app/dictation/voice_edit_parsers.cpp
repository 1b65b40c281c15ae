#include "app/dictation/voice_edit_parsers.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

using base::Regex;
using base::RegexFlags;


Regex compile(TextView source) { return Regex(source, RegexFlags::case_insensitive); }

Text lower(TextView text) { return base::unicode::to_lower(text); }

bool isOneOf(TextView value, std::initializer_list<TextView> options) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

std::optional<CommandParams> oneTarget(const base::Match& match, const std::function<bool(TextView lower)>& excluded) {
  Text text = cleanCommandParameter(match, 1);
  if (text.empty() || excluded(lower(text))) return std::nullopt;
  return CommandParams{.text = std::move(text), .fromText = std::nullopt, .toText = std::nullopt};
}

std::optional<CommandParams> range(const base::Match& match) {
  Text from = cleanCommandParameter(match, 1);
  Text to = cleanCommandParameter(match, 2);
  if (from.empty() || to.empty()) return std::nullopt;
  return CommandParams{.text = std::nullopt, .fromText = std::move(from), .toText = std::move(to)};
}

bool isWordChar(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_'; }

// "to" right before `position` (over spaces and line breaks), not as the
// end of a longer word such as "into".
bool followsWordTo(TextView text, std::size_t position) {
  std::size_t end = position;
  while (end > 0 && isOneOf(TextView(&text[end - 1], 1), {U" ", U"\t", U"\n", U"\r"})) --end;
  if (end < 2) return false;
  const char32_t t = text[end - 2];
  const char32_t o = text[end - 1];
  if ((t != U't' && t != U'T') || (o != U'o' && o != U'O')) return false;
  return !(end >= 3 && isWordChar(text[end - 3]));
}

bool startsWithFunctionWord(TextView text) {
  static const Regex kFirstWord(U"^[A-Za-z']+");
  const auto match = kFirstWord.search(base::unicode::strip(text));
  if (!match) return false;
  return isOneOf(lower(match->str()),
                 {U"of", U"to", U"for", U"and", U"or", U"but", U"which", U"is", U"are", U"was", U"were", U"be",
                  U"been", U"being", U"will", U"would", U"should", U"could", U"can", U"may", U"might", U"must",
                  U"has", U"have", U"had"});
}

const Regex& copyRangePattern() {
  static const Regex kPattern = compile(U"\\bcopy\\b\\s+\\bfrom\\b\\s+(.+?)\\s+\\b(?:to|through|thru)\\b\\s+(.+)");
  return kPattern;
}

}  // namespace

Text cleanCommandParameter(const base::Match& match, std::size_t group) {
  if (!match.matched(group)) return Text();
  static const Regex kTrailing(U"[\\s\\p{P}]+$");
  const Text trimmed(base::unicode::strip(match.str(group)));
  if (trimmed.empty()) return trimmed;
  return kTrailing.replace(trimmed, U"");
}

std::vector<CommandCandidate> findCommandCandidates(
    TextView text, const Regex& pattern, VoiceCommandAction action,
    const std::function<std::optional<CommandParams>(const base::Match&)>& readParams, TextView label,
    TextView family) {
  std::vector<CommandCandidate> candidates;
  for (const base::Match& match : pattern.find_all(text)) {
    std::optional<CommandParams> params = readParams(match);
    if (!params) continue;
    candidates.push_back(CommandCandidate{.start = match.start(),
                                          .end = match.end(),
                                          .action = action,
                                          .params = std::move(*params),
                                          .label = Text(label),
                                          .family = Text(family)});
  }
  return candidates;
}

std::vector<CommandCandidate> parseSelectCommand(TextView text) {
  static const Regex kPattern = compile(U"\\bselect\\b\\s+(.+)");
  return findCommandCandidates(
      text, kPattern, VoiceCommandAction::selectText,
      [](const base::Match& match) {
        return oneTarget(match, [](TextView value) {
          return isOneOf(value, {U"that", U"previous word", U"next word", U"previous sentence", U"next sentence"});
        });
      },
      U"select", U"select");
}

std::vector<CommandCandidate> parseSelectThatCommand(TextView text) {
  static const Regex kPattern = compile(U"\\bselect\\b\\s+\\bthat\\b");
  return findCommandCandidates(
      text, kPattern, VoiceCommandAction::selectLastWord, [](const base::Match&) { return CommandParams{}; },
      U"select that", U"select");
}

std::vector<CommandCandidate> parseSelectRangeCommand(TextView text) {
  static const Regex kPattern = compile(U"\\bselect\\b\\s+(.+?)\\s+\\b(?:through|thru|to)\\b\\s+(.+)");
  return findCommandCandidates(text, kPattern, VoiceCommandAction::selectRange, range, U"select", U"select");
}

std::vector<CommandCandidate> parseDeleteCommand(TextView text) {
  static const Regex kPattern = compile(U"\\bdelete\\b\\s+(.+)");
  return findCommandCandidates(
      text, kPattern, VoiceCommandAction::deleteLastOccurrence,
      [](const base::Match& match) {
        return oneTarget(match, [](TextView value) {
          return value == U"that" || value.starts_with(U"that ") ||
                 isOneOf(value, {U"last sentence", U"last word", U"previous word", U"next word", U"word", U"line",
                                 U"paragraph", U"text"});
        });
      },
      U"delete", U"delete");
}

std::vector<CommandCandidate> parseCapitalizeCommand(TextView text) {
  static const Regex kPattern = compile(U"\\bcapitalize\\b\\s+(.+)");
  return findCommandCandidates(
      text, kPattern, VoiceCommandAction::capitalizeText,
      [](const base::Match& match) { return oneTarget(match, [](TextView) { return false; }); }, U"capitalize",
      U"capitalize");
}

std::vector<CommandCandidate> parseGoToCommand(TextView text) {
  static const Regex kPattern = compile(
      U"\\bgo\\s+to\\b\\s+(?!end\\b|beginning\\b|start\\s+of\\s+line\\b|end\\s+of\\s+line\\b|start\\s+of\\s+macro\\b)"
      U"(.+?)(?=\\bgo\\s+to\\b|$)");
  return findCommandCandidates(
      text, kPattern, VoiceCommandAction::goToText,
      [text](const base::Match& match) -> std::optional<CommandParams> {
        if (followsWordTo(text, match.start())) return std::nullopt;
        return oneTarget(match, [](TextView) { return false; });
      },
      U"go to", U"go_to");
}

std::vector<CommandCandidate> parseCopyCommand(TextView text) {
  static const Regex kPattern = compile(U"\\bcopy\\b\\s+(.+)");
  return findCommandCandidates(
      text, kPattern, VoiceCommandAction::copyText,
      [](const base::Match& match) -> std::optional<CommandParams> {
        if (copyRangePattern().contains(match.str())) return std::nullopt;
        auto params = oneTarget(match, [](TextView value) { return value == U"that"; });
        if (params && startsWithFunctionWord(*params->text)) return std::nullopt;
        return params;
      },
      U"copy", U"copy");
}

std::vector<CommandCandidate> parseCopyRangeCommand(TextView text) {
  return findCommandCandidates(text, copyRangePattern(), VoiceCommandAction::copyRange, range, U"copy from",
                               U"copy");
}

std::span<const ParameterizedCommandSpec> parameterizedCommandSpecs() {
  static const std::array<ParameterizedCommandSpec, 8> kSpecs{{
      {U"select", U"select", parseSelectRangeCommand, std::nullopt, true},
      {U"select", U"select that", parseSelectThatCommand, std::nullopt, false},
      {U"select", U"select", parseSelectCommand, std::nullopt, true},
      {U"delete", U"delete", parseDeleteCommand, std::nullopt, false},
      {U"capitalize", U"capitalize", parseCapitalizeCommand, std::nullopt, false},
      {U"go_to", U"go to", parseGoToCommand, 2, false},
      {U"copy", U"copy from", parseCopyRangeCommand, std::nullopt, false},
      {U"copy", U"copy", parseCopyCommand, std::nullopt, false},
  }};
  return kSpecs;
}

}  // namespace app
