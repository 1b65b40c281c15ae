/*
 * Strips the marks trailing list sentinels in one regex pass, for clean_spacing.
 */
#include "corvane/format/rules/sentinel_punct.h"

#include "base/regex.h"
#include "corvane/format/rules/text_tables.h"

namespace corvane::rules {

std::u32string strip_trailing_punct_after_formatting_sentinels(std::u32string_view text) {
  // Only the pattern's group named sentinel survives each match.
  return punct_after_formatting_sentinel().replace(text, U"\\g<sentinel>");
}

}  // namespace corvane::rules
