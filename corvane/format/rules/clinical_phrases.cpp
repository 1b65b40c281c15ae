/*
 * Applies a fixed chain of substitutions to one text, each reading what the previous ones wrote,
 * so moving a rule can change what later ones find. Named phrases and codes come first, then
 * dosing rates from the most specific form to the general unit pair, then ranges and "N plus".
 * Patterns used only here are function-local statics built on the first call; those that depend on
 * the unit tables come from the shared number tables.
 */
#include "corvane/format/rules/clinical_phrases.h"

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/format/notation/rules.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/rules/number_tables.h"
#include "corvane/format/rules/units.h"

namespace corvane {

namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

}  // namespace

std::u32string normalize_clinical_phrases(std::u32string_view input) {
  static const base::Regex blood_pressure =
      rule_pattern(U"\\bblood pressure\\b[, ]+(\\d{2,3})\\s+over\\s+(\\d{2,3})\\b", kAnyCase);
  // The lookahead wants a digit or period after the letters without consuming it: "ph 7.35"
  // becomes "pH 7.35", while "ph" before a word stays.
  static const base::Regex ph = rule_pattern(U"\\b[Pp]\\s*[Hh]\\b(?=\\s+[\\d.])");
  static const base::Regex hba1c = rule_pattern(U"\\b[Hh]b\\s*[Aa]\\s*1\\s*[Cc]\\b");
  static const base::Regex a1c = rule_pattern(U"\\b[Aa]\\s*1\\s*[Cc]\\b");
  static const base::Regex cm2 = rule_pattern(U"\\bcm2\\b");
  static const base::Regex mm2 = rule_pattern(U"\\bmm2\\b");
  static const base::Regex numbered_mcg_per_kg_per_min =
      rule_pattern(U"\\b(\\d+(?:\\.\\d+)?)\\s+micrograms?\\s+per\\s+kilogram\\s+per\\s+minute\\b", kAnyCase);
  static const base::Regex mcg_per_kg_per_min =
      rule_pattern(U"\\bmcg\\s+per\\s+(?:kg|kilogram)\\s+per\\s+(?:min|minute)\\b", kAnyCase);
  static const base::Regex mcg_kg_per_min = rule_pattern(U"\\bmcg/kg\\s+per\\s+(?:min|minute)\\b", kAnyCase);
  // An opening "from" is part of the match so that the callback can see it; left out of the
  // pattern, the two numbers would match by themselves and be joined.
  static const base::Regex spoken_range =
      rule_pattern(U"(?:\\bfrom\\s+)?\\b(\\d+(?:\\.\\d+)?),?\\s+to\\s+(\\d+(?:\\.\\d+)?)\\b", kAnyCase);
  static const base::Regex per_between_blanks = rule_pattern(U"\\sper\\s", kAnyCase);
  const NumberTables& t = number_tables();

  std::u32string text = blood_pressure.replace(input, U"BP \\1/\\2");
  text = notation::normalize_clinical_notation(text);
  text = RegexFormatter::normalize_clinical_numerals(text);
  for (const PatternReplacement& rule : t.PARAM_CASING) {
    rule.pattern.replace_in_place(text, [&](const base::Match&) { return std::u32string(rule.replacement); });
  }
  ph.replace_in_place(text, U"pH");
  hba1c.replace_in_place(text, U"HbA1c");
  a1c.replace_in_place(text, U"A1c");
  cm2.replace_in_place(text, U"cm\u00b2");
  mm2.replace_in_place(text, U"mm\u00b2");
  // These three go before the general pair rule, which joins one "per" at a time and would leave
  // "per minute" behind.
  numbered_mcg_per_kg_per_min.replace_in_place(text, U"\\1 mcg/kg/min");
  mcg_per_kg_per_min.replace_in_place(text, U"mcg/kg/min");
  mcg_kg_per_min.replace_in_place(text, U"mcg/kg/min");
  // Both rate patterns need "per" between blanks. Their unit alternation,
  // tried at every word, costs far more than this search, and most texts
  // have "per" only inside words ("upper", "performed").
  if (per_between_blanks.contains(text)) {
    t.PER_RATE_PATTERN.replace_in_place(text, per_rate_replacer);
    t.PER_SQUARE_METER_PATTERN.replace_in_place(text, [&](const base::Match& m) {
      // Group 1 was matched in any case, so the lookup folds it; if no row is found, the unit
      // stays as spoken.
      const auto unit = lookup_folded(t.UNIT_TO_ABBREV, m.str(1));
      return std::u32string(unit ? *unit : m.str(1)) + U"/m^2";
    });
  }
  // Stands outside the branch above because "mg/m2" and "mg/m squared" hold no "per"; both become
  // "mg/m^2".
  t.SQUARED_METER_DENOMINATOR_PATTERN.replace_in_place(text, U"/m^2");
  spoken_range.replace_in_place(text, [](const base::Match& m) {
    // A range that "from" opens is left as spoken ("from 5 to 10").
    if (!base::unicode::is_decimal_digit(m.str().front())) return std::u32string(m.str());
    return std::u32string(m.str(1)) + U"\u2013" + std::u32string(m.str(2));
  });
  t.NUMERIC_RANGE_HYPHEN.replace_in_place(text, U"\\1\u2013\\2");
  return t.NPLUS_PATTERN.replace(text, U"\\1+");
}

}  // namespace corvane
