/*
 * Compares the sets of unit tokens found in the old and the new text under a strict and a lenient
 * pattern. Sets keep neither count nor order, so a token that occurs twice and survives once
 * counts as kept.
 */
#include "corvane/postedit/guard/unit_guards.h"

#include <algorithm>

#include "base/unicode.h"
#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/numeric_guards.h"

namespace corvane::guard {
namespace {

std::set<std::u32string> strict_tokens(std::u32string_view text) {
  std::set<std::u32string> tokens;
  measurement_unit_pattern().for_each(text, [&](const base::Match& m) { tokens.emplace(m.str()); });
  return tokens;
}

// Some member of `a` is not in `b`.
bool has_member_missing(const std::set<std::u32string>& a, const std::set<std::u32string>& b) {
  // The subset test needs sorted ranges, which a set provides. An empty first set has nothing
  // missing.
  return !std::includes(b.begin(), b.end(), a.begin(), a.end());
}

}  // namespace

std::set<std::u32string> measurement_unit_lenient_tokens(std::u32string_view text) {
  std::set<std::u32string> tokens;
  measurement_unit_pattern_lenient().for_each(text, [&](const base::Match& m) {
    std::u32string token;
    // Without its white space "5 cm" equals "5cm", so a change of spacing alone does not look like
    // another unit in this scan.
    for (const char32_t c : m.str()) {
      if (!base::unicode::is_whitespace(c)) token += c;
    }
    tokens.insert(std::move(token));
  });
  return tokens;
}

bool drops_measurement_unit(std::u32string_view old_text, std::u32string_view new_text) {
  // A strict loss alone does not settle it: strict tokens keep the match as written, and the
  // lenient scan has the last word.
  if (!has_member_missing(strict_tokens(old_text), strict_tokens(new_text))) return false;
  return has_member_missing(measurement_unit_lenient_tokens(old_text), measurement_unit_lenient_tokens(new_text));
}

bool adds_measurement_unit(std::u32string_view old_text, std::u32string_view new_text) {
  if (has_member_missing(strict_tokens(new_text), strict_tokens(old_text))) return true;
  return has_member_missing(measurement_unit_lenient_tokens(new_text), measurement_unit_lenient_tokens(old_text));
}

bool is_corrupted_decimal_unit_repair(std::u32string_view old_text, std::u32string_view new_text) {
  const std::u32string old_norm = normalize_inline_text(old_text);
  const std::u32string new_norm = normalize_inline_text(new_text);
  if (old_norm.empty() || new_norm.empty()) return false;
  if (!corrupted_decimal_unit_pattern().contains(old_norm)) return false;
  if (!clean_decimal_unit_pattern().contains(new_norm)) return false;
  // Holds the repair to the same digits: "4 lb.7 kg" made "4.8 kg" fails because 7 became 8.
  return extract_numeric_components(old_norm) == extract_numeric_components(new_norm);
}

}  // namespace corvane::guard
