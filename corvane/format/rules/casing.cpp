/*
 * Runs two separate groups of regex substitutions over a text. Sentence casing takes up to three
 * passes, each over the output of the one before, and its callbacks hand a match back unchanged
 * where an exception applies. The designator repair is three fixed passes chained the same way.
 */
#include "corvane/format/rules/casing.h"

#include <algorithm>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/format/rules/text_tables.h"
#include "corvane/format/rules/units.h"

namespace corvane::rules {

namespace uc = base::unicode;

namespace {

bool is_ascii_lower(char32_t c) { return c >= U'a' && c <= U'z'; }

// Group 1, then group 2 with its first letter upper-cased.
std::u32string head_upper(const base::Match& m) {
  std::u32string out(m.str(1));
  const std::u32string_view word = m.str(2);
  out += uc::to_upper(word.substr(0, 1));
  out += word.substr(1);
  return out;
}

// Whether the period of a sentence-end match ends no sentence: it follows a
// lone letter, or the next word is a continuing conjunction.
bool period_ends_no_sentence(const base::Match& m) {
  const std::u32string_view src = m.subject();
  const std::size_t mark = m.start();
  // In "e.g. so" the letter before the mark has a period before it, so it stands alone; in "leg.
  // so" two letters precede the mark and the sentence ends. Testing mark == 1 first keeps src[mark
  // - 2] from being read before the text's start.
  if (mark > 0 && uc::is_letter(src[mark - 1]) && (mark == 1 || !uc::is_letter(src[mark - 2]))) return true;
  const std::size_t from = m.start(2);
  std::size_t to = from;
  while (to < src.size() && is_ascii_lower(src[to])) ++to;
  // The whole run is compared, so ". android" does not pass as "and".
  const std::u32string_view run = src.substr(from, to - from);
  return std::find(LEADING_CONJUNCTIONS.begin(), LEADING_CONJUNCTIONS.end(), run) != LEADING_CONJUNCTIONS.end();
}

}  // namespace

std::u32string capitalize_after_sentence(std::u32string_view text, bool no_auto_punctuation) {
  static const base::Regex sentence_end(U"([.!?]\\s+)([a-z])");
  static const base::Regex line_start(U"(\\n+\\s*)([a-z])");
  // Group 2 takes the whole word, not just its first letter, since the protected-token lookup
  // needs all of it.
  static const base::Regex after_colon(U"(:[ \\t]+)([a-z][A-Za-z]*)");
  std::u32string out = sentence_end.replace(text, [](const base::Match& m) {
    if (m.str(1).front() == U'.' && period_ends_no_sentence(m)) return std::u32string(m.str());
    return head_upper(m);
  });
  // Also raises a letter the first pass exempted, if a line break stands between "e.g." and the
  // word.
  out = line_start.replace(out, head_upper);
  if (no_auto_punctuation) return out;
  return after_colon.replace(out, [](const base::Match& m) {
    if (corvane::is_protected_lowercase_token(m.str(2))) return std::u32string(m.str());
    return head_upper(m);
  });
}

std::u32string fix_letter_designator_casing(std::u32string_view text) {
  std::u32string out = lone_litre_pattern().replace(text, U"L");
  out = vitamin_designator_pattern().replace(out, [](const base::Match& m) {
    std::u32string designator(m.str(1));
    designator += uc::to_upper(m.str(2));
    designator += m.str(3);
    return designator;
  });
  return bare_b12_pattern().replace(out, U"B12");
}

}  // namespace corvane::rules
