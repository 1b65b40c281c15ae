/*
 * Mends the places where a replacement meets the text around it, and tests texts for a repeated
 * mark or word. The repairs build new strings and leave their input views untouched. Both spacing
 * passes and the check of the old text walk blank runs through one shared helper, so they agree on
 * what a run is. The word tests compare neighbouring tokens by base, and the edit-level test asks
 * the same question of the old text and the new.
 */
#include "corvane/postedit/guard/boundary_repair.h"

#include <algorithm>
#include <vector>

#include "base/unicode.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"

namespace corvane::guard {
namespace {

namespace uc = base::unicode;

// Every run of two or more spaces made one.
std::u32string single_spaced(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U' ' && !out.empty() && out.back() == U' ') continue;
    out += text[i];
  }
  return out;
}

// The runs of spaces and tabs of `text` as [start, end) pairs.
template <typename Fn>
void for_each_blank_run(std::u32string_view text, Fn&& fn) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_blank(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_blank(text[i])) ++i;
    fn(start, i);
  }
}

// A run of two or more spaces and tabs between two characters that are not
// white space.
bool is_inner_blank_run(std::u32string_view text, std::size_t start, std::size_t end) {
  // The bounds are tested before the neighbours are read. A run that touches an edge of the text
  // or a line break fails, so indentation is not counted.
  return end - start >= 2 && start > 0 && end < text.size() && !uc::is_whitespace(text[start - 1]) &&
         !uc::is_whitespace(text[end]);
}

bool has_inner_blank_run(std::u32string_view text) {
  bool found = false;
  for_each_blank_run(text, [&](std::size_t start, std::size_t end) {
    found = found || is_inner_blank_run(text, start, end);
  });
  return found;
}

bool has_repeated_mark(std::u32string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_duplicate_punct(text[i])) continue;
    // The next character past any white space decides: ".." and ". ." are hits, "?!" is not.
    std::size_t j = i + 1;
    while (j < text.size() && uc::is_whitespace(text[j])) ++j;
    if (j < text.size() && text[j] == text[i]) return true;
  }
  return false;
}

std::u32string token_base(std::u32string_view token) {
  // Without a hyphen `find` gives npos and the whole token is taken; "Well-known" gives "well".
  // ASCII lower-casing is enough because the token pattern matches only ASCII letters and the
  // hyphen.
  std::u32string base(token.substr(0, token.find(U'-')));
  for (char32_t& c : base) {
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  }
  return base;
}

}  // namespace

std::optional<std::u32string> fix_duplicate_punctuation(const DuplicatePunctuationInput& input) {
  const std::u32string_view target = input.target_text;
  // Clamping both ends and lifting `end` to at least `start` keeps the reads below inside the
  // target: start 5 and end 2 in a ten-character target give the empty span at 5.
  const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(input.start, 0, std::ssize(target)));
  const auto end = std::max(start, static_cast<std::size_t>(std::clamp<std::int64_t>(input.end, 0, std::ssize(target))));
  const std::u32string_view following = end < target.size() ? target.substr(end) : input.context_after;
  const char32_t previous = start > 0 ? target[start - 1] : U'\0';
  const char32_t next = following.empty() ? U'\0' : following.front();
  std::u32string trimmed(input.replacement_text);
  // Each step drops at most one mark and later steps see the shortened text: "wait.." before "."
  // becomes "wait.", and "," before "," becomes empty, hence the emptiness tests further down.
  if (!trimmed.empty() && next != U'\0' && trimmed.back() == next && is_duplicate_punct(next)) trimmed.pop_back();
  if (trimmed.size() >= 2 && next != U'\0' && trimmed.back() == U' ' && trimmed[trimmed.size() - 2] == next &&
      is_duplicate_punct(next)) {
    // Erases the mark but keeps the space after it, so "ok, " before "," becomes "ok ".
    trimmed.erase(trimmed.size() - 2, 1);
  }
  if (!trimmed.empty() && previous != U'\0' && trimmed.front() == previous && is_duplicate_punct(previous)) {
    trimmed.erase(0, 1);
  }
  if (trimmed.size() >= 2 && trimmed[0] == trimmed[1] && is_duplicate_punct(trimmed[0])) trimmed.erase(0, 1);
  if (trimmed.find(U"  ") != std::u32string::npos) trimmed = single_spaced(trimmed);
  if (trimmed == input.replacement_text) return std::nullopt;
  return trimmed;
}

std::optional<std::u32string> strip_boundary_word_duplication(std::u32string_view context_before,
                                                              std::u32string_view replacement_text) {
  if (context_before.empty() || replacement_text.empty()) return std::nullopt;
  const std::vector<std::u32string_view> context_words = split_words(context_before);
  const std::vector<std::u32string_view> replacement_words = split_words(replacement_text);
  if (context_words.empty() || replacement_words.empty()) return std::nullopt;
  std::size_t overlap = 0;
  // The longer overlap is tried first: "go to the" before "to the store" matches two words and
  // leaves "store". Both lists are non-empty, so n starts at 1 or 2 and the unsigned count ends
  // the loop at 0.
  for (std::size_t n = std::min<std::size_t>({2, context_words.size(), replacement_words.size()}); n >= 1; --n) {
    bool same = true;
    for (std::size_t k = 0; k < n && same; ++k) {
      same = uc::to_lower(context_words[context_words.size() - n + k]) == uc::to_lower(replacement_words[k]);
    }
    if (same) {
      overlap = n;
      break;
    }
  }
  if (overlap == 0 || replacement_words.size() == overlap) return std::nullopt;
  // The repeated words are the replacement's own first words, so the cut
  // goes right after the last of them where it stands in the replacement;
  // a position found in a lower-cased copy would drift wherever lower-casing
  // changes a length.
  const std::u32string_view last = replacement_words[overlap - 1];
  // split_words returns views into `replacement_text`, so the pointer difference is an offset into
  // it: 6 for "the" in "to the store".
  const auto position = static_cast<std::size_t>(last.data() + last.size() - replacement_text.data());
  const std::u32string_view rest = uc::lstrip(replacement_text.substr(position));
  if (rest.empty()) return std::nullopt;
  return std::u32string(rest);
}

std::u32string normalize_spacing_artifacts(std::u32string_view old_text, std::u32string_view new_text) {
  std::u32string spaced;
  spaced.reserve(new_text.size());
  std::size_t copied = 0;
  for_each_blank_run(new_text, [&](std::size_t start, std::size_t end) {
    // `copied` is the end of the input already dealt with. For "a  , b" the first run ends at the
    // comma, so "a" is appended, `copied` moves to 3, and the tail completes "a, b".
    if (end >= new_text.size() || !is_duplicate_punct(new_text[end])) return;
    // A run right after a line break keeps its first space or tab.
    const bool after_break = start > 0 && (new_text[start - 1] == U'\r' || new_text[start - 1] == U'\n');
    const std::size_t keep_until = after_break ? start + 1 : start;
    spaced.append(new_text.substr(copied, keep_until - copied));
    copied = end;
  });
  spaced.append(new_text.substr(copied));
  if (has_inner_blank_run(old_text)) return spaced;
  std::u32string out;
  out.reserve(spaced.size());
  copied = 0;
  const std::u32string_view view = spaced;
  // This pass reads the output of the first, so its offsets and the reset `copied` refer to
  // `spaced`, which must not change while `view` is in use.
  for_each_blank_run(view, [&](std::size_t start, std::size_t end) {
    if (!is_inner_blank_run(view, start, end)) return;
    out.append(view.substr(copied, start - copied));
    out += U' ';
    copied = end;
  });
  out.append(view.substr(copied));
  return out;
}

bool introduces_duplicate_boundary_artifact(std::u32string_view text) {
  return has_repeated_mark(text) || has_adjacent_token_duplication(text);
}

bool has_adjacent_token_duplication(std::u32string_view text) {
  const std::vector<base::Match> tokens = token_base_pattern().find_all(text);
  // Punctuation does not part two tokens, so "the. The" is a hit, while "the 2 the" is not.
  // "so-so" is a single token and is not compared with itself.
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (token_base(tokens[i - 1].str()) != token_base(tokens[i].str())) continue;
    const std::u32string_view separator = text.substr(tokens[i - 1].end(), tokens[i].start() - tokens[i - 1].end());
    const bool parted = std::any_of(separator.begin(), separator.end(),
                                    [](char32_t c) { return uc::is_digit(c) || uc::is_letter(c); });
    if (!parted) return true;
  }
  return false;
}

bool introduces_adjacent_token_duplication(std::u32string_view old_text, std::u32string_view new_text) {
  if (has_adjacent_token_duplication(old_text)) return false;
  return has_adjacent_token_duplication(new_text);
}

bool is_whitespace_normalized_noop(std::u32string_view old_text, std::u32string_view new_text) {
  if (old_text == new_text) return false;
  // Trimming comes first because collapsing alone would leave one space at an edge: " a  b" and "a
  // b" both end as "a b".
  return collapse_whitespace(uc::strip(old_text)) == collapse_whitespace(uc::strip(new_text));
}

}  // namespace corvane::guard
