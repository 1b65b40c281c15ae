/*
 * Rewrites the opening of a new commit when it completes a phrase whose first half is already
 * typed, such as a unit, rate, range, ratio, multiplier or stage numeral. Each repair matches one
 * pattern against the end of the typed tail and another against the start of the commit, and hands
 * the text back as it came unless both sides agree. The results carry either a back-delete count
 * or a flush-join request, which the caller has to apply along with the text. The repairs keep no
 * state between calls; what they share is a set of pattern tables and small lookup helpers.
 */
#include "corvane/commit/postprocess/cross_commit_seams.h"

#include <algorithm>
#include <cstddef>

#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/postprocess_log.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/format/rules/number_tables.h"
#include "corvane/format/rules/spoken_numbers.h"
#include "corvane/format/rules/units.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

// The patterns the repairs hold themselves. The checks on the typed text of
// the fixed compound rates are case-sensitive ("MCG" is no "mcg").
struct SeamPatterns {
  // The `_at_end` patterns are run with `search` on a right-trimmed tail, so `$` sees the unit
  // itself even when the typed text ends in a blank. The others are run with `match_at` on the
  // left-trimmed commit and therefore need no `^`.
  base::Regex mcg_at_end = rule_pattern(U"\\bmcg$");
  base::Regex mcg_per_kg_at_end = rule_pattern(U"\\bmcg/kg$");
  base::Regex ml_at_end = rule_pattern(U"\\bmL$");
  base::Regex mmol_at_end = rule_pattern(U"\\bmmol$");
  // Has to be tried before `per_kg`, which also matches the start of "per kg per min" and would
  // leave " per min" behind as plain words.
  base::Regex per_kg_per_min = rule_pattern(U"per\\s+(?:kg|kilogram)\\s+per\\s+(?:min|minute)\\b", kAnyCase);
  base::Regex per_kg = rule_pattern(U"per\\s+(?:kg|kilogram)\\b", kAnyCase);
  base::Regex per_min = rule_pattern(U"per\\s+(?:min|minute)\\b", kAnyCase);
  base::Regex per_hour = rule_pattern(U"per\\s+(?:hr|hour)\\b", kAnyCase);
  base::Regex per_liter = rule_pattern(U"per\\s+(?:L|liter|litre)\\b", kAnyCase);
  // Group 1 is the whole number, decimals included; the optional comma lies outside it, so in "5,
  // to" the comma goes together with the "to".
  base::Regex range_to_at_end = rule_pattern(U"(\\d+(?:\\.\\d+)?),?\\s+to$", kAnyCase);
  base::Regex from_range_to_at_end = rule_pattern(U"\\bfrom\\s+\\d+(?:\\.\\d+)?,?\\s+to$", kAnyCase);
  base::Regex leading_number = rule_pattern(U"(\\d+(?:\\.\\d+)?)");
  base::Regex stage_at_end = rule_pattern(U"\\bstage\\s*$", kAnyCase);
  // The closing `\b` allows a single letter only: "3b" matches, while "3 mg" does not, because the
  // "g" follows the "m" without a word boundary.
  base::Regex sub_stage = rule_pattern(U"([1-9])\\s?([A-Za-z])\\b");
  // The `\b` keeps longer numbers out: in "12" the "1" is followed by another digit, so nothing
  // matches.
  base::Regex bare_stage = rule_pattern(U"([1-4])\\b");
  base::Regex grade_at_end = rule_pattern(U"\\bgrade\\s*$", kAnyCase);
  // Both numbers are limited to 1 through 6, and the `\b` stops "3 over 60" from being read as "3
  // over 6" with a stray "0".
  base::Regex graded_ratio = rule_pattern(U"([1-6])\\s*(?:/|over|out\\s+of)\\s*([1-6])\\b", kAnyCase);
};

// Compiled on the first call and kept for the life of the program. The language makes the
// initialisation of a local static thread-safe, which the any-thread promise of these functions
// relies on.
const SeamPatterns& patterns() {
  static const SeamPatterns compiled;
  return compiled;
}

// The stage keyword's context is read over this many characters before it.
constexpr std::size_t kStageContextChars = 40;

// Cuts only the end, so an offset found in the trimmed tail is also valid in the untrimmed one.
// The back-delete counts that subtract such an offset from `prev_tail.size()` depend on this.
std::u32string_view rtrim(std::u32string_view text) { return uc::rstrip(text); }
// Cuts the front, so match offsets in the result count from the first non-blank character. They
// must be applied to the trimmed view, not to the original `text`.
std::u32string_view ltrim(std::u32string_view text) { return uc::lstrip(text); }

std::string utf8(std::u32string_view text) { return base::u32_to_utf8(text); }

void log_delete(std::string_view repair, std::u32string_view tail, std::u32string_view text, int count,
                std::size_t injected_chars) {
  logger().info("Cross-commit {}: tail {} chars + text {} chars \u2192 delete {}, inject {} chars", repair, tail.size(),
                text.size(), count, injected_chars);
}

// A digit without an entry in `ROMAN_MAP` comes back as it is. In that case the result is a view
// of the argument's own characters, so use it while those are alive.
std::u32string_view roman_or_digit(std::u32string_view digit) {
  const std::optional<std::u32string_view> roman = lookup_folded(ROMAN_MAP, digit);
  return roman ? *roman : digit;
}

// `rest` keeps its leading blank, so "per hour today" after "mL" gives "/hr today".
SeamJoin compound_rate(std::u32string_view rest, std::u32string_view rate, std::string_view line) {
  logger().info("Cross-commit compound rate: {}", line);
  return SeamJoin{std::u32string(rate) + std::u32string(rest), true};
}

}  // namespace

SeamJoin apply_cross_commit_unit_conversion(std::u32string_view prev_tail, std::u32string_view text) {
  SeamJoin unchanged{std::u32string(text), false};
  if (prev_tail.empty() || text.empty()) return unchanged;
  const std::u32string_view tail = rtrim(prev_tail);
  // The tail must end in the number itself; a number followed by another word or mark does not
  // count.
  if (tail.empty() || !uc::is_decimal_digit(tail.back())) return unchanged;
  const std::optional<base::Match> m = postprocess_tables().CROSS_COMMIT_UNIT_PATTERN.match_at(text);
  if (!m) return unchanged;
  const std::optional<std::u32string_view> abbreviation = lookup_folded(UNIT_MAP, m->str(2));
  if (!abbreviation) return unchanged;
  logger().info("Cross-commit unit conversion: '{}' \u2192 '{}' (prev ends with digit)",
                utf8(m->str(2)), utf8(*abbreviation));
  // Group 1 goes back in front of the abbreviation, so whatever the pattern took in before the
  // unit phrase survives. `apply_cross_commit_spelled_one` needs this to keep the blank in "1 mg".
  std::u32string converted(m->str(1));
  converted += *abbreviation;
  converted += text.substr(m->end());
  return SeamJoin{std::move(converted), is_tight_unit_symbol(*abbreviation)};
}

SeamJoin apply_cross_commit_compound_rate_conversion(std::u32string_view prev_tail, std::u32string_view text) {
  SeamJoin unchanged{std::u32string(text), false};
  if (prev_tail.empty() || text.empty()) return unchanged;
  const std::u32string_view prev = rtrim(prev_tail);
  const std::u32string_view curr = ltrim(text);
  const SeamPatterns& p = patterns();
  const NumberTables& units = number_tables();
  const auto rest_after = [&](const base::Match& m) { return curr.substr(m.end()); };

  // The longer rate is tested first. When neither "per kg" form opens the commit, control falls
  // through to the general rate tier below, as it does after each of the fixed pairs.
  if (p.mcg_at_end.search(prev)) {
    if (auto m = p.per_kg_per_min.match_at(curr)) {
      return compound_rate(rest_after(*m), U"/kg/min", "mcg + per kg per min \u2192 mcg/kg/min");
    }
    if (auto m = p.per_kg.match_at(curr)) return compound_rate(rest_after(*m), U"/kg", "mcg + per kg \u2192 mcg/kg");
  }
  // Covers a rate cut at its second "per": "mcg/kg" was typed by an earlier commit, and only
  // "/min" is still to be added.
  if (p.mcg_per_kg_at_end.search(prev)) {
    if (auto m = p.per_min.match_at(curr)) {
      return compound_rate(rest_after(*m), U"/min", "mcg/kg + per min \u2192 mcg/kg/min");
    }
  }
  if (p.ml_at_end.search(prev)) {
    if (auto m = p.per_hour.match_at(curr)) return compound_rate(rest_after(*m), U"/hr", "mL + per hour \u2192 mL/hr");
  }
  if (p.mmol_at_end.search(prev)) {
    if (auto m = p.per_liter.match_at(curr)) {
      return compound_rate(rest_after(*m), U"/L", "mmol + per liter \u2192 mmol/L");
    }
  }
  if (units.PER_METER_AT_END.search(prev)) {
    if (auto m = units.LEADING_SQUARED.match_at(curr)) {
      return compound_rate(rest_after(*m), U"^2", "/m + squared \u2192 /m^2");
    }
  }
  // The general tier comes last, so the fixed pairs above decide first. Here the denominator is
  // taken from group 1 and shortened by `rate_denominator_abbrev`.
  if (units.RATE_NUMERATOR_AT_END.search(prev)) {
    if (auto m = units.LEADING_PER_RATE.match_at(curr)) {
      const std::u32string abbreviation = rate_denominator_abbrev(m->str(1));
      logger().info("Cross-commit compound rate: per {} \u2192 /{}", utf8(m->str(1)), utf8(abbreviation));
      return SeamJoin{U"/" + abbreviation + std::u32string(rest_after(*m)), true};
    }
  }
  return unchanged;
}

SeamDelete apply_cross_commit_trailing_per_rate(std::u32string_view prev_tail, std::u32string_view text) {
  SeamDelete unchanged{std::u32string(text), 0};
  if (prev_tail.empty() || text.empty()) return unchanged;
  const NumberTables& units = number_tables();
  const std::optional<base::Match> per = units.RATE_NUMERATOR_PER_AT_END.search(prev_tail);
  if (!per) return unchanged;
  const std::u32string_view curr = ltrim(text);
  const std::optional<base::Match> denominator = units.LEADING_RATE_DENOMINATOR.match_at(curr);
  if (!denominator) return unchanged;
  const std::u32string abbreviation = rate_denominator_abbrev(denominator->str(1));
  // Only group 1 is deleted, not the whole match, which also spans the numerator unit that has to
  // stay on screen. For "110 mg per" the group is " per", hence 4.
  const int count = static_cast<int>(per->span(1).size());
  logger().info("Cross-commit trailing per: tail {} chars + text {} chars \u2192 delete {}, inject '/{}'",
                prev_tail.size(), text.size(), count, utf8(abbreviation));
  return SeamDelete{U"/" + abbreviation + std::u32string(curr.substr(denominator->end())), count};
}

SeamDelete apply_cross_commit_range_conversion(std::u32string_view prev_tail, std::u32string_view text) {
  SeamDelete unchanged{std::u32string(text), 0};
  if (prev_tail.empty() || text.empty()) return unchanged;
  const SeamPatterns& p = patterns();
  const std::u32string_view tail = rtrim(prev_tail);
  const std::optional<base::Match> range = p.range_to_at_end.search(tail);
  // "from 5 to" satisfies the first pattern as well, so the second one is needed to veto it;
  // otherwise the text would read "from 5–10".
  if (!range || p.from_range_to_at_end.search(tail)) return unchanged;
  const std::u32string_view curr = ltrim(text);
  // The number is only tested for, not consumed: all of `curr` follows the dash, so "10 mg daily"
  // becomes "–10 mg daily".
  if (!p.leading_number.match_at(curr)) return unchanged;
  const int count = static_cast<int>(tail.size() - range->end(1));
  std::u32string converted = U"\u2013";
  converted += curr;
  log_delete("range", prev_tail, text, count, converted.size());
  return SeamDelete{std::move(converted), count};
}

bool over_slash_seam_is_eligible(std::u32string_view before_number) {
  return !postprocess_tables().ROMAN_RATIO_LABEL_RE.search(before_number);
}

SeamDelete apply_cross_commit_trailing_over_slash(std::u32string_view prev_tail, std::u32string_view text) {
  SeamDelete unchanged{std::u32string(text), 0};
  if (prev_tail.empty() || text.empty()) return unchanged;
  const PostprocessTables& t = postprocess_tables();
  const std::u32string_view tail = rtrim(prev_tail);
  const std::optional<base::Match> over = t.TRAILING_OVER_RE.search(tail);
  if (!over) return unchanged;
  const std::u32string_view curr = ltrim(text);
  if (!t.NUMBER_AT_START_RE.match_at(curr)) return unchanged;
  if (!over_slash_seam_is_eligible(tail.substr(0, over->start()))) return unchanged;
  // Measured from the end of the untrimmed tail, so trailing blanks are deleted too. For "170 over
  // " the size is 9 and the blank before "over" is at 3, which gives 6 and leaves "170".
  const int count = static_cast<int>(prev_tail.size() - over->start(1));
  logger().info("Cross-commit trailing over: tail {} chars + text {} chars \u2192 delete {}, inject '/'",
                prev_tail.size(), text.size(), count);
  return SeamDelete{U"/" + std::u32string(curr), count};
}

SeamJoin apply_cross_commit_leading_over_slash(std::u32string_view prev_tail, std::u32string_view text) {
  SeamJoin unchanged{std::u32string(text), false};
  if (prev_tail.empty() || text.empty()) return unchanged;
  const PostprocessTables& t = postprocess_tables();
  const std::u32string_view tail = rtrim(prev_tail);
  const std::optional<base::Match> number = t.NUMBER_AT_END_RE.search(tail);
  if (!number) return unchanged;
  const std::u32string_view curr = ltrim(text);
  const std::optional<base::Match> over = t.LEADING_OVER_RE.match_at(curr);
  if (!over) return unchanged;
  // Tested on the text before the number, since the keyword that rules the slash out stands there,
  // as in "grade 3" + "over 6".
  if (!over_slash_seam_is_eligible(tail.substr(0, number->start()))) return unchanged;
  logger().info("Cross-commit leading over: tail {} chars + text {} chars \u2192 join, inject '/'", prev_tail.size(),
                text.size());
  return SeamJoin{U"/" + std::u32string(curr.substr(over->end())), true};
}

SeamDelete apply_cross_commit_split_unit(std::u32string_view prev_tail, std::u32string_view text) {
  SeamDelete unchanged{std::u32string(text), 0};
  if (prev_tail.empty() || text.empty()) return unchanged;
  const std::u32string_view tail = rtrim(prev_tail);
  // A cheap way out for the common seam: without a digit among the last `SPLIT_UNIT_DIGIT_WINDOW`
  // characters, none of the table's patterns is run. The `std::min` keeps the subtraction from
  // wrapping on a short tail.
  const std::u32string_view window = tail.substr(tail.size() - std::min(tail.size(), SPLIT_UNIT_DIGIT_WINDOW));
  if (std::none_of(window.begin(), window.end(), [](char32_t c) { return uc::is_decimal_digit(c); })) {
    return unchanged;
  }
  const std::u32string_view curr = ltrim(text);
  // Both halves must match; the commit's start is tried first, anchored,
  // since it fails at once for almost every seam, where the tail's search
  // would read the whole tail.
  for (const SplitUnitSeam& seam : postprocess_tables().SPLIT_UNIT_SEAMS) {
    const std::optional<base::Match> rest = seam.tail.match_at(curr);
    if (!rest) continue;
    const std::optional<base::Match> head = seam.head.search(tail);
    if (!head) continue;
    // Group 1 starts at the blank before the head, group 2 at the head. For "55 mm of" that means
    // deleting 6 characters for a tight symbol, leaving "55", or 5 for a spaced one, leaving "55
    // ". The first table entry with both halves matching wins.
    const std::size_t delete_start = is_tight_unit_symbol(seam.abbreviation) ? head->start(1) : head->start(2);
    const int count = static_cast<int>(prev_tail.size() - delete_start);
    logger().info("Cross-commit split unit: tail {} chars + text {} chars \u2192 delete {}, inject '{}'",
                  prev_tail.size(), text.size(), count, utf8(seam.abbreviation));
    return SeamDelete{std::u32string(seam.abbreviation) + std::u32string(curr.substr(rest->end())), count};
  }
  return unchanged;
}

SeamDelete apply_cross_commit_dose_multiplier(std::u32string_view prev_tail, std::u32string_view text) {
  SeamDelete unchanged{std::u32string(text), 0};
  if (prev_tail.empty() || text.empty()) return unchanged;
  const PostprocessTables& t = postprocess_tables();
  const std::optional<base::Match> times = t.TRAILING_TIMES_RE.search(prev_tail);
  if (!times) return unchanged;
  const std::u32string_view curr = ltrim(text);
  const std::optional<base::Match> count_match = t.LEADING_MULTIPLIER_COUNT_RE.match_at(curr);
  if (!count_match) return unchanged;
  const std::u32string_view after = curr.substr(count_match->end());
  // "times" can also be an ordinary word, so the text before it and the text after the count
  // decide together whether it multiplies.
  if (!times_is_multiplier(prev_tail.substr(0, times->start()), after)) return unchanged;
  const std::u32string_view spoken = count_match->str(1);
  std::u32string converted = U"x";
  // Only "one" is turned into a digit, in any letter case: "One week" gives "x1 week". Other
  // counts are kept as they were matched.
  converted += uc::case_fold(spoken) == U"one" ? std::u32string(U"1") : std::u32string(spoken);
  converted += after;
  const int count = static_cast<int>(times->span().size());
  log_delete("dose multiplier", prev_tail, text, count, converted.size());
  return SeamDelete{std::move(converted), count};
}

SeamDelete apply_cross_commit_spelled_one(std::u32string_view prev_tail, std::u32string_view text) {
  SeamDelete unchanged{std::u32string(text), 0};
  if (prev_tail.empty() || text.empty()) return unchanged;
  const std::optional<base::Match> one = postprocess_tables().TRAILING_SPELLED_ONE_RE.search(prev_tail);
  if (!one) return unchanged;
  // Exactly one blank is put in front, whatever the commit began with, so that the text reads as
  // it would right after the number.
  std::u32string after = U" ";
  after += ltrim(text);
  if (!one_is_quantity(U"", after)) return unchanged;
  // The typed tail still ends in the letters "one", which would fail the digit test of the unit
  // conversion, so "1" is passed in its place. If no unit follows, the text comes back unchanged
  // and simply lands after the "1".
  const SeamJoin unit = apply_cross_commit_unit_conversion(U"1", after);
  std::u32string converted = U"1";
  // A tight symbol loses the blank and lands flush against the "1"; otherwise the blank stays, as
  // in " mg daily" giving "1 mg daily".
  converted += unit.join ? ltrim(unit.text) : std::u32string_view(unit.text);
  const int count = static_cast<int>(one->span().size());
  log_delete("spelled one", prev_tail, text, count, converted.size());
  return SeamDelete{std::move(converted), count};
}

std::u32string apply_cross_commit_clinical_numeral(std::u32string_view prev_tail, std::u32string_view text) {
  if (prev_tail.empty() || text.empty()) return std::u32string(text);
  const SeamPatterns& p = patterns();
  const std::u32string_view tail = rtrim(prev_tail);
  const std::u32string_view curr = ltrim(text);
  // Leading blanks are set aside and put back by `rebuilt`: nothing is deleted here, so they may
  // be what separates the numeral from the keyword. " 4a" becomes " IVA".
  const std::u32string_view lead = text.substr(0, text.size() - curr.size());
  const auto rebuilt = [&](std::u32string_view numeral, std::size_t consumed) {
    std::u32string out(lead);
    out += numeral;
    out += curr.substr(consumed);
    return out;
  };
  const auto logged = [&](std::string_view repair, std::u32string converted) {
    logger().info("Cross-commit {}: {} chars \u2192 {} chars", repair, curr.size(), converted.size() - lead.size());
    return converted;
  };

  if (const std::optional<base::Match> stage = p.stage_at_end.search(tail)) {
    // Clamped so that a keyword near the start of the tail does not wrap below zero: a start of 10
    // reads from 0, a start of 100 from 60.
    const std::size_t from = stage->start() - std::min(stage->start(), kStageContextChars);
    const bool context = number_tables().CKD_GOLD_CONTEXT.search(tail.substr(from, stage->start() - from)).has_value();
    if (const std::optional<base::Match> sub = p.sub_stage.match_at(curr)) {
      const std::u32string_view digit = sub->str(1);
      const char32_t letter = sub->str(2).front();
      std::u32string numeral;
      // 3a and 3b take a digit and a lower-case letter with or without the context. For other
      // numerals the context decides: "4a" becomes "4A" with it and "IVA" without.
      if (digit == U"3" && (letter == U'a' || letter == U'A' || letter == U'b' || letter == U'B')) {
        numeral = std::u32string(digit) + uc::to_lower(std::u32string(1, letter));
      } else if (context) {
        numeral = std::u32string(digit) + uc::to_upper(std::u32string(1, letter));
      } else {
        numeral = std::u32string(roman_or_digit(digit)) + uc::to_upper(std::u32string(1, letter));
      }
      std::u32string converted = rebuilt(numeral, sub->end());
      // Text already in house form, such as "3b", is returned without a log line, so the log shows
      // real changes only.
      if (converted != text) return logged("stage", std::move(converted));
      return converted;
    }
    // Reached only when no letter follows the digit. With the context found, a bare "3" keeps its
    // digit and falls through to the unchanged return at the end.
    if (const std::optional<base::Match> bare = p.bare_stage.match_at(curr); bare && !context) {
      return logged("stage\u2192Roman", rebuilt(roman_or_digit(bare->str(1)), bare->end()));
    }
  }
  if (p.grade_at_end.search(tail)) {
    if (const std::optional<base::Match> ratio = p.graded_ratio.match_at(curr)) {
      // Each side is converted on its own and the spoken separator is replaced by a slash, so "3
      // out of 6" gives "III/VI" just as "3/6" does.
      const std::u32string numeral =
          std::u32string(roman_or_digit(ratio->str(1))) + U"/" + std::u32string(roman_or_digit(ratio->str(2)));
      return logged("grade", rebuilt(numeral, ratio->end()));
    }
  }
  return std::u32string(text);
}

}  // namespace corvane::postprocess
