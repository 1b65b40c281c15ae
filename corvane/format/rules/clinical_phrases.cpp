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
  static const base::Regex spoken_range =
      rule_pattern(U"(?:\\bfrom\\s+)?\\b(\\d+(?:\\.\\d+)?),?\\s+to\\s+(\\d+(?:\\.\\d+)?)\\b", kAnyCase);
  const NumberTables& t = number_tables();

  std::u32string text = blood_pressure.replace(input, U"BP \\1/\\2");
  text = notation::normalize_clinical_notation(text);
  text = RegexFormatter::normalize_clinical_numerals(text);
  for (const PatternReplacement& rule : t.PARAM_CASING) {
    text = rule.pattern.replace(text, [&](const base::Match&) { return std::u32string(rule.replacement); });
  }
  text = ph.replace(text, U"pH");
  text = hba1c.replace(text, U"HbA1c");
  text = a1c.replace(text, U"A1c");
  text = cm2.replace(text, U"cm\u00b2");
  text = mm2.replace(text, U"mm\u00b2");
  text = numbered_mcg_per_kg_per_min.replace(text, U"\\1 mcg/kg/min");
  text = mcg_per_kg_per_min.replace(text, U"mcg/kg/min");
  text = mcg_kg_per_min.replace(text, U"mcg/kg/min");
  text = t.PER_RATE_PATTERN.replace(text, per_rate_replacer);
  text = t.PER_SQUARE_METER_PATTERN.replace(text, [&](const base::Match& m) {
    const auto unit = lookup_folded(t.UNIT_TO_ABBREV, m.str(1));
    return std::u32string(unit ? *unit : m.str(1)) + U"/m^2";
  });
  text = t.SQUARED_METER_DENOMINATOR_PATTERN.replace(text, U"/m^2");
  text = spoken_range.replace(text, [](const base::Match& m) {
    // A range that "from" opens is left as spoken ("from 5 to 10").
    if (!base::unicode::is_decimal_digit(m.str().front())) return std::u32string(m.str());
    return std::u32string(m.str(1)) + U"\u2013" + std::u32string(m.str(2));
  });
  text = t.NUMERIC_RANGE_HYPHEN.replace(text, U"\\1\u2013\\2");
  return t.NPLUS_PATTERN.replace(text, U"\\1+");
}

}  // namespace corvane
