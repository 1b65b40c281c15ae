#include "app/dictation/voice_trigger_patterns.h"

#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

using base::Regex;
using base::RegexFlags;

const Regex& startFlowTrigger() {
  static const Regex pattern(
      U"\\b(?:start[-\u2013\u2014\\s]+(?:flow|auto(?:[-\u2013\u2014\\s]+)?fill)|stark[-\u2013\u2014\\s]+(?:flow)|"
      U"starflow|flow[-\u2013\u2014\\s]+(?:mode))\\b",
      RegexFlags::case_insensitive);
  return pattern;
}

const Regex& leadingPunctuation() {
  static const Regex pattern(U"^[.,;:!?\\s]+");
  return pattern;
}

const Regex& assistantTrigger() {
  static const Regex pattern(
      U"\\b(?:start[.,;:!?\\-\u2013\u2014\\s]+(?:assistant|assistance)|smart[.,;:!?\\-\u2013\u2014\\s]+(?:update))"
      U"\\b",
      RegexFlags::case_insensitive);
  return pattern;
}

const Regex& assistantRemainder() {
  static const Regex pattern(U"^\\s*(?:assistant|assistance|update)\\b[.,;:!?\\s\\-\u2013\u2014]*",
                             RegexFlags::case_insensitive);
  return pattern;
}

// The hyphen is escaped: after \s it would otherwise start a range, which
// PCRE2 refuses.
const Regex& instructionLead() {
  static const Regex pattern(U"^[.,;:!?\\s\\-\u2013\u2014]+");
  return pattern;
}

const Regex& flowPhrases() {
  static const Regex pattern(
      U"\\b(start[-\u2013\u2014\\s]+(?:flow|auto(?:[-\u2013\u2014\\s]+)?fill)|stark[-\u2013\u2014\\s]+(?:flow)|"
      U"starflow|flow[-\u2013\u2014\\s]+(?:mode)|stop[-\u2013\u2014\\s]+(?:flow|auto(?:[-\u2013\u2014\\s]+)?fill)|"
      U"end[-\u2013\u2014\\s]+(?:flow)|cancel[-\u2013\u2014\\s]+(?:flow)|next[-\u2013\u2014\\s]+(?:field)|"
      U"previous[-\u2013\u2014\\s]+(?:field))\\b",
      RegexFlags::case_insensitive);
  return pattern;
}

const Regex& whitespaceRun() {
  static const Regex pattern(U"\\s+");
  return pattern;
}

Text withoutMatchAtStart(const Regex& pattern, TextView text) {
  const auto match = pattern.match_at(text);
  return Text(match ? text.substr(match->end()) : text);
}

Text trimmed(TextView text) { return Text(base::unicode::strip(text)); }

// Every match of the phrases replaced by a space, white space collapsed and
// trimmed.
Text spacedOut(const Regex& phrases, TextView text) {
  const Text spaced = phrases.replace(text, [](const base::Match&) { return Text(U" "); });
  return trimmed(whitespaceRun().replace(spaced, [](const base::Match&) { return Text(U" "); }));
}

}  // namespace

bool containsStartFlowTrigger(TextView text) { return startFlowTrigger().contains(text); }

bool containsAssistantTrigger(TextView text) { return assistantTrigger().contains(text); }

std::optional<std::pair<Text, Text>> splitAtStartFlow(TextView text) {
  const auto match = startFlowTrigger().search(text);
  if (!match) return std::nullopt;
  Text before(text.substr(0, match->end()));
  Text after = trimmed(withoutMatchAtStart(leadingPunctuation(), text.substr(match->end())));
  return std::pair{std::move(before), std::move(after)};
}

Text assistantInstruction(TextView text, bool commandRecognised) {
  const auto matches = assistantTrigger().find_all(text);
  if (!matches.empty()) return trimmed(withoutMatchAtStart(instructionLead(), text.substr(matches.back().end())));
  if (commandRecognised) return trimmed(withoutMatchAtStart(assistantRemainder(), text));
  return {};
}

Text textBeforeAssistantTrigger(TextView text) {
  const auto match = assistantTrigger().search(text);
  return Text(base::unicode::rstrip(match ? text.substr(0, match->start()) : text));
}

Text cleanFlowDareduziv(TextView text) {
  return withoutMatchAtStart(leadingPunctuation(), spacedOut(flowPhrases(), text));
}

Text withoutStartFlowPhrases(TextView text) { return spacedOut(startFlowTrigger(), text); }

}  // namespace app
