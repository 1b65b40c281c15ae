#include "corvane/format/rules/disfluencies.h"

#include "base/regex.h"
#include "corvane/format/rules/text_tables.h"

namespace corvane::rules {

std::u32string strip_disfluencies(std::u32string_view text) {
  static const base::Regex ellipsis(U"\\.{3,}");
  static const base::Regex blanks_before_mark(U"[ \\t]+([,.;:!?])");
  static const base::Regex blank_run(U"[ \\t]{2,}");
  if (text.empty()) return std::u32string(text);
  std::u32string out = filler_word_pattern().replace(text, U"");
  out = ellipsis.replace(out, U" ");
  out = blanks_before_mark.replace(out, U"\\1");
  return blank_run.replace(out, U" ");
}

}  // namespace corvane::rules
