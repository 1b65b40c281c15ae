#include "corvane/text/text_spacing.h"

#include "base/regex.h"

namespace corvane {

std::u32string ensure_label_separator_word_spacing(std::u32string_view text) {
  // Case-sensitive on purpose: with case-insensitive matching [A-Za-z] would
  // also accept non-ASCII case variants such as the Kelvin sign.
  static const base::Regex LABEL_COLON_BEFORE_LETTER(U":(?=[A-Za-z])");
  static const base::Regex LABEL_SEMICOLON_BEFORE_LETTER(U";(?=[A-Za-z])");
  const std::u32string colons = LABEL_COLON_BEFORE_LETTER.replace(text, std::u32string_view(U": "));
  return LABEL_SEMICOLON_BEFORE_LETTER.replace(colons, std::u32string_view(U"; "));
}

}  // namespace corvane
