#pragma once
// Repairs of a phrase that a commit boundary cut in two: the first half is
// already typed, the second opens the new commit. Each repair rewrites the
// new commit's text and says how it meets the typed text: either a
// back-delete (characters the app removes before the caret, after which the
// text is typed flush) or a join request (typed flush, nothing removed).
// The result then reads as the chunk formatter writes the phrase within one
// commit ("110 mg per" + "deciliter" -> "110 mg/dL").
//
// `prev_tail` is the text already typed (the injected tail), `text` the new
// commit's text as the step before left it. A repair that does not apply
// returns `text` unchanged with no back-delete and no join. A repair that
// back-deletes returns its text without leading whitespace, since it is
// typed flush.
//
// Pure functions over read-only tables; any thread. Their log lines name
// the repair with lengths, counts and unit abbreviations only.
#include <string>
#include <string_view>

namespace corvane::postprocess {

struct SeamJoin {
  std::u32string text;
  bool join = false;
  bool operator==(const SeamJoin&) const = default;
};

struct SeamDelete {
  std::u32string text;
  int delete_count = 0;
  bool operator==(const SeamDelete&) const = default;
};

// A unit phrase opening `text` after a tail that ends with a digit (blanks
// aside) becomes its abbreviation; the join is asked for the symbols
// written flush against their number ("36.8" + "degrees Celsius" -> "°C").
SeamJoin apply_cross_commit_unit_conversion(std::u32string_view prev_tail, std::u32string_view text);
// The "per" part of a compound rate opening `text` after its numerator unit
// becomes the slash form, always joined ("5 mcg" + "per kilogram per
// minute" -> "/kg/min").
SeamJoin apply_cross_commit_compound_rate_conversion(std::u32string_view prev_tail, std::u32string_view text);
// A typed "per" after a number and unit is deleted and the denominator
// lands as "/abbreviation" ("110 mg per" + "deciliter" -> "/dL", 4).
SeamDelete apply_cross_commit_trailing_per_rate(std::u32string_view prev_tail, std::u32string_view text);
// "N to" + "M ..." becomes "N–M ..." with an en dash; "from N to" stays.
SeamDelete apply_cross_commit_range_conversion(std::u32string_view prev_tail, std::u32string_view text);
// False when the "N over M" pair directly follows "grade" or "stage", whose
// ratios take Roman numerals.
bool over_slash_seam_is_eligible(std::u32string_view before_number);
// "170 over" + "90 ..." becomes "/90 ..." with " over" deleted.
SeamDelete apply_cross_commit_trailing_over_slash(std::u32string_view prev_tail, std::u32string_view text);
// "170" + "over 90 ..." becomes "/90 ...", joined.
SeamJoin apply_cross_commit_leading_over_slash(std::u32string_view prev_tail, std::u32string_view text);
// A multi-word unit phrase whose head is typed after a number ("55 mm of" +
// "mercury") becomes its abbreviation in place of the head; a tight symbol
// also deletes the blank before the head.
SeamDelete apply_cross_commit_split_unit(std::u32string_view prev_tail, std::u32string_view text);
// "... times" + "2 weeks" becomes "x2 weeks" with only "times" deleted.
SeamDelete apply_cross_commit_dose_multiplier(std::u32string_view prev_tail, std::u32string_view text);
// A typed "one" that the new commit shows to be a quantity becomes "1"
// ("take one" + "milligram daily" -> "1 mg daily", 3).
SeamDelete apply_cross_commit_spelled_one(std::u32string_view prev_tail, std::u32string_view text);
// A stage or grade numeral whose keyword ended the typed text, in house form
// ("stage" + "4a" -> "IVA", "CKD stage" + "3B" -> "3b", "grade" + "3 over
// 6" -> "III/VI"); nothing is deleted and leading blanks stay.
std::u32string apply_cross_commit_clinical_numeral(std::u32string_view prev_tail, std::u32string_view text);

}  // namespace corvane::postprocess
