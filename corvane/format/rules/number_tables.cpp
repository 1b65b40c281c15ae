/*
 * Builds, once, the lookup tables and regexes that the number and unit rules share. The
 * constructor grows the owned unit tables from the constant ones, turns their keys into
 * alternations and splices those into larger patterns, so a new unit row reaches the rate, unit
 * and "one" patterns together. The helpers above it keep that uniform: one escapes and orders
 * words, one compiles patterns with a common meaning of whitespace, one looks words up regardless
 * of case. Afterwards the tables are handed out as a const reference.
 */
#include "corvane/format/rules/number_tables.h"

#include <algorithm>
#include <cstddef>

#include "base/unicode.h"
#include "corvane/commands/phrase_match.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;
constexpr auto kExactCase = base::RegexFlags::none;

// `pattern` with every `\s` escape spelled as the engine's whitespace set
// (an escaped backslash followed by "s" stays as it is).
std::u32string with_engine_whitespace(std::u32string_view pattern) {
  std::u32string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == U'\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == U's') {
        out += base::kWhitespaceClass;
      } else {
        out += pattern[i];
        out += pattern[i + 1];
      }
      // Steps over the escaped character as well, so the second backslash of an escaped pair
      // cannot open an escape of its own.
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

template <typename Range>
std::u32string joined(const Range& parts, std::u32string_view separator) {
  std::u32string out;
  bool first = true;
  for (const auto& part : parts) {
    if (!first) out += separator;
    out += part;
    first = false;
  }
  return out;
}

// Distinct entries, longest first, equal lengths in first-seen order.
std::vector<std::u32string_view> longest_first(std::vector<std::u32string_view> entries) {
  // For example "hr", "day", "hr", "min" gives "day", "min", "hr".
  std::vector<std::u32string_view> distinct;
  for (const std::u32string_view entry : entries) {
    if (std::find(distinct.begin(), distinct.end(), entry) == distinct.end()) distinct.push_back(entry);
  }
  std::stable_sort(distinct.begin(), distinct.end(),
                   [](std::u32string_view a, std::u32string_view b) { return a.size() > b.size(); });
  return distinct;
}

// Abbreviations listed here are kept out of the rate tables, so their unit words are neither
// numerator nor denominator of a "per" rate. They still count as units after a number, because
// unit_pattern reads UNIT_MAP directly.
bool is_symbol_unit(std::u32string_view abbreviation) {
  static constexpr std::u32string_view kSymbols[] = {U"bpm", U"mmHg", U"%", U"\u00b0", U"\u00b0F", U"\u00b0C"};
  return std::find(std::begin(kSymbols), std::end(kSymbols), abbreviation) != std::end(kSymbols);
}

// These overloads let the templates below read a constant table and an owned one alike. They
// return views into the row, which hold only while the row stays where it is.
std::u32string_view row_key(const TextMapping& row) { return row.key; }
std::u32string_view row_key(const OwnedTextTable::value_type& row) { return row.first; }
std::u32string_view row_value(const TextMapping& row) { return row.value; }
std::u32string_view row_value(const OwnedTextTable::value_type& row) { return row.second; }

template <typename Table>
std::vector<std::u32string_view> keys_of(const Table& table) {
  std::vector<std::u32string_view> keys;
  for (const auto& row : table) keys.push_back(row_key(row));
  return keys;
}

// Only the key asked for is folded, so table keys must already be stored in folded form or they
// are never found. The first matching row wins; a later duplicate has no effect.
template <typename Table>
std::optional<std::u32string_view> find_folded(const Table& table, std::u32string_view key) {
  const std::u32string folded = uc::case_fold(key);
  for (const auto& row : table) {
    if (row_key(row) == folded) return row_value(row);
  }
  return std::nullopt;
}

}  // namespace

base::Regex rule_pattern(std::u32string_view pattern, base::RegexFlags flags) {
  return base::Regex(with_engine_whitespace(pattern), flags);
}

// An alternation takes the first branch that fits, so a short unit placed first could win over a
// longer one that begins with it. Sorting comes before escaping, so added backslashes do not count
// towards the length.
std::u32string literal_alternation(std::vector<std::u32string_view> entries) {
  std::vector<std::u32string> escaped;
  for (const std::u32string_view entry : longest_first(std::move(entries))) {
    escaped.push_back(commands::regex_escape(entry));
  }
  return joined(escaped, U"|");
}

std::optional<std::u32string_view> lookup_folded(std::span<const TextMapping> table, std::u32string_view key) {
  return find_folded(table, key);
}

std::optional<std::u32string_view> lookup_folded(const OwnedTextTable& table, std::u32string_view key) {
  return find_folded(table, key);
}

// Members are assigned in dependency order: a derived table or pattern is
// built only once every table it reads is complete. A Regex has no empty
// state, so each pattern starts as one that never matches.
NumberTables::NumberTables()
    : PER_RATE_PATTERN(U"(?!)"),
      PER_SQUARE_METER_PATTERN(U"(?!)"),
      SQUARED_METER_DENOMINATOR_PATTERN(U"(?!)"),
      AREA_DENOMINATOR_PATTERN(U"(?!)"),
      RATE_NUMERATOR_AT_END(U"(?!)"),
      RATE_NUMERATOR_PER_AT_END(U"(?!)"),
      PER_METER_AT_END(U"(?!)"),
      LEADING_PER_RATE(U"(?!)"),
      LEADING_RATE_DENOMINATOR(U"(?!)"),
      LEADING_SQUARED(U"(?!)"),
      CKD_GOLD_CONTEXT(U"(?!)"),
      NUMERIC_RANGE_HYPHEN(U"(?!)"),
      NPLUS_PATTERN(U"(?!)"),
      unit_pattern(U"(?!)"),
      unit_abbrev_pattern(U"(?!)"),
      number_word_pattern(U"(?!)"),
      ONE_QUANTITY_AFTER(U"(?!)"),
      ONE_ACRONYM_AFTER(U"(?!)"),
      ONE_QUANTITY_BEFORE(U"(?!)"),
      ONE_ACRONYM_BEFORE(U"(?!)"),
      SPELLED_ONE_PATTERN(U"(?!)"),
      BARE_DIGIT_ONE_PATTERN(U"(?!)"),
      TIMES_MULTIPLIER_PATTERN(U"(?!)"),
      TIMES_NOT_MULTIPLIER_BEFORE(U"(?!)"),
      TIMES_COUNT_AFTER(U"(?!)") {
  // Rates: the unit words with a plain abbreviation, then those
  // abbreviations lower-cased as words of their own.
  std::vector<std::u32string_view> rate_units;
  for (const TextMapping& row : UNIT_MAP) {
    if (is_symbol_unit(row.value)) continue;
    UNIT_TO_ABBREV.emplace_back(row.key, row.value);
    rate_units.push_back(row.value);
  }
  // An abbreviation "mL" adds the key "ml" with the value "mL", so text that is already
  // abbreviated matches too. The check skips a key that exists, as when several unit words share
  // one abbreviation. rate_units views the constant rows, not the growing table, so appending
  // cannot invalidate it.
  for (const std::u32string_view abbreviation : rate_units) {
    std::u32string key = uc::to_lower(abbreviation);
    if (!find_folded(UNIT_TO_ABBREV, key)) UNIT_TO_ABBREV.emplace_back(std::move(key), abbreviation);
  }

  // Copied only now that the unit table is complete, so any unit can also be a denominator. The
  // time words are added to the copy alone: "per day" is a rate, but "day" never serves as a
  // numerator.
  DENOM_TO_ABBREV = UNIT_TO_ABBREV;
  for (const auto& [key, value] : {std::pair{U"day", U"day"},
                                   {U"week", U"week"},
                                   {U"month", U"month"},
                                   {U"hour", U"hr"},
                                   {U"hr", U"hr"},
                                   {U"minute", U"min"},
                                   {U"min", U"min"},
                                   {U"dose", U"dose"}}) {
    DENOM_TO_ABBREV.emplace_back(key, value);
  }

  const std::u32string unit_words = literal_alternation(keys_of(UNIT_TO_ABBREV));
  const std::u32string denominator_words = literal_alternation(keys_of(DENOM_TO_ABBREV));
  // These are the written abbreviations, not the spoken words, because the patterns that use them
  // look for a unit already shortened, as in "5 mg". Repeats are dropped by literal_alternation.
  std::vector<std::u32string_view> numerators;
  for (const auto& row : UNIT_TO_ABBREV) numerators.push_back(row.second);

  PER_RATE_PATTERN = rule_pattern(U"\\b(" + unit_words + U")\\s+per\\s+(" + denominator_words + U")\\b", kAnyCase);
  PER_SQUARE_METER_PATTERN = rule_pattern(U"\\b(" + unit_words + U")\\s+per\\s+square\\s+met(?:er|re)s?\\b", kAnyCase);
  // The boundary after the 2 keeps "/m25" from matching.
  SQUARED_METER_DENOMINATOR_PATTERN = rule_pattern(U"/m(?:[ \\t]+squared\\b|2\\b|\u00b2)", kAnyCase);
  AREA_DENOMINATOR = U"(?:met(?:er|re)s?[ \\t]+squared|square[ \\t]+met(?:er|re)s?)";
  AREA_DENOMINATOR_PATTERN = rule_pattern(AREA_DENOMINATOR, kAnyCase);
  // The area form is tried first, so that a shorter word that also opens "metres squared" cannot
  // match in its place. Group 1 holds the denominator.
  RATE_DENOMINATOR = U"(" + AREA_DENOMINATOR + U"|" + denominator_words + U")\\b";
  RATE_NUMERATOR = U"(?:" + literal_alternation(numerators) + U")";

  // One digit is enough, since nothing anchors the left side: in "15 mg" the match starts at the
  // "5". The patterns ending in $ read a text that stops inside a rate ("5 mg", "5 mg per", "5
  // mg/m"). The LEADING ones describe how it goes on ("per kg", "kg", "squared") and carry no ^,
  // so they mean "leading" only when matched anchored.
  const std::u32string number_and_unit = U"\\d(?:\\.\\d+)?[ \\t]*" + RATE_NUMERATOR;
  RATE_NUMERATOR_AT_END = rule_pattern(number_and_unit + U"[ \\t]*$", kAnyCase);
  RATE_NUMERATOR_PER_AT_END = rule_pattern(number_and_unit + U"([ \\t]+per[ \\t]*)$", kAnyCase);
  PER_METER_AT_END = rule_pattern(number_and_unit + U"/m[ \\t]*$", kAnyCase);
  LEADING_PER_RATE = rule_pattern(U"per[ \\t]+" + RATE_DENOMINATOR, kAnyCase);
  LEADING_RATE_DENOMINATOR = rule_pattern(RATE_DENOMINATOR, kAnyCase);
  LEADING_SQUARED = rule_pattern(U"squared\\b", kAnyCase);

  // Clinical numerals and parameters.
  CKD_GOLD_CONTEXT = rule_pattern(U"\\b(?:ckd|kidney\\s+disease|kidneys?|gold)\\b", kAnyCase);
  // Most parameters have a compact row and one that allows blanks between the characters, so "p a
  // o 2" also becomes "PaO2". The classes spell out both cases, which is why these compile as
  // exact case.
  static constexpr std::pair<std::u32string_view, std::u32string_view> kParamCasing[] = {
      {U"\\b[Pp][Aa][Cc][Oo]2\\b", U"PaCO2"}, {U"\\b[Pp]\\s*[Aa]\\s*[Cc]\\s*[Oo]\\s*2\\b", U"PaCO2"},
      {U"\\b[Pp][Aa][Oo]2\\b", U"PaO2"},      {U"\\b[Pp]\\s*[Aa]\\s*[Oo]\\s*2\\b", U"PaO2"},
      {U"\\b[Ss][Pp][Oo]2\\b", U"SpO2"},      {U"\\b[Ss]\\s*[Pp]\\s*[Oo]\\s*2\\b", U"SpO2"},
      {U"\\b[Ss][Aa][Oo]2\\b", U"SaO2"},      {U"\\b[Ss]\\s*[Aa]\\s*[Oo]\\s*2\\b", U"SaO2"},
      {U"\\b[Ff][Ii][Oo]2\\b", U"FiO2"},      {U"\\b[Ff]\\s*[Ii]\\s*[Oo]\\s*2\\b", U"FiO2"},
      {U"\\b[Ff][Ee][Vv]1\\b", U"FEV1"},      {U"\\b[Ff]\\s*[Ee]\\s*[Vv]\\s*1\\b", U"FEV1"},
      {U"\\b[Ff][Vv][Cc]\\b", U"FVC"},        {U"\\b[Ff]\\s+[Vv]\\s+[Cc]\\b", U"FVC"},
  };
  for (const auto& [pattern, replacement] : kParamCasing) {
    PARAM_CASING.push_back(PatternReplacement{rule_pattern(pattern, kExactCase), replacement});
  }
  // The lookarounds demand a free-standing pair: "5-10" matches, but "T4-5" and "5-10mg" do not,
  // as a word character touches one of the numbers.
  NUMERIC_RANGE_HYPHEN = rule_pattern(U"(?<!\\w)(\\d+(?:\\.\\d+)?)-(\\d+(?:\\.\\d+)?)(?!\\w)", kExactCase);
  // Not before a number on the same line: "4 plus 4" adds, and as "4+ 4"
  // it would garble a sum or a Gleason score the notation pass refused.
  NPLUS_PATTERN = rule_pattern(U"\\b([1-4])\\s+plus\\b(?![ \\t]*\\d)", kAnyCase);

  // Units after a number, and unit casing.
  unit_phrases = longest_first(keys_of(UNIT_MAP));
  unit_pattern = rule_pattern(U"(\\d+(?:\\.\\d+)?)\\s+(" + literal_alternation(unit_phrases) + U")\\b", kAnyCase);
  // Keys go in unescaped and in table order, unlike literal_alternation, so they must be plain
  // regex text, and a longer key that shares its start with another belongs ahead of it. Group 1
  // is set only if a digit precedes the unit.
  unit_abbrev_pattern =
      rule_pattern(U"(\\d[ \\t]*)?\\b(" + joined(keys_of(UNIT_ABBREV_CASING), U"|") + U")\\b", kAnyCase);
  for (const TextMapping& row : UNIT_ABBREV_CASING) PROTECTED_LOWERCASE_TOKENS.emplace(row.key);
  for (const std::u32string_view token : {U"lpf", U"ph", U"hpf", U"dl", U"iu", U"ng"}) {
    PROTECTED_LOWERCASE_TOKENS.emplace(token);
  }

  // Number words and the "one" and "times N" context patterns.
  std::vector<std::u32string_view> number_words;
  for (const TextMapping& row : SIMPLE_NUMBERS) {
    // "one" is left out because it is often a pronoun; the context patterns below deal with it.
    if (row.key != U"one") number_words.push_back(row.key);
  }
  number_word_pattern = rule_pattern(U"\\b(" + literal_alternation(number_words) + U")\\b", kAnyCase);

  std::vector<std::u32string_view> one_units = keys_of(UNIT_MAP);
  for (const std::u32string_view key : keys_of(UNIT_TO_ABBREV)) {
    // "in" would make "one in the morning" look like a quantity. The pattern below accepts it only
    // before another number, as in "1 in 4".
    if (key != U"in") one_units.push_back(key);
  }
  for (const std::u32string_view key : keys_of(UNIT_ABBREV_CASING)) one_units.push_back(key);
  for (const std::u32string_view key : {U"l", U"iu", U"cc"}) one_units.push_back(key);
  ONE_UNIT_WORDS = longest_first(std::move(one_units));

  // The unit words view UNIT_TO_ABBREV's keys or the constant tables, which
  // stay put for the life of this object.
  ONE_NUMBER = U"(?:\\d|one\\b)";
  std::vector<std::u32string> escaped_units;
  for (const std::u32string_view word : ONE_UNIT_WORDS) escaped_units.push_back(commands::regex_escape(word));
  const std::u32string count_nouns = joined(ONE_COUNT_NOUNS, U"|");
  // Describes what may follow a "one" or "1" that is a quantity, and has no anchor, so it must be
  // tried right where that word ends. Linking words count only with a number behind them: " to 2"
  // matches, " to bed" does not.
  ONE_QUANTITY_AFTER =
      rule_pattern(U"(?:[.,]\\d|[ \\t]*(?:[%\u00b0+\u00d7]|\\^)|[ \\t]*[/:\\-\u2013][ \\t]*" + ONE_NUMBER +
                       U"|[ \\t]*,[ \\t]*\\d|[ \\t]+(?:to|or|and|over|of|out[ \\t]+of|in|by|x|times)[ \\t]+" +
                       ONE_NUMBER + U"|[ \\t]+(?:point[ \\t]+" + ONE_NUMBER +
                       U"|and[ \\t]+a[ \\t]+half\\b|hundred\\b|thousand\\b|million\\b)|[ \\t-]+(?:" + count_nouns +
                       U"|" + joined(escaped_units, U"|") + U")\\b)",
                   kAnyCase);
  // Exact case matters here: matched in any case, [A-Z]{2,} would accept nearly every following
  // word.
  ONE_ACRONYM_AFTER = rule_pattern(U"[ \\t]+[A-Z]{2,}\\b", kExactCase);
  // The mirror of the pattern above, for text that stops just before the "one": $ ties it to the
  // end, as in "3 of " or "#". The lookbehinds keep the tail of "someone" from counting as a
  // number.
  ONE_QUANTITY_BEFORE = rule_pattern(
      U"(?:(?:\\d|(?<![\\w'])one)(?:[ \\t]*[/:\\-\u2013\u00d7][ \\t]*|[ \\t]+(?:(?:to|or|over|of|out[ \\t]+of|by|"
      U"times|x)[ \\t]+)?)|[#$][ \\t]*|(?<![\\w'])no\\.[ \\t]*|(?<![\\w'])(?:" +
          joined(ONE_LABEL_WORDS, U"|") + U")\\.?[ \\t]+)$",
      kAnyCase);
  ONE_ACRONYM_BEFORE = rule_pattern(U"(?<![\\w'])[A-Z][A-Z0-9]{1,5}[ \\t]+$", kExactCase);
  // The lookarounds pass over "someone" and "one's".
  SPELLED_ONE_PATTERN = rule_pattern(U"(?<![\\w'])one\\b(?!'\\w)", kAnyCase);
  // Takes a 1 only when it stands free and a word follows: "1 tablet" matches, while the last
  // digit of "2.1 mg" and the 1 in "$1 fee" do not.
  BARE_DIGIT_ONE_PATTERN = rule_pattern(U"(?<![\\w.,/:\\-\u2013#$^+\u00d7\u00b0%])1(?=[ \\t]+[A-Za-z])", kExactCase);

  // The lookahead refuses a number that goes on, such as a clock time. In "times 10:30" the "10"
  // fails on ":3", and backing off to "1" fails on the "0".
  TIMES_MULTIPLIER_PATTERN = rule_pattern(U"\\btimes[ \\t]+(\\d+(?:\\.\\d+)?)(?![\\d.,:/]\\d|\\w)", kAnyCase);
  LENGTH_UNIT = U"(?:cm|mm|m|in|ft|centimet(?:er|re)s?|millimet(?:er|re)s?|met(?:er|re)s?|inch(?:es)?|feet|foot)";
  // Text before "times" that rules out a multiplier: a measurement, as in "3 cm times 4", or a
  // word that makes "times" a noun, as in "many times".
  TIMES_NOT_MULTIPLIER_BEFORE = rule_pattern(
      U"(?:\\d(?:\\.\\d+)?(?:[ \\t]*" + LENGTH_UNIT +
          U")?[ \\t]+|(?<![\\w'])(?:at|many|several|few|other|some|multiple|numerous|all|those|these|various|"
          U"both|most)[ \\t]+)$",
      kAnyCase);
  // A count must end the text, meet a closing mark or line break, or be followed by a count noun;
  // a noun with "old" after it is refused, since that states an age.
  TIMES_COUNT_AFTER =
      rule_pattern(U"[ \\t]*(?:$|[.,;:!?)\\]\\n])|[ \\t]+(?:" + count_nouns + U")\\b(?![ \\t-]+old\\b)", kAnyCase);
}

// Built on the first call, and C++ makes that initialisation safe across threads. Some members
// view strings owned by others, so use the tables through this reference rather than a copy.
const NumberTables& number_tables() {
  static const NumberTables tables;
  return tables;
}

}  // namespace corvane
