#include "corvane/postedit/guard/guard_vocabulary.h"

#include <string>

#include "base/unicode.h"

namespace corvane::guard {
namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

constexpr std::u32string_view kWordClass = U"[\\p{L}\\p{N}_]";

// `pattern` with the shorthand classes outside brackets spelled as the
// guard defines them: \s and \S by the engine's white-space set, \w by
// kWordClass, \d as a Unicode decimal digit and \b as the edge of a word
// character. Inside brackets only \d occurs, spelled the same way.
std::u32string spelled_out(std::u32string_view pattern) {
  const std::u32string_view ws = base::kWhitespaceClass;
  const std::u32string not_ws = U"[^" + std::u32string(ws.substr(1));
  const std::u32string boundary = U"(?:(?<=" + std::u32string(kWordClass) + U")(?!" + std::u32string(kWordClass) +
                                  U")|(?<!" + std::u32string(kWordClass) + U")(?=" + std::u32string(kWordClass) +
                                  U"))";
  std::u32string out;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char32_t c = pattern[i];
    if (c == U'\\' && i + 1 < pattern.size()) {
      const char32_t e = pattern[++i];
      if (e == U'd') {
        out += U"\\p{Nd}";
      } else if (!in_class && e == U's') {
        out += ws;
      } else if (!in_class && e == U'S') {
        out += not_ws;
      } else if (!in_class && e == U'w') {
        out += kWordClass;
      } else if (!in_class && e == U'b') {
        out += boundary;
      } else {
        out += c;
        out += e;
      }
      continue;
    }
    if (c == U'[' && !in_class) {
      in_class = true;
      out += c;
      // A ']' right after '[' or '[^' belongs to the class.
      if (i + 1 < pattern.size() && pattern[i + 1] == U'^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == U']') out += pattern[++i];
      continue;
    }
    if (c == U']' && in_class) in_class = false;
    out += c;
  }
  return out;
}

}  // namespace

base::Regex guard_pattern(std::u32string_view pattern, base::RegexFlags flags) {
  return base::Regex(spelled_out(pattern), flags);
}

const base::log::Logger& guard_logger() {
  static const base::log::Logger logger("corvane.post_edit_common");
  return logger;
}

bool is_guard_word_char(char32_t c) { return c == U'_' || base::unicode::is_alnum(c); }

bool is_duplicate_punct(char32_t c) { return DUPLICATE_PUNCT_CHARS.find(c) != std::u32string_view::npos; }

const base::Regex& numeric_component_pattern() {
  static const base::Regex re = guard_pattern(U"\\d+");
  return re;
}

const base::Regex& alpha_token_pattern() {
  static const base::Regex re = guard_pattern(U"[A-Za-z]+");
  return re;
}

const base::Regex& word_boundary_pattern() {
  static const base::Regex re = guard_pattern(U"\\S+");
  return re;
}

const base::Regex& whitespace_collapse_pattern() {
  static const base::Regex re = guard_pattern(U"\\s+");
  return re;
}

const base::Regex& token_base_pattern() {
  static const base::Regex re = guard_pattern(U"[A-Za-z]+(?:-[A-Za-z]+)?");
  return re;
}

const base::Regex& slash_space_pattern() {
  static const base::Regex re = guard_pattern(U"(?<=\\w)\\s*+/\\s*+(?=\\w)");
  return re;
}

// A pattern whose match begins with a run of digits that it must take
// whole starts only where a run starts: a start inside the run would find
// the same match or none, and trying every one of them costs the square of
// the run's length.
const base::Regex& trailing_short_alpha_after_number_pattern() {
  static const base::Regex re =
      guard_pattern(U"(?<!\\d)(\\d++(?:\\.\\d+)?)\\s*+[,.;:!?-]?\\s*+([A-Za-z]{1,4})\\s*$", kAnyCase);
  return re;
}

const base::Regex& roman_numeral_pattern() {
  static const base::Regex re = guard_pattern(U"\\b(I{1,3}|IV|VI{0,3}|V)\\b");
  return re;
}

const base::Regex& numbered_list_marker_pattern() {
  static const base::Regex re = guard_pattern(U"^\\s*+\\d+[.):,]?\\s+");
  return re;
}

const base::Regex& numbered_list_marker_exact_pattern() {
  static const base::Regex re = guard_pattern(U"^\\s*+\\d+[.):,]?\\s*$");
  return re;
}

const base::Regex& measurement_unit_pattern() {
  static const base::Regex re =
      guard_pattern(U"\\d\\s*+(?:cm|mm|kg|lb|lbs|mg|ml|oz|in|ft|%|\u00b0[CF]?)\\b", kAnyCase);
  return re;
}

const base::Regex& measurement_unit_pattern_lenient() {
  static const base::Regex re =
      guard_pattern(U"\\d\\s*+(?:cm|mm|kg|lb|lbs|mg|ml|oz|in|ft|%|\u00b0[CF]?)", kAnyCase);
  return re;
}

const base::Regex& corrupted_decimal_unit_pattern() {
  static const base::Regex re = guard_pattern(
      U"(?<!\\d)\\d++\\s*+[A-Za-z]{1,4}\\.?\\s*+\\d+(?:\\.\\d+)?\\s*+(?:kg|lb|lbs|mg|ml|oz|cm|mm)\\b", kAnyCase);
  return re;
}

const base::Regex& clean_decimal_unit_pattern() {
  static const base::Regex re = guard_pattern(U"(?<!\\d)\\d++\\.\\d+\\s*+(?:kg|lb|lbs|mg|ml|oz|cm|mm)\\b", kAnyCase);
  return re;
}

const base::Regex& status_post_pattern() {
  static const base::Regex re = guard_pattern(U"\\bstatus\\s*+[,;:.!?-]*+\\s*+post\\b", kAnyCase);
  return re;
}

// The separator before the word is white space around a hyphen or a
// slash, or white space holding a space; written so, no run of white
// space is split two ways.
const base::Regex& status_post_numeric_tail_pattern() {
  static const base::Regex re = guard_pattern(
      U"\\bstatus\\s*+[,;:.!?-]*+\\s*+post\\s++(\\d++)(?:(?:\\s*+[-/]\\s*+|(?=\\s*? )\\s++)([A-Za-z]+))?", kAnyCase);
  return re;
}

}  // namespace corvane::guard
