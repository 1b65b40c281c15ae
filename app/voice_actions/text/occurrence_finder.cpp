#include "app/voice_actions/text/occurrence_finder.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "app/injection/transcript/ecma_text.h"
#include "app/voice_actions/matching/macro_trigger_matcher.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr std::int64_t kFar = std::int64_t{1} << 30;

struct Word {
  Text text;
  std::int64_t start;
  std::int64_t end;
};

bool isApostrophe(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'`'; }

std::vector<Word> words(TextView text) {
  static const base::Regex kWord(U"[A-Za-z0-9]+(?:['\u2019`][A-Za-z0-9]+)*");
  std::vector<Word> out;
  for (const auto& m : kWord.find_all(text)) {
    Text w;
    for (char32_t c : base::unicode::to_lower(m.str())) {
      if (!isApostrophe(c)) w += c;
    }
    if (!w.empty()) out.push_back({std::move(w), static_cast<std::int64_t>(m.start()), static_cast<std::int64_t>(m.end())});
  }
  return out;
}

std::vector<Text> letterWords(TextView needle) {
  static const base::Regex kSplit(patternOf({U"[", kEcmaSpaceChars, U"\\-]+"}));
  std::vector<Text> out;
  const Text lowered = base::unicode::to_lower(needle);
  std::size_t from = 0;
  const auto take = [&](std::size_t end) {
    Text w;
    for (char32_t c : TextView{lowered}.substr(from, end - from)) {
      if (c >= U'a' && c <= U'z') w += c;
    }
    if (!w.empty()) out.push_back(std::move(w));
  };
  for (const auto& m : kSplit.find_all(lowered)) {
    take(m.start());
    from = m.end();
  }
  take(lowered.size());
  return out;
}

TextOccurrence occurrence(TextView text, std::int64_t start, std::int64_t end, bool exact) {
  return {start, end, Text{text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))},
          exact};
}

std::optional<TextOccurrence> exactSubstring(TextView text, TextView needle, std::int64_t reference) {
  const Text lowText = base::unicode::to_lower(text);
  const Text lowNeedle = base::unicode::to_lower(needle);
  // Lower-casing may change lengths; the spans must index the text itself.
  if (lowText.size() != text.size() || lowNeedle.size() != needle.size() || lowNeedle.empty()) return std::nullopt;
  std::optional<std::int64_t> kept;
  for (std::size_t p = lowText.find(lowNeedle); p != Text::npos; p = lowText.find(lowNeedle, p + lowNeedle.size())) {
    const auto start = static_cast<std::int64_t>(p);
    if (!kept) {
      kept = start;
      continue;
    }
    const std::int64_t d = std::abs(start - reference);
    const std::int64_t keptD = std::abs(*kept - reference);
    if (d < keptD || (d == keptD && start <= reference)) kept = start;
  }
  if (!kept) return std::nullopt;
  return occurrence(text, *kept, *kept + static_cast<std::int64_t>(needle.size()), true);
}

std::optional<TextOccurrence> exactWords(TextView text, const std::vector<Word>& all, TextView needle,
                                         std::int64_t reference) {
  std::vector<Text> tokens;
  for (auto& w : words(needle)) tokens.push_back(std::move(w.text));
  const std::size_t n = tokens.size();
  if (n == 0 || all.size() < n) return std::nullopt;
  std::optional<std::size_t> kept;
  std::int64_t keptD = kFar;
  for (std::size_t i = 0; i + n <= all.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < n && same; ++k) same = all[i + k].text == tokens[k];
    if (!same) continue;
    const std::int64_t d = std::abs(reference - all[i].start);
    if (d < keptD || (d == keptD && all[i].start <= reference)) {
      kept = i;
      keptD = d;
    }
  }
  if (!kept) return std::nullopt;
  return occurrence(text, all[*kept].start, all[*kept + n - 1].end, false);
}

std::int64_t midpointDistance(const std::vector<Word>& all, std::size_t i, std::size_t n, std::int64_t reference) {
  return std::abs((all[i].start + all[i + n - 1].end) / 2 - reference);
}

std::optional<TextOccurrence> soundAlike(TextView text, const std::vector<Word>& all,
                                         const std::vector<Text>& needleWords, std::int64_t reference) {
  const std::size_t n = needleWords.size();
  if (n == 0 || all.size() < n) return std::nullopt;
  std::vector<PhoneticWord> encoded;
  for (const auto& w : needleWords) encoded.push_back(phoneticWord(w));
  std::vector<PhoneticWord> textEncoded;
  for (const auto& w : all) textEncoded.push_back(phoneticWord(w.text));
  std::optional<std::size_t> kept;
  double keptScore = -1;
  std::int64_t keptD = kFar;
  for (std::size_t i = 0; i + n <= all.size(); ++i) {
    std::size_t hits = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const Text& heard = all[i + k].text;
      if (!soundsAlike(textEncoded[i + k], encoded[k])) continue;
      const std::size_t longest = std::max(heard.size(), needleWords[k].size());
      if (longest > 0 && static_cast<double>(levenshteinDistance(heard, needleWords[k])) / longest <= 0.5) ++hits;
    }
    const double score = static_cast<double>(hits) / static_cast<double>(n);
    if (score < 0.6) continue;
    const std::int64_t d = midpointDistance(all, i, n, reference);
    if (score > keptScore || (score == keptScore && d < keptD)) {
      kept = i;
      keptScore = score;
      keptD = d;
    }
  }
  if (!kept) return std::nullopt;
  return occurrence(text, all[*kept].start, all[*kept + n - 1].end, false);
}

std::optional<TextOccurrence> approximate(TextView text, const std::vector<Word>& all,
                                          const std::vector<Text>& needleWords, std::int64_t reference) {
  const std::size_t n = needleWords.size();
  Text joinedNeedle;
  for (const auto& w : needleWords) joinedNeedle += (joinedNeedle.empty() ? Text{} : Text{U" "}) + w;
  if (n == 0 || joinedNeedle.size() < 4 || all.size() < n) return std::nullopt;
  std::optional<std::size_t> kept;
  double keptRatio = std::numeric_limits<double>::infinity();
  std::int64_t keptD = kFar;
  Text run;
  for (std::size_t i = 0; i + n <= all.size(); ++i) {
    run.clear();
    for (std::size_t k = 0; k < n; ++k) {
      if (k) run += U' ';
      run += all[i + k].text;
    }
    const std::size_t longest = std::max(run.size(), joinedNeedle.size());
    if (longest == 0) continue;
    // Runs further than the ratio allows are dropped: the distance is only
    // worked out as far as that bound.
    const auto distance = levenshteinWithin(run, joinedNeedle, static_cast<std::size_t>(0.3 * longest));
    if (!distance) continue;
    const double ratio = static_cast<double>(*distance) / longest;
    if (ratio > 0.3) continue;
    const std::int64_t d = midpointDistance(all, i, n, reference);
    if (ratio < keptRatio || (ratio == keptRatio && d < keptD)) {
      kept = i;
      keptRatio = ratio;
      keptD = d;
    }
  }
  if (!kept) return std::nullopt;
  return occurrence(text, all[*kept].start, all[*kept + n - 1].end, false);
}

}  // namespace

std::optional<std::size_t> levenshteinWithin(TextView a, TextView b, std::size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return std::nullopt;
  if (a.size() < b.size()) std::swap(a, b);
  thread_local std::vector<std::size_t> row;
  row.resize(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t rowMin = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
      rowMin = std::min(rowMin, row[j]);
    }
    // A row's smallest value never shrinks further down.
    if (rowMin > limit) return std::nullopt;
  }
  if (row[b.size()] > limit) return std::nullopt;
  return row[b.size()];
}

std::size_t levenshteinDistance(TextView a, TextView b) {
  if (a.size() < b.size()) std::swap(a, b);
  // One row, kept between calls: the word strategies call this for every
  // run of the text.
  thread_local std::vector<std::size_t> row;
  row.resize(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::optional<TextOccurrence> OccurrenceFinder::find(TextView text, TextView needle, std::int64_t reference,
                                                     OccurrenceStrategies strategies) const {
  needle = trimSpace(needle);
  if (text.empty() || needle.empty()) return std::nullopt;
  if (auto found = exactSubstring(text, needle, reference)) return found;
  const std::vector<Word> all = words(text);
  if (auto found = exactWords(text, all, needle, reference)) return found;
  if (strategies == OccurrenceStrategies::exactOnly) return std::nullopt;
  const std::vector<Text> needleWords = letterWords(needle);
  if (auto found = soundAlike(text, all, needleWords, reference)) return found;
  return approximate(text, all, needleWords, reference);
}

std::optional<TextOccurrence> findClosestOccurrence(TextView text, std::int64_t reference, TextView needle,
                                                    OccurrenceStrategies strategies) {
  return OccurrenceFinder{}.find(text, needle, reference, strategies);
}

std::optional<TextOccurrence> findOccurrenceAfter(TextView text, std::int64_t from, TextView needle) {
  from = std::clamp<std::int64_t>(from, 0, static_cast<std::int64_t>(text.size()));
  auto found = OccurrenceFinder{}.find(text.substr(static_cast<std::size_t>(from)), needle, 0);
  if (!found) return std::nullopt;
  found->start += from;
  found->end += from;
  return found;
}

}  // namespace app
