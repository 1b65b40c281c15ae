/*
 * Cleans a text in four passes: the first two can leave stray blanks behind, and the last two
 * remove them.
 */
#include "corvane/format/rules/disfluencies.h"

#include "base/regex.h"
#include "corvane/format/rules/text_tables.h"

namespace corvane::rules {

namespace {

const base::Regex& blanks_before_mark() {
  static const base::Regex pattern(U"[ \\t]+([,.;:!?])");
  return pattern;
}

const base::Regex& blank_run() {
  static const base::Regex pattern(U"[ \\t]{2,}");
  return pattern;
}

}  // namespace

std::u32string strip_disfluencies(std::u32string_view text) {
  static const base::Regex ellipsis(U"\\.{3,}");
  if (text.empty()) return std::u32string(text);
  std::u32string out = filler_word_pattern().replace(text, U"");
  out = ellipsis.replace(out, U" ");
  // The starts are scanned in the current text, since each pass shifts positions. In "so ... , we"
  // the ellipsis is a blank by now, and the three blanks before the comma go: "so, we".
  blanks_before_mark().replace_in_place_at_starts(out, starts_blanks_before_closing_mark(out), U"\\1");
  blank_run().replace_in_place_at_starts(out, starts_blank_runs(out), U" ");
  return out;
}

// The pointers stay valid because the patterns are function-local statics.
std::vector<LocatedPattern> disfluency_located_patterns() {
  return {LocatedPattern{&blanks_before_mark(), starts_blanks_before_closing_mark},
          LocatedPattern{&blank_run(), starts_blank_runs}};
}

}  // namespace corvane::rules
