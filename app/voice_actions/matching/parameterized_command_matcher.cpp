/*
 * Runs the parser of each row in the parameterised command table over a commit, turns the
 * candidates into matches split around the command, filters them and returns the best one. The
 * parsers see a copy of the text with punctuation blanked, while phrases are cut from the original
 * by the same offsets, so that copy must keep the length. With a lookback, the text is what was
 * held from the previous commit joined to the new one, and the boundary marks where the new one
 * begins.
 */
#include "app/voice_actions/matching/parameterized_command_matcher.h"

#include <algorithm>
#include <vector>

#include "app/dictation/voice_edit_parsers.h"
#include "app/injection/transcript/ecma_text.h"
#include "base/regex.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

// The first row of a family speaks for the whole family: bestMatch reads spansCommits and
// maxWordsBefore from it, even when a later row's parser found the candidate.
const ParameterizedCommandSpec* firstSpecWithKey(TextView key) {
  for (const auto& spec : parameterizedCommandSpecs()) {
    if (spec.family == key) return &spec;
  }
  return nullptr;
}

Text searchTextOf(TextView text, const std::optional<CommandLookbackText>& lookback) {
  Text out{text};
  for (char32_t& c : out) {
    // Each mark is swapped for one space instead of being removed, so offsets found in the search
    // text still fit the original.
    if (TextView{U".,;:!?"}.find(c) != TextView::npos) c = U' ';
  }
  if (lookback && lookback->boundary > 0) out = maskHeldPunctuation(out, lookback->boundary);
  return out;
}

Text stripPunctuationRuns(TextView text, bool trailing) {
  static const base::Regex kTrailing(patternOf({U"[", kEcmaSpaceChars, U"\\p{P}]+\\z"}));
  static const base::Regex kLeading(patternOf({U"^[", kEcmaSpaceChars, U"\\p{P}]+"}));
  const auto found = (trailing ? kTrailing : kLeading).search(text);
  if (!found) return Text{text};
  return Text{trailing ? text.substr(0, found->start()) : text.substr(found->end())};
}

TextView trimSpacesAndTabs(TextView text) {
  while (!text.empty() && (text.back() == U' ' || text.back() == U'\t')) text.remove_suffix(1);
  return text;
}

bool endsSentence(TextView text) {
  // A line break counts as an ending, which is why copyRuleHolds trims just spaces and tabs first.
  // Closing quotes or brackets may follow the mark: "(Done.)" passes.
  static const base::Regex kEnd(U"[.!?\\n][\"\u201d)\\]]*\\z");
  return kEnd.contains(text);
}

// "copy" is a command at the start of the commit's own text or after a
// finished sentence, never after a determiner or a possessive.
bool copyRuleHolds(TextView text, std::size_t start, std::size_t boundary) {
  const std::size_t from = std::min(boundary, start);
  const TextView own = trimSpacesAndTabs(text.substr(from, start - from));
  // Ordinary words before "copy" in the new commit make it dictation: "please copy" fails, "Done.
  // copy" passes.
  if (!trimSpace(own).empty() && !endsSentence(own)) return false;
  const TextView before = trimSpacesAndTabs(text.substr(0, start));
  if (trimSpace(before).empty() || endsSentence(before)) return true;
  static const base::Regex kLastWord(U"([A-Za-z']+)\\z");
  const auto word = kLastWord.search(before);
  if (!word) return true;
  static const std::set<Text> kDeterminers{U"a",   U"an",  U"the", U"one",   U"this", U"that",
                                           U"another", U"any", U"no", U"her", U"his", U"their",
                                           U"our", U"my",  U"your", U"its"};
  return !kDeterminers.contains(base::unicode::to_lower(word->str(1)));
}

std::size_t wordCount(TextView text) {
  std::size_t n = 0;
  bool inWord = false;
  for (char32_t c : text) {
    const bool space = isEcmaSpace(c);
    if (!space && !inWord) ++n;
    inWord = !space;
  }
  return n;
}

VoiceCommandArgs argsOf(const CommandParams& params) {
  return VoiceCommandArgs({.text = params.text, .start = params.fromText, .end = params.toText});
}

}  // namespace

std::optional<ResolvedCommandMatch> ParameterizedCommandMatcher::bestMatch(
    TextView text, const std::set<Text>& excludedKeys, const std::optional<CommandLookbackText>& lookback) const {
  const Text search = searchTextOf(text, lookback);
  std::vector<ResolvedCommandMatch> resolved;
  for (const auto& spec : parameterizedCommandSpecs()) {
    for (const CommandCandidate& candidate : spec.parser(search)) {
      ResolvedCommandMatch match{.phrase = Text{text.substr(candidate.start, candidate.end - candidate.start)},
                                 .key = candidate.family,
                                 .action = candidate.action,
                                 .arguments = argsOf(candidate.params),
                                 .matchStart = candidate.start,
                                 .matchEnd = candidate.end};
      if (lookback) {
        const std::size_t b = lookback->boundary;
        // A candidate that starts in the held text and reaches the boundary counts as crossing,
        // even when it ends exactly there. With the boundary at 7, 0-20 and 0-7 cross, 7-20 does
        // not.
        match.crossChunk = candidate.start < b && candidate.end >= b;
        const ParameterizedCommandSpec* first = firstSpecWithKey(candidate.family);
        if (match.crossChunk && first && !first->spansCommits) continue;
        auto mapped = mapLookbackMatch(*lookback, search, candidate.start, candidate.end);
        if (!mapped) continue;
        match.lookbackConsumed = mapped->lookbackConsumed;
        match.lookbackText = std::move(mapped->lookbackText);
        match.textBefore = std::move(mapped->textBefore);
        match.textAfter = std::move(mapped->textAfter);
      } else {
        std::size_t p = candidate.end;
        while (p < text.size() && isLookbackSeparator(text[p])) ++p;
        match.textBefore = Text{trimTrailingSpace(text.substr(0, candidate.start))};
        match.textAfter = Text{trimLeadingSpace(text.substr(std::min(p, text.size())))};
      }
      // Done before the filter below, since the word limit counts what is left in textBefore.
      match.textBefore = stripPunctuationRuns(match.textBefore, true);
      match.textAfter = stripPunctuationRuns(match.textAfter, false);
      resolved.push_back(std::move(match));
    }
  }
  const std::size_t boundary = lookback ? lookback->boundary : 0;
  std::erase_if(resolved, [&](const ResolvedCommandMatch& m) {
    if (excludedKeys.contains(m.key)) return true;
    // The copy rule gets the original text, because the search text has lost the marks that show a
    // finished sentence. Without a lookback the boundary is 0, so everything before the command is
    // the commit's own.
    if (m.key == U"copy" && !copyRuleHolds(text, m.matchStart, boundary)) return true;
    const ParameterizedCommandSpec* first = firstSpecWithKey(m.key);
    return first && first->maxWordsBefore && wordCount(m.textBefore) > static_cast<std::size_t>(*first->maxWordsBefore);
  });
  if (resolved.empty()) return std::nullopt;
  // A command begun in the previous commit wins, then the earliest start, then the longest span:
  // 3-20 beats 3-12. The stable sort leaves full ties in table and parser order.
  std::stable_sort(resolved.begin(), resolved.end(), [](const auto& a, const auto& b) {
    if (a.crossChunk != b.crossChunk) return a.crossChunk;
    if (a.matchStart != b.matchStart) return a.matchStart < b.matchStart;
    return a.matchEnd - a.matchStart > b.matchEnd - b.matchStart;
  });
  return std::move(resolved.front());
}

bool ParameterizedCommandMatcher::looksLikeContinuation(TextView commit) {
  const TextView trimmed = trimSpace(commit);
  const std::size_t words = wordCount(trimmed);
  if (words == 0) return false;
  std::size_t end = 0;
  while (end < trimmed.size() && !isEcmaSpace(trimmed[end])) ++end;
  TextView first = trimmed.substr(0, end);
  while (!first.empty() && TextView{U".,;:!?"}.find(first.back()) != TextView::npos) first.remove_suffix(1);
  const Text lower = base::unicode::to_lower(first);
  // These words carry on a range, so they are accepted at any length, before the checks below.
  if (lower == U"through" || lower == U"thru" || lower == U"to") return true;
  const bool capitalised = first.size() > 1 && base::unicode::to_upper(first.substr(0, 1)) == first.substr(0, 1) &&
                           base::unicode::to_lower(first.substr(1)) == first.substr(1);
  // Three or more words opened by a capital read as a new sentence: "Hello there friend" is
  // refused, "Last two words" passes by its qualifier, and "Hello there" is short enough to pass.
  if (capitalised && words >= 3) {
    static const std::set<Text> kQualifiers{U"the",  U"last", U"next",      U"previous", U"this",   U"current",
                                            U"first", U"from", U"all", U"remaining", U"entire", U"whole"};
    if (!kQualifiers.contains(lower)) return false;
  }
  return words <= 8;
}

std::string formatCommandArgs(const VoiceCommandArgs& args) {
  // A single text argument wins over the range bounds.
  if (args->text) return "text=" + base::text_shape(*args->text);
  if (!args->start && !args->end) return "none";
  return "start=" + base::text_shape(args->start.value_or(Text{})) +
         ", end=" + base::text_shape(args->end.value_or(Text{}));
}

}  // namespace app
