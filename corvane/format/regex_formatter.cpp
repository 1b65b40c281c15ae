#include "corvane/format/regex_formatter.h"

#include <algorithm>
#include <cstddef>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

// Roman numeral of a digit 1..6; the digit itself for any other.
std::u32string roman(std::u32string_view digit) {
  static constexpr std::u32string_view kRoman[] = {U"I", U"II", U"III", U"IV", U"V", U"VI"};
  if (digit.size() == 1 && digit[0] >= U'1' && digit[0] <= U'6') {
    return std::u32string(kRoman[digit[0] - U'1']);
  }
  return std::u32string(digit);
}

// Murmur grade with a denominator: "grade 3/6", "grade 3 over 6",
// "grade 3 out of 6".
std::u32string murmur_grades(std::u32string_view text) {
  static const base::Regex pattern(
      U"\\b(grade)\\s+([1-6])\\s*(?:/|over|out\\s+of)\\s*([1-6])\\b", kAnyCase);
  return pattern.replace(text, [](const base::Match& m) {
    std::u32string out(m.str(1));
    out += U' ';
    out += roman(m.str(2));
    out += U'/';
    out += roman(m.str(3));
    return out;
  });
}

// Stage with a sub-letter. The CKD sub-stages 3a and 3b stay Arabic and
// lower-case; every other becomes Roman (7 to 9 keep their digit) with the
// letter upper-cased.
std::u32string lettered_stages(std::u32string_view text) {
  static const base::Regex pattern(U"\\b(stage)\\s*([1-9])\\s?([A-Za-z])\\b", kAnyCase);
  return pattern.replace(text, [](const base::Match& m) {
    std::u32string out(m.str(1));
    out += U' ';
    const std::u32string letter(m.str(3));
    const std::u32string lower = uc::to_lower(letter);
    if (m.str(2) == U"3" && (lower == U"a" || lower == U"b")) {
      out += U'3';
      out += lower;
    } else {
      out += roman(m.str(2));
      out += uc::to_upper(letter);
    }
    return out;
  });
}

// Bare stage 1..4, left Arabic when a CKD or GOLD word stands in the 40
// characters before it.
std::u32string bare_stages(std::u32string_view text) {
  static const base::Regex pattern(U"\\b(stage)\\s*([1-4])\\b", kAnyCase);
  static const base::Regex ckd_gold(U"\\b(?:ckd|kidney\\s+disease|kidneys?|gold)\\b", kAnyCase);
  constexpr std::size_t kWindow = 40;
  return pattern.replace(text, [](const base::Match& m) {
    const std::size_t start = m.start();
    const std::size_t from = start > kWindow ? start - kWindow : 0;
    // The window is searched as a text of its own, so a word that its start
    // cuts in two counts as beginning there.
    const std::u32string window(m.subject().substr(from, start - from));
    if (ckd_gold.contains(window)) return std::u32string(m.str());
    std::u32string out(m.str(1));
    out += U' ';
    out += roman(m.str(2));
    return out;
  });
}

// Qualifier in lower case with whitespace runs made one space, to its
// canonical spelling; empty when the qualifier has none.
std::u32string canonical_qualifier(std::u32string_view qualifier) {
  std::u32string key;
  for (const WordPair& pair : split_words_keeping_separators(uc::to_lower(qualifier))) {
    if (pair.word.empty()) continue;
    if (!key.empty()) key.push_back(U' ');
    key += pair.word;
  }
  if (key == U"nyha") return U"NYHA";
  if (key == U"who") return U"WHO";
  if (key == U"ccs") return U"CCS";
  if (key == U"killip") return U"Killip";
  return {};
}

// Qualified class: "NYHA class 3" -> "NYHA class III".
std::u32string qualified_classes(std::u32string_view text) {
  static const base::Regex pattern(
      U"\\b(nyha|functional|heart\\s+failure|who|ccs|killip)\\s+(class)\\s+([1-4])\\b", kAnyCase);
  return pattern.replace(text, [](const base::Match& m) {
    std::u32string out = canonical_qualifier(m.str(1));
    if (out.empty()) out = std::u32string(m.str(1));
    out += U' ';
    out += m.str(2);
    out += U' ';
    out += roman(m.str(3));
    return out;
  });
}

}  // namespace

std::u32string RegexFormatter::normalize_clinical_numerals(std::u32string_view text) {
  std::u32string out = murmur_grades(text);
  out = lettered_stages(out);
  out = bare_stages(out);
  return qualified_classes(out);
}

}  // namespace corvane
