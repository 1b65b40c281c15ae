#include "app/voice_actions/matching/macro_trigger_matcher.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "app/account/phonetic_encoder.h"
#include "app/injection/transcript/ecma_text.h"
#include "base/regex.h"
#include "base/regex_shortcuts.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr std::u32string_view kBoundaryAfterWord = U"(?![A-Za-z0-9_])";
constexpr std::u32string_view kBoundaryBeforeWord = U"(?<![A-Za-z0-9_])";

const base::Regex& punctuation() {
  static const base::Regex kPunctuation(U"\\p{P}");
  return kPunctuation;
}

Text withoutPunctuation(TextView text) { return punctuation().replace(text, U" "); }

std::vector<Text> triggerWords(TextView normalized) {
  std::vector<Text> out;
  std::size_t i = 0;
  while (i < normalized.size()) {
    const std::size_t space = normalized.find(U' ', i);
    const std::size_t end = space == TextView::npos ? normalized.size() : space;
    if (end > i) out.emplace_back(normalized.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// A word as a whole word: ASCII boundaries on the sides where the word has
// a word character.
Text wholeWord(const Text& word) {
  auto isWordChar = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
  };
  Text out;
  out += isWordChar(word.front()) ? Text{kBoundaryBeforeWord} : Text{U"(?<=[A-Za-z0-9_])"};
  out += base::detail::escape_literal(word);
  out += isWordChar(word.back()) ? Text{kBoundaryAfterWord} : Text{U"(?=[A-Za-z0-9_])"};
  return out;
}

Text exactPattern(const std::vector<Text>& words) {
  Text out;
  for (const auto& w : words) {
    if (!out.empty()) out += patternOf({kEcmaSpaceClass, U"+"});
    out += wholeWord(w);
  }
  return out;
}

Text joinedPattern(const std::vector<Text>& words) {
  Text out = Text{kBoundaryBeforeWord} + base::detail::escape_literal(words.front());
  for (std::size_t i = 1; i < words.size(); ++i) {
    out += patternOf({kEcmaSpaceClass, U"*"});
    out += base::detail::escape_literal(words[i]);
  }
  out += kBoundaryAfterWord;
  return out;
}

Text leadingStrip(TextView text) {
  static const base::Regex kLead(patternOf({U"^[", kEcmaSpaceChars, U"\\p{P}]+"}));
  const auto found = kLead.search(text);
  return Text{found ? text.substr(found->end()) : text};
}

struct Candidate {
  const Macro* macro;
  std::vector<Text> words;
};

std::vector<Candidate> candidates(const List<Macro>& macros, bool inlineOnly) {
  std::vector<Candidate> out;
  for (const auto& macro : macros) {
    if (isPlainMacro(macro) != inlineOnly) continue;
    out.push_back({&macro, triggerWords(normalizeTrigger(spokenTrigger(macro)))});
  }
  return out;
}

struct Span {
  std::size_t start;
  std::size_t end;
};

// Every commit is matched against every macro's trigger words: their codes
// are kept per thread rather than computed for each commit again. Bounded:
// a full memo starts over.
const PhoneticWord& rememberedPhoneticWord(const Text& word) {
  constexpr std::size_t kMostWords = 8192;
  thread_local std::unordered_map<Text, PhoneticWord> remembered;
  if (const auto found = remembered.find(word); found != remembered.end()) return found->second;
  if (remembered.size() >= kMostWords) remembered.clear();
  return remembered.emplace(word, phoneticWord(word)).first->second;
}

// Whether a trigger whose first word is `first` can match in `lowered`,
// whose runs of ASCII word characters are `runs`, sorted: a pattern puts a
// word boundary before the first word, so a first word of such characters
// alone must begin one of the runs.
bool mayStartIn(const Text& first, const Text& lowered, const std::vector<Text>& runs) {
  const bool asciiWord = std::all_of(first.begin(), first.end(), [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_';
  });
  if (!asciiWord || first.empty()) return lowered.find(first) != Text::npos;
  const auto at = std::lower_bound(runs.begin(), runs.end(), first);
  return at != runs.end() && at->starts_with(first);
}

std::vector<Text> asciiWordRuns(const Text& lowered) {
  std::vector<Text> runs;
  Text run;
  for (char32_t c : lowered) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_') {
      run += c;
    } else if (!run.empty()) {
      runs.push_back(std::exchange(run, Text()));
    }
  }
  if (!run.empty()) runs.push_back(std::move(run));
  std::sort(runs.begin(), runs.end());
  return runs;
}

struct MatchWord {
  Text text;
  std::size_t start;
  std::size_t end;
  PhoneticWord phonetic;
};

std::vector<MatchWord> matchWords(const Text& search) {
  static const base::Regex kWord(U"(?<![A-Za-z0-9_])[A-Za-z0-9_]+(?![A-Za-z0-9_])");
  std::vector<MatchWord> out;
  for (const auto& m : kWord.find_all(search)) {
    if (m.size() == 0) continue;
    Text lowered = base::unicode::to_lower(m.str());
    PhoneticWord phonetic = rememberedPhoneticWord(lowered);
    out.push_back({std::move(lowered), m.start(), m.end(), std::move(phonetic)});
  }
  return out;
}

struct Window {
  double score = -1;
  Span span{};
};

std::optional<Window> bestWindow(const Candidate& candidate, const std::vector<MatchWord>& words) {
  const std::size_t n = candidate.words.size();
  if (words.size() < n) return std::nullopt;
  std::vector<const PhoneticWord*> trigger;
  for (const auto& w : candidate.words) trigger.push_back(&rememberedPhoneticWord(w));
  std::optional<Window> best;
  for (std::size_t at = 0; at + n <= words.size(); ++at) {
    std::size_t matching = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const MatchWord& heard = words[at + i];
      if (!soundsAlike(heard.phonetic, *trigger[i])) continue;
      const std::size_t longest = std::max(heard.text.size(), trigger[i]->letters.size());
      if (longest == 0) continue;
      const double distance =
          static_cast<double>(optimalStringAlignmentDistance(heard.text, trigger[i]->letters)) / longest;
      if (distance <= 0.25) ++matching;
    }
    const double score = static_cast<double>(matching) / static_cast<double>(n);
    if (!best || score > best->score) best = Window{score, {words[at].start, words[at + n - 1].end}};
  }
  return best;
}

struct Found {
  const Macro* macro;
  Span span;
};

// The best window over the candidates, when it is clear enough of the
// second best.
std::optional<Found> fuzzyPass(const std::vector<Candidate>& all, const Text& search,
                               const std::function<bool(Span)>& usable) {
  const std::vector<MatchWord> words = matchWords(search);
  if (words.empty()) return std::nullopt;
  std::optional<std::pair<Found, double>> best;
  std::optional<double> second;
  for (const auto& candidate : all) {
    if (candidate.words.size() < 3) continue;
    const auto window = bestWindow(candidate, words);
    if (!window || !usable(window->span)) continue;
    if (!best || window->score > best->second) {
      // The window it displaces is still the runner-up: without it, a
      // near-equal trigger listed earlier would not count as ambiguous,
      // while listed later it would.
      if (best) second = best->second;
      best = std::pair{Found{candidate.macro, window->span}, window->score};
    } else if (!second || window->score > *second) {
      second = window->score;
    }
  }
  if (!best || best->second < 0.9) return std::nullopt;
  if (second && best->second - *second < 0.15) return std::nullopt;
  return best->first;
}

std::optional<Found> patternPasses(const std::vector<Candidate>& ordered, const Text& search,
                                   const std::function<bool(Span)>& usable) {
  // Both patterns begin with the trigger's first word as it is: a trigger
  // whose first word the text does not hold needs no pattern.
  const Text lowered = base::unicode::to_lower(search);
  const std::vector<Text> runs = asciiWordRuns(lowered);
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& candidate : ordered) {
      if (candidate.words.empty() || (pass == 1 && candidate.words.size() < 2)) continue;
      if (!mayStartIn(candidate.words.front(), lowered, runs)) continue;
      const base::Regex pattern(pass == 0 ? exactPattern(candidate.words) : joinedPattern(candidate.words),
                                base::RegexFlags::case_insensitive);
      // The first match decides: one that the search may not use passes
      // the candidate by.
      const auto matches = pattern.find_all(search);
      if (!matches.empty() && usable({matches.front().start(), matches.front().end()})) {
        return Found{candidate.macro, {matches.front().start(), matches.front().end()}};
      }
    }
  }
  return std::nullopt;
}

Text withoutSpaces(TextView text) {
  Text out;
  for (char32_t c : text) {
    if (c != U' ') out += c;
  }
  return out;
}

std::optional<MacroTriggerMatch> wholeTextMatch(TextView text, const std::vector<Candidate>& all) {
  const Text normalized = normalizeTrigger(text);
  for (const auto& candidate : all) {
    if (!candidate.words.empty() && normalized == normalizeTrigger(spokenTrigger(*candidate.macro))) {
      return MacroTriggerMatch{{.macro = *candidate.macro}};
    }
  }
  const Text squeezed = withoutSpaces(normalized);
  for (const auto& candidate : all) {
    if (!candidate.words.empty() && squeezed == withoutSpaces(normalizeTrigger(spokenTrigger(*candidate.macro)))) {
      return MacroTriggerMatch{{.macro = *candidate.macro}};
    }
  }
  return std::nullopt;
}

}  // namespace

bool isPlainMacro(const Macro& macro) {
  const TextView body = macro->originalText ? TextView{*macro->originalText} : TextView{macro->text};
  if (body.find_first_of(U"\n\r") != TextView::npos) return false;
  return body.find(U"{{") == TextView::npos || body.find(U"}}") == TextView::npos;
}

Text normalizeTrigger(TextView trigger) {
  const Text lowered = withoutPunctuation(base::unicode::to_lower(trigger));
  Text out;
  bool gap = false;
  for (char32_t c : trimSpace(lowered)) {
    if (isEcmaSpace(c)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += U' ';
    gap = false;
    out += c;
  }
  return out;
}

PhoneticWord phoneticWord(TextView word) {
  PhoneticWord out;
  const Text lowered = base::unicode::to_lower(word);
  for (char32_t c : lowered) {
    if (c >= U'a' && c <= U'z') out.letters += c;
  }
  if (out.letters.empty()) {
    out.letters = lowered;
    return out;
  }
  // The module's one encoder: codes of six characters, so that long words
  // that share only their first sounds ("hypertension", "hypertrophy") stay
  // apart.
  PhoneticKeys keys = PhoneticEncoder::encode(out.letters);
  out.primary = std::move(keys.primary);
  if (!keys.alternates.empty()) out.alternate = *keys.alternates.begin();
  return out;
}

bool soundsAlike(const PhoneticWord& a, const PhoneticWord& b) {
  if (!a.primary.empty() && a.primary == b.primary) return true;
  if (!b.alternate.empty() && b.alternate == a.primary) return true;
  if (!a.alternate.empty() && a.alternate == b.primary) return true;
  return !a.alternate.empty() && a.alternate == b.alternate;
}

std::size_t optimalStringAlignmentDistance(TextView a, TextView b) {
  if (a == b) return 0;
  if (a.empty()) return b.size();
  if (b.empty()) return a.size();
  const std::size_t w = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * w);
  for (std::size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t v = std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, d[(i - 2) * w + j - 2] + 1);
      d[i * w + j] = v;
    }
  }
  return d.back();
}

std::optional<MacroTriggerMatch> matchMacroTrigger(TextView text, const List<Macro>& macros,
                                                   MacroTriggerOptions options) {
  const std::vector<Candidate> all = candidates(macros, options.inlineOnly);
  if (options.wholeText) return wholeTextMatch(text, all);
  const Text search = withoutPunctuation(text);
  const auto anywhere = [](Span) { return true; };
  if (auto found = patternPasses(all, search, anywhere)) {
    return MacroTriggerMatch{{.macro = *found->macro,
                              .textBefore = Text{trimSpace(text.substr(0, found->span.start))},
                              .textAfter = leadingStrip(trimSpace(text.substr(found->span.end)))}};
  }
  if (auto found = fuzzyPass(all, search, anywhere)) {
    return MacroTriggerMatch{{.macro = *found->macro,
                              .textBefore = Text{trimTrailingSpace(text.substr(0, found->span.start))},
                              .textAfter = leadingStrip(trimSpace(text.substr(found->span.end)))}};
  }
  return std::nullopt;
}

std::optional<MacroTriggerMatch> matchMacroTriggerAcrossChunks(const CommandLookbackText& lookback,
                                                               const List<Macro>& macros,
                                                               MacroTriggerOptions options) {
  if (options.wholeText) return matchMacroTrigger(lookback.current, macros, options);
  const std::vector<Candidate> listed = candidates(macros, options.inlineOnly);
  std::vector<Candidate> longestFirst = listed;
  std::stable_sort(longestFirst.begin(), longestFirst.end(), [](const Candidate& a, const Candidate& b) {
    return spokenTrigger(*a.macro).size() > spokenTrigger(*b.macro).size();
  });
  const Text search = withoutPunctuation(lookback.joined);
  const std::size_t b = lookback.boundary;
  const auto notWhollyHeld = [b](Span s) { return !(s.start < b && s.end <= b); };
  auto found = patternPasses(longestFirst, search, notWhollyHeld);
  if (!found) found = fuzzyPass(listed, search, notWhollyHeld);
  if (!found) return std::nullopt;
  auto mapped = mapLookbackMatch(lookback, search, found->span.start, found->span.end);
  if (!mapped) return std::nullopt;
  // The text after the trigger is cut right at its end; the separators go
  // with the leading strip.
  const auto after = static_cast<std::int64_t>(found->span.end) - static_cast<std::int64_t>(b);
  const TextView current{lookback.current};
  const std::size_t from = static_cast<std::size_t>(std::clamp<std::int64_t>(after, 0, current.size()));
  return MacroTriggerMatch{{.macro = *found->macro,
                            .textBefore = std::move(mapped->textBefore),
                            .textAfter = leadingStrip(trimSpace(current.substr(from))),
                            .crossChunk = mapped->crossChunk,
                            .lookbackConsumed = mapped->lookbackConsumed,
                            .lookbackText = std::move(mapped->lookbackText)}};
}

}  // namespace app
