#pragma once
// The chunk formatter as the UI-link commands use it: the personal dictionary
// push and the clinical-numeral normalisation that post-edit replacements go
// through. The formatting pipeline itself lives with the formatter's
// implementation.
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace corvane {

class RegexFormatter {
 public:
  virtual ~RegexFormatter() = default;

  // Replaces every personal dictionary entry with `entries`, a JSON list of
  // entry maps (`misspelled`, `correct` and the optional enrichment fields
  // `preferred_display`, `sentence_start_display`, `casing_rule`, `category`,
  // `is_acronym`, `casing_only`).
  virtual void update_personal_dictionary(const base::Json& entries) = 0;

  // Clinical grade, stage and class numerals in house form: a murmur grade
  // with its denominator in Roman numerals ("grade 3/6" -> "grade III/VI"), a
  // cancer stage in Roman with an upper-case sub-letter ("stage 4a" ->
  // "stage IVA"), the CKD sub-stages 3a/3b and stages after a CKD or GOLD
  // word in Arabic, a qualified class (NYHA, CCS, Killip, WHO, functional,
  // heart failure) in Roman. Needs no formatter instance; never fails.
  static std::u32string normalize_clinical_numerals(std::u32string_view text);
};

}  // namespace corvane
