/*
 * Splits text into whitespace-separated tokens and carries casing and edge marks from one word
 * onto another. The tokenizer glues each run of bare marks to a neighbouring word, so a token has
 * an empty core only when the whole text is marks. For recasing, one function reads a word's
 * shape, another imposes a shape, and the edge split keeps punctuation out of both steps. No state
 * is kept between calls.
 */
#include "corvane/turns/injected_merge_tokens.h"

#include <algorithm>

#include "base/unicode.h"

namespace corvane::injected_merge {
namespace {

namespace u = base::unicode;

bool has_alnum(std::u32string_view run) {
  return std::any_of(run.begin(), run.end(), [](char32_t c) { return u::is_alnum(c); });
}

}  // namespace

InjectedToken::InjectedToken(std::u32string token_text, std::u32string separator)
    : text(std::move(token_text)), sep(std::move(separator)) {
  // Marks are filtered out before folding, so "Labs:" and "labs" share the core "labs". The core
  // is computed only here: code that later appends to `text` may add marks but no letters or
  // digits.
  std::u32string kept;
  for (const char32_t c : text) {
    if (u::is_alnum(c)) kept += c;
  }
  core = u::case_fold(kept);
}

// Marks before the first word wait in `pending_lead`; later ones join the token before them. "-
// Labs : ok" gives "- Labs :" with an empty separator and "ok" with a space.
Tokens tokenize(std::u32string_view text) {
  Tokens tokens;
  std::u32string pending_lead;
  std::u32string pending_sep;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t sep_start = i;
    while (i < text.size() && u::is_whitespace(text[i])) ++i;
    if (i == text.size()) break;  // trailing whitespace belongs to no token
    const std::size_t run_start = i;
    while (i < text.size() && !u::is_whitespace(text[i])) ++i;
    const std::u32string_view sep = text.substr(sep_start, run_start - sep_start);
    const std::u32string_view run = text.substr(run_start, i - run_start);
    if (!has_alnum(run)) {
      if (!tokens.empty()) {
        // Marks hold no letter or digit: the core stays as it is.
        tokens.back().text += sep;
        tokens.back().text += run;
      } else if (!pending_lead.empty()) {
        pending_lead += sep;
        pending_lead += run;
      } else {
        pending_lead = run;
        pending_sep = sep;
      }
      continue;
    }
    if (!pending_lead.empty()) {
      // The whitespace between the marks and the word goes inside the token's text, and the
      // separator is the one ahead of the marks; otherwise rejoining the tokens would not give the
      // text back.
      tokens.emplace_back(pending_lead + std::u32string(sep) + std::u32string(run), pending_sep);
      pending_lead.clear();
    } else {
      tokens.emplace_back(std::u32string(run), std::u32string(sep));
    }
  }
  if (!pending_lead.empty()) tokens.emplace_back(pending_lead, pending_sep);
  return tokens;
}

std::vector<std::u32string> cores(const Tokens& tokens) {
  std::vector<std::u32string> out;
  out.reserve(tokens.size());
  for (const auto& token : tokens) out.push_back(token.core);
  return out;
}

std::optional<CasingShape> casing_shape(std::u32string_view word) {
  std::u32string letters;
  for (const char32_t c : word) {
    if (u::is_letter(c)) letters += c;
  }
  if (letters.empty()) return std::nullopt;
  if (std::all_of(letters.begin(), letters.end(), [](char32_t c) { return u::is_lower(c); })) return CasingShape::lower;
  if (std::all_of(letters.begin(), letters.end(), [](char32_t c) { return u::is_upper(c); })) {
    // A lone capital is read as title, not upper, so "A" used as a template turns "labs" into
    // "Labs" rather than "LABS".
    return letters.size() >= 2 ? CasingShape::upper : CasingShape::title;
  }
  if (u::is_upper(letters.front()) &&
      std::all_of(letters.begin() + 1, letters.end(), [](char32_t c) { return u::is_lower(c); })) {
    return CasingShape::title;
  }
  // Mixed casing such as "McCoy" has no shape, and apply_shape then returns its word unchanged.
  return std::nullopt;
}

std::u32string apply_shape(std::u32string_view word, std::optional<CasingShape> shape) {
  if (!shape) return std::u32string(word);
  switch (*shape) {
    case CasingShape::lower:
      return u::to_lower(word);
    case CasingShape::upper:
      return u::to_upper(word);
    case CasingShape::title: {
      std::u32string lowered = u::to_lower(word);
      // The capital goes to the first letter, not the first character: "45-YEAR" becomes
      // "45-Year".
      const auto first = std::find_if(lowered.begin(), lowered.end(), [](char32_t c) { return u::is_letter(c); });
      if (first == lowered.end()) return lowered;
      const auto at = static_cast<std::size_t>(first - lowered.begin());
      return lowered.substr(0, at) + u::to_upper(std::u32string_view(&lowered[at], 1)) + lowered.substr(at + 1);
    }
  }
  return std::u32string(word);
}

// Edges split on Unicode letters and digits: an accented letter at a word's
// edge is part of the word, and so are the combining marks on it.
EdgeSplit edge_split(std::u32string_view word) {
  std::size_t lead = 0;
  while (lead < word.size() && !u::is_alnum(word[lead])) ++lead;
  std::size_t end = word.size();
  while (end > lead) {
    const char32_t c = word[end - 1];
    if (u::is_alnum(c)) break;
    // A combining mark stays in the middle only if the marks before it lead back to a letter or
    // digit; one sitting on punctuation is trimmed with that punctuation.
    if (u::is_mark(c)) {
      std::size_t base = end - 1;
      while (base > lead && u::is_mark(word[base - 1])) --base;
      if (base > lead && u::is_alnum(word[base - 1])) break;
    }
    --end;
  }
  return EdgeSplit{std::u32string(word.substr(0, lead)), std::u32string(word.substr(lead, end - lead)),
                   std::u32string(word.substr(end))};
}

// "Anemia." on the template "(labs," with both flags set gives "(anemia,".
std::u32string recase_like(std::u32string_view new_word, std::u32string_view templ, bool lead, bool trail) {
  const EdgeSplit from = edge_split(templ);
  const EdgeSplit into = edge_split(new_word);
  return (lead ? from.lead : into.lead) + apply_shape(into.middle, casing_shape(from.middle)) +
         (trail ? from.trail : into.trail);
}

bool turn_open_casing_artifact(std::u32string_view live, std::u32string_view final_word) {
  const auto a = casing_shape(live);
  const auto b = casing_shape(final_word);
  return (a == CasingShape::lower && b == CasingShape::title) || (a == CasingShape::title && b == CasingShape::lower);
}

}  // namespace corvane::injected_merge
