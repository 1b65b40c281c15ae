#include "app/voice_actions/matching/command_phrase_matcher.h"

#include <algorithm>

#include "app/injection/transcript/ecma_text.h"
#include "base/regex_shortcuts.h"
#include "base/unicode.h"

namespace app {
namespace {

// ASCII word characters, as a word boundary of the trigger patterns means
// them.
constexpr std::u32string_view kWordChar = U"[A-Za-z0-9_]";

Text boundary() {
  const Text w{kWordChar};
  return U"(?:(?<=" + w + U")(?!" + w + U")|(?<!" + w + U")(?=" + w + U"))";
}

Text patternFor(const SpokenCommandRow& row) {
  Text joined;
  std::size_t i = 0;
  const TextView trigger = row.trigger;
  const Text gap = patternOf({U"[.,;:!?", kEcmaSpaceChars, U"\\-\\x{2013}\\x{2014}]*"});
  while (i < trigger.size()) {
    while (i < trigger.size() && isEcmaSpace(trigger[i])) ++i;
    const std::size_t start = i;
    while (i < trigger.size() && !isEcmaSpace(trigger[i])) ++i;
    if (i == start) break;
    if (!joined.empty()) joined += gap;
    joined += base::detail::escape_literal(trigger.substr(start, i - start));
  }
  const Text b = boundary();
  if (!row.allowBetweenDigits) return b + joined + b;
  return U"(?:" + b + joined + b + U"|(?<=[0-9])" + joined + U"(?=[0-9]))";
}

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isTrailingStripped(char32_t c) { return isEcmaSpace(c) || TextView{U".,?!;:"}.find(c) != TextView::npos; }

TextView stripTrailingMarks(TextView text) {
  while (!text.empty() && isTrailingStripped(text.back())) text.remove_suffix(1);
  return text;
}

TextView stripLeadingMarks(TextView text) {
  while (!text.empty() && isTrailingStripped(text.front())) text.remove_prefix(1);
  return text;
}

bool hasAnySuffix(TextView text, std::initializer_list<std::u32string_view> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [&](auto s) { return text.ends_with(s); });
}

bool hasAnyPrefix(TextView text, std::initializer_list<std::u32string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](auto s) { return text.starts_with(s); });
}

constexpr std::initializer_list<std::u32string_view> kNumberWords = {
    U"one", U"two", U"three", U"four", U"five", U"six", U"seven", U"eight", U"nine", U"ten"};

// The separators from `end` on include a space.
bool spaceFollows(TextView text, std::size_t end, std::size_t afterSeparators) {
  return text.substr(end, afterSeparators - end).find(U' ') != TextView::npos;
}

// The shared finish of a candidate: the marks on either side go with the
// trigger, and a replacement spoken before a word keeps the gap.
void finish(CommandPhraseMatch& match, TextView text, bool gapFollows) {
  const SpokenCommandRow& row = *match.command;
  if (row.action != VoiceCommandAction::insertMacro) {
    match.textBefore = Text{stripTrailingMarks(match.textBefore)};
    match.textAfter = Text{stripLeadingMarks(match.textAfter)};
  }
  match.betweenDigits = isBetweenDigits(text, match.matchStart, match.matchEnd);
  if (gapFollows && !match.textAfter.empty() && row.replacement && !row.requiresDigitsAround &&
      (!row.allowBetweenDigits || !match.betweenDigits)) {
    match.textAfter.insert(match.textAfter.begin(), U' ');
  }
}

}  // namespace

bool CommandPhraseMatch::joinsDigits() const {
  if (command->requiresDigitsAround) return true;
  if (!command->allowBetweenDigits) return false;
  return betweenDigits;
}

bool isBetweenDigits(TextView text, std::size_t matchStart, std::size_t matchEnd) {
  const TextView before = trimTrailingSpace(text.substr(0, matchStart));
  const TextView after = trimLeadingSpace(text.substr(std::min(matchEnd, text.size())));
  return !before.empty() && isAsciiDigit(before.back()) && !after.empty() && isAsciiDigit(after.front());
}

std::vector<const SpokenCommandRow*> builtInSpokenCommands() {
  std::vector<const SpokenCommandRow*> out;
  for (const auto& group : spokenCommandLists()) {
    for (const auto& row : group) out.push_back(&row);
  }
  return out;
}

CommandPhraseMatcher::CommandPhraseMatcher(std::vector<const SpokenCommandRow*> definitions,
                                           std::function<bool()> macroActive)
    : definitions_(std::move(definitions)), macroActive_(std::move(macroActive)) {
  patterns_.reserve(definitions_.size());
  for (const auto* row : definitions_) {
    patterns_.push_back(std::make_unique<base::Regex>(patternFor(*row), base::RegexFlags::case_insensitive));
  }
}

CommandPhraseMatcher::CommandPhraseMatcher(std::function<bool()> macroActive)
    : CommandPhraseMatcher(builtInSpokenCommands(), std::move(macroActive)) {}

CommandPhraseMatcher::~CommandPhraseMatcher() = default;

const base::Regex& CommandPhraseMatcher::pattern(std::size_t index) const { return *patterns_.at(index); }

bool CommandPhraseMatcher::acceptsContext(const SpokenCommandRow& definition, TextView text, std::size_t matchStart,
                                          std::size_t matchEnd, bool macroActive) const {
  if (definition.macroScoped && !macroActive) return false;
  const Text before = base::unicode::to_lower(trimTrailingSpace(text.substr(0, matchStart)));
  const Text after = base::unicode::to_lower(trimLeadingSpace(text.substr(std::min(matchEnd, text.size()))));
  const Text trigger = base::unicode::to_lower(definition.trigger);
  for (const auto* other : definitions_) {
    if (other == &definition || (other->macroScoped && !macroActive)) continue;
    const Text longer = base::unicode::to_lower(other->trigger);
    if (longer.size() <= trigger.size()) continue;
    if (TextView{longer}.ends_with(trigger)) {
      const TextView rest = trimSpace(TextView{longer}.substr(0, longer.size() - trigger.size()));
      if (TextView{before}.ends_with(rest)) return false;
    }
    if (TextView{longer}.starts_with(trigger)) {
      const TextView rest = trimSpace(TextView{longer}.substr(trigger.size()));
      if (TextView{after}.starts_with(rest)) return false;
    }
  }
  const bool digitBefore = !before.empty() && isAsciiDigit(before.back());
  const bool digitAfter = !after.empty() && isAsciiDigit(after.front());
  if (definition.requiresDigitBefore && !digitBefore) return false;
  if (definition.requiresDigitsAround && !(digitBefore && digitAfter)) return false;
  if (trigger == U"point" && (digitBefore || hasAnySuffix(before, kNumberWords)) &&
      (digitAfter || hasAnyPrefix(after, kNumberWords))) {
    return false;
  }
  return true;
}

std::optional<CommandPhraseMatch> CommandPhraseMatcher::tryMatch(std::size_t index, TextView text) const {
  const auto found = patterns_[index]->search(text);
  if (!found) return std::nullopt;
  CommandPhraseMatch match{.command = definitions_[index], .matchStart = found->start(), .matchEnd = found->end()};
  std::size_t a = match.matchEnd;
  while (a < text.size() && isLookbackSeparator(text[a])) ++a;
  match.textBefore = Text{trimTrailingSpace(text.substr(0, match.matchStart))};
  match.textAfter = Text{trimLeadingSpace(text.substr(a))};
  finish(match, text, spaceFollows(text, match.matchEnd, a));
  return match;
}

std::optional<CommandPhraseMatch> CommandPhraseMatcher::findBestMatch(TextView text,
                                                                      std::optional<bool> macroActive) const {
  const bool active = macroActive.value_or(defaultMacroActive());
  std::vector<CommandPhraseMatch> candidates;
  for (std::size_t i = 0; i < definitions_.size(); ++i) {
    auto match = tryMatch(i, text);
    if (match && acceptsContext(*match->command, text, match->matchStart, match->matchEnd, active)) {
      candidates.push_back(std::move(*match));
    }
  }
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.matchStart != b.matchStart) return a.matchStart < b.matchStart;
    return a.command->trigger.size() > b.command->trigger.size();
  });
  return std::move(candidates.front());
}

std::optional<CommandPhraseMatch> CommandPhraseMatcher::findBestMatchAcrossChunks(
    const CommandLookbackText& lookback, std::optional<bool> macroActive) const {
  const bool active = macroActive.value_or(defaultMacroActive());
  const Text search = maskHeldPunctuation(lookback.joined, lookback.boundary);
  std::vector<CommandPhraseMatch> candidates;
  for (std::size_t i = 0; i < definitions_.size(); ++i) {
    for (const auto& found : patterns_[i]->find_all(search)) {
      const SpokenCommandRow& row = *definitions_[i];
      if (!acceptsContext(row, search, found.start(), found.end(), active)) continue;
      auto mapped = mapLookbackMatch(lookback, search, found.start(), found.end());
      if (!mapped) continue;
      CommandPhraseMatch match{.command = &row,
                               .textBefore = std::move(mapped->textBefore),
                               .textAfter = std::move(mapped->textAfter),
                               .matchStart = found.start(),
                               .matchEnd = found.end(),
                               .crossChunk = mapped->crossChunk,
                               .lookbackConsumed = mapped->lookbackConsumed,
                               .lookbackText = std::move(mapped->lookbackText)};
      finish(match, search, spaceFollows(search, found.end(), mapped->afterSeparators));
      candidates.push_back(std::move(match));
    }
  }
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.crossChunk != b.crossChunk) return a.crossChunk;
    if (a.matchStart != b.matchStart) return a.matchStart < b.matchStart;
    return a.command->trigger.size() > b.command->trigger.size();
  });
  return std::move(candidates.front());
}

}  // namespace app
