/*
 * Applies small text rules around a spoken command, each working from its arguments alone. Words
 * are compared without regard to case, and the text comes back unchanged where a rule finds no
 * number or repeated word to act on. isIncompleteStarter builds on stripTrailingPunct, so a mark
 * after the spoken words does not hide an unfinished start.
 */
#include "app/voice_actions/matching/voice_command_rules.h"

#include "app/dictation/spoken_command_tables.h"
#include "app/injection/transcript/ecma_text.h"
#include "base/regex.h"
#include "base/regex_shortcuts.h"
#include "base/unicode.h"

namespace app {
namespace {

bool isStarterMark(char32_t c) { return TextView{U".,;:!?"}.find(c) != TextView::npos; }

}  // namespace

Text stripTrailingPunct(TextView text) {
  TextView out = trimSpace(text);
  while (!out.empty() && isStarterMark(out.back())) out.remove_suffix(1);
  return Text{out};
}

bool isIncompleteStarter(TextView text) {
  const Text stripped = stripTrailingPunct(text);
  if (stripped.empty()) return false;
  static const base::Regex kBare(patternOf({U"^(?:select|delete|go", kEcmaSpaceClass, U"+to)\\z"}),
                                 base::RegexFlags::case_insensitive);
  // The phrase in the middle needs at least two characters, so "select hello to" counts as
  // unfinished but "select to" does not.
  static const base::Regex kRange(patternOf({U"^select", kEcmaSpaceClass, U"+", kEcmaNonSpaceClass, kEcmaLineChar,
                                             U"+", kEcmaSpaceClass, U"+(?:through|thru|to)\\z"}),
                                  base::RegexFlags::case_insensitive);
  return kBare.contains(stripped) || kRange.contains(stripped);
}

std::pair<Text, Text> applyPrefixSymbol(TextView textBefore, TextView replacement) {
  if (textBefore.empty()) return {Text{}, Text{replacement}};
  static const base::Regex kNumber(
      patternOf({U"([0-9]{1,3}(?:,[0-9]{3})*(?:\\.[0-9]+)?|[0-9]+(?:\\.[0-9]+)?)", kEcmaSpaceClass, U"*\\z"}));
  // The number is tried with comma groups first, then as plain digits, and must close the text:
  // "it costs 1,250 " with "$" gives "it costs" and "$1,250", the space after the number dropped.
  const auto found = kNumber.search(textBefore);
  if (!found) return {Text{textBefore}, Text{replacement}};
  return {Text{trimTrailingSpace(textBefore.substr(0, found->start()))}, Text{replacement} + Text{found->str(1)}};
}

Text dropEchoedTriggerWord(TextView textAfter, const SpokenCommandRow& command, TextView matchedText,
                           std::size_t matchEnd) {
  if (textAfter.empty()) return Text{textAfter};
  TextView trigger = trimSpace(command.trigger);
  const std::size_t lastSpace = trigger.find_last_of(U" \t\n\r");
  const TextView lastWord = lastSpace == TextView::npos ? trigger : trigger.substr(lastSpace + 1);
  if (lastWord.empty()) return Text{textAfter};
  if (!TextView{base::unicode::to_lower(textAfter)}.starts_with(base::unicode::to_lower(lastWord))) {
    return Text{textAfter};
  }
  static const base::Regex kGap(patternOf({U"[", kEcmaSpaceChars, U"\\p{P}]"}));
  // The trigger must be followed by a space or punctuation in the matched text. If it ends that
  // text, nothing is dropped.
  if (matchEnd >= matchedText.size() || !kGap.match_at(matchedText, matchEnd)) return Text{textAfter};
  // The look-ahead keeps to whole words: after "scratch that", "that was wrong" becomes "was
  // wrong" but "thatch" stays.
  const base::Regex word(patternOf({U"^", base::detail::escape_literal(lastWord), U"(?![A-Za-z0-9_])",
                                    kEcmaSpaceClass, U"*"}),
                         base::RegexFlags::case_insensitive);
  const auto found = word.search(textAfter);
  if (!found) return Text{textAfter};
  return Text{textAfter.substr(found->end())};
}

}  // namespace app
