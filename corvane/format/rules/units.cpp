/*
 * Rewrites units by matching a pattern from the shared number tables and looking the matched words
 * up. Both the text passes and the rate writers go through looked_up_or_kept, so a word its table
 * lacks stays in the text as spoken. Nothing here keeps state between calls.
 */
#include "corvane/format/rules/units.h"

#include <algorithm>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/format/rules/number_tables.h"

namespace corvane {

namespace {

// The value for `key` in `table`, or `key` as it was recognised when the
// table has no entry for it.
template <typename Table>
std::u32string looked_up_or_kept(const Table& table, std::u32string_view key) {
  const auto value = lookup_folded(table, key);
  return std::u32string(value ? *value : key);
}

}  // namespace

bool is_tight_unit_symbol(std::u32string_view abbreviation) {
  return std::find(TIGHT_UNIT_SYMBOLS.begin(), TIGHT_UNIT_SYMBOLS.end(), abbreviation) != TIGHT_UNIT_SYMBOLS.end();
}

std::u32string rate_denominator_abbrev(std::u32string_view denominator) {
  const NumberTables& t = number_tables();
  // The area test comes first because it covers a whole phrase: "square meters" gives "m^2", while
  // "Hour" falls through to the table and gives "hr".
  if (t.AREA_DENOMINATOR_PATTERN.full_match(denominator)) return U"m^2";
  return looked_up_or_kept(t.DENOM_TO_ABBREV, denominator);
}

std::u32string per_rate_replacer(const base::Match& m) {
  const NumberTables& t = number_tables();
  return looked_up_or_kept(t.UNIT_TO_ABBREV, m.str(1)) + U"/" + looked_up_or_kept(t.DENOM_TO_ABBREV, m.str(2));
}

bool is_protected_lowercase_token(std::u32string_view word) {
  const auto& tokens = number_tables().PROTECTED_LOWERCASE_TOKENS;
  // Only the lookup key is lower-cased, so "MG" is found through a table entry "mg".
  return tokens.find(base::unicode::to_lower(word)) != tokens.end();
}

std::u32string normalize_units(std::u32string_view text) {
  return number_tables().unit_pattern.replace(text, [](const base::Match& m) {
    const std::u32string abbreviation = looked_up_or_kept(std::span<const TextMapping>(UNIT_MAP), m.str(2));
    std::u32string out(m.str(1));
    // Tightness is judged on the written symbol, not on the spoken words, so the lookup must come
    // first.
    if (!is_tight_unit_symbol(abbreviation)) out += U' ';
    return out + abbreviation;
  });
}

std::u32string fix_unit_abbreviation_casing(std::u32string_view text) {
  return number_tables().unit_abbrev_pattern.replace(text, [](const base::Match& m) {
    return std::u32string(m.str(1)) + looked_up_or_kept(std::span<const TextMapping>(UNIT_ABBREV_CASING), m.str(2));
  });
}

}  // namespace corvane
