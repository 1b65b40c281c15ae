#include "corvane/format/rules/stt_artifacts.h"

#include <array>

#include "base/regex.h"
#include "corvane/format/rules/substitution.h"

namespace corvane::rules {

namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

}  // namespace

namespace {

const std::array<SubstitutionRule, 13>& artifact_rules() {
  static const std::array<SubstitutionRule, 13> rules = {{
      // "98 . 6" is a decimal point written apart.
      {base::Regex(U"(?<=\\d)\\s+\\.\\s+(?=\\d)"), U".", starts_blanks_before_period},
      // "1. 5" closes up, but the items of a numbered run "1. 2. 3." stay,
      // also where the run's last period ends the text.
      {base::Regex(U"(?<!\\d)(\\d)\\.\\s+(?=\\d(?!\\.(?:\\s|$)))"), U"\\1."},
      // A degree word after a degree sign, also one whose UTF-8 bytes were
      // read as Latin-1.
      {base::Regex(U"(\\d+\\s*(?:\u00B0|\u00C2\u00B0)(?:[CF])?)\\s+(?:degrees?|degree)\\b", kAnyCase), U"\\1"},
      {base::Regex(U"\\b(\\d+)[ \\t-]+degrees?\\b", kAnyCase), U"\\1\u00B0"},
      // The spoken bracket words the recogniser left beside the brackets.
      {base::Regex(U"\\bopen\\s+\\(", kAnyCase), U"("},
      {base::Regex(U"\\)\\s+close\\b", kAnyCase), U")"},
      {base::Regex(U"\\bclose\\s+\\(", kAnyCase), U")"},
      {base::Regex(U"\\bclosed\\s+\\(", kAnyCase), U")"},
      {base::Regex(U"\\b(\\d+)\\+\\s+plus\\b", kAnyCase), U"\\1+"},
      {base::Regex(U"\\bnew\\s+recent labs\\b", kAnyCase), U"Recent labs"},
      // A list number said twice at the start of a line. Without a multi-line
      // flag "^" is the text's start; later lines come through the line feed.
      {base::Regex(U"(^|[\\n])([ \\t]*)(\\d+)\\.\\s+(?:\\3\\.\\s+)+"), U"\\1\\2\\3. ", starts_at_line_start},
      {base::Regex(U"(\\d+)\\s+and\\s+a\\s+half\\s+milligrams?\\b", kAnyCase), U"\\1.5 mg"},
      // A word before a slash. The match can only start where a word
      // starts (a start inside a word has the same ending), and the letters
      // are possessive (the blanks after them are no letter): on a long text
      // without such a slash, each word is tried once instead of from every
      // letter, each try backtracking over the whole word.
      {base::Regex(U"(?<![A-Za-z])([A-Za-z]{3,}+)\\s+/(?=[a-z])"), U"\\1/", starts_word_before_slash},
  }};
  return rules;
}

}  // namespace

std::u32string normalize_stt_artifacts(std::u32string_view text) {
  return apply_substitutions(artifact_rules(), std::u32string(text));
}

std::vector<LocatedPattern> stt_artifact_located_patterns() {
  std::vector<LocatedPattern> out;
  add_located(artifact_rules(), out);
  return out;
}

}  // namespace corvane::rules
