#pragma once
// Local resolution of the bare spoken words "colon", "period" and "quote":
// each becomes its mark or stays a word by the rules of
// spoken_mark_verdict.h, judged against the sentence it stands in (caret
// text included). It runs wherever the pre-inject hop does not judge a
// commit, so a bare word never reaches the note by omission: a candidate
// becomes punctuation unless a rule says "word" (or the undecided rule is
// one that keeps the word). Offsets count code points; diacritic folding
// keeps lengths, so offsets on the folded view index the text itself.
// Pure; any thread.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"

namespace corvane {

// Marks the recogniser adds on its own, replaced by a spoken one.
inline constexpr std::u32string_view AUTO_PUNCTUATION = U".,!?;:";

struct LocalCandidate {
  // "colon", "period" or "quote".
  std::string kind;
  std::string source;
  std::string verdict;
  // Where the mark, or the kept word's first letter, stands in the text.
  std::int64_t position = 0;

  // "kind:source:verdict"; no dictated text.
  std::string describe() const;
  bool operator==(const LocalCandidate&) const = default;
};

struct LocalResolution {
  std::u32string text;
  std::vector<LocalCandidate> candidates = {};

  std::vector<std::int64_t> positions() const;
  // Each candidate's describe, joined by ","; empty without candidates.
  std::string describe() const;
  bool operator==(const LocalResolution&) const = default;
};

struct LocalResolutionOptions {
  std::u32string_view context_before = {};
  std::u32string_view context_after = {};
  // Start offsets an upstream resolver already ruled on: copied through.
  std::optional<std::set<std::int64_t>> already_judged = std::nullopt;
  // Every colon stays the spoken word.
  bool force_literal_colon = false;
};

// The whole-word pattern of `words`: any case, touching no ASCII letter,
// digit, "_", apostrophe, U+2019 or hyphen on either side.
base::Regex whole_word_pattern(std::vector<std::u32string_view> words);

bool contains_ambiguous_spoken_punctuation(std::u32string_view text);
// A bare "colon" or "period" (a bare "quote" is always the mark).
bool contains_word_or_mark_candidate(std::u32string_view text);
std::set<std::int64_t> candidate_positions(std::u32string_view text);
// The casefolded words of `text` as the rules read them.
std::vector<std::u32string> spoken_mark_words(std::u32string_view text);

LocalResolution resolve_ambiguous_spoken_punctuation(std::u32string_view text,
                                                     const LocalResolutionOptions& options = {});
std::pair<std::u32string, std::vector<std::int64_t>> resolve_contextual_spoken_punctuation(
    std::u32string_view text, std::u32string_view context_before = {}, std::u32string_view context_after = {});

}  // namespace corvane
