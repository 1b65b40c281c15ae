#include "corvane/format/rules/spacing.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/regex.h"
#include "base/rewrite_trail.h"
#include "base/unicode.h"
#include "corvane/format/rules/sentinel_punct.h"
#include "corvane/format/rules/substitution.h"
#include "corvane/format/rules/text_tables.h"

namespace corvane::rules {

namespace uc = base::unicode;

namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

// Decimal points, blanks before marks and inside brackets.
const std::array<SubstitutionRule, 3>& tighten_rules() {
  static const std::array<SubstitutionRule, 3> rules = {{
      {base::Regex(UR"((\d)[,;]\s*\.\s*(\d))"), U"\\1.\\2", nullptr, U",;"},
      {base::Regex(UR"([ \t]+([.,!?;:)}\]]))"), U"\\1", starts_blanks_before_closing_mark},
      {base::Regex(UR"(([({\[}])[ \t]+)"), U"\\1", starts_at_bracket},
  }};
  return rules;
}

std::u32string tighten_marks(std::u32string text) { return apply_substitutions(tighten_rules(), std::move(text)); }

// A run of marks at the start of a line goes with the blanks around it,
// unless the line break and the marks are the whole text.
std::u32string strip_newline_punct(const std::u32string& text) {
  static const base::Regex pattern(UR"((\n+)[ \t]*[.,!?;:]+[ \t]*)");
  return pattern.replace(text, [&text](const base::Match& m) {
    if (m.str() == std::u32string_view(text)) return text;
    return std::u32string(m.str(1));
  });
}

// Commas and semicolons, with their blanks, right before a line break.
const base::Regex& comma_before_newline() {
  static const base::Regex pattern(UR"([ \t]*[,;]+[ \t]*(\n))");
  return pattern;
}

std::u32string strip_comma_before_newline(std::u32string text) {
  comma_before_newline().replace_in_place_at_starts(text, starts_at_clause_mark(text), U"\\1");
  return text;
}

// Commas just inside a bracket, and any run of marks after an opening one.
const std::array<SubstitutionRule, 3>& inside_bracket_rules() {
  static const std::array<SubstitutionRule, 3> rules = {{
      {base::Regex(UR"(\(\s*,\s*)"), U"(", nullptr, U"("},
      {base::Regex(UR"(\s*,\s*\))"), U")", starts_at_comma},
      {base::Regex(UR"(([({\[])\s*[.,;:!?]+\s*)"), U"\\1", nullptr, U"({["},
  }};
  return rules;
}

std::u32string strip_marks_inside_brackets(std::u32string text) {
  return apply_substitutions(inside_bracket_rules(), std::move(text));
}

// Whether the text before `run_start` ends in a letter, a period and a
// letter, as the end of "e.g" does; the mark at `run_start` then completes a
// dotted abbreviation. Only the window ending there is searched, so each
// mark costs a bounded test rather than a scan of everything before it.
bool ends_dotted_abbreviation(std::u32string_view subject, std::size_t run_start) {
  static const base::Regex dotted_end(UR"([A-Za-z]\.[A-Za-z]$)");
  std::size_t from = run_start;
  while (from > 0 && uc::is_whitespace(subject[from - 1])) --from;
  from = from > kMarkContextWindow ? from - kMarkContextWindow : 0;
  return dotted_end.search(subject, from, run_start).has_value();
}

// A run of marks before an opening bracket becomes one space, except the
// period that ends a dotted abbreviation ("e.g. (note)").
std::u32string strip_punct_before_bracket(std::u32string text) {
  static const base::Regex pattern(UR"(([.,;:!?]+)[ \t]*(?=[(\[{]))");
  return pattern.replace(text, [](const base::Match& m) {
    if (m.str(1) == U"." && ends_dotted_abbreviation(m.subject(), m.start(1))) return std::u32string(m.str());
    return std::u32string(U" ");
  });
}

// Blanks at a line's start; sentence marks move outside a closing bracket
// unless they end a dotted abbreviation; clause marks before one go.
const std::array<SubstitutionRule, 4>& bracket_exit_rules() {
  static const std::array<SubstitutionRule, 4> rules = {{
      {base::Regex(UR"((\n)[ \t]+)"), U"\\1", nullptr, U"\n"},
      {base::Regex(UR"((?<![A-Za-z]\.[A-Za-z])([.!?])\s*([)\]}])\s*\1)"), U"\\2\\1", nullptr, U")]}"},
      {base::Regex(UR"((?<![A-Za-z]\.[A-Za-z])([.!?])\s*([)\]}]))"), U"\\2\\1", nullptr, U")]}"},
      {base::Regex(UR"([,;:]\s*([)\]}]))"), U"\\1", nullptr, U")]}"},
  }};
  return rules;
}

std::u32string move_marks_out_of_brackets(std::u32string text) {
  return apply_substitutions(bracket_exit_rules(), std::move(text));
}

// "pain. And then" is one sentence the recogniser broke; "Dr. And" is not.
std::u32string rejoin_conjunction_continuation(std::u32string text) {
  const std::vector<std::size_t> starts = starts_word_before_period(text);
  return conjunction_continuation_pattern().replace_at_starts(text, starts, [](const base::Match& m) {
    if (is_title_abbreviation(m.str(1))) return std::u32string(m.str());
    std::u32string out(m.str(1));
    out += U' ';
    out += uc::to_lower(m.str(2));
    return out;
  });
}

// Doubled and conflicting marks, slashes, the space after marks, dotted
// abbreviations, numbers glued to words, line breaks and blank runs.
const std::array<SubstitutionRule, 23>& marks_and_words_rules() {
  static const std::array<SubstitutionRule, 23> rules = {{
      {base::Regex(UR"(([,!?;:])\1+)"), U"\\1", nullptr, U",!?;:"},
      {base::Regex(UR"((?<!\.)\.\.(?!\.))"), U".", nullptr, U"."},
      // Of two different marks a colon beats a period or comma, a semicolon
      // beats a comma, and a period beats a comma.
      {base::Regex(UR"(\.\s*:)"), U":", nullptr, U":"},
      {base::Regex(UR"(\.\s*,)"), U".", nullptr, U","},
      {base::Regex(UR"(,\s*:)"), U":", nullptr, U":"},
      {base::Regex(UR"(:\s*,)"), U":", nullptr, U":"},
      {base::Regex(UR"(:\s*\.)"), U":", nullptr, U":"},
      {base::Regex(UR"(,\s*;)"), U";", nullptr, U";"},
      {base::Regex(UR"(;\s*,)"), U";", nullptr, U";"},
      {base::Regex(UR"((?<=\w)\s*/\s*(?=\w|$))"), U"/", starts_at_slash},
      {base::Regex(UR"((?<=\w)\s*\\\s*(?=\w|$))"), U"\\\\", starts_at_backslash},
      {base::Regex(UR"(([.!?])(?![ \t\n])(?=[A-Za-z]))"), U"\\1 ", nullptr, U".!?"},
      // The space just given splits a dotted abbreviation of single letters.
      {base::Regex(UR"(\b([A-Za-z])\. ([A-Za-z])\. ([A-Za-z])\.)"), U"\\1.\\2.\\3.", nullptr, U"."},
      {base::Regex(UR"(\b([A-Za-z])\. ([A-Za-z])\.)"), U"\\1.\\2.", nullptr, U"."},
      {base::Regex(UR"(,(?![ \t\n])(?=[A-Za-z]))"), U", ", nullptr, U","},
      // A digit before the comma or colon makes it a thousands separator or
      // a time of day.
      {base::Regex(UR"((?<!\d),(?![ \t\n])(?=\d))"), U", ", nullptr, U","},
      {base::Regex(UR"(:(?![ \t\n])(?=[A-Za-z]))"), U": ", nullptr, U":"},
      {base::Regex(UR"((?<!\d):(?![ \t\n])(?=\d))"), U": ", nullptr, U":"},
      {base::Regex(UR"(;(?![ \t\n])(?=[A-Za-z]))"), U"; ", nullptr, U";"},
      {base::Regex(UR"((?<!\d);(?![ \t\n])(?=\d))"), U"; ", nullptr, U";"},
      {base::Regex(UR"(([A-Za-z][a-z])(\d+)(?=[^A-Za-z]|$))"), U"\\1 \\2", starts_letters_before_digit},
      {base::Regex(UR"(\bx\s+(\d+)\b(?=\s+(?:doses?|tablets?|capsules?|vials?|injections?|bags?|infusions?)))",
                   kAnyCase),
       U"x\\1"},
      {base::Regex(UR"(\b(stage)(\d+[A-Za-z])\b)", kAnyCase), U"\\1 \\2"},
  }};
  return rules;
}

std::u32string resolve_marks_and_words(std::u32string text) {
  return collapse_blank_runs(apply_substitutions(marks_and_words_rules(), std::move(text)));
}

std::u32string trim_blanks(std::u32string_view text) {
  constexpr std::u32string_view kBlanks = U" \t";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::u32string_view::npos) first = text.size();
  const std::size_t last = first == text.size() ? text.size() : text.find_last_not_of(kBlanks) + 1;
  if (base::RewriteTrail::recording() && (first > 0 || last < text.size())) {
    std::vector<base::Replacement> cut;
    if (first > 0) cut.push_back(base::Replacement{0, first, 0});
    if (last < text.size()) cut.push_back(base::Replacement{std::max(first, last), text.size(), 0});
    base::RewriteTrail::note(text.size(), cut);
  }
  return std::u32string(text.substr(first, last - first));
}

}  // namespace

// A run of blanks and line breaks at a time: its line breaks (at most
// two) when it has any, else one space for two or more blanks.
std::u32string collapse_blank_runs(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const bool recording = base::RewriteTrail::recording();
  std::vector<base::Replacement> changed;
  const auto in_run = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\n'; };
  std::size_t i = 0;
  while (i < text.size()) {
    // The characters up to the next run go over in one piece.
    std::size_t word_end = i;
    while (word_end < text.size() && !in_run(text[word_end])) ++word_end;
    out.append(text.substr(i, word_end - i));
    i = word_end;
    if (i == text.size()) break;
    const char32_t c = text[i];
    const std::size_t start = i;
    std::size_t breaks = 0;
    for (; i < text.size() && in_run(text[i]); ++i) {
      if (text[i] == U'\n') ++breaks;
    }
    const std::size_t at = out.size();
    if (breaks > 0) {
      out.append(std::min<std::size_t>(breaks, 2), U'\n');
    } else if (i - start >= 2) {
      out.push_back(U' ');
    } else {
      out.push_back(c);
    }
    if (recording && std::u32string_view(out).substr(at) != text.substr(start, i - start)) {
      changed.push_back(base::Replacement{start, i, out.size() - at});
    }
  }
  if (!changed.empty()) base::RewriteTrail::note(text.size(), changed);
  return out;
}

std::vector<LocatedPattern> spacing_located_patterns() {
  std::vector<LocatedPattern> out;
  add_located(tighten_rules(), out);
  out.push_back(LocatedPattern{&comma_before_newline(), starts_at_clause_mark});
  add_located(inside_bracket_rules(), out);
  out.push_back(LocatedPattern{&conjunction_continuation_pattern(), starts_word_before_period});
  add_located(marks_and_words_rules(), out);
  return out;
}

std::vector<MarkedPattern> spacing_marked_patterns() {
  std::vector<MarkedPattern> out;
  add_marked(tighten_rules(), out);
  add_marked(inside_bracket_rules(), out);
  add_marked(bracket_exit_rules(), out);
  add_marked(marks_and_words_rules(), out);
  return out;
}

std::u32string clean_spacing(std::u32string_view text) {
  std::u32string out = tighten_marks(std::u32string(text));
  out = strip_newline_punct(out);
  out = strip_comma_before_newline(std::move(out));
  out = strip_trailing_punct_after_formatting_sentinels(out);
  out = strip_marks_inside_brackets(std::move(out));
  out = strip_punct_before_bracket(std::move(out));
  out = move_marks_out_of_brackets(std::move(out));
  out = rejoin_conjunction_continuation(std::move(out));
  out = resolve_marks_and_words(std::move(out));
  return trim_blanks(out);
}

}  // namespace corvane::rules
